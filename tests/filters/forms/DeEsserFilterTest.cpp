// The de-esser's window: its settings and presets through the controls to
// the engine, the controls that auto gain hides, the offline run lined up
// with the input, and the meters held back by one device block.
#include "filters/forms/dynamics/KlsFilterDeEsser.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "support/TestSupport.h"

#include "filters/forms/framework/KlsFilterCfgManager.h"
#include "foundation/forms/controls/VclxAudioLevelPanel.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace doctest;
using filtertest::TSettingsFolder;

namespace {

class DeEsserForm : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(DeEsserForm, SettingsAndPresets)
{
    struct Case {
        const char *name;
        const char *ini;
        int cut, slope, depth, offsetBar;
        bool autoGain;
    } cases[] = {
        {"no section", "", 4000, 9, 15, 0, true},
        {"offset 38 % of the bar", "[DeHissFilter]\nOffset=38\nAutoGain=0\n", 4000, 9, 15, 15, false},
        {"too gentle a slope", "[DeHissFilter]\ndBperOctave=3\nCutFrequency=6000\n", 6000, 6, 15, 0, true},
        {"no numbers", "[DeHissFilter]\nDepth=deep\nCutFrequency=\n", 4000, 9, 15, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TDeEsserFilterForm form;
        EXPECT_EQ(form.CutFrequencyTrackBar->Pos(), c.cut);
        EXPECT_EQ(form.FilterOrderTrackBar->Pos(), c.slope);
        EXPECT_EQ(form.DepthTrackBar->Pos(), c.depth);
        EXPECT_EQ(form.OffsetTrackBar->Pos(), c.offsetBar);
        EXPECT_EQ(form.cbAutoGain->isChecked(), c.autoGain);
        EXPECT_EQ(form.DeEsser().Channel(0).CutFrequency(), c.cut);
        EXPECT_FLOAT_EQ(form.DeEsser().Channel(0).FilterOrder(), (c.slope - 6) / 6.0f + 1);
        // Auto gain hides the manual gain and shows the auto trigger.
        EXPECT_EQ(form.GainTrackBar->isHidden(), c.autoGain);
        EXPECT_EQ(form.cbAutoOffset->isHidden(), !c.autoGain);
    }
    // The offset bar at 15 of 40 is written as 38 %.
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    TDeEsserFilterForm form;
    form.OffsetTrackBar->SetPos(15);
    form.SaveUserCfg();
    EXPECT_TRUE(settings.ReadIni().contains("Offset=38")) << settings.ReadIni().constData();

    ASSERT_EQ(form.CfgManager->PresetCount(), 6);
    form.CfgManager->LoadProfile(form.CfgManager->PresetName(5), true); // strong, soft
    EXPECT_EQ(form.DepthTrackBar->Pos(), 50);
    EXPECT_EQ(form.FilterOrderLabel->text(), QStringLiteral("2.00  (12dB/oct)"));
    EXPECT_EQ(form.SoftTrackBar->Pos(), 500);
    EXPECT_FALSE(form.cbAutoOffset->isChecked());
    EXPECT_FLOAT_EQ(form.DeEsser().Channel(1).Depth(), 50.0f);
    EXPECT_EQ(form.DeEsser().Channel(0).Compressor().DepthDecayTime(), 500);
}

// The rack's window shows the stored settings each time it comes up: what
// was saved while it was hidden reaches its controls and its engine.
TEST_F(DeEsserForm, ShownAgainItTakesTheStoredSettings)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[DeHissFilter]\nDepth=20\n"));
    TDeEsserFilterForm form;
    form.ShowHosted(10, 10);
    EXPECT_EQ(form.DepthTrackBar->Pos(), 20);
    form.hide();
    ASSERT_TRUE(settings.WriteIni("[DeHissFilter]\nDepth=40\nCutFrequency=6000\n"));
    form.ShowHosted(10, 10);
    EXPECT_EQ(form.DepthTrackBar->Pos(), 40);
    EXPECT_EQ(form.CutFrequencyTrackBar->Pos(), 6000);
    EXPECT_FLOAT_EQ(form.DeEsser().Channel(1).Depth(), 40.0f);
    EXPECT_EQ(form.DeEsser().Channel(0).CutFrequency(), 6000);
}

TEST_F(DeEsserForm, OfflineRunIsInLineWithTheInput)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[DeHissFilter]\nDepth=0\n"));
    constexpr int frames = 30000;
    Doc doc(frames);
    const std::vector<float> noise = dsptest::RandomSignal(2 * frames, 5);
    std::vector<TStereoFrame> input(frames);
    for (int i = 0; i < frames; ++i)
        input[size_t(i)] = TStereoFrame{0.5f * noise[2 * size_t(i)], 0.5f * noise[2 * size_t(i) + 1]};
    doc.Wav.Tmp->WriteFrames(0, frames, input.data());
    TDeEsserFilterForm form;
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = frames;
    form.StartFrame = 2000;
    form.EndFrame = 25000;
    ASSERT_TRUE(form.Process());
    const std::vector<TStereoFrame> got = doc.Content();
    double diff = 0;
    for (int i = 0; i < frames; ++i) {
        diff = std::max({diff, double(std::fabs(got[size_t(i)].Left - input[size_t(i)].Left)),
                         double(std::fabs(got[size_t(i)].Right - input[size_t(i)].Right))});
    }
    // A depth of 0 gives the input back through the two band filters.
    EXPECT_LE(diff, 1e-4);
}

TEST_F(DeEsserForm, MetersLagByOneDeviceBlock)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[DeHissFilter]\nAutoGain=0\nGain=60\n"));
    TDeEsserFilterForm form;
    form.SetFrequency(44100);
    form.SetBlockSize(4410);
    form.ResetState();
    // A loud low tone drives the detector to its top at once.
    const std::vector<float> tone = dsptest::Sine(44100, 300, 44100, 0.5);
    std::vector<TStereoFrame> frames(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        frames[i] = TStereoFrame{tone[i], tone[i]};
    form.ProcessStereo(frames.data(), 441 * 3);
    EXPECT_GT(form.DeEsser().GetDetectSignal(0), 0.99f);
    // Ten ticks of 10 ms pass before the meters show it.
    EXPECT_LE(form.LevelL->LevelDB(), -39.9f);
    form.ProcessStereo(frames.data() + 441 * 3, 441 * 10);
    EXPECT_GT(form.LevelL->LevelDB(), -1.0f);
}

// The rate may fall between two blocks of a stream (a shorter meter tick
// than the count reached): the next block is changed where it lies and
// nothing in front of it is touched.
TEST_F(DeEsserForm, ALowerRateBetweenBlocksChangesOnlyTheBlock)
{
    TSettingsFolder settings;
    TDeEsserFilterForm form;
    form.SetFrequency(48000);
    form.ResetState();
    const std::vector<float> tone = dsptest::Sine(2000, 5000, 48000, 0.5);
    std::vector<TStereoFrame> frames(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        frames[i] = TStereoFrame{tone[i], tone[i]};
    form.ProcessStereo(frames.data() + 1000, 300); // most of a 10 ms tick at 48 kHz
    const std::vector<TStereoFrame> played = frames;
    form.SetFrequency(8000);
    form.ProcessStereo(frames.data() + 1700, 100);
    for (size_t i = 0; i < 1700; ++i) {
        ASSERT_EQ(frames[i].Left, played[i].Left) << i;
        ASSERT_EQ(frames[i].Right, played[i].Right) << i;
    }
}

} // namespace
