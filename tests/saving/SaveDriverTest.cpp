#include "SavingFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/text/Txtrsc.h"
#include "FormatRecords.h"
#include "saving/core/SaveDriver.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WaveSaveOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace savingtest;
using klstest::TempFolder;

namespace {

using formatrecords::AcmFormat;
using formatrecords::PcmChoice;

bool save(TDoc &Doc, const QString &File, int FileType, int FormatTag, TWaveSaveOptions *Options = nullptr,
          int32_t First = 0, int32_t Last = -1)
{
    TCfg cfg;
    if (Last < 0)
        Last = Doc.Wav.NumSamples - 1;
    TSaveWaveFileOptions save;
    save.FileType = FileTypeFromNumber(FileType);
    save.FileFormat = FileFormatFromNumber(FormatTag);
    save.Codec = Options;
    return SaveWaveFile(File, Doc.Wav, First, Last, cfg, save);
}

} // namespace

// Lossless savers: what our readers and sox read back is what the store held,
// sample for sample, at every depth, both channel counts and the rates' ends.
// A text of the general text file in the program's language.
static QString generalText(const char *Key)
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    return texts.GetText(QLatin1String(Key));
}

TEST(SaveDriver, LosslessRoundTripsAreExact)
{
    struct Case {
        const char *name;
        const char *ext;
        int fileType, formatTag, bits, rate;
        bool stereo, isFloat, sox;
        int frames = 0; // else a little more than a store block
    };
    const Case cases[] = {
        {"WAV PCM 8 bit mono 8 kHz", "wav", 1, 1, 8, 8000, false, false, true},
        {"WAV PCM 8 bit stereo 22.05 kHz", "wav", 1, 1, 8, 22050, true, false, true},
        {"WAV PCM 16 bit stereo 44.1 kHz", "wav", 1, 1, 16, 44100, true, false, true},
        {"WAV PCM 16 bit mono 96 kHz", "wav", 1, 1, 16, 96000, false, false, true},
        {"WAV PCM 24 bit stereo 48 kHz", "wav", 1, 1, 24, 48000, true, false, true},
        {"WAV PCM 24 bit mono 11.025 kHz", "wav", 1, 1, 24, 11025, false, false, true},
        {"WAV PCM 32 bit stereo 96 kHz", "wav", 1, 1, 32, 96000, true, false, true},
        {"WAV PCM 32 bit mono 16 kHz", "wav", 1, 1, 32, 16000, false, false, true},
        {"WAV float stereo 44.1 kHz", "wav", 1, 3, 32, 44100, true, true, true},
        {"WAV float mono 8 kHz", "wav", 1, 3, 32, 8000, false, true, true},
        // 25 MB: the file streams to the disk in several steps while written.
        {"WAV PCM 32 bit stereo 44.1 kHz, 25 MB", "wav", 1, 1, 32, 44100, true, false, true, 3200017},
        {".kls PCM 16 bit stereo 44.1 kHz", "kls", 2, 1, 16, 44100, true, false, false},
        // The .kls header holds rates up to 65,535 Hz.
        {".kls PCM 24 bit mono 48 kHz", "kls", 2, 1, 24, 48000, false, false, false},
        {".kls PCM 32 bit stereo 64 kHz", "kls", 2, 1, 32, 64000, true, false, false},
        {".kls PCM 8 bit stereo 8 kHz", "kls", 2, 1, 8, 8000, true, false, false},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // More than a store block, starting nowhere near a block boundary.
        const int frames = c.frames ? c.frames : 70000 + c.rate / 10;
        const std::vector<TStereoFrame> in = gridNoise(frames, c.isFloat ? 0 : c.bits, c.stereo);
        TDoc doc(c.rate, c.bits, c.stereo, in, c.isFloat);
        const QString file = tmp.file(QStringLiteral("out.") + QLatin1String(c.ext));
        ASSERT_TRUE(save(doc, file, c.fileType, c.formatTag));
        EXPECT_FALSE(doc.Wav.Modified);

        int rate = 0, channels = 0;
        const std::vector<TStereoFrame> back = readBack(file, &rate, &channels);
        ASSERT_EQ(back.size(), in.size());
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.stereo ? 2 : 1);
        int differ = 0;
        for (size_t i = 0; i < in.size(); ++i)
            differ += back[i].Left != in[i].Left || (c.stereo && back[i].Right != in[i].Right);
        EXPECT_EQ(differ, 0);

        if (!c.sox)
            continue;
        EXPECT_EQ(soxi(file, QStringLiteral("-r")).toInt(), c.rate);
        EXPECT_EQ(soxi(file, QStringLiteral("-c")).toInt(), c.stereo ? 2 : 1);
        EXPECT_EQ(soxi(file, QStringLiteral("-s")).toLongLong(), frames);
        const int ch = c.stereo ? 2 : 1;
        differ = 0;
        if (c.isFloat) {
            std::vector<float> s;
            ASSERT_TRUE(soxF32(file, s));
            ASSERT_EQ(s.size(), size_t(frames) * size_t(ch));
            // sox carries samples as 32-bit integers inside and gives them
            // back as floats: exact to a float's last place.
            for (int i = 0; i < frames; ++i)
                for (int k = 0; k < ch; ++k)
                    differ += std::fabs(s[size_t(i * ch + k)] - (k ? in[size_t(i)].Right : in[size_t(i)].Left))
                              > 1.2e-7f;
        } else {
            std::vector<int32_t> s;
            ASSERT_TRUE(soxS32(file, s));
            ASSERT_EQ(s.size(), size_t(frames) * size_t(ch));
            for (int i = 0; i < frames; ++i)
                for (int k = 0; k < ch; ++k) {
                    const double v = k ? in[size_t(i)].Right : in[size_t(i)].Left;
                    // 32-bit samples are scaled by 2^31 - 1 on the way out:
                    // one step of the last bit is the most they may differ.
                    differ += std::llabs(int64_t(s[size_t(i * ch + k)]) - std::llrint(v * 2147483648.0))
                              > (c.bits == 32 ? 1 : 0);
                }
        }
        EXPECT_EQ(differ, 0);
    }
}

