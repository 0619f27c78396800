// The multiband compressor: where its output lies in time, what its band
// split lets through, that one band is the curve compressor, that a reset
// forgets the filters and look-ahead, and its settings with the band cache,
// the snapshot and the presets.
#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"

#include "platform/core/MemIniFile.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// No test sets this rate: the expected delays simply rely on a new compressor running at 44100
// until SetFrequency says otherwise.
constexpr int CompressorRate = 44100;
// Section of the compressor's own keys; band k keeps its keys in the section "k." in front of this
// name.
const QString S = QStringLiteral("MultiBandDynamicCompressor");

// Works on its own copy, so the caller's input stays intact for comparison. Blocks are 441 samples
// (10 ms) with a shorter last one: 8192 samples make 18 full blocks and one of 254. State carries
// over in C between blocks and between calls, and the output is as long as the input, so the last
// delayed samples stay inside C.
std::vector<float> ProcessMono(TMultiBandDynamicCompressor &C, std::vector<float> Samples)
{
    for (size_t pos = 0; pos < Samples.size(); pos += 441)
        C.ProcessMono(Samples.data() + pos, int(std::min<size_t>(441, Samples.size() - pos)));
    return Samples;
}

// Every band with the identity curve, so only the filters shape the sound.
void Flat(TMultiBandDynamicCompressor &C)
{
    // Reaches just the bands that exist at the time of the call, so set the band count and the
    // channels first.
    for (int r = 0; r < C.Rows(); ++r) {
        for (int k = 0; k < C.NumBands(); ++k)
            C.GetBand(r, k)->SetPresetIndex(0);
    }
}

TEST(MultiBandCompressor, AnImpulseComesOutAfterTheSampleDelay)
{
    for (int bands = 1; bands <= 5; ++bands) {
        SCOPED_TRACE(bands);
        TMultiBandDynamicCompressor c;
        c.SetNumBands(bands);
        c.SetStereo(false);
        Flat(c);
        c.ResetState();
        // Behind a steady level, so the followers stand still.
        std::vector<float> in(8192, 0.0f);
        // Far enough in for the filters to have settled, with over 4000 samples left behind it for
        // the delayed peak to appear in.
        in[4000] = 1.0f;
        const std::vector<float> out = ProcessMono(c, in);
        size_t peak = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (std::fabs(out[i]) > std::fabs(out[peak]))
                peak = i;
        }
        // The delay the compressor reports must be the measured one for each band count, whatever
        // the filters add to the look-ahead.
        EXPECT_EQ(int(peak) - 4000, c.GetSampleDelay());
    }
    TMultiBandDynamicCompressor c;
    // 5 ms at 44100 is 220.5 samples, counted as 220.
    EXPECT_EQ(c.GetSampleDelay(), 220 + 63); // 5 ms look-ahead and the filters
}

TEST(MultiBandCompressor, BandsSplitTheSpectrum)
{
    // Three bands at 150 and 2000 Hz: muting the middle band takes a 700 Hz
    // tone away and leaves a 10 kHz tone and a 40 Hz tone as they were.
    struct Case {
        double hz;
        // A negative cut means the tone got louder when the band was muted, so the two
        // neighbouring tones are held to a small range around 0 dB on both sides.
        double minCutDb, maxCutDb;
    } cases[] = {{700, 20, 200}, {10000, -0.5, 0.5}, {40, -1, 1}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.hz);
        const std::vector<float> tone = dsptest::Sine(CompressorRate, tc.hz, CompressorRate, 0.5);
        double level[2];
        for (bool muted : {false, true}) {
            TMultiBandDynamicCompressor c;
            c.SetStereo(false);
            Flat(c);
            // Band 1 is the middle one only because a new compressor has three bands.
            c.GetBand(0, 1)->SetEnabled(!muted);
            c.ResetState();
            const std::vector<float> out = ProcessMono(c, tone);
            // The first half second is skipped, so the delay and the filters' settling don't
            // count. The half second measured holds whole cycles of each tone: 350 at 700 Hz, 5000
            // at 10 kHz and 20 at 40 Hz.
            level[muted] = dsptest::ToneAmplitude(out.data() + CompressorRate / 2, CompressorRate / 2, 1, tc.hz, CompressorRate);
        }
        const double cut = dsptest::Db(level[0] / level[1]);
        EXPECT_GE(cut, tc.minCutDb);
        EXPECT_LE(cut, tc.maxCutDb);
    }
}

