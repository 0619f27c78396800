/*
 * Drives a TWavOutFile device that passes audio on to a 16-bit RIFF saver, and checks both the
 * device's counters and the resulting file. The tests attach a saver, open the device, then start
 * it, because without a saver it refuses to open. Input is generated sine tones or noise bytes.
 * The saver is closed before the sox tools read the file, and the decoded samples are then
 * compared directly or judged by frequency and level.
 */
#include "FormatFixtures.h"

#include "support/TestSupport.h"
#include "wavedata/core/formats/WavOutFile.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fmttest;
using klstest::TempFolder;

namespace {

// A RIFF PCM saver at Rate, 16 bits, opened on File.
std::unique_ptr<TWavSaveRiffPcm> openSaver(const QString &File, int Rate, bool Stereo = true)
{
    auto saver = std::make_unique<TWavSaveRiffPcm>();
    saver->SetFrequency(Rate);
    saver->SetStereo(Stereo);
    saver->SetBitsPerSample(16);
    // A saver that cannot open its file comes back as null, and the callers assert on that before
    // handing the pointer to a device.
    if (!saver->Open(File))
        return nullptr;
    return saver;
}

// Left LeftHz at amplitude 0.5, right RightHz at 0.25, from frame First on.
std::vector<TStereoFrame> twoTones(int First, int Count, int Rate, double LeftHz, double RightHz)
{
    std::vector<TStereoFrame> out(Count);
    for (int i = 0; i < Count; ++i) {
        // Time comes from the absolute frame number, so blocks written one after another join
        // without a phase jump. At 22050 Hz a block of 220 frames holds 9.977 cycles of 1000 Hz,
        // so restarting at zero would put a step at each block edge.
        const double t = double(First + i) / Rate;
        out[i] = MakeStereo(float(0.5 * std::sin(2 * M_PI * LeftHz * t)), float(0.25 * std::sin(2 * M_PI * RightHz * t)));
    }
    return out;
}

// Frequency of a tone from its rising zero crossings (interpolated).
double measuredHz(const std::vector<double> &Samples, int Rate)
{
    // Minus one marks that no crossing has been found yet; real crossing times cannot be negative.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < Samples.size(); ++i) {
        // Strictly below zero before and at or above zero after, so a sample of exactly zero is
        // not counted twice.
        if (Samples[i - 1] < 0 && Samples[i] >= 0) {
            // A straight line between the two samples gives the crossing time. With -0.25 and 0.75
            // the fraction is -0.25 / -1.0 = 0.25, a quarter of a sample after i - 1.
            const double t = (double(i - 1) + Samples[i - 1] / (Samples[i - 1] - Samples[i])) / Rate;
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. With fewer than two there is no span to divide by, and
    // the result is 0.
    return crossings > 1 ? (crossings - 1) / (last - first) : 0;
}

// Ten times the log of the mean square equals twenty times the log of the RMS. A sine of amplitude
// 0.5 has a mean square of 0.125, which is -9.03 dB.
double rmsDb(const std::vector<double> &Samples)
{
    double sum = 0;
    for (double v : Samples)
        sum += v * v;
    return 10 * std::log10(sum / double(Samples.size()));
}

// One channel of 16-bit interleaved samples as floats, from frame From to To.
std::vector<double> channel(const std::vector<int16_t> &Pcm, int Channels, int Channel, size_t From, size_t To)
{
    std::vector<double> out;
    // From and To count frames, not single samples. The second condition ends the loop at the end
    // of the data, so a file that is too short gives a shorter result instead of a read past the
    // end.
    for (size_t i = From; i < To && i * Channels + Channel < Pcm.size(); ++i)
        out.push_back(Pcm[i * Channels + Channel] / 32768.0);
    return out;
}

} // namespace

TEST(WavOutFile, OpensOnlyWithASaverAndKeepsItWhileOpen)
{
    TempFolder tmp;
    auto first = openSaver(tmp.file("first.wav"), 44100);
    auto second = openSaver(tmp.file("second.wav"), 44100);
    ASSERT_TRUE(first && second);
    TWavOutFile device;
    device.SetPreProcessLimit(1000);

    // With no saver attached the request to open has no effect, and so starting and writing fail
    // too.
    device.SetOpen(true);
    EXPECT_FALSE(device.Open());
    device.SetStart(true);
    EXPECT_FALSE(device.Start());
    EXPECT_FALSE(device.WriteFloat(twoTones(0, 10, 44100, 1000, 1000).data(), 10));

    device.SetWaveFile(first.get());
    device.SetOpen(true);
    ASSERT_TRUE(device.Open());
    // While the device is open, both the saver and the limit are locked: the calls return normally
    // but change nothing. The sample counts below confirm that the frames went to the first saver.
    device.SetWaveFile(second.get());
    EXPECT_EQ(device.WaveFile(), first.get());
    device.SetPreProcessLimit(5);
    EXPECT_EQ(device.GetPreProcessLimit(), 1000);
    device.SetStart(true);
    EXPECT_TRUE(device.Start());

    const auto frames = twoTones(0, 300, 44100, 1000, 1000);
    EXPECT_TRUE(device.WriteFloat(frames.data(), 300));
    EXPECT_EQ(first->NumSamples(), 300);
    EXPECT_EQ(second->NumSamples(), 0);
    // Bytes are counted in the device's own format, here 4 bytes a frame, so 300 frames make 1200;
    // the position counts frames.
    EXPECT_EQ(device.GetByteCount(), 1200);
    EXPECT_EQ(device.GetPosition(), 300);
    // A file never runs dry and holds nothing back.
    EXPECT_TRUE(device.GetEmpty());
    EXPECT_EQ(device.GetPreProcess(), 0);
    std::vector<TStereoFrame> back(10);
    EXPECT_FALSE(device.ReadFloat(back.data(), 10));

    // A restart counts from zero; closing stops.
    device.SetStart(false);
    device.SetStart(true);
    EXPECT_EQ(device.GetByteCount(), 0);
    device.SetOpen(false);
    EXPECT_FALSE(device.Start());
    // Once closed, the device accepts another saver.
    device.SetWaveFile(second.get());
    EXPECT_EQ(device.WaveFile(), second.get());
}

// A failing write of the saver fails the device's write and is not counted.
TEST(WavOutFile, CountsOnlyWhatTheSaverTook)
{
    TempFolder tmp;
    auto saver = openSaver(tmp.file("out.wav"), 44100);
    ASSERT_TRUE(saver);
    TWavOutFile device;
    // The device gets a bare pointer and the test keeps ownership. The saver is declared before
    // the device, so it is destroyed after it.
    device.SetWaveFile(saver.get());
    device.SetOpen(true);
    device.SetStart(true);
    const auto frames = twoTones(0, 100, 44100, 1000, 1000);
    ASSERT_TRUE(device.WriteFloat(frames.data(), 100));
    // The owner closes the saver while the player still writes.
    saver->Close();
    EXPECT_FALSE(device.WriteFloat(frames.data(), 100));
    // 400 bytes are 100 more frames, so the byte path is refused just like the float path, and the
    // counters stay at the first 100 frames.
    const std::vector<uint8_t> pcm(400);
    EXPECT_FALSE(device.Write(pcm.data(), int(pcm.size())));
    EXPECT_EQ(device.GetByteCount(), 400);
    EXPECT_EQ(device.GetPosition(), 100);
}

// Device PCM reaches the saver as frames: 4000 bytes of 16-bit stereo are
// 1000 frames, and the samples arrive in the file unchanged.
TEST(WavOutFile, WritesDevicePcmAsFrames)
{
    struct Case {
        int Bits, Channels, Bytes;
    };
    // Each row amounts to 1000 frames: 24-bit stereo takes 6 bytes a frame, hence 6000, and 32-bit
    // mono takes 4, hence 4000.
    const Case cases[] = {{16, 2, 4000}, {8, 1, 1000}, {24, 2, 6000}, {32, 1, 4000}};
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 bits, %2 channels").arg(c.Bits).arg(c.Channels).toStdString());
        const QString file = tmp.file("out.wav");
        auto saver = openSaver(file, 44100);
        ASSERT_TRUE(saver);
        TWavOutFile device;
        device.SetBitsPerSample(c.Bits);
        device.SetChannels(c.Channels);
        device.SetWaveFile(saver.get());
        device.SetOpen(true);
        device.SetStart(true);
        const QByteArray pcm = noiseBytes(c.Bytes, uint32_t(c.Bits));
        ASSERT_TRUE(device.Write(pcm.constData(), int(pcm.size())));
        EXPECT_EQ(saver->NumSamples(), 1000);
        // The count is of device bytes, not file bytes: 1000 for 8-bit mono, though the 16-bit
        // stereo file holds 4000 bytes of samples.
        EXPECT_EQ(device.GetByteCount(), c.Bytes);
        saver->Close();
        EXPECT_EQ(soxi(file, "-s"), "1000");
        // Only this row has the same format as the saver, so only here can the samples be compared
        // bit for bit; the others are converted on the way.
        if (c.Bits == 16 && c.Channels == 2) {
            const std::vector<int16_t> got = soxDecode16(file, 2);
            ASSERT_EQ(got.size(), 2000u);
            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ(got[i], int16_t(uint8_t(pcm[2 * i]) | uint8_t(pcm[2 * i + 1]) << 8)) << "sample " << i;
        }
    }
}