// Lossy savers: the length is the document's and the sound is close to it;
// sox and mpg123 read what they can read.
TEST(SaveDriver, LossyRoundTripsKeepLengthAndSound)
{
    struct Case {
        const char *name;
        const char *ext;
        int fileType, formatTag, acmTag, rate;
        bool stereo;
        double minSnr;
        int delay; // frames the coder delays the sound
        bool sox;
    };
    const Case cases[] = {
        {"WAV IMA ADPCM mono 22.05 kHz", "wav", 1, WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_IMA_ADPCM, 22050, false, 20, 0, true},
        {"WAV MS ADPCM stereo 44.1 kHz", "wav", 1, WAVE_FORMAT_ADPCM, WAVE_FORMAT_ADPCM, 44100, true, 20, 0, true},
        {"WAV GSM 6.10 mono 8 kHz", "wav", 1, WAVE_FORMAT_GSM610, WAVE_FORMAT_GSM610, 8000, false, 3, -1, true},
        {"WAV MPEG layer 3 stereo 44.1 kHz", "wav", 1, WAVE_FORMAT_MPEGLAYER3, WAVE_FORMAT_MPEGLAYER3, 44100, true, 0, -1,
         false},
        {".kls ADPCM stereo 44.1 kHz", "kls", 2, 2, 0, 44100, true, 20, 0, false},
        {".kls UAC stereo 44.1 kHz", "kls", 2, 3, 0, 44100, true, 0, -1, false},
        {"MP3 stereo 44.1 kHz", "mp3", 3, 85, 0, 44100, true, 0, -1, false},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = c.rate; // one second
        const std::vector<TStereoFrame> in = tone(frames, c.rate);
        TDoc doc(c.rate, 16, c.stereo, in);
        const QString file = tmp.file(QStringLiteral("lossy.") + QLatin1String(c.ext));
        TWaveSaveOptions options;
        TWaveSaveOptions *opts = nullptr;
        if (c.acmTag) {
            options.UseCodec = true;
            options.AcmFormat = AcmFormat(uint16_t(c.acmTag), c.stereo ? 2 : 1, c.rate);
            ASSERT_NE(options.AcmFormat.Ex.wFormatTag, 0);
            opts = &options;
        }
        ASSERT_TRUE(save(doc, file, c.fileType, c.formatTag, opts));
        const std::vector<TStereoFrame> back = readBack(file);
        ASSERT_FALSE(back.empty());
        if (c.delay >= 0) {
            // Coders that keep the length: exactly the document's frames.
            EXPECT_EQ(back.size(), in.size());
            EXPECT_GT(snrDb(in, back, c.delay), c.minSnr);
        } else {
            // Frame-based coders pad to whole frames and delay the sound.
            EXPECT_GE(back.size(), in.size());
            EXPECT_LT(back.size(), in.size() + size_t(c.rate / 5));
        }
        if (c.sox) {
            EXPECT_EQ(soxi(file, QStringLiteral("-r")).toInt(), c.rate);
            EXPECT_EQ(soxi(file, QStringLiteral("-c")).toInt(), c.stereo ? 2 : 1);
            const qint64 soxFrames = soxi(file, QStringLiteral("-s")).toLongLong();
            EXPECT_GE(soxFrames, frames);
            EXPECT_LT(soxFrames, frames + c.rate / 5);
        }
        if (c.fileType == 3) {
            const std::vector<int16_t> decoded = mp3tools::mpg123Decode(file);
            EXPECT_GE(decoded.size(), size_t(frames) * 2);
        }
    }
}

