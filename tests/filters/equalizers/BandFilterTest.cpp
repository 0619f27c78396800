// The band filter family measured with stepped sine sweeps. The response is
// designed at 64 points (i / 64 of half the rate) as skirts of 6 dB per
// octave per degree; the 128-tap FIR made from it meets each grid frequency
// k·Rate/128 with the mean of the design at that point and the one below
// (the FIR primitive's half-bin shift), and between grid points it
// interpolates. The figures checked follow from that.
#include "filters/core/equalizers/BandFilter.h"

#include "DocTestSupport.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace doctest;

namespace {

constexpr int Rate = 44100;

// The skirt design at F for a kind, as the family describes it.
double Designed(TBandFilterKind Kind, double Lo, double Hi, int Degree, double F)
{
    const bool stop = Kind == TBandFilterKind::BandStop;
    const double l = stop ? Hi : Lo, h = stop ? Lo : Hi;
    const double fl = F > 0 ? F : Rate * 0.0015625;
    // 10^(-6·degree·log2(x)/20) for the skirt x octaves beyond its corner.
    const double e = Kind != TBandFilterKind::LowPass && fl < l ? std::pow(10.0, -0.3 * Degree * std::log2(l / fl)) : 1.0;
    const double g = Kind != TBandFilterKind::HighPass && F > h ? std::pow(10.0, -0.3 * Degree * std::log2(F / h)) : 1.0;
    return stop ? e + g : e * g;
}

// Gain in dB of the engine at Hz, from a steady sine of 0.25 s, the second half
// measured, after the filter has settled.
double MeasuredDb(const TBandFilterSettings &Settings, double Hz)
{
    TBandFilter filter;
    filter.SetSettings(Settings);
    TFilterFormat format;
    filter.Start(format);
    const int n = Rate / 4;
    std::vector<float> x = dsptest::Sine(n, Hz, Rate, 0.5);
    std::vector<TStereoFrame> frames = dsptest::ToFrames(x, 1);
    filter.ProcessBlock(frames.data(), n);
    std::vector<float> y(n);
    for (int i = 0; i < n; ++i)
        y[i] = frames[i].Left;
    const int from = n / 2;
    const double in = dsptest::ToneAmplitude(x.data() + from, n - from, 1, Hz, Rate);
    const double out = dsptest::ToneAmplitude(y.data() + from, n - from, 1, Hz, Rate);
    return dsptest::Db(std::max(out, 1e-12) / in);
}

double Grid(int K)
{
    return K * double(Rate) / 128.0;
}

TEST(BandFilter, SkirtsFallSixDecibelsPerOctavePerDegree)
{
    // Low-pass at the grid point 8 (2756 Hz): its response point 16 lies an
    // octave above.
    for (int degree : {1, 10, 30}) {
        TBandFilter f;
        TBandFilterSettings s;
        s.Kind = TBandFilterKind::LowPass;
        s.FrequencyHi = 2756;
        s.Filtergrad = degree;
        f.SetSettings(s);
        f.BuildResponse(Rate);
        EXPECT_NEAR(dsptest::Db(f.Response()[16]), -6.0 * degree * std::log2(Grid(16) / 2756.0), 1e-3) << degree;
        EXPECT_EQ(f.Response()[7], 1.0f);
    }
}

struct SweepCase {
    const char *name;
    TBandFilterKind kind;
    int lo, hi, degree;
    double passFrom, passTo; // Hz where the design is 1 (a grid step inside)
    double stopFrom, stopTo; // Hz of a stop band
};

const SweepCase Sweeps[] = {
    {"low-pass 4 kHz, degree 10", TBandFilterKind::LowPass, 0, 4000, 10, 20, 3000, 12000, 20000},
    {"high-pass 2 kHz, degree 10", TBandFilterKind::HighPass, 2000, 0, 10, 3000, 20000, 20, 1000},
    {"band-pass 3..8 kHz, degree 20", TBandFilterKind::BandPass, 3000, 8000, 20, 4500, 7000, 12000, 20000},
    {"band-stop 4..10 kHz, degree 20", TBandFilterKind::BandStop, 4000, 10000, 20, 17000, 20000, 6000, 8000},
};

TEST(BandFilter, SweepMeetsTheDesignAtTheGridAndRipplesLittleBetween)
{
    for (const SweepCase &c : Sweeps) {
        SCOPED_TRACE(c.name);
        TBandFilterSettings s;
        s.Kind = c.kind;
        s.FrequencyLo = c.lo;
        s.FrequencyHi = c.hi;
        s.Filtergrad = c.degree;
        // At every grid frequency: the mean of the design there and a grid
        // step below, within 0.05 dB (down to -80 dB).
        for (int k = 1; k < 64; ++k) {
            const double want = 0.5 * (Designed(c.kind, c.lo, c.hi, c.degree, Grid(k)) +
                                        Designed(c.kind, c.lo, c.hi, c.degree, Grid(k - 1)));
            if (dsptest::Db(want) < -80)
                continue;
            EXPECT_NEAR(MeasuredDb(s, Grid(k)), dsptest::Db(want), 0.05) << Grid(k) << " Hz";
        }
        // Between the grid points, where the FIR interpolates: the pass band
        // stays within 0.1 dB, the stop band below -40 dB.
        double passMin = 0, passMax = -1000, stopMax = -1000, designMax = -1000;
        for (double hz = 20; hz < 21000; hz *= 1.025) {
            const double db = MeasuredDb(s, hz);
            if (hz >= c.passFrom && hz <= c.passTo) {
                passMin = std::min(passMin, db);
                passMax = std::max(passMax, db);
            }
            if (hz >= c.stopFrom && hz <= c.stopTo) {
                stopMax = std::max(stopMax, db);
                designMax = std::max(designMax, dsptest::Db(Designed(c.kind, c.lo, c.hi, c.degree, hz)));
            }
        }
        std::printf("[ figures  ] %-32s pass band %+.2f..%+.2f dB, stop band at most %.1f dB (design %.1f dB)\n",
                    c.name, passMin, passMax, stopMax, designMax);
        EXPECT_GT(passMin, -0.1);
        EXPECT_LT(passMax, 0.1);
        EXPECT_LT(stopMax, -40.0);
    }
}

TEST(BandFilter, DCIsNeverAmplified)
{
    // The design has no value at 0 Hz and takes that of Rate · 0.0015625
    // (150 Hz at 96 kHz); a cut-off below it must not continue the skirt
    // upwards into a gain at DC.
    for (int rate : {44100, 96000, 192000}) {
        for (int lo : {100, 200}) {
            SCOPED_TRACE(testing::Message() << lo << " Hz at " << rate);
            for (TBandFilterKind kind : {TBandFilterKind::HighPass, TBandFilterKind::BandPass}) {
                TBandFilter f;
                TBandFilterSettings s;
                s.Kind = kind;
                s.FrequencyLo = lo;
                f.SetSettings(s);
                TFilterFormat format;
                format.Frequency = rate;
                f.Start(format);
                std::vector<TStereoFrame> dc(4096, TStereoFrame{0.5f, 0.5f});
                f.ProcessBlock(dc.data(), int(dc.size()));
                EXPECT_LE(std::fabs(dc.back().Left), 0.5f * 1.001f);
                EXPECT_LE(f.Response()[0], 1.0f);
            }
        }
    }
}

TEST(BandFilterSettings, EachKindReadsItsOwnCutOffs)
{
    klstest::TempFolder dir;
    const QString file = dir.file(QStringLiteral("kls.ini"));
    ASSERT_TRUE(klstest::writeAll(file, "[S]\nFrequencyLo=300\nFrequencyHi=9000\nFiltergrad=50\n"));
    TIniFile ini(file);
    struct Case {
        TBandFilterKind kind;
        const char *section;
        int lo, hi;
    } cases[] = {
        {TBandFilterKind::BandPass, "BandPassFilter", 300, 9000},
        {TBandFilterKind::LowPass, "LowPassFilter", 0, 9000},
        {TBandFilterKind::HighPass, "HighPassFilter", 300, 0},
        {TBandFilterKind::BandStop, "BandStopFilter", 300, 9000},
    };
    for (const Case &c : cases) {
        TBandFilterSettings s;
        s.Kind = c.kind;
        s.Load(ini, QStringLiteral("S"));
        EXPECT_STREQ(TBandFilterSettings::SectionOf(c.kind), c.section);
        EXPECT_EQ(s.FrequencyLo, c.lo);
        EXPECT_EQ(s.FrequencyHi, c.hi);
        EXPECT_EQ(s.Filtergrad, 30);
    }
}

class BandFilterRun : public DocTest {};

TEST_F(BandFilterRun, OutputOverAStoreIsInLineWithTheInput)
{
    // A tone in the pass band comes back sample for sample, the last frames
    // of the range included (read past its end).
    const int frames = Rate;
    const std::vector<float> x = dsptest::Sine(frames, 1000, Rate, 0.5);
    const std::vector<TStereoFrame> input = dsptest::ToFrames(x, 1);
    TWavTmp store;
    ASSERT_TRUE(OpenWaveTempBuffer(&store, nullptr));
    store.WriteFrames(0, frames, input.data());
    TBandFilter f;
    TBandFilterSettings s;
    s.FrequencyLo = 200;
    s.FrequencyHi = 8000;
    f.SetSettings(s);
    TFilterRangeRun run(f, TFilterFormat{});
    ASSERT_EQ(run.Run(store, 1000, frames - 1001), TFilterRunResult::Done);
    std::vector<TStereoFrame> out(frames);
    store.ReadFrames(0, frames, out.data());
    double worst = 0.0;
    for (int i = 2000; i < frames - 1000; ++i)
        worst = std::max(worst, double(std::fabs(out[i].Left - input[i].Left)));
    EXPECT_LT(worst, 0.5 * 0.01); // -40 dB: the pass band's ripple
    EXPECT_EQ(f.SampleDelay(), 63);
    EXPECT_EQ(out[frames - 1000].Left, input[frames - 1000].Left);
}

} // namespace
