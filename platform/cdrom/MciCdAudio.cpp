/*
 * Turns short text commands into MMC command blocks for one CD drive. SendString splits the text
 * and picks the action by verb; all verbs but "open" need the device that "open" leaves in
 * m_device, the one thing kept between commands. The table of contents and the play position are
 * read from the drive each time they are needed, so a changed disc needs no special handling.
 * Drives are addressed in sectors from LBA 0 and callers in milliseconds of disc time, so
 * positions gain or lose MsfOffset on the way.
 */
#include "platform/cdrom/MciCdAudio.h"

#include "platform/cdrom/ScsiDevice.h"
#include "platform/core/Folders.h"
#include "platform/core/IniFile.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace kls::cdrom {

namespace {

const QString RegistrySection = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\control\\MediaResources\\mci\\cdaudio");
const QString DefaultDriveKey = QStringLiteral("Default Drive");

QString RegistryFile() { return userDataFolder() + QStringLiteral("Klarisonic/registry.ini"); }

// Error numbers of the device.
constexpr int ErrUnrecognized = 261;
constexpr int ErrNotOpen = 263;
constexpr int ErrHardware = 262;
constexpr int ErrNoDrive = 275;
constexpr int ErrOutOfRange = 277;

// At 75 sectors a second a sector lasts 40/3 ms. Multiplying first keeps the fraction until the
// end: 150 sectors give 2000 ms, 1 sector gives 13.
int SectorsToMs(int Sectors) { return Sectors * 40 / 3; }
// Widened to 64 bits because three times a large millisecond count does not fit an int.
int MsToSectors(int Ms) { return int(int64_t(Ms) * 3 / 40); }

} // namespace

int ReadDefaultCDDrive()
{
    if (userDataFolder().isEmpty())
        return -1;
    TIniFile ini(RegistryFile());
    return ini.ReadInteger(RegistrySection, DefaultDriveKey, -1);
}

void WriteDefaultCDDrive(int Drive)
{
    // A Drive of -1 with nothing stored counts as stored already, because the read gives -1 too.
    if (ReadDefaultCDDrive() == Drive || userDataFolder().isEmpty())
        return;
    createFolders(userDataFolder() + QStringLiteral("Klarisonic/"));
    TIniFile ini(RegistryFile());
    ini.WriteInteger(RegistrySection, DefaultDriveKey, Drive);
}

// With the lead-out as last element each track ends where the next element starts: {0, 1000, 3000}
// holds two tracks of 1000 and 2000 sectors.
struct MciCdAudio::Toc {
    std::vector<int> Starts; // LBA of each track, then the lead-out
};

MciCdAudio::MciCdAudio() = default;
// Defined here because the header only forward-declares ScsiDevice, and unique_ptr needs the
// complete type to delete it.
MciCdAudio::~MciCdAudio() = default;

// Runs one command block of at most 16 bytes, the size of ScsiCommand::Cdb. A non-null Data makes
// it a read of Length bytes. A unit attention is retried once; any failure left after that becomes
// ErrHardware and its sense data is dropped.
int MciCdAudio::Send(std::initializer_list<uint8_t> Cdb, uint8_t *Data, int Length)
{
    if (!m_device)
        return ErrNotOpen;
    ScsiCommand c;
    std::copy(Cdb.begin(), Cdb.end(), c.Cdb);
    c.CdbLength = int(Cdb.size());
    c.Direction = Data ? ScsiDirection::In : ScsiDirection::None;
    c.Data = Data;
    c.DataLength = Length;
    c.TimeoutMs = TimeoutMs;
    ScsiReply r = m_device->Execute(c);
    // A media change is announced once; the command then runs as asked.
    if (r.TargetStatus == StatusCheckCondition && r.senseKey() == 0x06)
        r = m_device->Execute(c);
    return r.good() ? 0 : ErrHardware;
}

int MciCdAudio::Open()
{
    const std::vector<std::string> paths = cdBus().DrivePaths();
    if (paths.empty())
        return ErrNoDrive;
    const int drive = ReadDefaultCDDrive();
    // An unset index (-1) or one beyond the list, such as 2 with two drives, falls back to the
    // first drive.
    const std::string &path = paths[size_t(drive >= 0 && drive < int(paths.size()) ? drive : 0)];
    m_device = cdBus().Open(path);
    return m_device ? 0 : ErrNoDrive;
}

bool MciCdAudio::ReadToc(Toc &T)
{
    // Room for the 4-byte header and 100 entries of 8 bytes: 99 tracks and the lead-out.
    uint8_t d[4 + 100 * 8] = {};
    if (Send({0x43, 0, 0, 0, 0, 0, 0, uint8_t(sizeof d >> 8), uint8_t(sizeof d & 0xFF), 0}, d, sizeof d) != 0)
        return false;
    // The length field leaves out its own 2 bytes, so it is 2 + 8 per entry. Ten tracks and the
    // lead-out give 90, and 90 >> 3 is 11. The clamp keeps the loop inside the buffer.
    const int count = std::clamp(int(BE16(d)) >> 3, 0, 100);
    T.Starts.clear();
    for (int i = 0; i < count; ++i)
        T.Starts.push_back(int(BE32(d + 4 + 8 * i + 4)));
    // Success means at least one track and a closing lead-out (track number AAh), so callers may
    // use front(), back() and size() - 1 unchecked.
    return count >= 2 && d[4 + 8 * (count - 1) + 2] == 0xAA;
}

