// The MP3 reader against mpg123 decoding the same files: every sample, at
// any seek; files with an info frame at the length their encoder was given
// (as mpg123 plays them), files without one frame by frame.
#include "FormatFixtures.h"

#include "platform/core/DynLib.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/MP3File.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using klstest::TempFolder;
using klstestutil::readFrames;

namespace {

// Seconds of a sweep under bursts of noise, so that a variable rate varies.
bool musicWav(const QString &File, int Rate, int Channels, double Seconds)
{
    return mp3tools::soxMusic(File, Rate, Channels, int64_t(std::lrint(Seconds * Rate)));
}

// lame's MP3 of that music.
QString lameFile(TempFolder &Tmp, const QString &Name, int Rate, int Channels, const QStringList &Options,
                 double Seconds = 3.0)
{
    const QString wav = Tmp.file(Name + ".wav"), mp3 = Tmp.file(Name + ".mp3");
    if (!musicWav(wav, Rate, Channels, Seconds) || !mp3tools::lame(Options, wav, mp3))
        return {};
    QFile::remove(wav);
    return mp3;
}

std::vector<TStereoFrame> asFrames(const std::vector<int16_t> &S, int Channels)
{
    std::vector<TStereoFrame> out(S.size() / size_t(Channels));
    for (size_t i = 0; i < out.size(); ++i) {
        const float l = SmallIntToFloat(S[i * Channels]);
        out[i] = MakeStereo(l, Channels == 2 ? SmallIntToFloat(S[i * Channels + 1]) : l);
    }
    return out;
}

bool same(const TStereoFrame *A, const TStereoFrame *B, size_t Count)
{
    return std::memcmp(A, B, Count * sizeof(TStereoFrame)) == 0;
}

// How far frames stray from others: the largest difference of a sample, and
// the samples that differ at all.
struct TDeviation {
    float Largest = 0;
    size_t Count = 0;
};
TDeviation deviation(const TStereoFrame *A, const TStereoFrame *B, size_t Count)
{
    TDeviation d;
    for (size_t i = 0; i < Count; ++i) {
        for (float e : {A[i].Left - B[i].Left, A[i].Right - B[i].Right}) {
            d.Largest = std::max(d.Largest, std::abs(e));
            d.Count += e != 0;
        }
    }
    return d;
}

// Where the first difference lies, for a readable failure.
std::string firstDifference(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    for (size_t i = 0; i < std::min(A.size(), B.size()); ++i)
        if (std::memcmp(&A[i], &B[i], sizeof(TStereoFrame)) != 0)
            return "frames differ from " + std::to_string(i);
    return A.size() == B.size() ? "" : "lengths " + std::to_string(A.size()) + " and " + std::to_string(B.size());
}

} // namespace

// What lame writes, in every mode the brief names, reads as mpg123 decodes it.
TEST(WavLoadMP3, ReadsEveryKindOfFileAsMpg123DecodesIt)
{
    struct Case {
        const char *Name;
        int Rate, Channels;
        QStringList Options;
        bool VBR;
    } cases[] = {
        {"CBR 32k", 44100, 2, {"-b", "32", "--resample", "44.1"}, false},
        {"CBR 128k with info frame", 44100, 2, {"-b", "128"}, false},
        {"CBR 320k joint stereo without info frame", 48000, 2, {"-b", "320", "-m", "j", "-t"}, false},
        {"VBR best", 44100, 2, {"-V", "0"}, true},
        {"VBR mono", 32000, 1, {"-V", "6", "-m", "m"}, true},
        {"ABR 96k", 44100, 2, {"--abr", "96", "--resample", "44.1"}, true},
        {"mono 16k", 16000, 1, {"-b", "32", "-m", "m"}, false},
        {"22.05k", 22050, 2, {"-b", "64"}, false},
        {"24k", 24000, 2, {"-b", "80", "-m", "s"}, false},
        {"with ID3v1 and ID3v2 tags", 44100, 2,
         {"-b", "128", "--add-id3v2", "--pad-id3v2-size", "300", "--tt", "Title", "--ta", "Artist"}, false},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString mp3 = lameFile(tmp, "f", c.Rate, c.Channels, c.Options);
        ASSERT_FALSE(mp3.isEmpty());
        // As a player gives it: without an info frame that is every frame.
        const auto ref = asFrames(mp3tools::mpg123Gapless(mp3), c.Channels);
        ASSERT_GT(ref.size(), size_t(2 * c.Rate));

        TWavLoadMP3 load;
        ASSERT_TRUE(load.Open(mp3));
        EXPECT_EQ(load.Frequency(), c.Rate);
        EXPECT_EQ(load.Stereo(), c.Channels == 2);
        EXPECT_EQ(FileFormatNumber(load.FormatType()), 85);
        // With an info frame or without one (lame leaves it out with -t, and
        // where it does not fit into a frame) the length is exact at Open.
        const QByteArray bytes = klstest::readAll(mp3);
        const auto firstFrames = mp3tools::frames(bytes);
        ASSERT_FALSE(firstFrames.empty());
        const QByteArray head = bytes.mid(firstFrames[0].Offset, firstFrames[0].Info.FrameLength);
        const bool tagged = head.contains("Info") || head.contains("Xing");
        EXPECT_EQ(tagged, !c.Options.contains("-t") && !c.Options.contains("32"));
        EXPECT_TRUE(load.LengthKnown());
        EXPECT_EQ(load.NumSamples(), int64_t(ref.size()));
        EXPECT_EQ(load.VBR(), c.VBR);
        // The info frame is a frame of the file, not of the audio.
        if (!tagged) {
            EXPECT_EQ(load.NumSamples(), int64_t(load.NumFrames()) * load.SamplesPerBlock());
        } else {
            EXPECT_EQ(int64_t(load.NumFrames()), int64_t(firstFrames.size()));
            EXPECT_EQ(load.NumSamples(), int64_t(std::lrint(3.0 * c.Rate)));
        }
        const auto got = readFrames(load, 1000);
        EXPECT_EQ(firstDifference(got, ref), "");
    }
}

