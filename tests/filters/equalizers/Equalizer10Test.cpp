// The 10-band equalizer measured with steady tones: the gain at each band
// centre at any rate (the curve follows the rate), the spline of a constant,
// bins past the curve's table at high rates, and the output in line with its
// input over a store.
#include "filters/core/equalizers/Equalizer10.h"

#include "DocTestSupport.h"
#include "filters/core/effects/EffectFilterEngine.h"
#include "filters/core/framework/FilterRangeRun.h"
#include "ToneGain.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double GainDb(TRealTimeProcessor &Eq, int Rate, double Hz)
{
    return ToneGainDb(Eq, Rate, Hz, Rate / 2);
}

TEST(Equalizer10, GainsAtTheBandCentresAtAnyRate)
{
    // The sliders in tenths of a dB (neighbours at most 4 dB apart), the
    // volume -2 dB on top. The transform's pairs are Rate / 4096 wide, so
    // above 48 kHz the lowest bands are not resolved and are left out.
    const int sliders[10] = {40, 10, -20, -40, -20, 0, 30, 60, 30, 0};
    for (int rate : {22050, 44100, 48000, 96000, 192000}) {
        TEqualizer10 eq;
        eq.SetFrequency(rate);
        TEqualizer10Settings s;
        std::copy(std::begin(sliders), std::end(sliders), s.Slider.begin());
        s.Volume = -20;
        eq.SetSettings(s);
        for (int k = 0; k < 10; ++k) {
            const double hz = TEqualizer10::BandFreq[k];
            if (hz >= rate / 2.0 || (rate > 48000 && hz < 600))
                continue;
            EXPECT_NEAR(GainDb(eq, rate, hz), sliders[k] / 10.0 - 2.0, 0.5) << "rate " << rate << " band " << hz;
        }
    }
}

TEST(Equalizer10, RateChangeAloneMovesTheBinGains)
{
    // Settings made at 44.1 kHz, then the rate changes: the 1 kHz band keeps
    // its gain at the new rate without touching the sliders.
    TEqualizer10 eq;
    TEqualizer10Settings s;
    s.Slider[5] = 120;
    eq.SetSettings(s);
    eq.SetFrequency(96000);
    EXPECT_NEAR(GainDb(eq, 96000, 1000), 12.0, 0.5);
    eq.SetFrequency(22050);
    EXPECT_NEAR(GainDb(eq, 22050, 1000), 12.0, 0.5);
}

TEST(Equalizer10, CurveOfEqualBandsIsFlatAndHighBinsStayInTheTable)
{
    TEqualizer10 eq;
    TEqualizer10Settings s;
    s.Slider.fill(120);
    eq.SetSettings(s);
    for (float c : eq.Curve())
        ASSERT_NEAR(dsptest::Db(c), 12.0, 1e-4);
    // At 192 kHz bins above 48 kHz get the table's last gain.
    s.Slider.fill(0);
    s.Slider[9] = -120;
    eq.SetSettings(s);
    eq.SetFrequency(192000);
    const std::vector<float> &bins = eq.BinGain();
    const int above = int(48000.0 / 96000.0 * TEqualizer10::Bins) + 1;
    for (int i = above; i < TEqualizer10::Bins; ++i)
        ASSERT_FLOAT_EQ(bins[i], eq.Curve().back()) << i;
    for (float b : bins)
        ASSERT_TRUE(std::isfinite(b));
    // Bin 0 takes the gain at 10.001 Hz, i.e. the extended low point.
    EXPECT_EQ(eq.Position()[0], -1.0f);
}

class Equalizer10Run : public doctest::DocTest {};

TEST_F(Equalizer10Run, FlatCurveOverAStoreGivesTheInputBackInLine)
{
    constexpr int Rate = 44100, Frames = 3 * Rate;
    const std::vector<float> l = dsptest::RandomSignal(Frames, 8), r = dsptest::Sine(Frames, 440, Rate, 0.3);
    std::vector<TStereoFrame> in(Frames);
    for (int i = 0; i < Frames; ++i)
        in[i] = {0.5f * l[i], r[i]};
    TWavTmp store;
    ASSERT_TRUE(OpenWaveTempBuffer(&store, nullptr));
    store.WriteFrames(0, Frames, in.data());
    TEqualizer10 eq;
    TEffectFilterEngine engine(eq, true);
    TFilterRangeRun run(engine, TFilterFormat{});
    ASSERT_EQ(run.Run(store, 5000, Frames - 5001), TFilterRunResult::Done);
    std::vector<TStereoFrame> out(Frames);
    store.ReadFrames(0, Frames, out.data());
    double worst = 0.0;
    for (int i = 5000; i < Frames - 5000; ++i)
        worst = std::max({worst, double(std::fabs(out[i].Left - in[i].Left)),
                          double(std::fabs(out[i].Right - in[i].Right))});
    // The first hop after the range start comes from the transform's
    // silent history, so it is not compared with the tolerance.
    EXPECT_LT(worst, 1e-4);
}

} // namespace