int MciCdAudio::Position(int &Ms)
{
    uint8_t d[16] = {};
    const int e = Send({0x42, 0, 0x40, 0x01, 0, 0, 0, 0, sizeof d, 0}, d, sizeof d);
    // Bytes 8 to 11 hold the absolute address as an LBA; LBA 0 becomes 2000 ms. Ms is left alone
    // on failure.
    if (e == 0)
        Ms = SectorsToMs(int(BE32(d + 8)) + MsfOffset);
    return e;
}

int MciCdAudio::SendString(const QString &Command, QString *Reply)
{
    if (Reply)
        Reply->clear();
    // An empty command splits into one empty word and is refused by the size check.
    const QStringList w = Command.simplified().toLower().split(QLatin1Char(' '));
    if (w.size() < 2 || w[1] != QLatin1String("cdaudio"))
        return ErrUnrecognized;
    const QString verb = w[0];
    const QString rest = w.mid(2).join(QLatin1Char(' '));
    if (verb == QLatin1String("open"))
        return m_device ? 0 : Open();
    if (!m_device)
        return ErrNotOpen;
    auto answer = [Reply](const QString &Text) {
        if (Reply)
            *Reply = Text;
        return 0;
    };
    if (verb == QLatin1String("close")) {
        m_device.reset();
        return 0;
    }
    if (verb == QLatin1String("set")) {
        if (rest == QLatin1String("time format ms"))
            return 0;
        if (rest == QLatin1String("door open"))
            return Send({0x1B, 1, 0, 0, 0x02, 0});
        if (rest == QLatin1String("door closed"))
            return Send({0x1B, 1, 0, 0, 0x03, 0});
        return ErrUnrecognized;
    }
    if (verb == QLatin1String("status")) {
        // Any failure of the command is answered as "false", not returned as an error number.
        if (rest == QLatin1String("media present"))
            return answer(Send({0, 0, 0, 0, 0, 0}) == 0 ? QStringLiteral("true") : QStringLiteral("false"));
        if (rest == QLatin1String("position")) {
            int ms = 0;
            const int e = Position(ms);
            return e ? e : answer(QString::number(ms));
        }
        if (w.size() >= 3 && w[2] == QLatin1String("length")) {
            Toc toc;
            if (!ReadToc(toc))
                return ErrHardware;
            const int tracks = int(toc.Starts.size()) - 1;
            if (w.size() == 3)
                return answer(QString::number(SectorsToMs(toc.Starts.back() - toc.Starts.front())));
            bool ok = false;
            // Anything other than "track" and a number leaves ok false and ends as ErrOutOfRange.
            const int track = w.size() == 5 && w[3] == QLatin1String("track") ? w[4].toInt(&ok) : 0;
            if (!ok || track < 1 || track > tracks)
                return ErrOutOfRange;
            return answer(QString::number(SectorsToMs(toc.Starts[size_t(track)] - toc.Starts[size_t(track - 1)])));
        }
        return ErrUnrecognized;
    }
    if (verb == QLatin1String("play")) {
        Toc toc;
        int ms = 0;
        if (!ReadToc(toc) || Position(ms) != 0)
            return ErrHardware;
        uint8_t from[3], to[3];
        // Play starts at the current position and runs to the lead-out. The position already holds
        // MsfOffset, which LbaToMsf adds again, so it comes off first: 2000 ms is LBA 0 and goes
        // out as 0:02:00.
        LbaToMsf(std::max(0, MsToSectors(ms) - MsfOffset), from);
        LbaToMsf(toc.Starts.back(), to);
        return Send({0x47, 0, 0, from[0], from[1], from[2], to[0], to[1], to[2], 0});
    }
    if (verb == QLatin1String("pause"))
        return Send({0x4B, 0, 0, 0, 0, 0, 0, 0, 0x00, 0});
    if (verb == QLatin1String("resume"))
        return Send({0x4B, 0, 0, 0, 0, 0, 0, 0, 0x01, 0});
    if (verb == QLatin1String("stop"))
        return Send({0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (verb == QLatin1String("seek") && w.size() == 4 && w[2] == QLatin1String("to")) {
        bool ok = false;
        const int ms = w[3].toInt(&ok);
        if (!ok || ms < 0)
            return ErrOutOfRange;
        // Disc time before the first sector is raised to LBA 0; 12000 ms is 900 sectors, so LBA
        // 750.
        const uint32_t lba = uint32_t(std::max(0, MsToSectors(ms) - MsfOffset));
        return Send({0x2B, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0, 0, 0, 0});
    }
    return ErrUnrecognized;
}

} // namespace kls::cdrom
