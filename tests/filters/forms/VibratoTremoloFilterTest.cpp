// The vibrato and tremolo dialog: its settings from the program ini as the
// controls show them, the built-in presets, and the run over a selection
// (the tremolo's gain swing in place, the vibrato's output in line); the
// view the effects rack hosts.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/effects/KlsFilterVibratoTremolo.h"

#include "DocTestSupport.h"
#include "EffectWindowSupport.h"
#include "FilterTestSupport.h"

#include "filters/forms/framework/KlsFilterCfgManager.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "platform/core/Clock.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <complex>

using namespace doctest;
using filtertest::TSettingsFolder;

namespace {

class VibratoTremoloForm : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(VibratoTremoloForm, SettingsAsTheControlsShowThem)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[VibratoTremoloFilter]\nVibrato=1\nVibratoDepth=35\nVibratoPeriod=333\n"
                                  "Tremolo=1\nTremoloDepth=250\nTremoloPeriod=10\n"));
    TVibratoTremoloFilterForm form;
    EXPECT_TRUE(form.cbVibrato->isChecked());
    EXPECT_DOUBLE_EQ(form.sedVibratoDepth->Value(), 3.5);
    EXPECT_DOUBLE_EQ(form.sedVibratoFrequency->Value(), 3.0);
    EXPECT_EQ(form.sedTremoloDepth->Value(), 100);
    EXPECT_DOUBLE_EQ(form.sedTremoloFrequency->Value(), 20.0); // 10 ms counts as 50 ms
    const TVibratoTremoloSettings s = form.Settings();
    EXPECT_EQ(s.VibratoDepth, 35);
    EXPECT_EQ(s.VibratoPeriod, 333);
    EXPECT_EQ(s.TremoloPeriod, 50);
    // Switching an effect off disables its edits.
    form.cbTremolo->setChecked(false);
    EXPECT_FALSE(form.sedTremoloDepth->isEnabled());
    EXPECT_TRUE(form.sedVibratoDepth->isEnabled());
}

TEST_F(VibratoTremoloForm, PresetsAreOffered)
{
    TSettingsFolder settings;
    TVibratoTremoloFilterForm form;
    QStringList profiles;
    form.FillProfiles(profiles, true);
    EXPECT_EQ(profiles.size(), 10);
    for (const QString &p : profiles)
        EXPECT_FALSE(p.contains(QLatin1String("Preset"))) << p.toStdString(); // texts, not keys
    // The small tremolo turns the vibrato off.
    form.CfgManager->LoadProfile(profiles[7], false);
    EXPECT_FALSE(form.cbVibrato->isChecked());
    EXPECT_TRUE(form.cbTremolo->isChecked());
    EXPECT_EQ(form.sedTremoloDepth->Value(), 25);
}

TEST_F(VibratoTremoloForm, RunOverASelection)
{
    TSettingsFolder settings;
    constexpr int Rate = 44100, Frames = 2 * Rate;
    // Left: a steady level for the tremolo's gain; right: a 500 Hz tone for
    // the vibrato's alignment.
    const std::vector<float> tone = dsptest::Sine(Frames, 500, Rate, 0.5);
    Doc doc(Frames);
    std::vector<TStereoFrame> in(Frames);
    for (int i = 0; i < Frames; ++i)
        in[size_t(i)] = {0.5f, tone[size_t(i)]};
    doc.Wav.Tmp->WriteFrames(0, Frames, in.data());
    TVibratoTremoloFilterForm form;
    form.cbVibrato->setChecked(true);
    form.sedVibratoDepth->SetValue(0.5);
    form.cbTremolo->setChecked(true);
    form.sedTremoloDepth->SetValue(100);
    form.sedTremoloFrequency->SetValue(5.0);
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = Frames;
    form.StartFrame = 1000;
    form.EndFrame = Frames - 1001;
    ASSERT_TRUE(form.Process());
    const std::vector<TStereoFrame> out = doc.Content();
    EXPECT_EQ(out[999].Left, 0.5f);
    EXPECT_EQ(out[size_t(Frames - 1000)].Left, 0.5f);
    // The gain swings from 1 to 0 and back every 200 ms.
    double lo = 1.0, hi = 0.0;
    for (int i = 5000; i < Frames - 5000; ++i) {
        lo = std::min(lo, double(out[size_t(i)].Left));
        hi = std::max(hi, double(out[size_t(i)].Left));
    }
    EXPECT_LT(lo, 0.5 * 1e-3);
    EXPECT_GT(hi, 0.5 * 0.999);
    // The tone, weighted by the tremolo, keeps its phase on average.
    std::complex<double> sum = 0.0;
    for (int i = 5000; i < 5000 + 3 * Rate / 3; ++i)
        sum += double(out[size_t(i)].Right) * std::polar(1.0, -(2.0 * M_PI * 500 * i / Rate - M_PI / 2));
    EXPECT_NEAR(std::arg(sum) / (2.0 * M_PI * 500) * Rate, 0.0, 0.3);
}

// As the effects rack hosts it: the settings panel with the minimize
// button, OK minimizing, Cancel closing with the host told; and the effect
// the controls show run on the playing frames, as it runs alone.
TEST_F(VibratoTremoloForm, HostedView)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[VibratoTremoloFilter]\nVibrato=1\nTremolo=1\nTremoloDepth=100\n"));
    TVibratoTremoloFilterForm form;
    int minimized = 0, closed = 0;
    form.OnMinimize = [&](QObject *) { ++minimized; };
    form.OnClose = [&](QObject *, TCloseAction &) { ++closed; };
    form.ShowHosted(30, 40);
    EXPECT_TRUE(form.BtnMinimize->isVisible());
    EXPECT_TRUE(form.CfgPanel->isVisible());

    form.sedVibratoDepth->SetValue(5.0);
    form.SetFrequency(48000);
    form.SetStereo(true);
    form.ResetState();
    TVibratoTremolo alone;
    alone.SetSettings(form.Settings());
    alone.SetFrequency(48000);
    EXPECT_EQ(alone.Settings().VibratoDepth, 50);
    EXPECT_EQ(form.GetSampleDelay(), alone.GetSampleDelay());
    EXPECT_GT(form.GetSampleDelay(), 0);
    const std::vector<TStereoFrame> in = tonetest::SoxSine(1000, 0.5, 1);
    std::vector<TStereoFrame> a = in, b = in;
    for (size_t i = 0; i < a.size(); i += 700)
        form.ProcessStereo(a.data() + i, int(std::min<size_t>(700, a.size() - i)));
    alone.ProcessStereo(b.data(), int(b.size()));
    EXPECT_TRUE(SameFrames(a, b));

    form.SettingsPanel->BtnCfgOk->Click();
    EXPECT_EQ(minimized, 1);
    EXPECT_TRUE(settings.ReadIni().contains("VibratoDepth=50"));
    form.SettingsPanel->BtnCfgCancel->Click();
    EXPECT_EQ(closed, 1);
}

TEST_F(VibratoTremoloForm, HostedPicture)
{
    TSettingsFolder settings;
    effecttest::GermanPicture<TVibratoTremoloFilterForm>(QStringLiteral("vibrato-tremolo-hosted.png"),
                                                         [](TVibratoTremoloFilterForm &F) {
                                                             F.OnMinimize = [](QObject *) {};
                                                             F.ShowHosted(0, 0);
                                                         });
}

} // namespace
