// The graphic equalizer measured with steady tones: the gain at each control
// point in both modes and at several rates, the response the points make
// (linear in dB between them, the full range down outside), and the
// settings read from the program ini.
#include "filters/core/equalizers/Equalizer.h"

#include "ToneGain.h"
#include "wavedata/dsp/DspTestUtil.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double EqGainDb(TRealTimeProcessor &Eq, int Rate, double Hz)
{
    return ToneGainDb(Eq, Rate, Hz, Rate);
}

TEST(Equalizer, GainsAtTheControlPointsInBothModes)
{
    const int gains[10] = {0, 6, -6, 3, -3, 0, 6, 0, -6, 0};
    for (int rate : {44100, 48000, 22050}) {
        for (int mode : {1, 0}) {
            TEqualizer eq;
            eq.SetFrequency(rate);
            TEqualizerSettings s = TEqualizerSettings::Defaults(rate);
            s.Block.Mode = mode;
            s.Block.Bits = mode == 1 ? 11 : 12;
            s.Block.Volume = 2;
            std::copy(std::begin(gains), std::end(gains), s.Block.Gain);
            eq.SetSettings(s);
            for (int n = 1; n < 9; ++n) {
                const double hz = s.Block.Freq[n];
                EXPECT_NEAR(EqGainDb(eq, rate, hz), gains[n] + 2.0, 0.5)
                    << "rate " << rate << " mode " << mode << " at " << hz << " Hz";
            }
        }
    }
}

TEST(Equalizer, ANewCurveOfTheSameTransformKeepsTheStream)
{
    // A window edits the curve while the stream plays: the new gain takes
    // over without the silence of a cleared transform.
    TEqualizer eq;
    TEqualizerSettings s = TEqualizerSettings::Defaults(44100);
    eq.SetSettings(s);
    const std::vector<float> x = dsptest::RandomSignal(32768, 7);
    std::vector<TStereoFrame> f = dsptest::ToFrames(x, 1);
    eq.ProcessStereo(f.data(), 16384);
    s.Block.Gain[3] = 6;
    eq.SetSettings(s);
    eq.ProcessStereo(f.data() + 16384, 16384);
    double quiet = 1.0;
    for (size_t i = 16384; i + 512 <= f.size(); i += 512) {
        double sum = 0.0;
        for (size_t k = i; k < i + 512; ++k)
            sum += double(f[k].Left) * f[k].Left;
        quiet = std::min(quiet, sum / 512);
    }
    EXPECT_GT(quiet, 0.01);
    // A new size starts from silence.
    s.Block.Bits = 10;
    eq.SetSettings(s);
    TStereoFrame one{1.0f, 1.0f};
    eq.ProcessStereo(&one, 1);
    EXPECT_EQ(one.Left, 0.0f);
}

TEST(Equalizer, LatencyOfEachMode)
{
    TEqualizer eq;
    TEqualizerSettings s = TEqualizerSettings::Defaults(44100);
    s.Block.Mode = 1;
    s.Block.Bits = 10;
    eq.SetSettings(s);
    EXPECT_EQ(eq.GetSampleDelay(), 2048);
    s.Block.Mode = 0;
    eq.SetSettings(s);
    // A 1024-tap kernel centred on tap 512, the newest sample on the last
    // tap: an impulse reaches the centre 511 frames after it went in.
    EXPECT_EQ(eq.GetSampleDelay(), 511);
    for (int bits : {8, 10, 12}) {
        SCOPED_TRACE(bits);
        s.Block.Bits = bits;
        eq.SetSettings(s);
        eq.ResetState();
        std::vector<TStereoFrame> pulse(4 * (size_t(1) << bits) + 1000, TStereoFrame{0.0f, 0.0f});
        pulse[1000] = TStereoFrame{1.0f, 1.0f};
        eq.ProcessStereo(pulse.data(), int(pulse.size()));
        const auto peak = std::max_element(pulse.begin(), pulse.end(), [](const TStereoFrame &A, const TStereoFrame &B) {
            return std::fabs(A.Left) < std::fabs(B.Left);
        });
        EXPECT_EQ(peak - pulse.begin(), 1000 + eq.GetSampleDelay()) << "the output lines up with its input";
    }
    s.Block.Bits = 11;
    // The flat curve in FFT mode gives the input back that much later.
    s.Block.Mode = 1;
    eq.SetSettings(s);
    const std::vector<float> x = dsptest::RandomSignal(16384, 4);
    std::vector<TStereoFrame> f = dsptest::ToFrames(x, 1);
    eq.ProcessStereo(f.data(), int(f.size()));
    double worst = 0.0;
    for (size_t i = 4096; i < f.size(); ++i)
        worst = std::max(worst, double(std::fabs(f[i].Left - x[i - 4096])));
    EXPECT_LT(worst, 1e-3); // the transform's window rebuilds to about -60 dB
}