// A file with an info frame opens at the length its encoder was given,
// whole frames or not, made by lame or ffmpeg, in every kind of stream: the
// info frame and the encoder's delay and padding are left out, as mpg123
// leaves them out, sample for sample and after any jump. Every reader of
// MP3 files takes that length (they open them through one glue).
TEST(WavLoadMP3, AFileWithAnInfoFrameOpensAtTheLengthItsEncoderWasGiven)
{
    struct Case {
        const char *Name;
        QString Program;
        int Rate, Channels;
        int64_t Frames;
        QStringList Options;
    } cases[] = {
        {"lame CBR 128k", "lame", 44100, 2, 100001, {"-b", "128"}},
        {"lame CBR 128k, whole frames", "lame", 44100, 2, 1152 * 90, {"-b", "128"}},
        {"lame VBR", "lame", 44100, 2, 100001, {"-V", "2"}},
        {"lame ABR with both tags", "lame", 44100, 2, 77777,
         {"--abr", "96", "--resample", "44.1", "--add-id3v2", "--pad-id3v2-size", "300", "--tt", "Title", "--ta", "Artist"}},
        {"lame mono 48k with check words", "lame", 48000, 1, 100001, {"-b", "64", "-m", "m", "-p"}},
        {"lame MPEG-2 22.05k", "lame", 22050, 2, 50001, {"-b", "64"}},
        {"lame MPEG-2 24k, whole frames", "lame", 24000, 2, 576 * 90, {"-b", "80", "-m", "s"}},
        {"ffmpeg 192k with an ID3v2 tag", "ffmpeg", 44100, 2, 100001, {"-b:a", "192k", "-metadata", "title=Title"}},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString wav = tmp.file("given.wav"), mp3 = tmp.file("made.mp3");
        ASSERT_TRUE(mp3tools::soxMusic(wav, c.Rate, c.Channels, c.Frames));
        ASSERT_TRUE(mp3tools::encodeWith(c.Program, c.Options, wav, mp3));
        const auto ref = asFrames(mp3tools::mpg123Gapless(mp3), c.Channels);
        ASSERT_EQ(int64_t(ref.size()), c.Frames); // mpg123 knows the length too

        TWavLoadMP3 load;
        ASSERT_TRUE(load.Open(mp3));
        EXPECT_TRUE(load.LengthKnown());
        EXPECT_EQ(load.NumSamples(), c.Frames);
        const auto got = readFrames(load, 1000);
        EXPECT_EQ(firstDifference(got, ref), "");
        EXPECT_EQ(load.WaitForLength(), c.Frames);
        for (int64_t t : {int64_t(0), int64_t(1), c.Frames / 2 + 3, c.Frames - 700, int64_t(5)}) {
            SCOPED_TRACE(t);
            load.SetPosition(t);
            std::vector<TStereoFrame> buf(700);
            ASSERT_EQ(load.ReadSamples(buf.data(), 700), int(std::min<int64_t>(700, c.Frames - t)));
            EXPECT_LE(deviation(buf.data(), ref.data() + t, size_t(std::min<int64_t>(700, c.Frames - t))).Largest,
                      1.0f / 32768);
        }
        std::unique_ptr<TWavLoad> twin(load.Clone(nullptr));
        ASSERT_TRUE(twin);
        EXPECT_EQ(twin->NumSamples(), c.Frames);

        QObject owner;
        TWav doc{};
        TWavLoad *loader = nullptr;
        ASSERT_EQ(OpenAudioFileByExtension(&owner, mp3, doc, loader), oaOpened);
        EXPECT_EQ(doc.NumSamples, c.Frames);
        delete loader;
    }
}