// A chosen rate other than the document's: the file holds exactly the frames
// the two rates promise and is in step with the document to its last frame,
// through the driver's converter (PCM) and through the compressing writer's
// own (ACM). Both converters delay their output; that delay must not shift
// the sound nor cut its end.
TEST(SaveDriver, ResampledSavesKeepLengthAndTiming)
{
    struct Case {
        const char *name;
        int from, to;
        bool acm;
    };
    const Case cases[] = {
        {"PCM 44.1 -> 48 kHz", 44100, 48000, false},
        {"PCM 96 -> 8 kHz", 96000, 8000, false},
        {"PCM 8 -> 96 kHz", 8000, 96000, false},
        {"IMA ADPCM 44.1 -> 22.05 kHz", 44100, 22050, true},
        {"IMA ADPCM 22.05 -> 44.1 kHz", 22050, 44100, true},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Silence, then a level of one half for the last quarter second.
        const int frames = c.from + 1234;
        const int onset = frames - c.from / 4;
        std::vector<TStereoFrame> in(static_cast<size_t>(frames));
        for (int i = onset; i < frames; ++i)
            in[size_t(i)] = {0.5f, 0.5f};
        TDoc doc(c.from, 16, true, in);
        TWaveSaveOptions options;
        int formatTag = 1;
        if (c.acm) {
            options.UseCodec = true;
            options.AcmFormat = AcmFormat(WAVE_FORMAT_IMA_ADPCM, 2, c.to);
            ASSERT_NE(options.AcmFormat.Ex.wFormatTag, 0);
            formatTag = WAVE_FORMAT_IMA_ADPCM;
        } else {
            options.UsePcmFormat = true;
            options.PcmFormat = PcmChoice(WAVE_FORMAT_PCM, 2, c.to, 16);
        }
        const QString file = tmp.file(QStringLiteral("resampled.wav"));
        ASSERT_TRUE(save(doc, file, 1, formatTag, &options));
        const int64_t expected = std::llrint(double(c.to) / c.from * frames);
        int rate = 0;
        const std::vector<TStereoFrame> back = readBack(file, &rate);
        EXPECT_EQ(rate, c.to);
        ASSERT_EQ(int64_t(back.size()), expected);
        // sox counts the compressed data's whole blocks.
        const qint64 soxFrames = soxi(file, QStringLiteral("-s")).toLongLong();
        EXPECT_GE(soxFrames, expected);
        EXPECT_LT(soxFrames, c.acm ? expected + 2048 : expected + 1);
        // The step crosses half its height where the document has it.
        size_t rise = 0;
        while (rise < back.size() && back[rise].Left < 0.25f)
            ++rise;
        // (within an input frame; the converter's delay is 20 to 800 frames).
        EXPECT_NEAR(double(rise), double(onset) * c.to / c.from, 3.0 + double(c.to) / c.from);
        // And the level holds up to the last frames (the very last ones stand
        // next to the silence after the document).
        EXPECT_NEAR(back[back.size() - size_t(8 * c.to / c.from) - 1].Left, 0.5, 0.05);
    }
}

