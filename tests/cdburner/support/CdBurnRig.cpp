/*
 * Makes test tracks with sox, runs burn and erase jobs on a simulated writer, and reads back and
 * decodes what was written. A job clears the finished flag, starts on the drive list's first
 * device and then pumps Qt events until the result callback sets the flag again; the callbacks
 * installed when the list is built collect status lines, progress and result in the rig. The list
 * is built on the first job if the test has not done so. The CD-TEXT helpers work on plain pack
 * bytes and need no rig.
 */
#include "CdBurnRig.h"

#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnTrack.h"
#include "support/WavDataChunk.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

using namespace kls::cdrom;

namespace cdbtest {

// waitForFinished is also false when sox could not be started or runs past 60 seconds. The failure
// is recorded here, so a caller may ignore the return value, as MakeTrack does.
bool Sox(const QStringList &Arguments)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), Arguments);
    const bool ran = sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
    EXPECT_TRUE(ran) << "sox " << Arguments.join(QLatin1Char(' ')).toStdString() << ": "
                     << sox.readAllStandardError().toStdString();
    return ran;
}

QString MakeTrack(const klstest::TempFolder &Dir, const QString &Name, int Frames, int Seed, int Rate, int Channels,
                  const QStringList &Sample)
{
    const QString file = Dir.file(Name);
    // The rate before "-n" too: the length in samples is counted at it.
    const QStringList format{QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-c"),
                             QString::number(Channels)};
    // -R makes sox's random numbers repeatable, so the noise is the same on every run. Seed enters
    // only the tone: 1 gives 257 Hz, 2 gives 294 Hz. The s after the length makes it a count of
    // samples, not seconds.
    QStringList args{QStringLiteral("-R")};
    args << format << QStringLiteral("-n") << format << Sample << file << QStringLiteral("synth") << QStringLiteral("%1s").arg(Frames) << QStringLiteral("sine")
         << QString::number(220 + 37 * Seed) << QStringLiteral("whitenoise") << QStringLiteral("vol")
         << QStringLiteral("0.7");
    Sox(args);
    return file;
}

QByteArray WavData(const QString &File)
{
    return klstest::wavDataChunk(File);
}

