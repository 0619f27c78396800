#include "platform/core/DynLib.h"
#include "platform/mpg123/Mp3Dec.h"
#include "platform/mpg123/Mp3Header.h"

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

using klstest::TempFolder;

namespace {

std::vector<uint8_t> bytesOf(const QString &File)
{
    const QByteArray b = klstest::readAll(File);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Frame lengths from the standard's formulas, worked out by hand:
// layer 1: (12 x bit rate / rate + padding) x 4; layers 2 and 3 of MPEG-1:
// 144 x bit rate / rate + padding; layer 3 of MPEG-2 and 2.5: 72 x ...
TEST(Mp3Header, ParsesEveryVersionAndLayer)
{
    struct Case {
        const char *Name;
        uint32_t Header;
        int Version, Layer, Bitrate, Rate, Channels, Length, Samples;
    } cases[] = {
        {"MPEG-1 layer 3 128k 44.1k joint stereo", 0xFFFB9064, 1, 3, 128, 44100, 2, 417, 1152},
        {"the same with padding", 0xFFFB9264, 1, 3, 128, 44100, 2, 418, 1152},
        {"MPEG-1 layer 3 320k 32k mono, CRC", 0xFFFAE8C0, 1, 3, 320, 32000, 1, 1440, 1152},
        {"MPEG-2 layer 3 80k 22.05k mono", 0xFFF390C4, 2, 3, 80, 22050, 1, 261, 576},
        {"MPEG-2 layer 3 8k 16k stereo", 0xFFF31800, 2, 3, 8, 16000, 2, 36, 576},
        {"MPEG-2.5 layer 3 32k 8k stereo", 0xFFE34800, 25, 3, 32, 8000, 2, 288, 576},
        {"MPEG-1 layer 2 192k 48k", 0xFFFDA400, 1, 2, 192, 48000, 2, 576, 1152},
        {"MPEG-1 layer 1 384k 44.1k", 0xFFFFC000, 1, 1, 384, 44100, 2, 416, 384},
        {"MPEG-2 layer 1 256k 24k padded", 0xFFF7E600, 2, 1, 256, 24000, 2, 516, 384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TMp3FrameInfo i;
        ASSERT_TRUE(ParseMp3Header(c.Header, i));
        EXPECT_EQ(i.Version, c.Version);
        EXPECT_EQ(i.Layer, c.Layer);
        EXPECT_EQ(i.Bitrate, c.Bitrate);
        EXPECT_EQ(i.SampleRate, c.Rate);
        EXPECT_EQ(i.Channels, c.Channels);
        EXPECT_EQ(i.FrameLength, c.Length);
        EXPECT_EQ(i.SamplesPerFrame, c.Samples);

        TMp3DecInfo info{};
        ASSERT_EQ(TMp3DecLibrary::mp3decInfo(c.Header, 0, &info), 0);
        EXPECT_EQ(info.FrameLength, c.Length - 4);
        EXPECT_EQ(info.SamplesPerFrame, c.Samples);
        EXPECT_EQ(info.Stereo != 0, c.Channels == 2);
    }
}

TEST(Mp3Header, RefusesWhatNoFrameCanBe)
{
    struct Case {
        const char *Name;
        uint32_t Header;
    } cases[] = {
        {"no sync", 0xFF7B9064},      {"reserved version", 0xFFEB9064}, {"reserved layer", 0xFFF99064},
        {"bit-rate index 15", 0xFFFBF064}, {"reserved rate", 0xFFFB9C64}, {"free format", 0xFFFB0064},
        {"zeros", 0x00000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TMp3FrameInfo i;
        EXPECT_FALSE(ParseMp3Header(c.Header, i));
        TMp3DecInfo info{};
        EXPECT_NE(TMp3DecLibrary::mp3decInfo(c.Header, 0, &info), 0);
    }
}

// Two 417-byte frames (headers only, zero bodies) with bytes around them.
std::vector<uint8_t> framesAmid(const std::vector<uint8_t> &Before, const std::vector<uint8_t> &Between)
{
    const uint8_t head[4] = {0xFF, 0xFB, 0x90, 0x64};
    std::vector<uint8_t> out(Before);
    for (int f = 0; f < 2; ++f) {
        out.insert(out.end(), head, head + 4);
        out.insert(out.end(), 413, 0);
        if (f == 0)
            out.insert(out.end(), Between.begin(), Between.end());
    }
    return out;
}

TEST(Mp3Header, FindsFramesBehindJunkButNoLoneSyncPattern)
{
    TMp3FrameInfo info;
    // A sync pattern in the junk whose frame would end in the middle of nowhere.
    const std::vector<uint8_t> junk = {0x12, 0xFF, 0xFB, 0x90, 0x64, 0x00, 0x34};
    std::vector<uint8_t> d = framesAmid(junk, {});
    EXPECT_EQ(FindMp3Frame(d.data(), int64_t(d.size()), 0, -1, info), int64_t(junk.size()));
    EXPECT_EQ(info.FrameLength, 417);
    // Where the previous frame ended, a header is taken without a look ahead.
    EXPECT_EQ(FindMp3Frame(d.data(), int64_t(d.size()), 1, 1, info), 1);
    // Junk between frames is passed over.
    d = framesAmid({}, {0xAA, 0xBB, 0xCC});
    EXPECT_EQ(FindMp3Frame(d.data(), int64_t(d.size()), 417, 417, info), 420);
    // A frame cut off at the end is reported; the caller waits for the rest.
    EXPECT_EQ(FindMp3Frame(d.data(), 600, 417, 417, info), 420);
    // Nothing but zeros.
    const std::vector<uint8_t> zeros(5000, 0);
    EXPECT_EQ(FindMp3Frame(zeros.data(), int64_t(zeros.size()), 0, 0, info), -1);
}

// The info frames lame and ffmpeg write count the frames and bytes of their
// file, and the delay and padding of their LAME tag are what their frames
// hold beyond the samples they were given. A damaged tag gives no delay; a
// frame of audio is no info frame.
TEST(Mp3InfoFrame, DelayAndPaddingAddUpToTheSamplesTheEncoderWasGiven)
{
    struct Case {
        const char *Name;
        QString Program;
        int Rate, Channels;
        QStringList Options;
        bool Xing;
    } cases[] = {
        {"lame CBR 128k", "lame", 44100, 2, {"-b", "128"}, false},
        {"lame VBR", "lame", 44100, 2, {"-V", "2"}, true},
        {"lame mono 48k with check words", "lame", 48000, 1, {"-b", "64", "-m", "m", "-p"}, false},
        {"lame MPEG-2 22.05k", "lame", 22050, 2, {"-b", "64"}, false},
        {"lame MPEG-2 mono 16k", "lame", 16000, 1, {"-b", "56", "-m", "m"}, false},
        {"ffmpeg 128k", "ffmpeg", 44100, 2, {"-b:a", "128k", "-id3v2_version", "0"}, false},
    };
    TempFolder tmp;
    const int64_t given = 100001;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString wav = tmp.file("in.wav"), mp3 = tmp.file("out.mp3");
        ASSERT_TRUE(mp3tools::soxMusic(wav, c.Rate, c.Channels, given));
        ASSERT_TRUE(mp3tools::encodeWith(c.Program, c.Options, wav, mp3));
        std::vector<uint8_t> d = bytesOf(mp3);
        const auto frames = mp3tools::frames(klstest::readAll(mp3));
        ASSERT_GT(frames.size(), 20u);
        const int64_t at = frames[0].Offset;
        const int spf = frames[0].Info.SamplesPerFrame;

        const TMp3InfoFrame info = ParseMp3InfoFrame(d.data() + at, int64_t(d.size()) - at);
        EXPECT_TRUE(info.Present);
        EXPECT_EQ(info.Xing, c.Xing);
        EXPECT_EQ(info.Frames, int64_t(frames.size()) - 1);
        EXPECT_EQ(info.Bytes, int64_t(d.size()) - at);
        EXPECT_EQ(info.Frames * spf - info.Delay - info.Padding, given);
        EXPECT_GT(info.Delay, 0);
        // What a decoder gives, its own delay left out.
        const TMp3AudioRange range = Mp3AudioRange(info, spf, info.Frames + 1, (info.Frames + 1) * spf);
        EXPECT_EQ(range.End - range.Begin, given);
        EXPECT_EQ(range.Begin, spf + info.Delay + Mp3DecoderDelay);
        // A stream cut short ends where its frames end.
        const TMp3AudioRange cut = Mp3AudioRange(info, spf, 10, 10 * spf);
        EXPECT_EQ(cut.Begin, range.Begin);
        EXPECT_EQ(cut.End, 10 * spf);

        // The audio frame after it, and the info frame with a byte of its
        // LAME tag changed (the encoder's name).
        EXPECT_FALSE(ParseMp3InfoFrame(d.data() + frames[1].Offset, int64_t(d.size()) - frames[1].Offset).Present);
        const QByteArray head(reinterpret_cast<const char *>(d.data() + at), frames[0].Info.FrameLength);
        const qsizetype name = std::max(head.indexOf("LAME"), head.indexOf("Lavc"));
        ASSERT_GT(name, 0);
        d[size_t(at + name + 1)] ^= 0x20;
        const TMp3InfoFrame damaged = ParseMp3InfoFrame(d.data() + at, int64_t(d.size()) - at);
        EXPECT_TRUE(damaged.Present);
        EXPECT_EQ(damaged.Frames, info.Frames);
        EXPECT_EQ(damaged.Delay, -1);
        EXPECT_EQ(damaged.Padding, -1);
        const TMp3AudioRange plain = Mp3AudioRange(damaged, spf, info.Frames + 1, (info.Frames + 1) * spf);
        EXPECT_EQ(plain.Begin, spf);
        EXPECT_EQ(plain.End, (info.Frames + 1) * spf);

        // A tag whose delay and padding exceed the frames it counts, its
        // check word made anew as the tag's layout prescribes (CRC-16, the
        // polynomial 0x8005 taken lowest bit first, over the frame up to it).
        d[size_t(at + name + 1)] ^= 0x20;
        const auto resign = [&] {
            const size_t crcAt = size_t(at + name + 34);
            uint16_t crc = 0;
            for (size_t i = size_t(at); i < crcAt; ++i) {
                crc ^= d[i];
                for (int b = 0; b < 8; ++b)
                    crc = (crc & 1) ? uint16_t(crc >> 1 ^ 0xA001) : uint16_t(crc >> 1);
            }
            d[crcAt] = uint8_t(crc >> 8);
            d[crcAt + 1] = uint8_t(crc & 0xFF);
        };
        resign();
        EXPECT_EQ(ParseMp3InfoFrame(d.data() + at, int64_t(d.size()) - at).Delay, info.Delay);
        const qsizetype header = std::max(head.indexOf("Xing"), head.indexOf("Info"));
        uint8_t *count = d.data() + at + header + 8;
        count[0] = count[1] = count[2] = 0;
        count[3] = 1;
        resign();
        const TMp3InfoFrame tooMuch = ParseMp3InfoFrame(d.data() + at, int64_t(d.size()) - at);
        EXPECT_EQ(tooMuch.Frames, 1);
        EXPECT_EQ(tooMuch.Delay, -1);
        EXPECT_EQ(tooMuch.Padding, -1);
    }
    // lame without its info frame.
    const QString wav = tmp.file("in.wav"), mp3 = tmp.file("bare.mp3");
    ASSERT_TRUE(mp3tools::soxMusic(wav, 44100, 2, given));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "-t"}, wav, mp3));
    const std::vector<uint8_t> d = bytesOf(mp3);
    const TMp3InfoFrame none = ParseMp3InfoFrame(d.data(), int64_t(d.size()));
    EXPECT_FALSE(none.Present);
    const TMp3AudioRange all = Mp3AudioRange(none, 1152, 10, 11520);
    EXPECT_EQ(all.Begin, 0);
    EXPECT_EQ(all.End, 11520);
}