// The caller hears of every piece written (8,192 frames at most), also
// without a progress window, so its windows stay answerable within a block:
// 200,000 frames from the store are three whole blocks (8 pieces each) and
// 3,392 frames (1 piece).
TEST(SaveDriver, EveryPieceWrittenLetsTheCallerWork)
{
    TempFolder tmp;
    const std::vector<TStereoFrame> in = gridNoise(200000, 16, true);
    TDoc doc(44100, 16, true, in);
    int pieces = 0;
    TSaveWaveFileOptions save;
    save.OnIdle = [&] { ++pieces; };
    TCfg cfg;
    ASSERT_TRUE(SaveWaveFile(tmp.file(QStringLiteral("pieces.wav")), doc.Wav, 0, doc.Wav.NumSamples - 1, cfg, save));
    EXPECT_EQ(pieces, 3 * 8 + 1);
}

// Ranges: a head inside a block, an end inside a block, a mono document.
TEST(SaveDriver, RangesAndMonoDocuments)
{
    TempFolder tmp;
    const std::vector<TStereoFrame> in = gridNoise(200000, 16, true);
    TDoc doc(44100, 16, true, in);
    const QString file = tmp.file(QStringLiteral("range.wav"));
    ASSERT_TRUE(save(doc, file, 1, 1, nullptr, 70000, 140000));
    const std::vector<TStereoFrame> back = readBack(file);
    ASSERT_EQ(back.size(), size_t(70001));
    EXPECT_EQ(back.front().Left, in[70000].Left);
    EXPECT_EQ(back.back().Right, in[140000].Right);
    // The head ends at the block boundary 131,072; whole blocks follow.
    EXPECT_EQ(back[61071].Left, in[131071].Left);
    EXPECT_EQ(back[61072].Left, in[131072].Left);

    // Fewer than two frames: nothing, no message, no file.
    EXPECT_FALSE(save(doc, tmp.file(QStringLiteral("one.wav")), 1, 1, nullptr, 5, 5));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("one.wav"))));

    // A mono document whose store holds another right channel: the file
    // carries the left one.
    std::vector<TStereoFrame> odd = gridNoise(1000, 16, true);
    TDoc mono(44100, 16, false, odd);
    ASSERT_TRUE(save(mono, file, 1, 1));
    const std::vector<TStereoFrame> m = readBack(file);
    ASSERT_EQ(m.size(), odd.size());
    EXPECT_EQ(m[500].Left, odd[500].Left);
}