// In steady state each 480 frames at 48 kHz become 441 at 44.1 kHz, while
// the device counts the 480 it took.
TEST(WavOutFile, Passes441FramesPer480From48To44k)
{
    TempFolder tmp;
    auto saver = openSaver(tmp.file("out.wav"), 44100);
    ASSERT_TRUE(saver);
    TWavOutFile device;
    device.SetFrequency(48000);
    device.SetWaveFile(saver.get());
    device.SetOpen(true);
    device.SetStart(true);
    const int blocks = 200;
    for (int b = 0; b < blocks; ++b) {
        const int64_t before = saver->NumSamples();
        const auto frames = twoTones(b * 480, 480, 48000, 1000, 1500);
        ASSERT_TRUE(device.WriteFloat(frames.data(), 480));
        // The first four blocks may differ while the converter starts up. The total after the loop
        // still limits them: 200 blocks must give 88200 frames, within 2.
        if (b >= 4) {
            EXPECT_EQ(saver->NumSamples() - before, 441) << "block " << b;
        }
        EXPECT_EQ(device.GetByteCount(), int64_t(b + 1) * 480 * 4);
    }
    EXPECT_NEAR(double(saver->NumSamples()), blocks * 441.0, 2);
}

// A two-tone signal written through the device comes out of the file at the
// saver's rate with its frequencies and levels, as sox decodes it.
TEST(WavOutFile, RoundTripKeepsFrequencyAndLevel)
{
    struct Case {
        int DeviceRate, FileRate;
        bool Stereo;
    };
    // Conversion down, up and not at all, then down into a mono file.
    const Case cases[] = {{48000, 44100, true}, {22050, 44100, true}, {44100, 44100, true}, {48000, 32000, false}};
    TempFolder tmp;
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 to %2").arg(c.DeviceRate).arg(c.FileRate).toStdString());
        const QString file = tmp.file("tones.wav");
        auto saver = openSaver(file, c.FileRate, c.Stereo);
        ASSERT_TRUE(saver);
        TWavOutFile device;
        device.SetFrequency(c.DeviceRate);
        device.SetWaveFile(saver.get());
        device.SetOpen(true);
        device.SetStart(true);
        // Integer division makes the block 220 frames at 22050 Hz, so the loop overshoots two
        // seconds and ends at 44220 frames. The expected length is therefore worked out from the
        // frames written, not from the seconds.
        const int block = c.DeviceRate / 100, seconds = 2;
        int written = 0;
        for (; written < seconds * c.DeviceRate; written += block) {
            const auto frames = twoTones(written, block, c.DeviceRate, 1000, 1500);
            ASSERT_TRUE(device.WriteFloat(frames.data(), block));
        }
        device.SetOpen(false);
        saver->Close();

        EXPECT_EQ(soxi(file, "-r").toInt(), c.FileRate);
        EXPECT_NEAR(soxi(file, "-s").toDouble(), double(written) * c.FileRate / c.DeviceRate, 64);
        const int channels = c.Stereo ? 2 : 1;
        const std::vector<int16_t> pcm = soxDecode16(file, channels);
        // The middle second, away from the converter's start.
        const size_t from = size_t(c.FileRate) / 2, to = from + size_t(c.FileRate);
        const auto left = channel(pcm, channels, 0, from, to);
        EXPECT_NEAR(measuredHz(left, c.FileRate), 1000, 0.5);
        // A sine's RMS is its amplitude over the square root of two, so 0.5 gives -9.03 dB. The
        // mono file is held to the same level, so it must carry the left channel alone; an average
        // of both channels would read about -14.1 dB.
        EXPECT_NEAR(rmsDb(left), 20 * std::log10(0.5 / std::sqrt(2.0)), 0.1);
        if (c.Stereo) {
            const auto right = channel(pcm, channels, 1, from, to);
            EXPECT_NEAR(measuredHz(right, c.FileRate), 1500, 0.5);
            EXPECT_NEAR(rmsDb(right), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.1);
        }
    }
}
