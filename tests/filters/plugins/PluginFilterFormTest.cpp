// A DSP plug-in as a filter over a document: the gain as its parameter says
// with the channel choice handed over, the delay compensated, mono documents,
// the analysis pass, the plug-in's per-user ini, and a load that fails.
#include "filters/forms/plugins/KlsFilterPlugin.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "PluginTestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "support/ScriptedDialogs.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using plugintest::Built;

namespace {

// Runs DSP plug-in modules through the offline filter form and compares the stored frames with the
// document's in-memory model. Each test loads a built module into a form, sets the gain through
// parameter 2 in hundredths of a decibel, and hands form and document to Run, which copies the
// document's format into the form and starts Process. The result is then read back with Content,
// while Model still holds the input. LoadPlugin has to come before parameters are set, and the
// document must outlive the run because the form only borrows its store.
class PluginForm : public DocTest {
protected:
    filtertest::TSettingsFolder FSettings;
    SteppingClock FClock;
    // Built from FClock, so it has to stay declared after it: members are constructed in order of
    // declaration and destroyed in reverse.
    kls::ScopedClock FUseClock{FClock};

    // Runs Form over Start..End of Document with the channel choice.
    static bool Run(TPluginFilterForm &Form, Doc &Document, int Start, int End, bool Left = true, bool Right = true)
    {
        Form.SetFrequency(Document.Wav.Frequency);
        Form.SetStereo(Document.Wav.Stereo);
        Form.WavTmp = Document.Wav.Tmp.get();
        Form.StartFrame = Start;
        // The end frame belongs to the range: 1000 to 3999 is 3000 frames.
        Form.EndFrame = End;
        Form.NumSamples = Document.Wav.NumSamples;
        Form.SetChannelSelected(0, Left);
        Form.SetChannelSelected(1, Right);
        return Form.Process();
    }
};

TEST_F(PluginForm, TheGainScalesTheSelectedChannelsOfTheRangeOnly)
{
    struct Case {
        const char *plugin;
        bool left, right;
        double tolerance; // the plug-in's sample format
    };
    // Between them the cases cover both channels, left alone and right alone, each with another
    // plug-in.
    const Case cases[] = {
        {"gainfloat", true, true, 1e-6},
        {"gain32", true, false, 1e-6},
        {"gain16", false, true, 1.5 / 32768},
    };
    // -600 hundredths are -6 dB, a factor of about 0.501.
    const double scale = std::pow(10.0, -6.0 / 20);
    for (const Case &c : cases) {
        Doc doc(5000);
        TPluginFilterForm form;
        ASSERT_TRUE(form.LoadPlugin(Built(c.plugin))) << c.plugin;
        form.SetParameter(2, -600);
        ASSERT_TRUE(Run(form, doc, 1000, 3999, c.left, c.right)) << c.plugin;
        EXPECT_TRUE(form.Modified);
        const std::vector<TStereoFrame> got = doc.Content();
        for (int i = 0; i < 5000; ++i) {
            // Both ends count as inside, so frames 999 and 4000 must still hold the model's value.
            const bool inside = i >= 1000 && i <= 3999;
            const TStereoFrame &m = doc.Model[size_t(i)];
            const double left = inside && c.left ? m.Left * scale : m.Left;
            const double right = inside && c.right ? m.Right * scale : m.Right;
            ASSERT_NEAR(got[size_t(i)].Left, left, c.tolerance) << c.plugin << " frame " << i;
            ASSERT_NEAR(got[size_t(i)].Right, right, c.tolerance) << c.plugin << " frame " << i;
        }
    }
}

TEST_F(PluginForm, TheDelayIsCompensatedUpToTheRangesLastFrame)
{
    // 100 frames late: the frames after the range are fed too, and each
    // output frame lands where its input was.
    Doc doc(3000);
    // With the range ending at 2899 and a delay of 100, the last output needs input up to frame
    // 2999, exactly the last one of this document.
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Built("gaindelay")));
    EXPECT_EQ(form.GetSampleDelay(), 100);
    // At 0 dB the output equals the input, so a shift by even one frame shows up in the comparison
    // with the model.
    form.SetParameter(2, 0);
    ASSERT_TRUE(Run(form, doc, 500, 2899));
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(PluginForm, AMonoDocumentGoesThroughTheLeftChannelAndKeepsBothEqual)
{
    Doc doc(2000, false);
    for (TStereoFrame &f : doc.Model)
        f.Right = f.Left;
    // The model was changed after the document was filled, so the store has to be written again or
    // the two would differ before the run.
    doc.Wav.Tmp->WriteFrames(0, 2000, doc.Model.data());
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Built("gain16")));
    form.SetParameter(2, -2000);
    ASSERT_TRUE(Run(form, doc, 0, 1999));
    const std::vector<TStereoFrame> got = doc.Content();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_NEAR(got[size_t(i)].Left, doc.Model[size_t(i)].Left * 0.1, 1.5 / 32768) << i;
        // Compared exactly, without the 16-bit tolerance of the left channel: both sides must be
        // the same value.
        ASSERT_EQ(got[size_t(i)].Right, got[size_t(i)].Left) << i;
    }
}

