// The stereo expander's dialog: its setting from the program ini, the run
// over a stereo document (mono at the left end, unchanged in the middle),
// and the documents it refuses; the real-time window of the effects rack.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/effects/KlsFilterStereoExpander.h"

#include "DocTestSupport.h"
#include "EffectWindowSupport.h"
#include "FilterTestSupport.h"
#include "support/ScriptedDialogs.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace doctest;
using filtertest::TSettingsFolder;

namespace {

// Checks the stereo expander in its two forms: the dialog that runs over a document and the window
// that works on playing frames. Both take the width from a bar that goes from 0, where the
// channels are merged, through 50, which changes nothing, to 100. The ini is written before a form
// is built, because the form reads it then. For a document run the test sets the form's WavTmp and
// frame range itself, calls Process and reads the frames back from the document.
class StereoExpanderForm : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(StereoExpanderForm, SettingFromTheIni)
{
    // Values outside 0 to 100 are moved to the nearer end, so 250 gives 100 and -4 gives 0; a
    // missing or unreadable one gives 50.
    struct Case {
        const char *ini;
        int value;
    } cases[] = {
        {"", 50},
        {"[StereoExpanderFilter]\nValue=20\n", 20},
        {"[StereoExpanderFilter]\nValue=250\n", 100},
        {"[StereoExpanderFilter]\nValue=-4\n", 0},
        {"[StereoExpanderFilter]\nValue=wide\n", 50},
    };
    for (const Case &c : cases) {
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TStereoExpanderFilter form;
        EXPECT_EQ(form.TrackBar->Pos(), c.value) << c.ini;
    }
}

TEST_F(StereoExpanderForm, MonoEndGivesTheMeanOfTheChannels)
{
    TSettingsFolder settings;
    Doc doc(6000);
    std::vector<TStereoFrame> in(6000);
    // The left channel steps through seven levels from 0 to about 0.43 while the right stays at
    // -0.25. The two are never equal, so merging them changes every frame it reaches.
    for (int i = 0; i < 6000; ++i)
        in[size_t(i)] = {0.5f * float(i % 7) / 7.0f, -0.25f};
    doc.Wav.Tmp->WriteFrames(0, 6000, in.data());
    TStereoExpanderFilter form;
    form.TrackBar->SetPos(0);
    // The form gets a plain pointer; the document keeps the frames and, being declared first,
    // outlives the form.
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = 6000;
    form.StartFrame = 1000;
    // The end belongs to the range: frames 1000 to 4999 are merged, 4000 in all.
    form.EndFrame = 4999;
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    const std::vector<TStereoFrame> out = doc.Content();
    for (int i = 0; i < 6000; ++i) {
        const TStereoFrame &f = out[size_t(i)], &x = in[size_t(i)];
        if (i < 1000 || i > 4999) {
            ASSERT_EQ(f.Left, x.Left) << i;
        } else {
            // Both channels get the mean. Frame 1000 has 1000 % 7 = 6, so its left value is about
            // 0.4286 and the result (0.4286 - 0.25) / 2, about 0.0893.
            ASSERT_FLOAT_EQ(f.Left, (x.Left + x.Right) / 2) << i;
            ASSERT_FLOAT_EQ(f.Right, (x.Left + x.Right) / 2) << i;
        }
    }
}

TEST_F(StereoExpanderForm, MonoDocumentsAndOneChannelAreRefused)
{
    TSettingsFolder settings;
    {
        Doc doc(3000, false);
        TStereoExpanderFilter form;
        form.SetStereo(false);
        form.WavTmp = doc.Wav.Tmp.get();
        form.EndFrame = 2999;
        klstest::ScriptedDialogs boxes;
        // Answers the message box that Process opens; it has to be scripted before the call.
        boxes.answer(kls::MsgResult::Ok);
        EXPECT_FALSE(form.Process());
        EXPECT_FALSE(form.Modified);
        // Exactly one box, and a fatal check, since the lines below read the first entry.
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_EQ(boxes.asked()[0].Text, QStringLiteral("Stereo Expander Filter must work with STEREO wave files"));
        EXPECT_EQ(boxes.asked()[0].Caption, QStringLiteral("Stereo Expander Filter Error"));
        EXPECT_EQ(boxes.asked()[0].Icon, kls::MsgIcon::Information);
        EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    }
    Doc doc(3000);
    TStereoExpanderFilter form;
    form.WavTmp = doc.Wav.Tmp.get();
    form.EndFrame = 2999;
    // A stereo document with one channel deselected is refused too, as merging needs both, but
    // with an error icon where the mono document gets an information one.
    form.SetChannelSelected(1, false);
    klstest::ScriptedDialogs boxes;
    boxes.answer(kls::MsgResult::Ok);
    EXPECT_FALSE(form.Process());
    ASSERT_EQ(boxes.asked().size(), 1);
    EXPECT_EQ(boxes.asked()[0].Icon, kls::MsgIcon::Error);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(StereoExpanderForm, ConfigureKeepsTheEditOnlyOnOk)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[StereoExpanderFilter]\nValue=20\n"));
    TStereoExpanderFilter form;
    // Cancel comes first, while the ini still holds 20, so that the bar has to return from 90 to
    // 20. After OK the stored value would be 90 and a Cancel would prove nothing.
    for (bool ok : {false, true}) {
        TVclxButton *button = ok ? form.SettingsPanel->BtnCfgOk : form.SettingsPanel->BtnCfgCancel;
        // The edit and the click are queued before Configure and run inside its event loop. The
        // button is captured by value, the form by reference.
        QTimer::singleShot(0, &form, [&form, button] {
            form.TrackBar->SetPos(90);
            button->Click();
        });
        EXPECT_EQ(form.Configure(), ok);
        EXPECT_EQ(form.TrackBar->Pos(), ok ? 90 : 20);
        EXPECT_EQ(settings.ReadIni().contains("Value=90"), ok);
        EXPECT_FALSE(form.CfgPanel->isVisible());
    }
}

// Empty texts and those that start with # or ? count as not found.
TEST_F(StereoExpanderForm, TextsAreLocalised)
{
    TSettingsFolder settings;
    TStereoExpanderFilter form;
    for (const QString &text : {form.windowTitle(), form.lblMono->text(), form.lblWide->text(),
                                form.SettingsPanel->BtnCfgOk->Caption(), form.ProcessingText})
        EXPECT_FALSE(text.isEmpty() || text.startsWith('#') || text.startsWith('?')) << text.toStdString();
}

// As the effects rack shows it: the settings panel alone, each bar move
// stored at once, OK minimizing while a host listens, closing told; and
// the expander run on the playing frames.
TEST_F(StereoExpanderForm, RealTimeWindow)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[StereoExpanderFilter]\nValue=70\n"));
    TStereoExpanderRealTime form;
    // The window is the panel with a margin of two pixels in each direction.
    EXPECT_EQ(form.size(), form.CfgPanel->size() + QSize(2, 2));
    int minimized = 0, closed = 0;
    // Both handlers are set before the window is shown, so it opens as it does under a listening
    // host.
    form.OnMinimize = [&](QObject *) { ++minimized; };
    form.OnClose = [&](QObject *) { ++closed; };
    form.move(10, 20);
    form.show();
    EXPECT_TRUE(form.CfgPanel->isVisible());
    EXPECT_TRUE(form.BtnMinimize->isVisible());
    EXPECT_FALSE(form.ProgressBarPanel->isVisible());