// Jumps in any order give the frames of reading straight through, at low
// bit rates too, where a frame takes its data from several frames before it.
// The decoder library's rounding depends a little on what it decoded long
// before (in MPEG-2 streams, here and there a sample one step off), so a
// sample may differ by one step of 16 bits; hardly any do.
TEST(WavLoadMP3, SeeksGiveWhatReadingThroughGives)
{
    struct Case {
        const char *Name;
        int Rate, Channels;
        QStringList Options;
    } cases[] = {
        {"CBR 32k", 44100, 2, {"-b", "32", "--resample", "44.1"}},
        {"VBR", 44100, 2, {"-V", "2"}},
        {"MPEG-2 mono", 22050, 1, {"-b", "24", "-m", "m"}},
        {"mono 64k with check words", 48000, 1, {"-b", "64", "-m", "m", "-p"}},
    };
    TempFolder tmp;
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString mp3 = lameFile(tmp, "s", c.Rate, c.Channels, c.Options, 4.0);
        TWavLoadMP3 load;
        ASSERT_TRUE(load.Open(mp3));
        const auto all = readFrames(load, 4096);
        const int64_t n = int64_t(all.size());
        const int spf = load.SamplesPerBlock();

        // Every frame start, in a shuffled order, then places inside frames.
        std::vector<int64_t> targets;
        for (int64_t f = 0; f * spf < n; ++f)
            targets.push_back(f * spf);
        std::shuffle(targets.begin(), targets.end(), rng);
        for (int i = 0; i < 40; ++i)
            targets.push_back(int64_t(rng() % uint32_t(n)));
        targets.push_back(n - 1);
        size_t differing = 0, compared = 0;
        for (int64_t t : targets) {
            load.SetPosition(t);
            std::vector<TStereoFrame> buf(700);
            const int got = load.ReadSamples(buf.data(), 700);
            ASSERT_EQ(got, int(std::min<int64_t>(700, n - t))) << t;
            const TDeviation d = deviation(buf.data(), all.data() + t, size_t(got));
            ASSERT_LE(d.Largest, 1.0f / 32768) << "after a jump to " << t;
            differing += d.Count;
            compared += size_t(got);
            EXPECT_EQ(load.Position(), t + got);
        }
        EXPECT_LE(differing, compared / 1000) << differing << " of " << compared << " samples";
        // Single frames, and the end.
        load.SetPosition(spf * 5 + 3);
        TStereoFrame f;
        load.ReadSample(f);
        EXPECT_TRUE(same(&f, &all[size_t(spf * 5 + 3)], 1));
        load.SetPosition(n - 10);
        std::vector<TStereoFrame> tail(100);
        EXPECT_EQ(load.ReadSamples(tail.data(), 100), 10);
        EXPECT_EQ(load.ReadSamples(tail.data(), 100), 0);
        load.ReadSample(f);
        EXPECT_EQ(f.Left, 0.0f);
        EXPECT_EQ(load.Position(), n);

        // A twin made after all those jumps reads from its start as mpg123
        // decodes the file.
        std::unique_ptr<TWavLoad> twin(load.Clone(nullptr));
        ASSERT_TRUE(twin);
        EXPECT_EQ(twin->NumSamples(), n);
        const auto ref = asFrames(mp3tools::mpg123Gapless(mp3), c.Channels);
        std::vector<TStereoFrame> start(4096);
        ASSERT_EQ(twin->ReadSamples(start.data(), 4096), 4096);
        EXPECT_TRUE(same(start.data(), ref.data(), 4096));
    }
}