// Done is tested before the time, so a condition that already holds succeeds without any event
// being processed. The limit is looked at between rounds of events, so a slow handler can overrun
// it.
bool WaitFor(const std::function<bool()> &Done, int SafetyMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!Done()) {
        if (timer.elapsed() > SafetyMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

WriterRig::WriterRig(SimMedia Media, int Capacity)
    : Writer(std::make_shared<SimulatedCdWriter>("KLSVEND", "SIM-RW 52X"))
{
    // The clock and bus scopes are declared before Writer and are therefore already in force here.
    // The drive list is left unbuilt so that a test can still change the disc.
    Bus.Add("/dev/sr0", Writer);
    Writer->InsertBlank(Media, Capacity);
}

WriterRig::~WriterRig()
{
    Writer->Release();
    // Destroyed by hand while the rest of the rig is intact: members go in reverse order, so
    // Statuses, Progress and Result would otherwise be gone before the devices whose callbacks
    // write to them.
    Devices.reset();
}

void WriterRig::MakeDevices()
{
    Devices = std::make_unique<TCDBurnDevices>();
    Bind();
}

TCDBurnDevice *WriterRig::Device() const { return Devices ? Devices->GetDevice(0) : nullptr; }

void WriterRig::Bind()
{
    TCDBurnDevice *d = Device();
    if (!d)
        return;
    d->OnStatus = [this](const QString &Text) { Statuses << Text; };
    d->OnTotalProgress = [this](int Percent) { Progress << Percent; };
    // Result is stored before the flag, because the flag is what the waiting loops look at.
    d->OnResult = [this](TScsiError Error) {
        Result = Error;
        FFinished = true;
    };
}

void WriterRig::StartBurn(TCDBurnAudioTracks &Tracks, const TBurnSettings &Settings)
{
    if (!Devices)
        MakeDevices();
    FFinished = false;
    Statuses.clear();
    Device()->StartBurn(&Tracks, Settings, nullptr);
}

TScsiError WriterRig::Burn(TCDBurnAudioTracks &Tracks, const TBurnSettings &Settings, const TTxtRscAbstract *Texts)
{
    if (!Devices)
        MakeDevices();
    FFinished = false;
    Statuses.clear();
    Device()->StartBurn(&Tracks, Settings, Texts);
    EXPECT_TRUE(WaitFor([this] { return FFinished; })) << "the burn never ended";
    // The result can arrive while the device is still busy, so this second wait lets the next job
    // start on an idle one.
    EXPECT_TRUE(WaitFor([this] { return !Device()->Busy(); }));
    return Result;
}

TScsiError WriterRig::Erase(int EraseType)
{
    if (!Devices)
        MakeDevices();
    FFinished = false;
    Statuses.clear();
    Progress.clear();
    TBurnSettings settings;
    settings.EraseType = EraseType;
    Device()->StartErase(settings);
    EXPECT_TRUE(WaitFor([this] { return FFinished; })) << "the erase never ended";
    return Result;
}

ReadBack ReadDisc()
{
    ReadBack back;
    TWavLoadScsiCD::ForgetDrives();
    TWavLoadScsiCD cd;
    back.Opened = cd.Open(QStringLiteral("CD0"));
    if (!back.Opened)
        return back;
    const int n = cd.GetTrackCount();
    // Runs to n inclusive, since the entry after the last track is the lead-out: three tracks give
    // four starts.
    for (int i = 0; i <= n; ++i)
        back.Starts.push_back(cd.TOC().Entries[size_t(i)].Lba);
    for (int i = 0; i < n; ++i) {
        TCDTrackInfo info;
        cd.GetTrackExtent(i, info);
        cd.SetPosition(info.StartSample);
        std::vector<TStereoFrame> frames(size_t(info.SampleCount));
        const int got = cd.ReadSamples(frames.data(), info.SampleCount);
        // Four bytes for each 16-bit stereo frame, zero-filled for the whole extent. A negative
        // count from a failed read is passed on as no frames.
        QByteArray bytes(info.SampleCount * 4, '\0');
        StereoToPcm(frames.data(), std::max(0, got), int(bytes.size()), bytes.data(), 2, 16);
        back.Tracks.push_back(bytes);
    }
    TWavLoadScsiCD::ForgetDrives();
    return back;
}

// The register is wider than 16 bits, but just bit 15 steers the division and the mask drops what
// was shifted beyond. Sixteen zero bytes leave 0, stored inverted as FF FF, so a pack of zeros
// throughout fails.
bool PackCrcOk(const unsigned char *Pack)
{
    unsigned crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= unsigned(Pack[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    }
    crc = ~crc & 0xFFFF;
    return Pack[16] == (crc >> 8) && Pack[17] == (crc & 0xFF);
}

std::string CdTextMismatch(const std::vector<uint8_t> &Packs, const std::map<int, std::string> &Titles,
                           const std::map<int, std::string> &Performers)
{
    const int count = int(Packs.size() / 18);
    if (count == 0)
        return "no packs";
    std::string wrong;
    for (int p = 0; p < count; ++p)
        if (!PackCrcOk(Packs.data() + p * 18))
            wrong += "pack " + std::to_string(p) + " fails its CRC; ";
    // The highest track in Titles bounds the decoding of both text types, so titles for 0, 1 and 2
    // give 2.
    const int last = Titles.empty() ? 0 : Titles.rbegin()->first;
    const auto compare = [&](int Type, const std::map<int, std::string> &Expected, const char *What) {
        const std::map<int, std::string> found = DecodeTexts(Packs.data(), count, Type, last);
        if (found == Expected)
            return;
        wrong += std::string(What) + ":";
        for (const auto &[track, text] : found)
            wrong += " " + std::to_string(track) + "=\"" + text + "\"";
        wrong += "; ";
    };
    compare(0x80, Titles, "titles");
    compare(0x81, Performers, "performers");
    return wrong;
}

std::map<int, std::string> DecodeTexts(const unsigned char *Packs, int Count, int Type, int LastTrack)
{
    std::map<int, std::string> texts;
    std::string current, previous;
    int track = -1;
    for (int p = 0; p < Count; ++p) {
        const unsigned char *pack = Packs + p * 18;
        if (pack[0] != Type || ((pack[3] >> 4) & 7) != 0)
            continue;
        // Only the first matching pack supplies a track number; from there each terminator counts
        // one on. A text may run across packs: "My Album", "First Song" and "Second" split as "My
        // Album", 0, "Fir", then "st Song", 0, "Seco", then "nd", 0 and nine zeros of padding.
        if (track < 0)
            track = pack[1] & 0x7F;
        for (int i = 4; i < 16; ++i) {
            if (pack[i] != 0) {
                current += char(pack[i]);
                continue;
            }
            if (current == "\t")
                current = previous;
            // Each padding zero looks like the end of an empty text. With LastTrack 2, the counter
            // stands at 3 after "Second", so the nine zeros add nothing.
            if (track <= LastTrack)
                texts[track++] = current;
            previous = current;
            current.clear();
        }
    }
    return texts;
}

// Rounds up: 2352 bytes are 1 sector, 2353 are 2, none are 0, and 4410 stereo frames of 16 bits
// (17640 bytes, 7.5 sectors) are 8.
int SectorsOf(const QByteArray &Pcm) { return int((Pcm.size() + 2351) / 2352); }

} // namespace cdbtest