TEST(Equalizer, ResponseIsLinearInDecibelsBetweenThePoints)
{
    // Telephone: 0 dB from 300 to 4000 Hz, the full 100 dB down outside.
    TEqualizerSettings tel = TEqualizerSettings::Preset(1, 44100);
    std::vector<float> r(TEqualizerSliderBlock::MaxPoints, -1.0f);
    BuildEqualizerCurve(tel.Block, 44100, r.data());
    const int n = tel.Block.Points();
    ASSERT_EQ(n, 2048);
    for (int k = 0; k < n; ++k) {
        const double hz = k * 22050.0 / n;
        const double want = hz >= 300 && hz <= 4000 ? 1.0 : 1e-5;
        ASSERT_NEAR(r[k], want, want * 1e-5) << k;
    }
    EXPECT_EQ(r[n], -1.0f); // nothing past the points

    // Halfway between 1000 Hz at +6 dB and 3000 Hz at -6 dB: 0 dB; the volume
    // lifts everything.
    TEqualizerSliderBlock b;
    b.Bits = 12;
    b.NumSlider = 2;
    b.Freq[0] = 1000;
    b.Gain[0] = 6;
    b.Freq[1] = 3000;
    b.Gain[1] = -6;
    b.Volume = -3;
    BuildEqualizerCurve(b, 44100, r.data());
    const int mid = int(std::nearbyint(2000.0 / 22050 * 4096));
    EXPECT_NEAR(dsptest::Db(r[mid]), -3.0 + 6.0 - 12.0 * (mid * 22050.0 / 4096 - 1000.0) / 2000.0, 1e-3);

    // One point passes one frequency only.
    b.NumSlider = 1;
    BuildEqualizerCurve(b, 44100, r.data());
    int nonzero = 0;
    for (int k = 0; k < 4096; ++k)
        nonzero += r[k] != 0.0f;
    EXPECT_EQ(nonzero, 1);
    EXPECT_NEAR(r[int(std::nearbyint(1000.0 / 22050 * 4096))], std::pow(10.0, 3 / 20.0), 1e-5);
}

// A preset file may name any frequency: one far above the rate still draws
// the straight line towards it (nearly 0 dB over the whole band here), and a
// single point there lands on the last one.
TEST(Equalizer, FrequenciesFarBeyondTheRate)
{
    TEqualizerSliderBlock b;
    b.Bits = 11;
    b.Range = 20;
    b.NumSlider = 2;
    b.Freq[0] = 0;
    b.Gain[0] = 0;
    b.Freq[1] = 2147483647;
    b.Gain[1] = 20;
    std::vector<float> r(TEqualizerSliderBlock::MaxPoints, -1.0f);
    BuildEqualizerCurve(b, 44100, r.data());
    for (int k = 0; k < b.Points(); ++k)
        ASSERT_NEAR(dsptest::Db(r[size_t(k)]), 0.0, 1e-3) << k;
    b.NumSlider = 1;
    b.Freq[0] = 2147483647;
    BuildEqualizerCurve(b, 44100, r.data());
    EXPECT_EQ(r[size_t(b.Points() - 1)], 1.0f);
    EXPECT_EQ(std::count(r.begin(), r.begin() + b.Points(), 0.0f), b.Points() - 1);
}