TEST(MultiBandCompressor, OneBandIsTheCurveCompressorWithAMasterGain)
{
    TMultiBandDynamicCompressor c;
    c.SetNumBands(1);
    c.SetStereo(false);
    TDynamicCompressor &band = *c.GetBand(0, 0);
    band.SetPresetIndex(7);
    band.SetAttackTime(3);
    band.SetHoldTime(20);
    band.SetDecayTime(200);
    c.SetMasterGain(0.5f);
    c.ResetState();
    TDynamicProcessor p;
    p.SetStereo(false);
    p.SetCurveIndex(7);
    p.SetAttackTime(3);
    p.SetHoldTime(20);
    p.SetDecayTime(200);
    p.ResetState();

    std::vector<float> in = dsptest::RandomSignal(3 * CompressorRate, 11);
    // Stretches of 10000 samples alternate between 0.02 and full level, about 34 dB apart,
    // starting quiet. Each lasts some 227 ms, longer than hold and decay together (220 ms), so
    // attack, hold and decay all get to act.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] *= float((i / 10000) % 2 ? 1.0 : 0.02);
    const std::vector<float> got = ProcessMono(c, in);
    std::vector<float> want = in;
    // The reference takes the signal in one call while the compressor got it in 441-sample blocks,
    // so a match also shows that the block length doesn't matter.
    p.ProcessMono(want.data(), int(want.size()));
    // The sample-by-sample comparison below makes sense only if both delays are equal.
    ASSERT_EQ(c.GetSampleDelay(), p.GetSampleDelay());
    double d = 0;
    for (size_t i = 0; i < in.size(); ++i)
        d = std::max(d, double(std::fabs(got[i] - 0.5f * want[i])));
    EXPECT_LE(d, 1e-6);
}

TEST(MultiBandCompressor, ResetForgetsFiltersAndLookAhead)
{
    TMultiBandDynamicCompressor c;
    c.SetStereo(false);
    c.ResetState();
    ProcessMono(c, dsptest::RandomSignal(5000, 12));
    c.ResetState();
    // 2000 zeros are much longer than the delay of 283 samples, so any noise left in the filters
    // or the look-ahead would come out here.
    for (float y : ProcessMono(c, std::vector<float>(2000, 0.0f)))
        ASSERT_EQ(y, 0.0f);
}

TEST(MultiBandCompressor, SettingsAndTheBandCache)
{
    TMemIniFile ini(QStringLiteral("test"));
    ini.WriteInteger(S, QStringLiteral("NumBands"), 2);
    ini.WriteInteger(QStringLiteral("0.") + S, QStringLiteral("Attack"), 20);
    ini.WriteInteger(QStringLiteral("0.") + S, QStringLiteral("Index"), 1);
    ini.WriteInteger(QStringLiteral("0.") + S, QStringLiteral("BandFrequency"), 500);
    ini.WriteInteger(QStringLiteral("1.") + S, QStringLiteral("Enabled"), 0);
    // Gains are stored as whole millionths: 250000 reads back as 0.25.
    ini.WriteInteger(QStringLiteral("1.") + S, QStringLiteral("Gain"), 250000);

    TMultiBandDynamicCompressor c;
    c.LoadSettings(ini, S, true);
    EXPECT_EQ(c.NumBands(), 2);
    EXPECT_EQ(c.GetBandFrequency(0), 500);
    EXPECT_EQ(c.FilterOrder(), 2);
    // With no Gain key the master gain is -1 dB per band, here -2 dB or about 0.794.
    EXPECT_NEAR(c.MasterGain(), std::pow(10.0, -2 / 20.0), 1e-6);
    // The look-ahead follows the attack at once; user keys that are missing
    // give the identity curve.
    EXPECT_EQ(c.GetBand(0, 0)->GetSampleDelay(), 882);
    for (int i = 0; i < TDynamicCurve::Points; ++i)
        EXPECT_EQ(c.GetBand(0, 0)->GetCurve().Out[i], i * 10.0f);
    EXPECT_FALSE(c.GetBand(0, 1)->Enabled());
    EXPECT_FLOAT_EQ(c.GetBand(0, 1)->Gain(), 0.25f);

    // Going stereo gives the right channel the left channel's bands; a new
    // rate keeps them.
    c.SetStereo(true);
    c.SetFrequency(48000);
    ASSERT_EQ(c.Rows(), 2);
    EXPECT_EQ(c.GetBand(1, 0)->Settings().Attack, 20);
    // 20 ms is 960 samples at 48000, where it was 882 at 44100; the look-ahead must be worked out
    // again for the new rate.
    EXPECT_EQ(c.GetBand(1, 0)->GetSampleDelay(), 960);
    EXPECT_FALSE(c.GetBand(1, 1)->Enabled());

    // Written back, the setting reads the same.
    TMemIniFile saved(QStringLiteral("saved"));
    c.SaveSettings(saved, S);
    TMultiBandDynamicCompressor d;
    d.LoadSettings(saved, S, false);
    TMemIniFile again(QStringLiteral("again"));
    d.SaveSettings(again, S);
    QStringList sections;
    saved.ReadSections(sections);
    for (const QString &section : sections) {
        QStringList a, b;
        saved.ReadSectionValues(section, a);
        again.ReadSectionValues(section, b);
        // Comparing the stored text of each section covers the keys that have no check of their
        // own above.
        EXPECT_EQ(a, b) << qPrintable(section);
    }
    EXPECT_FALSE(saved.SectionExists(QStringLiteral("2.") + S));

    // Cancel goes back to the loaded setting.
    c.GetBand(0, 0)->SetAttackTime(50);
    // The edited attack goes into the band cache too, so the restore has to win over the cache as
    // well as over the live band and the changed band count.
    c.StoreBandsToCache();
    c.SetNumBands(4);
    c.RestoreSnapshot();
    EXPECT_EQ(c.NumBands(), 2);
    EXPECT_EQ(c.GetBand(0, 0)->Settings().Attack, 20);
}

