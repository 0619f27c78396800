/*
 * Tests the ADPCM payload of .kls files from the saver to the loader, and the block coder beneath
 * them. Frames are written through the saver, the bytes on disk are checked against the header and
 * block layout, and the loader reads them back. The numbers used throughout are a header of 128
 * bytes followed by blocks of 1024 bytes, each holding 2042 mono or 1019 stereo frames. Seeking is
 * compared with a plain read from start to end, and damaged copies of a good file show what Open
 * refuses and what still reads.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/KlsTestUtil.h"
#include "wavedata/SoxMaterial.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/formats/KlsAdPcm.h"
#include "wavedata/core/formats/WavLoadKlsAdPcm.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using klstest::TempFolder;

namespace {

using dsptest::Interleave;
using dsptest::ToFrames;

// Chunk is the number of frames handed over at a time; it need not match the block size, as the
// saver has to gather whole blocks itself.
bool WriteAdPcm(const QString &File, const std::vector<TStereoFrame> &Frames, bool Stereo, int Chunk = 4096)
{
    TWavSaveKlsAdPcm saver;
    saver.SetStereo(Stereo);
    saver.SetFrequency(44100);
    return klstestutil::WriteThrough(saver, File, Frames, Chunk);
}

using klstestutil::U16;

TEST(WavKlsAdPcm, RoundTripsRealMaterialWithItsHeader)
{
    TempFolder tmp;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<float> mixture = soxmaterial::Mixture(tmp.path(), 44100, channels, 2.0);
        ASSERT_FALSE(mixture.empty()) << "sox could not make the mixture";
        const std::vector<TStereoFrame> in = ToFrames(mixture, channels);
        const QString file = tmp.file(QString("mix%1.kls").arg(channels));
        ASSERT_TRUE(WriteAdPcm(file, in, channels == 2));

        const QByteArray bytes = klstest::readAll(file);
        const int perBlock = channels == 2 ? 1019 : 2042;
        // The payload is made of whole blocks, so the size follows from the frame count rounded up
        // to full blocks.
        EXPECT_EQ(bytes.size(), 128 + AdPcmDataSize(int64_t(in.size()), channels == 2));
        EXPECT_EQ(U16(bytes, 16), 2);
        EXPECT_EQ(U16(bytes, 18), channels);
        EXPECT_EQ(U16(bytes, 22), 4);
        EXPECT_EQ(U16(bytes, 24), 1024);
        EXPECT_EQ(U16(bytes, 26), perBlock);

        TWavLoadKlsAdPcm loader;
        ASSERT_TRUE(loader.Open(file));
        // The loader reports the frames written, without the filling of the last block.
        EXPECT_EQ(loader.NumSamples(), int64_t(in.size()));
        EXPECT_EQ(loader.Stereo(), channels == 2);
        EXPECT_EQ(loader.Frequency(), 44100);
        // Chunks of 777 do not divide a block evenly, so reads regularly cross block borders.
        const std::vector<TStereoFrame> out = fmttest::readFrames(loader, 777);
        ASSERT_EQ(out.size(), in.size());
        const double snr = dsptest::SnrDb(mixture, Interleave(out, channels), channels, 0);
        std::printf("[ figures  ] ADPCM mixture, %d channel(s): SNR %.1f dB\n", channels, snr);
        // ADPCM is lossy, so the match is judged by signal-to-noise ratio and not sample by
        // sample.
        EXPECT_GT(snr, 18.0);
        if (channels == 1) {
            // A mono file fills both sides of a frame with the same value; every 97th frame is
            // enough to check it.
            for (size_t i = 0; i < out.size(); i += 97)
                ASSERT_EQ(out[i].Left, out[i].Right);
        }
    }
}

TEST(WavKlsAdPcm, BlocksFillWithSilenceAndIndicesRunOn)
{
    TempFolder tmp;
    // 2043 mono frames: two blocks, the second one real frame and 2041 zeros.
    std::vector<TStereoFrame> in(2043);
    for (size_t i = 0; i < in.size(); ++i) {
        const float v = 0.5f * std::sin(i * 0.2f);
        in[i] = MakeStereo(v, v);
    }
    const QString file = tmp.file("two.kls");
    // One frame per call, so the first block has to be built up over 2042 separate writes.
    ASSERT_TRUE(WriteAdPcm(file, in, false, 1));
    const QByteArray bytes = klstest::readAll(file);
    ASSERT_EQ(bytes.size(), 128 + 2048);
    // The first block starts at index 0; the second carries the first's end index.
    EXPECT_EQ(uint8_t(bytes[128]), 0);
    std::vector<int16_t> samples(2042);
    int16_t pcm[2042];
    StereoToPcm(in.data(), 2042, sizeof pcm, pcm, 1, 16);
    uint8_t first[1024] = {};
    // Codes the first block again outside the saver. The returned end index must be the first byte
    // of the second block; if the saver restarted at 0, the two would differ.
    const int index = AdPcmEncodeMonoBlock(pcm, first);
    EXPECT_EQ(uint8_t(bytes[128 + 1024]), index);
    ASSERT_TRUE(AdPcmDecodeMonoBlock(reinterpret_cast<const uint8_t *>(bytes.constData()) + 128 + 1024,
                                     samples.data()));
    // A block stores its first sample exactly, so the only real frame here survives without loss.
    EXPECT_EQ(samples[0], FloatToSmallInt(in[2042].Left));
    // The filling silence: the coder settles from the carried index.
    for (int i = 200; i < 2042; ++i)
        ASSERT_LE(std::abs(samples[i]), 2) << i;

    TWavLoadKlsAdPcm loader;
    ASSERT_TRUE(loader.Open(file));
    // The count is 2043 and not 4084: the filling takes up space in the file but is not reported
    // as sound.
    EXPECT_EQ(loader.NumSamples(), 2043);
}

TEST(WavKlsAdPcm, SeeksIntoBlocksAndStopsAtTheEnd)
{
    TempFolder tmp;
    std::vector<TStereoFrame> in(5000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = MakeStereo(0.3f * std::sin(i * 0.01f), -0.3f * std::sin(i * 0.013f));
    const QString file = tmp.file("seek.kls");
    ASSERT_TRUE(WriteAdPcm(file, in, true));
    TWavLoadKlsAdPcm loader;
    ASSERT_TRUE(loader.Open(file));
    // The plain read gives the reference; decoding after a seek must match it exactly, as both
    // read the same blocks.
    const std::vector<TStereoFrame> all = fmttest::readFrames(loader);
    ASSERT_EQ(all.size(), in.size());

    // Positions inside blocks, backwards and forwards, across the four entries.
    for (int64_t at : {3000, 1500, 10, 4999, 1019, 1018, 2500, 12}) {
        // With 1019 frames to a block, 3000 is frame 962 of block 2, while 1018 and 1019 are the
        // last frame of block 0 and the first of block 1.
        loader.SetPosition(at);
        TStereoFrame f;
        loader.ReadSample(f);
        EXPECT_EQ(f.Left, all[at].Left) << at;
        EXPECT_EQ(f.Right, all[at].Right) << at;
        EXPECT_EQ(loader.Position(), at + 1);
    }
    loader.SetPosition(5000);
    // Starts at 1, so the zero found below must have been written by a read. At the end
    // ReadSamples returns 0, ReadSample gives silence, and the position stays at 5000.
    TStereoFrame f{1, 1};
    EXPECT_EQ(loader.ReadSamples(&f, 1), 0);
    loader.ReadSample(f);
    EXPECT_EQ(f.Left, 0.0f);
    EXPECT_EQ(loader.Position(), 5000);

    std::unique_ptr<TWavLoad> twin(loader.Clone(nullptr));
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->NumSamples(), 5000);
}

// Damaged files: Open refuses them, or they read without running past any
// buffer, damaged blocks as silence.
TEST(WavKlsAdPcm, DamagedFiles)
{
    TempFolder tmp;
    std::vector<TStereoFrame> in(4000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = MakeStereo(0.4f * std::sin(i * 0.02f), 0.2f * std::sin(i * 0.05f));
    const QString good = tmp.file("good.kls");
    ASSERT_TRUE(WriteAdPcm(good, in, true));
    const QByteArray bytes = klstest::readAll(good);
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(5);

    struct Case {
        const char *Name;
        QByteArray Bytes;
        bool Opens;
        int64_t Frames;      // when it opens
        int SilentBlock;     // a block that reads as silence, or -1
    };
    QByteArray flippedIndex = bytes;
    // Byte 128 + 1024 begins the second block. 0xC8 is 200, which is no valid step index, so that
    // block alone has to read as silence.
    flippedIndex[128 + 1024] = char(0xC8); // second block's left index beyond the table
    QByteArray noise = bytes;
    for (int i = 128; i < noise.size(); ++i)
        noise[i] = char(rng());
    // Only bytes behind the header are hit, so the file still opens with its full frame count.
    QByteArray flips = bytes;
    for (int i = 0; i < 200; ++i)
        flips[128 + int(rng() % (flips.size() - 128))] ^= char(1 << (rng() % 8));
    QByteArray otherFormat = bytes;
    otherFormat[16] = 3;
    QByteArray countTooBig = bytes;
    countTooBig.replace(28, 4, fmttest::le32(0x7FFFFFFF));
    QByteArray countNegative = bytes;
    countNegative.replace(28, 4, fmttest::le32(0x80000000u));
    // The frame count is limited by the whole blocks present: a cut 500 bytes into the second
    // block leaves 1019 frames, and an oversized count over four blocks gives 4 x 1019 = 4076. A
    // good file has 4000, the last 76 places being filling.
    const Case cases[] = {
        {"header only", bytes.left(128), false, 0, -1},
        {"cut in the header", bytes.left(60), false, 0, -1},
        {"cut in the second block", bytes.left(128 + 1024 + 500), true, 1019, -1},
        {"cut after three blocks", bytes.left(128 + 3 * 1024), true, 3 * 1019, -1},
        {"step index beyond the table", flippedIndex, true, 4000, 1},
        {"random payload", noise, true, 4000, -1},
        {"flipped bits", flips, true, 4000, -1},
        {"another payload format", otherFormat, false, 0, -1},
        {"frame count beyond the payload", countTooBig, true, 4 * 1019, -1},
        {"negative frame count", countNegative, false, 0, -1},
        {"no file content", QByteArray(), false, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = tmp.file("damaged.kls");
        ASSERT_TRUE(klstest::writeAll(file, c.Bytes));
        TWavLoadKlsAdPcm loader;
        ASSERT_EQ(loader.Open(file), c.Opens);
        if (!c.Opens) {
            // A file that is cut short, empty or of another payload format is refused with the
            // same format error.
            EXPECT_EQ(loader.LastError(), TWavError::Format);
            continue;
        }
        EXPECT_EQ(loader.NumSamples(), c.Frames);
        const std::vector<TStereoFrame> out = fmttest::readFrames(loader, 500);
        ASSERT_EQ(int64_t(out.size()), c.Frames);
        for (const TStereoFrame &f : out)
            ASSERT_TRUE(std::isfinite(f.Left) && std::fabs(f.Left) <= 1.0f && std::fabs(f.Right) <= 1.0f);
        if (c.SilentBlock >= 0) {
            // Block 1 covers frames 1019 to 2037. Frame 500 lies in block 0 and must still carry
            // sound, so silencing the whole file would not pass.
            for (int i = c.SilentBlock * 1019; i < (c.SilentBlock + 1) * 1019; ++i)
                ASSERT_EQ(out[i].Left, 0.0f) << i;
            EXPECT_NE(out[500].Left, 0.0f) << "the other blocks still read";
        }
    }
}

} // namespace