class Mp3DecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Library = TMp3DecLibrary::Load("MP3DEC.DLL");
        ASSERT_TRUE(Library);
        ASSERT_EQ(Library->mp3decInit(), 0);
    }

    // Every frame of File decoded one after the other by one decoder.
    std::vector<int16_t> decodeFrames(const QString &File, int &Frames)
    {
        const QByteArray bytes = klstest::readAll(File);
        const auto *d = reinterpret_cast<const uint8_t *>(bytes.constData());
        std::vector<int16_t> pcm;
        TMp3DecHandle h = Library->mp3decOpen();
        EXPECT_GT(h, 0);
        std::vector<int16_t> out(4608);
        Frames = 0;
        for (const mp3tools::TFrameAt &f : mp3tools::frames(bytes)) {
            const int n = Library->mp3decProcess(h, d + f.Offset, int(bytes.size() - f.Offset), out.data(), 9216);
            EXPECT_EQ(n, f.Info.SamplesPerFrame * f.Info.Channels * 2) << "frame " << Frames;
            pcm.insert(pcm.end(), out.begin(), out.begin() + std::max(0, n) / 2);
            ++Frames;
        }
        Library->mp3decClose(h);
        return pcm;
    }

    std::shared_ptr<TMp3DecLibrary> Library;
    TempFolder Tmp;
};