// Damaged and foreign files: a clear refusal, or the frames that are good;
// never more samples than the length, never a hang.
TEST(WavLoadMP3, DamagedFilesGiveTheGoodFramesOrARefusal)
{
    TempFolder tmp;
    const QString clean = lameFile(tmp, "clean", 44100, 2, {"-b", "128", "-t"});
    ASSERT_FALSE(clean.isEmpty());
    const QByteArray bytes = klstest::readAll(clean);
    const auto cleanRef = asFrames(mp3tools::mpg123Decode(clean), 2);
    // Frame offsets of the clean file.
    std::vector<int> offsets;
    for (const mp3tools::TFrameAt &f : mp3tools::frames(bytes))
        offsets.push_back(int(f.Offset));
    ASSERT_GT(offsets.size(), 100u);
    const int frames = int(offsets.size());
    QByteArray garbage;
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i)
        garbage += char(rng() & 0xFF);
    // A header of another rate, then bytes that no frame follows.
    const QByteArray fakeSync = QByteArray("\xFF\xFB\x94\x64", 4) + QByteArray(200, '\x55');
    QByteArray hugeTag("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10);

    struct Case {
        const char *Name;
        QByteArray Content;
        bool Opens;
        int Frames;         // when it opens
        bool SameAsClean;   // the samples are those of the clean file (as far as they go)
        bool Cut = false;   // the last frame is cut off (what it decodes to is the decoder's)
    } cases[] = {
        // A frame cut off by the file's end is indexed and counted.
        {"cut inside a frame", bytes.left(offsets[50] + 100), true, 51, true, true},
        {"cut after the header of a frame", bytes.left(offsets[60] + 4), true, 61, true, true},
        {"garbage between frames", bytes.left(offsets[40]) + garbage + bytes.mid(offsets[40]), true, frames, true},
        {"a fake sync word between frames", bytes.left(offsets[30]) + fakeSync + bytes.mid(offsets[30]), true, frames,
         true},
        {"a tag claiming more bytes than the file has", hugeTag + bytes, true, frames, true},
        {"a tag, then garbage, then frames", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + QByteArray(16, '\0')
                                                 + garbage + bytes, true, frames, true},
        {"a lone header among garbage", garbage.left(500) + QByteArray("\xFF\xFB\x90\x64", 4) + garbage, false, 0, false},
        {"two frames only", bytes.left(offsets[2]), false, 0, false},
        {"zeros", QByteArray(200000, '\0'), false, 0, false},
        {"empty", QByteArray(), false, 0, false},
        {"a RIFF file", QByteArray(), false, 0, false},
    };
    // A RIFF file of the same tone, named .mp3.
    ASSERT_TRUE(mp3tools::soxTone(tmp.file("riff.wav"), 44100, 2, 2.0));
    cases[std::size(cases) - 1].Content = klstest::readAll(tmp.file("riff.wav"));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = tmp.file("damaged.mp3");
        ASSERT_TRUE(klstest::writeAll(file, c.Content));
        TWavLoadMP3 load;
        ASSERT_EQ(load.Open(file), c.Opens);
        load.WaitForLength();
        if (!c.Opens) {
            EXPECT_TRUE(load.FileName().isEmpty());
            EXPECT_EQ(load.NumSamples(), 0);
            std::vector<TStereoFrame> buf(10);
            EXPECT_EQ(load.ReadSamples(buf.data(), 10), 0);
            continue;
        }
        EXPECT_EQ(load.NumFrames(), c.Frames);
        EXPECT_EQ(load.NumSamples(), int64_t(c.Frames) * 1152);
        const auto got = readFrames(load, 3000);
        ASSERT_EQ(int64_t(got.size()), load.NumSamples());
        if (c.SameAsClean) {
            const size_t whole = got.size() - (c.Cut ? 1152 : 0);
            EXPECT_EQ(firstDifference(std::vector<TStereoFrame>(got.begin(), got.begin() + whole),
                                      std::vector<TStereoFrame>(cleanRef.begin(), cleanRef.begin() + whole)),
                      "");
        }
    }
}

// The header search knows MPEG-1 and MPEG-2 only: a file of MPEG-2.5 frames
// (8 kHz) is not read.
TEST(WavLoadMP3, Mpeg25FilesAreNotRead)
{
    TempFolder tmp;
    const QString mp3 = lameFile(tmp, "low", 8000, 1, {"-b", "16", "-m", "m"});
    ASSERT_FALSE(mp3.isEmpty());
    TWavLoadMP3 load;
    EXPECT_FALSE(load.Open(mp3));
}