// Every failure: one error box that says why, the old target whole, no file
// left beside it, the document still modified.
TEST(SaveDriver, FailuresKeepTheTargetAndLeaveNoFile)
{
    TempFolder tmp;
    const std::vector<TStereoFrame> in = gridNoise(300000, 16, true);
    struct Case {
        const char *name;
        bool missingFolder, readOnlyFolder, diskFills;
    };
    const Case cases[] = {
        {"the folder does not exist", true, false, false},
        {"the folder is read-only", false, true, false},
        {"the disk fills up during the save", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnlyFolder && geteuid() == 0) {
            // root writes into read-only folders; nothing to see there.
            continue;
        }
        const QString folder = tmp.file(QString::fromLatin1(c.name).replace(' ', '_')) + QLatin1Char('/');
        std::unique_ptr<klstest::FullDiskFolder> disk;
        if (c.diskFills) {
            disk = std::make_unique<klstest::FullDiskFolder>(folder, 4 << 20);
        } else if (!c.missingFolder) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        const QString target = folder + QStringLiteral("song.wav");
        const QByteArray original("the old version of the song");
        if (!c.missingFolder) {
            ASSERT_TRUE(klstest::writeAll(target, original));
        }
        if (c.readOnlyFolder)
            ::chmod(QFile::encodeName(folder).constData(), 0555);
        TDoc doc(44100, 16, true, in);
        const int error = c.missingFolder ? ENOENT : c.readOnlyFolder ? EACCES : disk->error();
        {
            klstest::ScriptedDialogs dialogs;
            dialogs.answer(kls::MsgResult::Ok);
            // A write failing inside the loop shows a box of its own first.
            if (c.diskFills)
                dialogs.answer(kls::MsgResult::Ok);
            TCfg cfg;
            // Another writer takes the last room once the first block is out.
            const auto fill = [&](QObject *, int) {
                if (disk)
                    disk->fill();
            };
            TSaveWaveFileOptions save;
            save.OnProgress = fill;
            EXPECT_FALSE(SaveWaveFile(target, doc.Wav, 0, doc.Wav.NumSamples - 1, cfg, save));
            // The driver's box, in the program's language: "ErrorWhileSaving"
            // and the file (a write failing inside the loop shows the loop's
            // box with the same text first).
            (void)error;
            ASSERT_GE(dialogs.asked().size(), 1);
            ASSERT_LE(dialogs.asked().size(), 2);
            for (const auto &box : dialogs.asked()) {
                EXPECT_EQ(box.Text, generalText("ErrorWhileSaving") + QLatin1Char(' ') + target);
                EXPECT_EQ(box.Caption, generalText("Error"));
            }
        }
        if (c.readOnlyFolder)
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_TRUE(doc.Wav.Modified);
        if (!c.missingFolder) {
            EXPECT_EQ(klstest::readAll(target), original);
            EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("song.wav")});
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder));
        }
    }
}

// A loader that ends before the range does is an error, not a short file.
TEST(SaveDriver, ALoaderThatEndsEarlyFailsTheSave)
{
    TempFolder tmp;
    const QString source = tmp.file(QStringLiteral("source.wav"));
    const std::vector<TStereoFrame> in = gridNoise(100000, 16, true);
    TDoc doc(44100, 16, true, in);
    ASSERT_TRUE(save(doc, source, 1, 1));

    QObject owner;
    TWav wav;
    TWavLoad *loader = nullptr;
    ASSERT_EQ(OpenAudioFileByExtension(&owner, source, wav, loader), oaOpened);
    wav.Modified = true;
    TCfg cfg;
    const QString target = tmp.file(QStringLiteral("copy.wav"));
    for (bool resampled : {false, true}) {
        SCOPED_TRACE(resampled ? "resampled" : "plain");
        TWaveSaveOptions options;
        options.UsePcmFormat = true;
        options.PcmFormat = PcmChoice(WAVE_FORMAT_PCM, 2, 48000, 16);
        klstest::ScriptedDialogs dialogs;
        dialogs.answer(kls::MsgResult::Ok);
        dialogs.answer(kls::MsgResult::Ok);
        // The range claims 20,000 frames more than the file has.
        TSaveWaveFileOptions save;
        save.Loader = loader;
        save.Codec = resampled ? &options : nullptr;
        EXPECT_FALSE(SaveWaveFile(target, wav, 0, 119999, cfg, save));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(wav.Modified);
        // The loop's box, then the driver's, with the same text.
        ASSERT_EQ(dialogs.asked().size(), 2);
        for (const auto &box : dialogs.asked())
            EXPECT_EQ(box.Text, generalText("ErrorWhileSaving") + QLatin1Char(' ') + target);
    }
    delete loader;
}