// Each frame yields at once exactly what the reference decoder makes of it.
TEST_F(Mp3DecTest, FrameByFrameEqualsTheReferenceDecoder)
{
    struct Case {
        const char *Name;
        int Rate, Channels;
        QStringList Options;
    } cases[] = {
        {"CBR 128k stereo with info frame", 44100, 2, {"-b", "128"}},
        {"VBR mono 22.05k", 22050, 1, {"-V", "4", "-m", "m"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString wav = Tmp.file("in.wav"), mp3 = Tmp.file("out.mp3");
        ASSERT_TRUE(mp3tools::soxTone(wav, c.Rate, c.Channels, 2.0));
        ASSERT_TRUE(mp3tools::lame(c.Options, wav, mp3));
        int frames = 0;
        const std::vector<int16_t> ours = decodeFrames(mp3, frames);
        const std::vector<int16_t> ref = mp3tools::mpg123Decode(mp3);
        EXPECT_GT(frames, 10);
        EXPECT_EQ(ours.size(), ref.size());
        EXPECT_TRUE(ours == ref);
    }
}

TEST_F(Mp3DecTest, PartOfAFrameIsAnErrorAndAFreshDecoderGoesOn)
{
    const QString wav = Tmp.file("in.wav"), mp3 = Tmp.file("out.mp3");
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 0.5));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "-t"}, wav, mp3));
    const std::vector<uint8_t> d = bytesOf(mp3);
    TMp3FrameInfo info;
    ASSERT_EQ(FindMp3Frame(d.data(), int64_t(d.size()), 0, -1, info), 0);
    std::vector<int16_t> out(2304);
    TMp3DecHandle h = Library->mp3decOpen();
    EXPECT_LT(Library->mp3decProcess(h, d.data(), info.FrameLength - 1, out.data(), 4608), 0);
    EXPECT_LT(Library->mp3decProcess(h, d.data() + 1, int(d.size()) - 1, out.data(), 4608), 0);
    Library->mp3decClose(h);
    h = Library->mp3decOpen();
    EXPECT_EQ(Library->mp3decProcess(h, d.data(), int(d.size()), out.data(), 4608), 4608);
    // The output is cut to the room given.
    EXPECT_EQ(Library->mp3decProcess(h, d.data() + info.FrameLength, int(d.size()), out.data(), 1000), 1000);
    Library->mp3decClose(h);
    Library->mp3decClose(0);
}

TEST(Mp3DecLibrary, AMissingLibraryIsNoLibrary)
{
    kls::SetLibraryNameMapping("MP3DEC.DLL", "libklarisonic-nothing-here.so");
    EXPECT_FALSE(TMp3DecLibrary::Load("MP3DEC.DLL"));
    kls::SetLibraryNameMapping("MP3DEC.DLL", "");
    EXPECT_TRUE(TMp3DecLibrary::Load("MP3DEC.DLL"));
}

} // namespace
