// The de-esser measured from its output: its delays, a depth of 0 and the
// bypass giving the input back in line, the reduction staying in the band
// above the cut, the detector's signal, and the extract mode.
#include "filters/core/dynamics/DeEsser.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int Rate = 44100;

std::vector<TStereoFrame> Process(TDeEsserStereo &D, const std::vector<float> &Left, const std::vector<float> &Right)
{
    std::vector<TStereoFrame> frames(Left.size());
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = TStereoFrame{Left[i], Right[i]};
    for (size_t pos = 0; pos < frames.size(); pos += 441)
        D.ProcessStereo(frames.data() + pos, int(std::min<size_t>(441, frames.size() - pos)));
    return frames;
}

std::vector<float> Mix(const std::vector<std::pair<double, double>> &Tones, size_t Frames)
{
    std::vector<float> v(Frames, 0.0f);
    for (auto [hz, amplitude] : Tones) {
        const std::vector<float> t = dsptest::Sine(Frames, hz, Rate, amplitude);
        for (size_t i = 0; i < Frames; ++i)
            v[i] += t[i];
    }
    return v;
}

TEST(DeEsser, Delays)
{
    struct Case {
        int rate, fft, lookAhead;
    } cases[] = {{44100, 512, 88}, {22050, 256, 44}, {48000, 512, 96}, {96000, 1024, 192}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        TDeEsserStereo d;
        d.SetFrequency(c.rate);
        d.ResetState();
        EXPECT_EQ(d.Channel(0).Detector().FFTSize(), c.fft);
        EXPECT_EQ(d.Channel(0).Compressor().GetSampleDelay(), c.lookAhead);
        EXPECT_EQ(d.GetSampleDelay(), c.fft + c.lookAhead);
    }
}

TEST(DeEsser, NoDepthAndBypassGiveTheInputInLine)
{
    const std::vector<float> left = dsptest::RandomSignal(20000, 21), right = dsptest::RandomSignal(20000, 22);
    for (bool bypass : {false, true}) {
        SCOPED_TRACE(bypass);
        TDeEsserStereo d;
        d.SetDepth(bypass ? 50 : 0);
        d.SetBypass(bypass);
        d.ResetState();
        const int delay = d.GetSampleDelay();
        const std::vector<TStereoFrame> out = Process(d, left, right);
        double diff = 0;
        for (size_t i = size_t(delay); i < out.size(); ++i) {
            diff = std::max({diff, double(std::fabs(out[i].Left - left[i - size_t(delay)])),
                             double(std::fabs(out[i].Right - right[i - size_t(delay)]))});
        }
        // The two band filters add up to a delay; the bypass is exact.
        EXPECT_LE(diff, bypass ? 0.0 : 1e-4);
    }
}

TEST(DeEsser, ReductionOnlyAboveTheCut)
{
    // A 300 Hz tone drives the detector to its top (fixed gain of 60 dB); a
    // tone at 700 Hz lies well below the 4 kHz cut, one at 9 kHz above it.
    // The crossover's low-pass still passes the 9 kHz tone 16 dB down,
    // which is as far as that tone can go.
    const size_t frames = 2 * Rate;
    const std::vector<float> in = Mix({{300, 0.3}, {700, 0.2}, {9000, 0.3}}, frames);
    TDeEsserStereo d;
    d.SetStereo(false);
    d.SetAutoGain(false);
    d.SetGain(60);
    d.SetDepth(50);
    d.ResetState();
    const std::vector<TStereoFrame> out = Process(d, in, in);
    EXPECT_FLOAT_EQ(d.GetDetectSignal(0), 1.0f);
    const int delay = d.GetSampleDelay();
    const size_t from = Rate; // one second in, the depth has settled
    // Measured against the input at the same (delayed) place.
    std::vector<float> inAligned(in.begin() + long(from) - delay, in.begin() + long(from) - delay + Rate / 2);
    std::vector<float> outLeft(Rate / 2);
    for (size_t i = 0; i < outLeft.size(); ++i)
        outLeft[i] = out[from + i].Left;
    auto tone = [&](const std::vector<float> &x, double hz) {
        return dsptest::ToneAmplitude(x.data(), x.size(), 1, hz, Rate);
    };
    for (double hz : {300.0, 700.0})
        EXPECT_NEAR(dsptest::Db(tone(outLeft, hz) / tone(inAligned, hz)), 0.0, 0.5) << hz;
    EXPECT_LE(dsptest::Db(tone(outLeft, 9000) / tone(inAligned, 9000)), -12.0);
}

