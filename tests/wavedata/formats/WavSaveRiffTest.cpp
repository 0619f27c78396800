/*
 * Checks the PCM and float RIFF savers by comparing their files with the frames put in, through
 * header bytes, sox and the matching reader. Most comparisons are exact, which works because
 * riffGridFrames makes only values that the chosen depth can hold. soxSamples and interleave bring
 * both sides to the same flat list of floats. Beyond the round trips, the tests cover header
 * layout, reuse of one saver, depths that do not fill their bytes, empty files, destruction
 * without Close, and writes that fail.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace fmttest;
using klstest::TempFolder;

namespace {

// Frames on the grid of a Bits-deep sample, so that writing them is lossless.
std::vector<TStereoFrame> riffGridFrames(int Count, int Bits)
{
    // Four noise bytes a frame: a signed 16-bit little-endian number for each channel.
    const QByteArray n = noiseBytes(Count * 4, uint32_t(Bits));
    // At 16 bits the step is 32768 and at 8 bits 128. From 24 bits up it stays at 128, as
    // multiples of 1/128 are exact in those depths and in a float. The remainder keeps its sign
    // and stays below the step in size, so full scale is never reached and nothing clips.
    const int step = Bits >= 24 ? 128 : (1 << (Bits - 1));
    std::vector<TStereoFrame> out(Count);
    for (int i = 0; i < Count; ++i) {
        const int a = int16_t(uint8_t(n[4 * i]) | uint8_t(n[4 * i + 1]) << 8) % step;
        const int b = int16_t(uint8_t(n[4 * i + 2]) | uint8_t(n[4 * i + 3]) << 8) % step;
        out[i] = MakeStereo(float(a) / step, float(b) / step);
    }
    return out;
}

// Built byte by byte, so the result does not depend on the host's byte order. The uint8_t casts
// keep bytes of 0x80 and above from being sign-extended into the higher ones.
uint32_t riffU32(const QByteArray &b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
           | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t u16(const QByteArray &b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// What sox reads from File, as floats by our conversion rules.
std::vector<float> soxSamples(const QString &File, int Bytes, bool Float)
{
    // sox writes headerless little-endian samples to standard output in the file's own width;
    // one-byte samples are asked for as unsigned, the way RIFF stores them. A run that fails
    // yields an empty or short list, which the callers' comparisons then catch.
    QProcess p;
    p.start("sox", {File, "-t", "raw", "-e", Float ? "floating-point" : (Bytes == 1 ? "unsigned" : "signed"), "-b",
                    QString::number(Bytes * 8), "-L", "-"});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<float> out;
    // An incomplete sample at the end of the output is dropped.
    for (int i = 0; i + Bytes <= raw.size(); i += Bytes) {
        const auto *q = reinterpret_cast<const uint8_t *>(raw.constData() + i);
        switch (Bytes) {
        case 1: out.push_back(ByteToFloat(q[0])); break;
        case 2: out.push_back(SmallIntToFloat(int16_t(q[0] | q[1] << 8))); break;
        // The three bytes go to the top of a 32-bit word, and the shift back down carries the sign
        // along: FF FF FF becomes 0xFFFFFF00 and then -1.
        case 3: out.push_back(Int24ToFloat(int32_t(uint32_t(q[0]) << 8 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 24) >> 8)); break;
        // Four bytes are either a float's bits, copied as they are, or a 32-bit integer still to
        // be scaled.
        default: {
            float f;
            std::memcpy(&f, q, 4);
            out.push_back(Float ? f : IntToFloat(int32_t(riffU32(QByteArray(reinterpret_cast<const char *>(q), 4), 0))));
        }
        }
    }
    return out;
}

// For mono only the left channel is taken, since these savers are expected to write Left and not a
// mix of the two.
std::vector<float> interleave(const std::vector<TStereoFrame> &Frames, bool Stereo)
{
    std::vector<float> out;
    for (const TStereoFrame &f : Frames) {
        out.push_back(f.Left);
        if (Stereo)
            out.push_back(f.Right);
    }
    return out;
}

} // namespace

TEST(WavSaveRiff, WritesLosslesslyWhatSoxAndOurReaderReadBack)
{
    struct Case {
        int bits;
        bool stereo, extensible, isFloat;
    };
    const Case cases[] = {
        {8, false, false, false},  {8, true, false, false},  {16, false, false, false}, {16, true, true, false},
        {24, true, false, false},  {24, false, true, false}, {32, true, false, false},  {32, true, true, false},
        {32, false, false, true},  {32, true, true, true},
    };
    TempFolder tmp;
    const int count = 70001; // more than one conversion buffer, odd
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("bits %1 stereo %2 ext %3 float %4").arg(c.bits).arg(c.stereo).arg(c.extensible).arg(c.isFloat).toStdString());
        const auto frames = riffGridFrames(count, c.bits);
        const QString out = tmp.file("out.wav");
        const std::unique_ptr<TWavSave> save = riffSaver(c.isFloat);
        save->SetBitsPerSample(c.bits);
        save->SetStereo(c.stereo);
        save->SetExtensible(c.extensible);
        save->SetFrequency(48000);
        ASSERT_TRUE(save->Open(out));
        // The block, single and block calls write 1000, 10 and 68991 frames, so the test also
        // covers the change from one way of writing to the other.
        ASSERT_TRUE(save->WriteSamples(frames.data(), 1000));
        for (int i = 1000; i < 1010; ++i)
            ASSERT_TRUE(save->WriteSample(frames[i]));
        ASSERT_TRUE(save->WriteSamples(frames.data() + 1010, count - 1010));
        EXPECT_EQ(save->NumSamples(), count);
        save->Close();
        EXPECT_EQ(save->LastError(), TWavError::None);

        // Exact equality of floats is right here: the frames lie on the depth's grid, so neither
        // rounding nor dither may move them.
        EXPECT_EQ(soxSamples(out, c.bits / 8, c.isFloat), interleave(frames, c.stereo));
        const std::unique_ptr<TWavLoad> load = riffLoader(c.isFloat);
        ASSERT_TRUE(load->Open(out));
        EXPECT_EQ(load->Frequency(), 48000);
        const auto back = readFrames(*load);
        EXPECT_EQ(interleave(back, c.stereo), interleave(frames, c.stereo));
    }
}

TEST(WavSaveRiff, HeaderFields)
{
    struct Case {
        const char *name;
        int bits;
        bool stereo, extensible, isFloat;
        // bitsField is the width of the stored container and validBits the depth asked for. For
        // 20-bit extensible stereo these are 24 and 20, with a blockAlign of 2 * 3 = 6. Zeros in
        // validBits, mask and subTag stand for fields that a 16-byte format chunk lacks and that
        // are not compared.
        int fmtSize, tag, bitsField, blockAlign, validBits;
        uint32_t mask;
        int subTag; // first field of the sub-format id
    };
    const Case cases[] = {
        {"24 extensible", 24, true, true, false, 40, 0xFFFE, 24, 6, 24, 3, 1},
        {"24 plain", 24, true, false, false, 16, 1, 24, 6, 0, 0, 0},
        {"16 ignores extensible", 16, false, true, false, 16, 1, 16, 2, 0, 0, 0},
        {"float extensible", 32, false, true, true, 40, 0xFFFE, 32, 4, 32, 1, 3},
        {"float plain", 32, true, false, true, 16, 3, 32, 8, 0, 0, 0},
        // Depths between containers: the header names the bytes really written.
        {"12 plain", 12, true, false, false, 16, 1, 16, 4, 0, 0, 0},
        {"20 plain", 20, false, false, false, 16, 1, 24, 3, 0, 0, 0},
        {"20 extensible", 20, true, true, false, 40, 0xFFFE, 24, 6, 20, 3, 1},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TWavSave> save = riffSaver(c.isFloat);
        save->SetBitsPerSample(c.bits);
        save->SetStereo(c.stereo);
        save->SetExtensible(c.extensible);
        save->SetFrequency(44100);
        ASSERT_TRUE(save->Open(tmp.file("h.wav")));
        const TStereoFrame f = MakeStereo(0.25f, -0.25f);
        ASSERT_TRUE(save->WriteSamples(&f, 1));
        save->Close();
        const QByteArray b = klstest::readAll(tmp.file("h.wav"));
        ASSERT_GE(b.size(), 44);
        EXPECT_EQ(b.left(4), "RIFF");
        EXPECT_EQ(int(riffU32(b, 16)), c.fmtSize);
        EXPECT_EQ(u16(b, 20), c.tag);
        EXPECT_EQ(u16(b, 22), c.stereo ? 2 : 1);
        EXPECT_EQ(riffU32(b, 24), 44100u);
        // Bytes per second follow the container: 12-bit stereo takes 4 bytes a frame, hence 44100
        // * 4.
        EXPECT_EQ(riffU32(b, 28), 44100u * c.blockAlign);
        EXPECT_EQ(u16(b, 32), c.blockAlign);
        EXPECT_EQ(u16(b, 34), c.bitsField);
        // These fields exist only in the extensible form. The 22 is the number of bytes that
        // follow the 18 of the basic record and its size field, 40 - 18.
        if (c.fmtSize == 40) {
            EXPECT_EQ(u16(b, 36), 22);
            EXPECT_EQ(u16(b, 38), c.validBits);
            EXPECT_EQ(riffU32(b, 40), c.mask);
            EXPECT_EQ(int(riffU32(b, 44)), c.subTag);
        }
        // H is where the data chunk starts. With a single frame written, the data size equals
        // blockAlign. For 24-bit extensible stereo H is 60, the data 6, the RIFF size 66 and the
        // file 74 bytes.
        const int H = 20 + c.fmtSize;
        EXPECT_EQ(b.mid(H, 4), "data");
        EXPECT_EQ(int(riffU32(b, H + 4)), c.blockAlign);
        EXPECT_EQ(int(riffU32(b, 4)), H + c.blockAlign);
        EXPECT_EQ(b.size(), H + 8 + c.blockAlign);
    }
}

// One saver object goes through several settings, so a tag or header size left over from an
// earlier Open would show in the next file.
TEST(WavSaveRiff, ReusedSaverChoosesItsFormatTagAtEveryOpen)
{
    struct Step {
        int bits;
        bool extensible;
        int fmtSize, tag;
    };
    struct Case {
        const char *name;
        bool isFloat;
        std::vector<Step> steps;
    };
    // The integer steps go from extensible to plain and back. The second one still asks for
    // extensible but gets a plain header, as 16 bits do not use it.
    const Case cases[] = {
        {"integer", false, {{24, true, 40, 0xFFFE}, {16, true, 16, 1}, {24, false, 16, 1}, {24, true, 40, 0xFFFE}}},
        {"float", true, {{32, true, 40, 0xFFFE}, {32, false, 16, 3}}},
    };
    TempFolder tmp;
    for (const Case &c : cases) {
        const std::unique_ptr<TWavSave> save = riffSaver(c.isFloat);
        save->SetStereo(true);
        save->SetFrequency(44100);
        int n = 0;
        for (const Step &s : c.steps) {
            SCOPED_TRACE(testing::Message() << c.name << " step " << n);
            const QString out = tmp.file(QStringLiteral("r%1.wav").arg(n++));
            const auto frames = riffGridFrames(100, s.bits);
            save->SetBitsPerSample(s.bits);
            save->SetExtensible(s.extensible);
            ASSERT_TRUE(save->Open(out));
            ASSERT_TRUE(save->WriteSamples(frames.data(), int(frames.size())));
            save->Close();
            const QByteArray b = klstest::readAll(out);
            const int bytes = s.bits / 8, data = 100 * 2 * bytes;
            // The first integer step has 100 * 2 * 3 = 600 bytes of data and a file of 20 + 40 + 8
            // + 600 = 668.
            ASSERT_EQ(b.size(), 20 + s.fmtSize + 8 + data);
            EXPECT_EQ(int(riffU32(b, 16)), s.fmtSize);
            EXPECT_EQ(u16(b, 20), s.tag);
            EXPECT_EQ(u16(b, 34), s.bits);
            if (s.fmtSize == 40) {
                EXPECT_EQ(u16(b, 36), 22);
            }
            EXPECT_EQ(b.mid(20 + s.fmtSize, 4), "data");
            EXPECT_EQ(int(riffU32(b, 24 + s.fmtSize)), data);
            EXPECT_EQ(soxSamples(out, bytes, c.isFloat), interleave(frames, true));
        }
    }
}

TEST(WavSaveRiff, DepthsBetweenContainersReadBackAtTheirPrecision)
{
    TempFolder tmp;
    for (auto [bits, extensible] : {std::pair{12, false}, {20, false}, {20, true}}) {
        SCOPED_TRACE(bits);
        std::vector<TStereoFrame> frames;
        // The peaks of 0.9 and 0.7 stay clear of full scale, so rounding is the only change the
        // saver may make.
        for (int i = 0; i < 1000; ++i)
            frames.push_back(MakeStereo(std::sin(i * 0.01f) * 0.9f, std::cos(i * 0.013f) * -0.7f));
        TWavSaveRiffPcm save;
        save.SetBitsPerSample(bits);
        save.SetStereo(true);
        save.SetExtensible(extensible);
        ASSERT_TRUE(save.Open(tmp.file("d.wav")));
        ASSERT_TRUE(save.WriteSamples(frames.data(), int(frames.size())));
        save.Close();

        // The distance between neighbouring values at this depth: 2^-11 for 12 bits, 2^-19 for 20
        // bits.
        const float step = std::ldexp(1.0f, 1 - bits);
        TWavLoadRiffPCM load;
        ASSERT_TRUE(load.Open(tmp.file("d.wav")));
        const auto back = readFrames(load);
        ASSERT_EQ(back.size(), frames.size());
        // sox refuses extensible samples with spare bits; the plain ones it reads.
        const auto viaSox = extensible ? interleave(back, true) : soxSamples(tmp.file("d.wav"), bits <= 16 ? 2 : 3, false);
        ASSERT_EQ(viaSox.size(), 2 * frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            // Rounding to the nearest value errs by at most half a step; the small extra allows
            // for float arithmetic.
            ASSERT_NEAR(back[i].Left, frames[i].Left, step / 2 + 1e-7f);
            ASSERT_NEAR(back[i].Right, frames[i].Right, step / 2 + 1e-7f);
            // On the grid of the depth: nothing below it.
            ASSERT_EQ(std::fmod(back[i].Left, step), 0.0f);
            ASSERT_EQ(viaSox[2 * i], back[i].Left);
        }
    }
}

TEST(WavSaveRiff, EmptyFileStillGetsItsSizes)
{
    TempFolder tmp;
    TWavSaveRiffPcm save;
    save.SetBitsPerSample(16);
    ASSERT_TRUE(save.Open(tmp.file("e.wav")));
    // With no frames written, Close must still leave a valid header: 44 bytes in all, a RIFF size
    // of 44 - 8 = 36 and a data size of 0.
    save.Close();
    const QByteArray b = klstest::readAll(tmp.file("e.wav"));
    ASSERT_EQ(b.size(), 44);
    EXPECT_EQ(riffU32(b, 4), 36u);
    EXPECT_EQ(riffU32(b, 40), 0u);
}

TEST(WavSaveRiff, SaverFreedWhileOpenFinishesItsFile)
{
    TempFolder tmp;
    const auto frames = riffGridFrames(5000, 16);
    {
        // Close is not called on purpose: leaving the block destroys the saver, and the destructor
        // has to write out what is buffered and complete the sizes before the reader opens the
        // file.
        TWavSaveRiffPcm save;
        save.SetBitsPerSample(16);
        save.SetStereo(true);
        ASSERT_TRUE(save.Open(tmp.file("f.wav")));
        ASSERT_TRUE(save.WriteSamples(frames.data(), 5000));
    }
    TWavLoadRiffPCM load;
    ASSERT_TRUE(load.Open(tmp.file("f.wav")));
    EXPECT_EQ(load.NumSamples(), 5000);
}

TEST(WavSaveRiff, WriteFailuresAreReported)
{
    TempFolder tmp;
    TWavSaveRiffPcm missingFolder;
    EXPECT_FALSE(missingFolder.Open(tmp.file("nowhere/x.wav")));
    EXPECT_EQ(missingFolder.LastError(), TWavError::FileCreate);
    const TStereoFrame f{0, 0};
    // After a failed Open a write must return false, not act on a file that was never opened.
    EXPECT_FALSE(missingFolder.WriteSample(f));

    TWavSaveRiffPcm badDepth;
    badDepth.SetBitsPerSample(40);
    EXPECT_FALSE(badDepth.Open(tmp.file("x.wav")));
    EXPECT_EQ(badDepth.LastError(), TWavError::Unsupported);

    // A device that takes no bytes: the first buffer that goes out fails.
    TWavSaveRiffPcm full;
    full.SetBitsPerSample(16);
    full.SetStereo(true);
    ASSERT_TRUE(full.Open("/dev/full"));
    // 800000 bytes of samples, enough to force a buffer out during WriteSamples, so the failure
    // shows there and not first at Close.
    const std::vector<TStereoFrame> frames(200000, MakeStereo(0.1f, 0.1f));
    EXPECT_FALSE(full.WriteSamples(frames.data(), int(frames.size())));
    full.Close();
    // The error must outlast Close, as callers ask for it afterwards.
    EXPECT_EQ(full.LastError(), TWavError::Write);
}

// A disk that fills while a file is written (the file may not grow past the
// limit): the header tells the frames the file holds, as sox counts them
// against the file's size, and those frames are the ones written first.
TEST(WavSaveRiff, AFullDiskLeavesAHeaderThatTellsWhatTheFileHolds)
{
    struct Case {
        int bits;
        bool isFloat;
        // The first two limits cut a frame in two: (300002 - 44) / 4 gives 74989 whole frames and
        // 2 bytes over, (1000000 - 44) / 6 gives 166659 and 2 over. The third ends exactly on a
        // frame, 524288 / 8 = 65536.
        long long limit; // bytes the file may reach
    } cases[] = {{16, false, 300002}, {24, false, 1000000}, {32, true, 524288 + 44}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, limit " << c.limit);
        TempFolder tmp;
        const QString name = tmp.file("full.wav");
        // Even at 16 bits the frames need 1.6 million bytes, so each case runs into its limit.
        const auto frames = riffGridFrames(400000, c.bits);
        const std::unique_ptr<TWavSave> save = riffSaver(c.isFloat);
        save->SetBitsPerSample(c.bits);
        save->SetStereo(true);
        ASSERT_TRUE(save->Open(name));
        bool failed = false;
        {
            // The limit stays in force through Close, so the sizes in the header have to be
            // corrected while the file still cannot grow.
            klstest::FileSizeLimit full(c.limit);
            // Writing stops at the first refusal; min shortens the last piece, as 400000 is not a
            // multiple of 4096.
            for (size_t at = 0; at < frames.size() && !failed; at += 4096)
                failed = !save->WriteSamples(frames.data() + at, int(std::min<size_t>(4096, frames.size() - at)));
            save->Close();
        }
        ASSERT_TRUE(failed) << "the limit stops the writing";
        EXPECT_EQ(save->LastError(), TWavError::Write);
        const long long size = QFileInfo(name).size();
        EXPECT_EQ(size, c.limit);
        const int frameBytes = c.bits / 8 * 2;
        // The division drops a frame that was only partly written: its bytes remain in the file,
        // but the header must not count them.
        const long long held = (size - 44) / frameBytes;
        QProcess soxi;
        // soxi -s prints the number of samples per channel, which is the number of frames.
        soxi.start("soxi", {"-s", name});
        ASSERT_TRUE(soxi.waitForFinished(60000));
        EXPECT_EQ(soxi.readAllStandardOutput().trimmed().toLongLong(), held);
        const QByteArray b = klstest::readAll(name);
        EXPECT_EQ(riffU32(b, 40), uint32_t(held * frameBytes));
        EXPECT_EQ(riffU32(b, 4), uint32_t(held * frameBytes + 36));
        const std::vector<float> back = soxSamples(name, c.bits / 8, c.isFloat);
        ASSERT_EQ(back.size(), size_t(2 * held));
        // The frames held must be the first ones of the source, in order, with none lost or
        // repeated before the point of failure.
        for (size_t i = 0; i < size_t(held); ++i) {
            ASSERT_EQ(back[2 * i], frames[i].Left) << i;
            ASSERT_EQ(back[2 * i + 1], frames[i].Right) << i;
        }
    }
}