TEST(Equalizer, SettingsFromTheProgramIni)
{
    TMemIniFile ini(QString{});
    // No Mode key: FFT at 2048 whatever Bits says.
    ini.WriteInteger("Equalizer", "Bits", 7);
    TEqualizerSettings s;
    s.LoadMode(ini);
    EXPECT_EQ(s.Block.Mode, 1);
    EXPECT_EQ(s.Block.Bits, 11);
    for (auto [stored, bits] : {std::pair{4, 5}, std::pair{15, 14}, std::pair{9, 9}}) {
        ini.WriteInteger("Equalizer", "Mode", 0);
        ini.WriteInteger("Equalizer", "Bits", stored);
        s.LoadMode(ini);
        EXPECT_EQ(s.Block.Bits, bits);
        EXPECT_EQ(s.Block.Mode, 0);
    }
    // A curve section written and read back; missing sliders keep the table.
    TEqualizerSettings c = TEqualizerSettings::Preset(8, 44100);
    c.SaveCurve(ini, "Equalizer.Mine");
    EXPECT_EQ(ini.ReadString("Equalizer.Mine", "Slider2", QString()), QStringLiteral("1000 -6"));
    EXPECT_FALSE(ini.ValueExists("Equalizer.Mine", "Slider5"));
    TEqualizerSettings back;
    back.LoadCurve(ini, "Equalizer.Mine", 44100);
    EXPECT_EQ(back.Block.NumSlider, 4);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(back.Block.Freq[n], c.Block.Freq[n]);
        EXPECT_EQ(back.Block.Gain[n], c.Block.Gain[n]);
    }
    // At 22050 Hz the ten-point table is halved; presets keep their Hz.
    const TEqualizerSettings low = TEqualizerSettings::Defaults(22050);
    const int table[10] = {0, 250, 500, 1000, 1500, 2500, 4000, 6000, 8000, 11025};
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(low.Block.Freq[n], table[n]);
    EXPECT_EQ(TEqualizerSettings::Preset(10, 22050).Block.Freq[1], 3183);
}

// A curve section as the program has always written it reads back and is
// written again key for key; a missing key takes what the window always
// showed for it (seven sliders), and numbers out of range are held to the
// ranges of the window's controls.
TEST(Equalizer, StoredCurvesReadBackAsTheyWereWritten)
{
    const QStringList stored = {QStringLiteral("Range=30"), QStringLiteral("Volume=-4"),
                                QStringLiteral("NumSlider=3"), QStringLiteral("Slider1=0 6"),
                                QStringLiteral("Slider2=1000 -3"), QStringLiteral("Slider3=22050 0")};
    TMemIniFile old(QString{});
    for (const QString &line : stored)
        old.WriteString("Equalizer.Old", line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    TEqualizerSettings s;
    s.LoadCurve(old, "Equalizer.Old", 44100);
    TMemIniFile again(QString{});
    s.SaveCurve(again, "Equalizer.Old");
    QStringList written;
    again.ReadSectionValues("Equalizer.Old", written);
    EXPECT_EQ(written, stored);

    struct Case {
        QStringList keys;
        int range, volume, sliders;
    } cases[] = {
        {{}, 20, 0, 7},
        {{QStringLiteral("NumSlider=12"), QStringLiteral("Range=5"), QStringLiteral("Volume=30")}, 10, 20, 10},
        {{QStringLiteral("NumSlider=0"), QStringLiteral("Range=400"), QStringLiteral("Volume=-99")}, 100, -20, 1},
        {{QStringLiteral("NumSlider=x"), QStringLiteral("Range=")}, 20, 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.join(QLatin1Char(' ')).toStdString());
        TMemIniFile ini(QString{});
        for (const QString &line : c.keys)
            ini.WriteString("Equalizer.Mine", line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        TEqualizerSettings t;
        t.LoadCurve(ini, "Equalizer.Mine", 44100);
        EXPECT_EQ(t.Block.Range, c.range);
        EXPECT_EQ(t.Block.Volume, c.volume);
        EXPECT_EQ(t.Block.NumSlider, c.sliders);
    }
}

} // namespace