TEST(WavLoadMP3, WithoutTheDecoderLibraryNothingOpens)
{
    TempFolder tmp;
    const QString mp3 = lameFile(tmp, "f", 44100, 2, {"-b", "128"}, 1.0);
    kls::SetLibraryNameMapping("MP3DEC.DLL", "libklarisonic-nothing-here.so");
    EXPECT_FALSE(LoadMp3DecLibrary());
    TWavLoadMP3 load;
    EXPECT_FALSE(load.Open(mp3));
    QObject owner;
    TWav wav{};
    TWavLoad *loader = nullptr;
    EXPECT_EQ(OpenAudioFileByExtension(&owner, mp3, wav, loader), oaCannotRead);
    EXPECT_EQ(loader, nullptr);

    kls::SetLibraryNameMapping("MP3DEC.DLL", "");
    EXPECT_TRUE(LoadMp3DecLibrary());
    EXPECT_TRUE(load.Open(mp3));
}


// A long file opens with its whole frame index: with an info frame or
// without one the length and the frame count are exact at once, the first
// frames are there, and a jump far into the file gives what mpg123 gives
// there.
TEST(WavLoadMP3, ALongFileOpensWithItsExactLengthAndSeeksExactly)
{
    struct Case {
        const char *Name;
        QStringList Options;
        bool Tagged;
    } cases[] = {
        {"CBR with an info frame", {"-b", "128"}, true},
        {"VBR with an info frame", {"-V", "4"}, true},
        {"CBR without an info frame", {"-b", "128", "-t"}, false},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString mp3 = lameFile(tmp, "long", 44100, 2, c.Options, 30.0);
        ASSERT_FALSE(mp3.isEmpty());
        const auto ref = asFrames(mp3tools::mpg123Gapless(mp3), 2);
        const int64_t n = int64_t(ref.size());
        const int frames = int(mp3tools::frames(klstest::readAll(mp3)).size());

        TWavLoadMP3 load;
        ASSERT_TRUE(load.Open(mp3));
        EXPECT_TRUE(load.LengthKnown());
        EXPECT_EQ(load.NumSamples(), n);
        EXPECT_EQ(load.NumFrames(), frames);
        std::vector<TStereoFrame> first(3 * 1152);
        ASSERT_EQ(load.ReadSamples(first.data(), int(first.size())), int(first.size()));
        EXPECT_TRUE(same(first.data(), ref.data(), first.size()));

        EXPECT_EQ(load.WaitForLength(), n);
        EXPECT_TRUE(load.LengthKnown());
        EXPECT_EQ(load.NumFrames(), frames);
        for (int64_t target : {n - 3000, n / 2 + 7}) {
            SCOPED_TRACE(target);
            load.SetPosition(target);
            std::vector<TStereoFrame> got(2 * 1152);
            ASSERT_EQ(load.ReadSamples(got.data(), int(got.size())), int(got.size()));
            EXPECT_LE(deviation(got.data(), ref.data() + target, got.size()).Largest, 1.0f / 32768);
        }
    }
}