// The abort question: No goes on, Yes stops and keeps the old target.
TEST(SaveDriver, CancelAsksAndYesStopsTheSave)
{
    class TCancelAt : public TSaveProgressWindow {
    public:
        void SetCaption(const QString &Text) override { Caption = Text; }
        void SetProgress(int Percent) override
        {
            Steps.push_back(Percent);
            if (Steps.size() == 2)
                FCanceled = true;
        }
        bool Canceled() const override { return FCanceled; }
        void ResetCanceled() override { FCanceled = false; }
        QString Caption;
        std::vector<int> Steps;
        bool FCanceled = false;
    };
    TempFolder tmp;
    const std::vector<TStereoFrame> in = gridNoise(65536 * 4, 16, true);
    const QString target = tmp.file(QStringLiteral("song.wav"));
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "abort" : "go on");
        ASSERT_TRUE(klstest::writeAll(target, "old"));
        TDoc doc(44100, 16, true, in);
        TCancelAt window;
        TCfg cfg;
        klstest::ScriptedDialogs dialogs;
        dialogs.answer(abort ? kls::MsgResult::Yes : kls::MsgResult::No);
        if (abort)
            dialogs.answer(kls::MsgResult::Ok);
        TSaveWaveFileOptions save;
        save.DisplayName = QStringLiteral("Song");
        save.ProgressWindow = &window;
        const bool ok = SaveWaveFile(target, doc.Wav, 0, doc.Wav.NumSamples - 1, cfg, save);
        EXPECT_EQ(ok, !abort);
        EXPECT_TRUE(window.Caption.endsWith(QStringLiteral("Song ...")));
        if (abort) {
            EXPECT_EQ(window.Steps.size(), size_t(2));
            EXPECT_EQ(klstest::readAll(target), QByteArray("old"));
            EXPECT_TRUE(doc.Wav.Modified);
        } else {
            EXPECT_EQ(window.Steps, (std::vector<int>{25, 50, 75, 100}));
            EXPECT_EQ(readBack(target).size(), in.size());
        }
        EXPECT_EQ(filesIn(tmp.path()), QStringList{QStringLiteral("song.wav")});
    }
}

// Names: any character a Linux name can hold is kept as it is; a NUL, which
// would cut the name short, is refused.
TEST(SaveDriver, NamesAreTakenAsTheyAre)
{
    TempFolder tmp;
    const std::vector<TStereoFrame> in = gridNoise(5000, 16, true);
    TDoc doc(44100, 16, true, in);
    const QString odd = tmp.file(QStringLiteral("Lied für Öl – ♪ \"x\" *?.wav"));
    ASSERT_TRUE(save(doc, odd, 1, 1));
    EXPECT_EQ(readBack(odd).size(), in.size());
    EXPECT_EQ(soxi(odd, QStringLiteral("-s")).toInt(), 5000);

    doc.Wav.Modified = true;
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    EXPECT_FALSE(save(doc, tmp.file(QStringLiteral("cut")) + QChar(0) + QStringLiteral(".wav"), 1, 1));
    EXPECT_TRUE(doc.Wav.Modified);
    EXPECT_EQ(filesIn(tmp.path()), QStringList{QFileInfo(odd).fileName()});
}

// The file a save replaces: a regular file's space comes back soon after the
// save (nothing keeps it open), a second name keeps its content, and a pipe
// in the target's place is replaced without being opened.
TEST(SaveDriver, TheReplacedFileIsLetGo)
{
    TempFolder tmp;
    const std::vector<TStereoFrame> in = gridNoise(20000, 16, true);
    const QByteArray old(3 << 20, 'o');
    struct Case {
        const char *name;
        bool secondName, pipe;
    };
    const Case cases[] = {
        {"a file of its own", false, false},
        {"a file with a second name", true, false},
        {"a pipe", false, true},
    };
    // Whether this process holds a descriptor of the file Ino.
    const auto held = [](dev_t Dev, ino_t Ino) {
        for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fd.filePath()).constData(), &st) == 0 && st.st_dev == Dev
                && st.st_ino == Ino)
                return true;
        }
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = tmp.file(QString::fromLatin1(c.name).replace(' ', '_') + QStringLiteral(".wav"));
        const QString other = target + QStringLiteral(".other");
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        } else {
            ASSERT_TRUE(klstest::writeAll(target, old));
        }
        if (c.secondName) {
            ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
        TDoc doc(44100, 16, true, in);
        ASSERT_TRUE(save(doc, target, 1, 1));
        EXPECT_EQ(readBack(target).size(), in.size());
        if (c.secondName) {
            EXPECT_EQ(klstest::readAll(other), old);
        }
        // Let go at once or by a thread of its own: waited for, not timed.
        bool stillHeld = true;
        for (int i = 0; i < 1000 && stillHeld; ++i) {
            stillHeld = held(before.st_dev, before.st_ino);
            if (stillHeld)
                ::usleep(10000);
        }
        EXPECT_FALSE(stillHeld);
    }
}