    form.TrackBar->SetPos(0);
    EXPECT_TRUE(settings.ReadIni().contains("Value=0")) << "stored without OK";
    form.SetStereo(true);
    form.SetFrequency(48000);
    form.ResetState();
    TStereoFrame frames[3] = {{0.5f, -0.25f}, {0.0f, 1.0f}, {-1.0f, -0.5f}};
    form.ProcessStereo(frames, 3);
    // At the mono end each frame becomes its mean: (0.5 - 0.25) / 2 = 0.125, and for the third (-1
    // - 0.5) / 2 = -0.75.
    EXPECT_FLOAT_EQ(frames[0].Left, 0.125f);
    EXPECT_FLOAT_EQ(frames[0].Right, 0.125f);
    EXPECT_FLOAT_EQ(frames[2].Right, -0.75f);
    EXPECT_EQ(form.GetSampleDelay(), 0);
    // Loaded settings move the bar without a change event: the expander
    // runs them all the same (the normal width leaves a frame as it is).
    form.LoadDefaultCfg();
    // The bar goes to the default 50 although the ini now holds 0. The check is fatal because the
    // frame below stays unchanged only at that width.
    ASSERT_EQ(form.TrackBar->Pos(), 50);
    TStereoFrame normal[1] = {{0.5f, -0.25f}};
    form.ProcessStereo(normal, 1);
    EXPECT_FLOAT_EQ(normal[0].Left, 0.5f);
    EXPECT_FLOAT_EQ(normal[0].Right, -0.25f);

    // With a host listening, OK only reports the wish to minimize; the window stays visible and
    // hiding it is left to the host.
    form.SettingsPanel->BtnCfgOk->Click();
    EXPECT_EQ(minimized, 1);
    EXPECT_TRUE(form.isVisible());
    // Cancel tells the host once and does hide the window.
    form.SettingsPanel->BtnCfgCancel->Click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(StereoExpanderForm, Pictures)
{
    TSettingsFolder settings;
    // The empty OnMinimize handler stands for a listening host, so the picture shows the window as
    // the rack has it.
    effecttest::GermanPicture<TStereoExpanderRealTime>(QStringLiteral("stereo-expander-realtime.png"),
                                                       [](TStereoExpanderRealTime &F) { F.OnMinimize = [](QObject *) {}; });
}

} // namespace