TEST_F(PluginForm, TheAnalysisPassSeesTheWholeRangeFirst)
{
    Doc doc(4000);
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Built("gainscan")));
    form.SetParameter(2, 0);
    ASSERT_TRUE(Run(form, doc, 10, 3009));
    // Parameter 3 gives the number of frames the analysis saw: 3009 - 10 + 1 = 3000.
    EXPECT_EQ(form.GetParameter(3), 3000);
    EXPECT_FALSE(form.IsRealTime());
}

// A plug-in that refuses to start fails the run, leaves the document as it
// was, and still hears the run's end (parameter 4 counts "EndProcess").
TEST_F(PluginForm, ARefusedStartFailsTheRunAndStillEndsIt)
{
    Doc doc(2000);
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Built("gainrefuse")));
    // A gain of -20 dB makes stray output visible; at 0 dB a run that wrote to the document could
    // pass unnoticed.
    form.SetParameter(2, -2000);
    // Read before the run and compared as a difference, since the module's counter need not start
    // at zero.
    const int ended = form.GetParameter(4);
    EXPECT_FALSE(Run(form, doc, 0, 1999));
    EXPECT_FALSE(form.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    EXPECT_EQ(form.GetParameter(4), ended + 1);
}

TEST_F(PluginForm, ItsNameVersionAndIniComeFromThePlugin)
{
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Built("gainfloat")));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Gain Float"));
    QString text;
    form.GetShortName(text);
    EXPECT_EQ(text, QStringLiteral("Agile gain"));
    form.GetVersionText(text);
    EXPECT_EQ(text, QStringLiteral("1.05"));
    EXPECT_TRUE(form.IsRealTime() && form.Is32Bit() && form.IsFloat());
    EXPECT_TRUE(form.GetSectionName().isEmpty());
    // The plug-in's own ini lies in the per-user folder; its folder exists.
    const QString ini = PluginUserFileName(Built("gainfloat"), QStringLiteral(".ini"));
    EXPECT_TRUE(ini.startsWith(CfgFolder()));
    // Only the folder is checked here, not whether the ini file itself exists.
    EXPECT_TRUE(QFileInfo(QFileInfo(ini).absolutePath()).isDir());
}

TEST_F(PluginForm, APluginThatIsRefusedGivesNoFormAndRunsNothing)
{
    Doc doc(100);
    TPluginFilterForm form;
    EXPECT_FALSE(form.LoadPlugin(Built("badnameunterminated")));
    EXPECT_EQ(form.LoadError(), QStringLiteral("returned a name without terminator"));
    // Process on a form whose load failed must return false and leave the frames alone, even with
    // a complete range set.
    EXPECT_FALSE(Run(form, doc, 0, 99));
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(PluginForm, WithoutASettingsDialogTheUserIsTold)
{
    klstest::ScriptedDialogs dialogs;
    // The answer is queued before Configure, which asks for it while it runs.
    dialogs.answer(kls::MsgResult::Ok);
    TPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(Built("gain16")));
    // Configure reports success even though there is nothing to set; the message is the only
    // effect checked.
    EXPECT_TRUE(form.Configure());
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, QStringLiteral("This plug-in has no settings."));
}

} // namespace