// Type 4: a WAV for the outside encoder (the lame program), whose MP3 then
// takes the target's place; the WAV goes in every case, and an encoder that
// cannot start leaves the old target.
TEST(SaveDriver, TheOutsideEncoderWritesTheMp3)
{
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    ASSERT_FALSE(lame.isEmpty());
    TempFolder tmp, temp;
    const std::vector<TStereoFrame> in = tone(44100, 44100);
    const QString target = tmp.file(QStringLiteral("song.mp3"));
    for (bool works : {true, false}) {
        SCOPED_TRACE(works ? "lame" : "no such program");
        ASSERT_TRUE(klstest::writeAll(target, "old"));
        TDoc doc(44100, 16, true, in);
        TCfg cfg;
        cfg.TempPath = temp.path();
        cfg.MP3Extern.FileName = works ? lame : tmp.file(QStringLiteral("no-lame"));
        klstest::ScriptedDialogs dialogs;
        if (!works) {
            dialogs.answer(kls::MsgResult::Ok); // the encoder cannot be started
            dialogs.answer(kls::MsgResult::Ok); // the save failed
        }
        TSaveWaveFileOptions save;
        save.FileType = TWavFileType::MP3Extern;
        save.FileFormat = TWavFileFormat::MP3;
        EXPECT_EQ(SaveWaveFile(target, doc.Wav, 0, doc.Wav.NumSamples - 1, cfg, save), works);
        if (works) {
            EXPECT_GE(mp3tools::mpg123Decode(target).size(), in.size() * 2);
        } else {
            EXPECT_EQ(klstest::readAll(target), QByteArray("old"));
            EXPECT_TRUE(doc.Wav.Modified);
        }
        EXPECT_EQ(filesIn(tmp.path()), QStringList{QStringLiteral("song.mp3")});
        EXPECT_TRUE(filesIn(temp.path()).isEmpty());
    }
}

// A save killed half way leaves nothing behind: the new file has no name
// until it is complete, so the folder holds the old target only, and the
// system frees the half-written file with the process.
TEST(SaveDriver, ASaveKilledHalfWayLeavesNothingBehind)
{
    TempFolder tmp;
    const QString target = tmp.file(QStringLiteral("song.wav"));
    const QByteArray original("the old version of the song");
    ASSERT_TRUE(klstest::writeAll(target, original));
    QProcess peer;
    peer.start(QString::fromUtf8(klstest::paths::SaveKillPeer), {target});
    ASSERT_TRUE(peer.waitForStarted());
    QByteArray said;
    while (!said.contains("saving\n") && peer.waitForReadyRead(20000))
        said += peer.readAllStandardOutput();
    ASSERT_TRUE(said.contains("saving\n")) << peer.readAllStandardError().constData();

    // Half way: the new file is open in the target's folder, without a name.
    bool nameless = false;
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(peer.processId());
    for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::Files)) {
        char linked[4096];
        const ssize_t length = ::readlink(QFile::encodeName(fds + fd).constData(), linked, sizeof linked);
        const QString link = QFile::decodeName(QByteArray(linked, int(std::max<ssize_t>(length, 0))));
        nameless = nameless
                   || (link.startsWith(QDir(tmp.path()).canonicalPath() + QLatin1Char('/'))
                       && link.endsWith(QStringLiteral(" (deleted)")));
    }
    EXPECT_TRUE(nameless);
    EXPECT_EQ(filesIn(tmp.path()), QStringList{QStringLiteral("song.wav")});

    peer.kill();
    peer.waitForFinished();
    EXPECT_EQ(filesIn(tmp.path()), QStringList{QStringLiteral("song.wav")});
    EXPECT_EQ(klstest::readAll(target), original);
}