TEST(MultiBandCompressor, OutOfRangeNumbers)
{
    TMemIniFile ini(QStringLiteral("test"));
    struct Case {
        const char *numBands;
        // Numbers are held to 1..5, while text that is no number gives the default of 3.
        int bands;
    } cases[] = {{"0", 1}, {"-3", 1}, {"9", 5}, {"x", 3}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.numBands);
        ini.WriteString(S, QStringLiteral("NumBands"), QString::fromLatin1(tc.numBands));
        ini.WriteInteger(S, QStringLiteral("FilterOrder"), 99);
        TMultiBandDynamicCompressor c;
        c.LoadSettings(ini, S, false);
        EXPECT_EQ(c.NumBands(), tc.bands);
        EXPECT_EQ(c.FilterOrder(), 16);
    }
    TMultiBandDynamicCompressor c;
    // The three bands have indexes 0 to 2 and there is one row, so both lookups miss and must give
    // null, not the nearest band.
    EXPECT_EQ(c.GetBand(0, 3), nullptr);
    EXPECT_EQ(c.GetBand(1, 0), nullptr);
    EXPECT_EQ(c.GetBandFrequency(7), 0);
    c.SetBandFrequency(7, 100);
    c.SetNumBands(4);
    // The split frequencies depend on the band count: split 1 lies at 2000 Hz with three bands and
    // at 1000 Hz with four.
    EXPECT_EQ(c.GetBandFrequency(1), 1000);
    EXPECT_EQ(c.GetBandFrequency(2), 3700);
}

// The compressor's own keys as the program has always written them read
// back and are written again key for key; a missing gain follows the band
// count as it is held to its range.
TEST(MultiBandCompressor, StoredMainKeysReadBackAsTheyWereWritten)
{
    // The order counts, as the lists are compared line by line. The gain 891251 is -1 dB, not the
    // -4 dB that four bands would give by default, so a stored gain must win over the band count.
    const QStringList stored = {QStringLiteral("NumBands=4"), QStringLiteral("Gain=891251"),
                                QStringLiteral("IndividualBands=1"), QStringLiteral("FilterOrder=6")};
    TMemIniFile old(QStringLiteral("old"));
    for (const QString &line : stored)
        old.WriteString(S, line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    TMultiBandDynamicCompressor c;
    c.LoadSettings(old, S, false);
    EXPECT_TRUE(c.IndividualBands());
    TMemIniFile again(QStringLiteral("again"));
    c.SaveSettings(again, S);
    QStringList written;
    again.ReadSectionValues(S, written);
    EXPECT_EQ(written, stored);

    struct Case {
        const char *numBands;
        int bands;
    } cases[] = {{"2", 2}, {"9", 5}, {"-1", 1}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.numBands);
        TMemIniFile ini(QStringLiteral("test"));
        ini.WriteString(S, QStringLiteral("NumBands"), QString::fromLatin1(tc.numBands));
        TMultiBandDynamicCompressor d;
        d.LoadSettings(ini, S, false);
        // For "9" the gain follows the 5 bands in use: -5 dB is about 0.562, where -9 dB would be
        // 0.355.
        EXPECT_NEAR(d.MasterGain(), std::pow(10.0, -tc.bands / 20.0), 1e-6);
        EXPECT_FALSE(d.IndividualBands());
    }
    TMemIniFile negative(QStringLiteral("negative"));
    negative.WriteInteger(S, QStringLiteral("Gain"), -5);
    TMultiBandDynamicCompressor e;
    e.LoadSettings(negative, S, false);
    // A negative gain is held at 0, which is silence; it doesn't fall back to the default for a
    // missing key.
    EXPECT_EQ(e.MasterGain(), 0.0f);
}

TEST(MultiBandCompressor, Presets)
{
    // Curve index expected for each preset number: 0 to 7 give 2 to 9, and 8 and 9 give 2 again.
    const int shapes[] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 2};
    for (int number = 0; number < 10; ++number) {
        SCOPED_TRACE(number);
        TMultiBandDynamicCompressor c;
        // Starting from five bands shows that the preset sets the count itself.
        c.SetNumBands(5);
        c.LoadPreset(number, false);
        EXPECT_EQ(c.NumBands(), 3);
        // 0.707946 is -3 dB, again 1 dB for each of the three bands.
        EXPECT_FLOAT_EQ(c.MasterGain(), 0.707946f);
        EXPECT_EQ(c.GetBandFrequency(1), 2000);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.GetBand(0, k)->Settings().Index, shapes[number]);
            EXPECT_EQ(c.GetBand(0, k)->Settings().Attack, 5);
        }
    }
}

} // namespace