TEST(DeEsser, FullDepthOnAFullScaleHighBand)
{
    // Detector at its top, depth 50 dB: the high band of a full-scale tone
    // above the cut comes out 50 dB down once the depth has settled. The
    // high band is what a depth adds to the output: the output at depth 0
    // or 50 less the output at the greatest depth, where it is all but gone.
    const size_t frames = 2 * Rate;
    const std::vector<float> in = Mix({{300, 0.01}, {10000, 1.0}}, frames);
    std::vector<float> tail[3];
    const float depths[] = {0, 50, 85};
    for (int k = 0; k < 3; ++k) {
        TDeEsserStereo d;
        d.SetStereo(false);
        d.SetAutoGain(false);
        d.SetGain(60);
        d.SetDepth(depths[k]);
        d.ResetState();
        const std::vector<TStereoFrame> out = Process(d, in, in);
        for (size_t i = frames - Rate / 2; i < frames; ++i)
            tail[k].push_back(out[i].Left);
    }
    std::vector<float> band0(Rate / 2), band50(Rate / 2);
    for (size_t i = 0; i < band0.size(); ++i) {
        band0[i] = tail[0][i] - tail[2][i];
        band50[i] = tail[1][i] - tail[2][i];
    }
    const double cut = dsptest::Db(dsptest::ToneAmplitude(band50.data(), band50.size(), 1, 10000, Rate) /
                                   dsptest::ToneAmplitude(band0.data(), band0.size(), 1, 10000, Rate));
    EXPECT_NEAR(cut, -50.0, 1.0);
}

TEST(DeEsser, ExtractGivesTheChangeWithTheOppositeSign)
{
    const std::vector<float> in = Mix({{300, 0.3}, {7000, 0.4}}, Rate);
    std::vector<TStereoFrame> result[2];
    for (bool inverse : {false, true}) {
        TDeEsserStereo d;
        d.SetAutoGain(false);
        d.SetGain(60);
        d.SetDepth(40);
        d.SetInverse(inverse);
        d.ResetState();
        result[inverse] = Process(d, in, in);
    }
    TDeEsserStereo probe;
    const size_t delay = size_t(probe.GetSampleDelay());
    double diff = 0;
    for (size_t i = delay; i < in.size(); ++i)
        diff = std::max(diff, double(std::fabs(result[1][i].Left - (result[0][i].Left - in[i - delay]))));
    EXPECT_LE(diff, 1e-6);
}

TEST(DeEsser, AutomaticGainFollowsTheMaterial)
{
    // With automatic gain and offset the signal is relative to the running
    // level and floor: steady material settles at 0 (as the floor, which
    // moves with a time constant of about a second, reaches it), a jump in the 100..510
    // Hz region goes to the top. The tone fits the 512-point analysis block
    // exactly (3 cycles), so every block measures it alike.
    const double hz = 3.0 * Rate / 512;
    TDeEsserStereo d;
    d.ResetState();
    std::vector<float> in = Mix({{hz, 0.05}}, 11 * Rate);
    const std::vector<float> loud = Mix({{hz, 0.8}}, Rate / 10);
    std::copy(loud.begin(), loud.end(), in.begin() + 10 * Rate);
    float atJump = 0, before = 1;
    std::vector<TStereoFrame> frames(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        frames[i] = TStereoFrame{in[i], in[i]};
    for (size_t pos = 0; pos < frames.size(); pos += 441) {
        d.ProcessStereo(frames.data() + pos, 441);
        if (pos + 441 == size_t(10 * Rate) - 441 * 10)
            before = d.GetDetectSignal(0);
        if (pos >= size_t(10 * Rate) && pos < size_t(10 * Rate) + Rate / 10)
            atJump = std::max(atJump, d.GetDetectSignal(0));
    }
    EXPECT_LT(before, 0.05f);
    EXPECT_GT(atJump, 0.9f);
}

} // namespace
