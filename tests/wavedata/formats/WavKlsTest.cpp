/*
 * Writes KLS audio files through the PCM and ADPCM savers and reads them back through the matching
 * loaders, and also feeds the loaders headers and payloads built by hand. The layout under test is
 * a 128-byte header followed by the payload, with an optional ID3v2 tag in front and an optional
 * ID3v1 tag behind. Savers get depth, channels, rate and tags before Open, then frames, then
 * Close, after which the bytes on disk are compared with the expected offsets and sizes. The
 * helpers at the top supply frames that survive quantising unchanged, so samples can be compared
 * for exact equality.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/KlsTestUtil.h"
#include "wavedata/core/formats/KlsAdPcm.h"
#include "wavedata/core/formats/WavLoadKls.h"
#include "wavedata/core/formats/WavLoadKlsAdPcm.h"
#include "wavedata/core/formats/WavSaveKls.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using namespace fmttest;
using klstest::TempFolder;

namespace {

// Frames on the grid of a Bits-deep sample.
std::vector<TStereoFrame> gridFrames(int Count, int Bits)
{
    const QByteArray n = noiseBytes(Count * 2, uint32_t(Bits));
    // One quantising step of the given depth: 16 bits gives 2^-15, so a noise byte of -128 becomes
    // -128/32768. The cap at 24 keeps 32-bit samples on a grid that a float's 24-bit significand
    // holds exactly. At 8 bits the step is 1/128, so the values span -1.0 to 127/128 and never
    // reach +1.0.
    const float step = std::ldexp(1.0f, 1 - std::min(Bits, 24));
    std::vector<TStereoFrame> out(Count);
    for (int i = 0; i < Count; ++i)
        out[i] = MakeStereo(int8_t(n[2 * i]) * step, int8_t(n[2 * i + 1]) * step);
    return out;
}

// Reads four bytes, lowest first. Each goes through uint8_t because a plain char may be signed,
// and a byte such as 0xFF would otherwise spread ones over the higher bytes. The caller must make
// sure that at + 3 lies inside the array.
uint32_t u32(const QByteArray &b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
           | uint32_t(uint8_t(b[at + 3])) << 24;
}

// Builds a bare header field by field over 128 zero bytes, without any check, so that tests can
// also make invalid ones. Each replace swaps in as many bytes as it removes; a different length
// would shift the later fields and change the size.
QByteArray header(const char *Magic, uint16_t Format, uint16_t Channels, uint16_t Rate, uint16_t Bits, int32_t Frames)
{
    QByteArray h(128, '\0');
    // Copies the magic without its terminator; the zero fill ends it. A longer magic thus differs
    // from the right one only in the byte after it, which the "longer magic" case relies on.
    std::memcpy(h.data(), Magic, std::strlen(Magic));
    h.replace(16, 2, le16(Format));
    h.replace(18, 2, le16(Channels));
    h.replace(20, 2, le16(Rate));
    h.replace(22, 2, le16(Bits));
    // Bytes per frame in whole numbers: 2 channels of 16 bits give 4, while the mono 4-bit ADPCM
    // headers below get 1 * 4 / 8 = 0.
    h.replace(24, 2, le16(uint16_t(Channels * Bits / 8)));
    h.replace(26, 2, le16(1));
    // The cast keeps the bit pattern of a negative count, so -5 is stored as 0xFFFFFFFB.
    h.replace(28, 4, le32(uint32_t(Frames)));
    h.replace(124, 4, le32(0x01000000));
    return h;
}

} // namespace

TEST(WavKls, PcmRoundTrip)
{
    struct Case {
        int bits;
        bool stereo;
    };
    // Besides the whole-byte depths, 12 and 20 bits check samples that do not fill their bytes:
    // the loader must report the original depth, not the storage width.
    const Case cases[] = {{8, false}, {8, true}, {16, true}, {16, false}, {24, true}, {32, true}, {12, true}, {20, false}};
    TempFolder tmp;
    const int count = 40000;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("bits %1 stereo %2").arg(c.bits).arg(c.stereo).toStdString());
        const auto frames = gridFrames(count, c.bits);
        TWavSaveKlsPcm save;
        save.SetBitsPerSample(c.bits);
        save.SetStereo(c.stereo);
        save.SetFrequency(48000);
        ASSERT_TRUE(save.Open(tmp.file("x.kls")));
        // The first 100 frames go in singly and the rest in one call, so frames still waiting from
        // the single writes must reach the file ahead of the bulk ones.
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(save.WriteSample(frames[i]));
        ASSERT_TRUE(save.WriteSamples(frames.data() + 100, count - 100));
        save.Close();
        // Asked after Close, so that an error raised while finishing the file shows up as well.
        EXPECT_EQ(save.LastError(), TWavError::None);

        const int bytes = PcmSampleBytes(c.bits) * (c.stereo ? 2 : 1);
        // The exact size rules out padding and tags: 16-bit stereo gives 128 + 40000 * 4 = 160128
        // bytes.
        EXPECT_EQ(QFileInfo(tmp.file("x.kls")).size(), 128 + int64_t(count) * bytes);
        TWavLoadKlsPcm load;
        ASSERT_TRUE(load.Open(tmp.file("x.kls")));
        EXPECT_EQ(load.NumSamples(), count);
        EXPECT_EQ(load.Frequency(), 48000);
        EXPECT_EQ(load.BitsPerSample(), c.bits);
        EXPECT_EQ(load.BlockAlign(), bytes);
        EXPECT_EQ(load.Stereo(), c.stereo);
        EXPECT_FALSE(load.ID3v1()->Enabled());
        EXPECT_FALSE(load.ID3v2()->Enabled());
        const auto back = readFrames(load, 999);
        ASSERT_EQ(back.size(), frames.size());
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(back[i].Left, frames[i].Left) << i;
            // A mono file holds the left value only, and the loader returns it on both sides.
            ASSERT_EQ(back[i].Right, c.stereo ? frames[i].Right : frames[i].Left) << i;
        }
    }
}

TEST(WavKls, TagsAroundTheHeaderAndPayload)
{
    TempFolder tmp;
    const auto frames = gridFrames(1000, 16);
    TWavSaveKlsPcm save;
    save.SetBitsPerSample(16);
    save.SetStereo(true);
    // Both tags are filled in before Open because the ID3v2 tag precedes the header, so its size
    // decides where everything else lies.
    save.ID3v2()->SetEnabled(true);
    save.ID3v2()->SetTitle("Side A");
    save.ID3v1()->SetEnabled(true);
    save.ID3v1()->SetArtist("Band");
    ASSERT_TRUE(save.Open(tmp.file("t.kls")));
    ASSERT_TRUE(save.WriteSamples(frames.data(), 1000));
    save.Close();

    const QByteArray b = klstest::readAll(tmp.file("t.kls"));
    const int v2 = 512; // one short frame padded to the block size
    EXPECT_EQ(b.left(3), "ID3");
    EXPECT_EQ(b.mid(v2, 10), "KLARISONIC");
    // Header offsets count from the end of the ID3v2 tag, not from the start of the file.
    EXPECT_EQ(u32(b, v2 + 28), 1000u);
    EXPECT_EQ(u32(b, v2 + 124), 0x01000000u);
    // Tag, header, 1000 frames of 4 bytes and the ID3v1 tag: 512 + 128 + 4000 + 128 = 4768.
    EXPECT_EQ(b.size(), v2 + 128 + 4000 + 128);
    EXPECT_EQ(b.mid(b.size() - 128, 3), "TAG");

    TWavLoadKlsPcm load;
    ASSERT_TRUE(load.Open(tmp.file("t.kls")));
    EXPECT_EQ(load.DataStart(), v2 + 128);
    EXPECT_EQ(load.NumSamples(), 1000);
    EXPECT_TRUE(load.ID3v2()->Enabled());
    EXPECT_EQ(load.ID3v2()->Title(), "Side A");
    EXPECT_TRUE(load.ID3v1()->Enabled());
    EXPECT_EQ(load.ID3v1()->Artist(), "Band");
    const auto back = readFrames(load);
    ASSERT_EQ(back.size(), 1000u);
    EXPECT_EQ(back[999].Right, frames[999].Right);
}

// A disk that fills while a file is written (the file may not grow past the
// limit): the header counts the frames of the whole blocks the file holds,
// and they read back as the frames written first.
TEST(WavKls, AFullDiskLeavesAHeaderThatTellsWhatTheFileHolds)
{
    // The limits are chosen to end inside a block. For 16-bit stereo, 300002 payload bytes are
    // 75000 frames of 4 bytes and 2 left over; for 24-bit mono, 200000 bytes are 66666 frames of 3
    // bytes and 2 left over.
    struct Case {
        const char *name;
        bool adpcm;
        int bits;
        bool stereo;
        long long limit; // bytes the file may reach
    } cases[] = {{"16-bit stereo", false, 16, true, 128 + 300002},
                 {"24-bit mono", false, 24, false, 128 + 200000},
                 {"ADPCM stereo", true, 4, true, 128 + 50 * 1024 + 700},
                 {"ADPCM mono", true, 4, false, 128 + 30 * 1024 + 1}};
    // Long enough to overrun every limit in the table. The 16-bit grid also fits 24-bit samples
    // exactly, so the PCM cases need no tolerance.
    const auto frames = gridFrames(400000, 16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        // Makes a new, configured saver on each call, since the ADPCM cases need one for the
        // reference file and another for the full disk.
        auto saver = [&]() -> std::unique_ptr<TWavSaveKls> {
            std::unique_ptr<TWavSaveKls> save;
            if (c.adpcm)
                save = std::make_unique<TWavSaveKlsAdPcm>();
            else
                save = std::make_unique<TWavSaveKlsPcm>();
            save->SetBitsPerSample(c.bits);
            save->SetStereo(c.stereo);
            return save;
        };
        auto loader = [&]() -> std::unique_ptr<TWavLoad> {
            if (c.adpcm)
                return std::make_unique<TWavLoadKlsAdPcm>();
            return std::make_unique<TWavLoadKlsPcm>();
        };
        // What the frames read back as from a file written whole: ADPCM
        // loses detail, mono keeps the left value.
        std::vector<TStereoFrame> expected;
        if (c.adpcm) {
            ASSERT_TRUE(klstestutil::WriteThrough(*saver(), tmp.file("whole.kls"), frames, 4096));
            const std::unique_ptr<TWavLoad> whole = loader();
            ASSERT_TRUE(whole->Open(tmp.file("whole.kls")));
            expected = readFrames(*whole);
        } else {
            for (const TStereoFrame &f : frames)
                expected.push_back(c.stereo ? f : MakeStereo(f.Left, f.Left));
        }

        const QString name = tmp.file("full.kls");
        const std::unique_ptr<TWavSaveKls> save = saver();
        ASSERT_TRUE(klstestutil::WriteOntoAFullDisk(*save, name, frames, c.limit)) << "the limit stops the writing";
        EXPECT_EQ(save->LastError(), TWavError::Write);
        const long long size = QFileInfo(name).size();
        EXPECT_EQ(size, c.limit);
        const int blockBytes = c.adpcm ? AdPcmBlockBytes : PcmSampleBytes(c.bits) * (c.stereo ? 2 : 1);
        const int blockFrames = c.adpcm ? (c.stereo ? AdPcmStereoBlockFrames : AdPcmMonoBlockFrames) : 1;
        // The division must come first: it drops the partial block at the end, and only whole
        // blocks are then turned into frames.
        const long long held = (size - 128) / blockBytes * blockFrames;
        const QByteArray b = klstest::readAll(name);
        EXPECT_EQ(u32(b, 28), uint32_t(held));
        EXPECT_EQ(u32(b, 124), 0x01000000u);

        const std::unique_ptr<TWavLoad> load = loader();
        ASSERT_TRUE(load->Open(name));
        EXPECT_EQ(load->NumSamples(), held);
        const auto back = readFrames(*load);
        // Stops the test on a wrong length before the loop compares frame by frame with the
        // expected ones.
        ASSERT_EQ(back.size(), size_t(held));
        for (size_t i = 0; i < back.size(); ++i) {
            ASSERT_EQ(back[i].Left, expected[i].Left) << i;
            ASSERT_EQ(back[i].Right, expected[i].Right) << i;
        }
    }
}

TEST(WavKls, FramesWrittenOneByOneGoOutInBlocks)
{
    TempFolder tmp;
    TWavSaveKlsPcm save;
    save.SetBitsPerSample(16);
    save.SetStereo(true);
    ASSERT_TRUE(save.Open(tmp.file("b.kls")));
    const TStereoFrame f = MakeStereo(0.5f, -0.5f);
    // One frame short of a full buffer, the file position still stands right behind the header;
    // the next frame sends the whole buffer out at 4 bytes a frame.
    for (int i = 0; i < TWavSaveKlsPcm::BufferFrames - 1; ++i)
        ASSERT_TRUE(save.WriteSample(f));
    EXPECT_EQ(save.Position(), 128);
    ASSERT_TRUE(save.WriteSample(f));
    EXPECT_EQ(save.Position(), 128 + TWavSaveKlsPcm::BufferFrames * 4);

    // Mono 8-bit: one byte, the left value, per frame.
    TWavSaveKlsPcm mono;
    mono.SetBitsPerSample(8);
    ASSERT_TRUE(mono.Open(tmp.file("m.kls")));
    ASSERT_TRUE(mono.WriteSample(f));
    mono.Close();
    const QByteArray b = klstest::readAll(tmp.file("m.kls"));
    // Must stop the test on a wrong size, because the next line reads byte 128, the last of the
    // 129.
    ASSERT_EQ(b.size(), 129);
    // 8-bit samples are stored unsigned around 128: 0.5 * 128 + 128 = 192.
    EXPECT_EQ(uint8_t(b[128]), 192);
}

TEST(WavKls, RatesBeyondTheHeaderFieldAreRefused)
{
    TempFolder tmp;
    TWavSaveKlsPcm high;
    high.SetBitsPerSample(16);
    high.SetFrequency(96000);
    // The header's rate field has 16 bits, where 96000 would wrap to 30464. Open refuses before it
    // creates the file, so nothing is left on disk.
    EXPECT_FALSE(high.Open(tmp.file("h.kls")));
    EXPECT_EQ(high.LastError(), TWavError::RateTooHigh);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("h.kls")));

    TWavSaveKlsPcm top;
    top.SetBitsPerSample(16);
    top.SetFrequency(65535);
    ASSERT_TRUE(top.Open(tmp.file("t.kls")));
    const TStereoFrame f{0, 0};
    // One frame is needed for the file to open again: a header that counts zero frames is refused,
    // as the "never finished" case shows.
    ASSERT_TRUE(top.WriteSample(f));
    top.Close();
    TWavLoadKlsPcm load;
    ASSERT_TRUE(load.Open(tmp.file("t.kls")));
    EXPECT_EQ(load.Frequency(), 65535);
}

TEST(WavKls, OtherPayloadFormatsOpenForTheirHeader)
{
    TempFolder tmp;
    // The 100 payload bytes are far too few for 5000 frames of PCM, yet the count is expected as
    // the header gives it, because format 2 is not measured as PCM.
    ASSERT_TRUE(klstest::writeAll(tmp.file("a.kls"), header("KLARISONIC", 2, 2, 44100, 16, 5000) + QByteArray(100, 'x')));
    TWavLoadKlsPcm load;
    ASSERT_TRUE(load.Open(tmp.file("a.kls")));
    EXPECT_EQ(FileFormatNumber(load.FormatType()), 2);
    EXPECT_EQ(load.NumSamples(), 5000);
}

TEST(WavKls, BadFilesAreRefused)
{
    const QByteArray good = header("KLARISONIC", 1, 2, 44100, 16, 10) + QByteArray(40, 'x');
    struct Case {
        const char *name;
        QByteArray file;
    };
    // Each entry spoils one thing in a file that otherwise opens. The bare tag passes its length
    // of 10 explicitly, since the zero bytes in the literal would end the string early; its size
    // byte 0x0a covers the ten zeros behind it, so the file ends where a header should start.
    const Case cases[] = {
        {"empty", {}},
        {"short header", good.left(100)},
        {"lower-case magic", header("klarisonic", 1, 2, 44100, 16, 10) + QByteArray(40, 'x')},
        {"longer magic", header("KLARISONICS", 1, 2, 44100, 16, 10) + QByteArray(40, 'x')},
        {"never finished", header("KLARISONIC", 1, 2, 44100, 16, 0) + QByteArray(40, 'x')},
        {"negative count", header("KLARISONIC", 1, 2, 44100, 16, -5) + QByteArray(40, 'x')},
        {"no payload", header("KLARISONIC", 1, 2, 44100, 16, 10)},
        {"random bytes", noiseBytes(3000, 4)},
        {"tag and nothing else", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + QByteArray(10, '\0')},
    };
    TempFolder tmp;
    ASSERT_TRUE(klstest::writeAll(tmp.file("good.kls"), good));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(klstest::writeAll(tmp.file("bad.kls"), c.file));
        TWavLoadKlsPcm load;
        // Opening a good file first proves that the failed Open clears what the loader held
        // before: the name is empty and no frames can be read.
        ASSERT_TRUE(load.Open(tmp.file("good.kls")));
        EXPECT_FALSE(load.Open(tmp.file("bad.kls")));
        EXPECT_EQ(load.LastError(), TWavError::Format);
        EXPECT_TRUE(load.FileName().isEmpty());
        TStereoFrame buf[2];
        EXPECT_LE(load.ReadSamples(buf, 2), 0);
    }
    // A payload cut short counts what is there.
    ASSERT_TRUE(klstest::writeAll(tmp.file("cut.kls"), good.left(128 + 14)));
    TWavLoadKlsPcm cut;
    ASSERT_TRUE(cut.Open(tmp.file("cut.kls")));
    // 14 bytes hold three whole 4-byte frames; the 2 bytes left over and the header's count of 10
    // are ignored.
    EXPECT_EQ(cut.NumSamples(), 3);
}

// A tag lies behind the audio: payload bytes the header counts as audio
// stay audio even where they begin with "TAG", as 128 bytes before a file's
// end; a real tag behind the audio is still found.
TEST(WavKls, AudioThatBeginsLikeATagStaysAudio)
{
    // Puts "TAG" exactly where an ID3v1 tag would begin if the payload ended the file. Bytes must
    // be at least 128, or the position turns negative.
    auto payload = [](int Bytes) {
        QByteArray p = noiseBytes(Bytes, 12);
        p.replace(Bytes - 128, 3, "TAG");
        return p;
    };
    QByteArray tag(128, ' ');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 5, "Title");
    // The payloads match their headers exactly: 100 stereo 16-bit frames fill 400 bytes, and two
    // mono ADPCM blocks of 1024 bytes hold 2042 frames each. What follows the counted audio is
    // therefore either nothing or the real tag.
    struct Case {
        const char *name;
        uint16_t format;
        QByteArray file;
        int64_t frames;
        bool tagged;
    } cases[] = {
        {"PCM", 1, header("KLARISONIC", 1, 2, 44100, 16, 100) + payload(400), 100, false},
        {"PCM with a tag", 1, header("KLARISONIC", 1, 2, 44100, 16, 100) + payload(400) + tag, 100, true},
        {"ADPCM", 2, header("KLARISONIC", 2, 1, 22050, 4, 2 * 2042) + payload(2 * 1024), 2 * 2042, false},
        {"ADPCM with a tag", 2, header("KLARISONIC", 2, 1, 22050, 4, 2 * 2042) + payload(2 * 1024) + tag, 2 * 2042,
         true},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(klstest::writeAll(tmp.file("t.kls"), c.file));
        std::unique_ptr<TWavLoadKls> load;
        if (c.format == 1)
            load = std::make_unique<TWavLoadKlsPcm>();
        else
            load = std::make_unique<TWavLoadKlsAdPcm>();
        ASSERT_TRUE(load->Open(tmp.file("t.kls")));
        EXPECT_EQ(load->NumSamples(), c.frames);
        EXPECT_EQ(load->ID3v1()->Enabled(), c.tagged);
        if (c.tagged) {
            // The tag's fields are padded with spaces, which must not show up in the title.
            EXPECT_EQ(load->ID3v1()->Title(), "Title");
        }
    }
}