// Without an info frame the length and the frame count are exact as soon as
// Open returns, with every frame as mpg123 decodes it and silence for
// nothing. Closing, cloning and destroying right after Open neither hang nor
// crash.
TEST(WavLoadMP3, TheLengthIsExactRightAfterOpenWithoutAnInfoFrame)
{
    TempFolder tmp;
    const QString part = lameFile(tmp, "part", 44100, 2, {"-b", "96", "-t"}, 20.0);
    ASSERT_FALSE(part.isEmpty());
    const auto partRef = asFrames(mp3tools::mpg123Decode(part), 2);
    // Twenty copies make a long stream (of frames that need no info frame).
    const QByteArray bytes = klstest::readAll(part);
    QByteArray longBytes;
    for (int i = 0; i < 20; ++i)
        longBytes += bytes;
    const QString mp3 = tmp.file("long.mp3");
    ASSERT_TRUE(klstest::writeAll(mp3, longBytes));
    const int64_t n = int64_t(partRef.size()) * 20;

    for (int i = 0; i < 10; ++i) {
        TWavLoadMP3 load;
        ASSERT_TRUE(load.Open(mp3));
        std::unique_ptr<TWavLoad> twin(load.Clone(nullptr));
        ASSERT_TRUE(twin);
        if (i % 2)
            load.Close();
        EXPECT_EQ(load.NumSamples(), i % 2 ? 0 : twin->NumSamples());
    }

    TWavLoadMP3 load;
    ASSERT_TRUE(load.Open(mp3));
    EXPECT_EQ(load.NumSamples(), n);
    EXPECT_EQ(int64_t(load.NumFrames()) * load.SamplesPerBlock(), n);
    EXPECT_TRUE(load.LengthKnown());
    // The last frames of the last copy.
    load.SetPosition(n - 5000);
    std::vector<TStereoFrame> tail(5000);
    ASSERT_EQ(load.ReadSamples(tail.data(), 5000), 5000);
    EXPECT_TRUE(same(tail.data(), partRef.data() + partRef.size() - 5000, 5000));
    EXPECT_EQ(load.WaitForLength(), n);
    EXPECT_EQ(load.NumSamples(), n);
    EXPECT_TRUE(load.LengthKnown());
    EXPECT_EQ(load.ReadSamples(tail.data(), 1), 0);
    std::unique_ptr<TWavLoad> twin(load.Clone(nullptr));
    EXPECT_EQ(twin->NumSamples(), n);
    // The glue that opens documents takes the exact length.
    QObject owner;
    TWav wav{};
    TWavLoad *loader = nullptr;
    ASSERT_EQ(OpenAudioFileByExtension(&owner, mp3, wav, loader), oaOpened);
    EXPECT_EQ(wav.NumSamples, n);
    delete loader;
}

// An info frame's count is taken only when its byte count is the file's:
// a file cut short or with bytes between its frames is counted by the index,
// and gives the frames that are there. The encoder's delay is left out all
// the same (the file's start is there); its padding only when the file
// holds the frames the info frame counts (the end is there too).
TEST(WavLoadMP3, AnInfoFrameThatDoesNotMatchTheFileIsNotBelieved)
{
    TempFolder tmp;
    const int64_t given = 4 * 44100;
    const QString clean = lameFile(tmp, "clean", 44100, 2, {"-b", "128"}, 4.0);
    ASSERT_FALSE(clean.isEmpty());
    const QByteArray bytes = klstest::readAll(clean);
    const auto ref = asFrames(mp3tools::mpg123Gapless(clean), 2);
    ASSERT_EQ(int64_t(ref.size()), given);
    std::vector<int> offsets;
    for (const mp3tools::TFrameAt &f : mp3tools::frames(bytes))
        offsets.push_back(int(f.Offset));
    ASSERT_GT(offsets.size(), 100u);
    QByteArray junk;
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i)
        junk += char(rng() & 0xFF);

    struct Case {
        const char *Name;
        QByteArray Content;
        int64_t Length; // -1: as mpg123 plays the file made of the frames whose headers are there
        bool Cut;       // the last frame is cut off by the file's end
    } cases[] = {
        {"whole", bytes, given, false},
        {"cut in the middle of a frame", bytes.left(offsets[70] + 200), -1, true},
        {"junk between frames", bytes.left(offsets[50]) + junk + bytes.mid(offsets[50]), given, false},
        {"bytes appended", bytes + junk, given, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = tmp.file("info.mp3");
        ASSERT_TRUE(klstest::writeAll(file, c.Content));
        // The frame cut off by the end is indexed and counted: seventy-one
        // frames, the info frame among them, the delay left out, as mpg123
        // plays them whole.
        int64_t expected = c.Length;
        if (expected < 0) {
            const QString whole = tmp.file("whole.mp3");
            ASSERT_TRUE(klstest::writeAll(whole, bytes.left(offsets[71])));
            expected = int64_t(mp3tools::mpg123Gapless(whole).size() / 2);
        }
        TWavLoadMP3 load;
        ASSERT_TRUE(load.Open(file));
        EXPECT_EQ(load.NumSamples(), expected);
        if (c.Cut)
            EXPECT_EQ(load.NumFrames(), 71);
        const auto got = readFrames(load, 3000);
        ASSERT_EQ(int64_t(got.size()), expected);
        // What the cut frame decodes to is the decoder's; the frames before it are the file's.
        const size_t whole = got.size() - (c.Cut ? 1152 : 0);
        EXPECT_EQ(firstDifference(std::vector<TStereoFrame>(got.begin(), got.begin() + whole),
                                  std::vector<TStereoFrame>(ref.begin(), ref.begin() + whole)),
                  "");
    }
}
