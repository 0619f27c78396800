// The reverb's window and its offline filter: the tail a run leaves after a
// burst, set in the window or by a named profile; settings from the program
// ini (bad values among them); the window's buttons and close action as a
// host sees them; the window in real time; and its picture.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/effects/KlsFilterReverb.h"
#include "filters/forms/effects/ReverbProcessorDialog.h"

#include "EffectWindowSupport.h"
#include "RestorationFormSupport.h"

#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"
#include "platform/core/MemIniFile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace restorationtest;

namespace {

class ReverbWindow : public doctest::DocTest {
protected:
    doctest::SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// The tail's level after a 50 ms burst (from 20 to 300 ms after it) in dB
// of the burst's, and the largest change within the burst beyond the
// reverb's.
struct TTail {
    double Db;
    double DryChange;
};

TTail RunOverBurst(TKlsReverbFilterForm &Filter)
{
    constexpr int burst = 2205;
    const std::vector<TStereoFrame> in = effecttest::Burst(burst, 1.0, true);
    TDoc doc(in);
    Bind(Filter, doc, 0, int32_t(in.size()) - 1);
    EXPECT_TRUE(Filter.Process());
    const std::vector<TStereoFrame> out = doc.Content();
    const double tail = effecttest::Rms(out, burst + 882, burst + 13230);
    return {20 * std::log10(tail / effecttest::Rms(in, 0, burst)), std::fabs(out[10].Left - in[10].Left)};
}

TEST_F(ReverbWindow, TheTailFollowsTheReverbLevel)
{
    TSettings settings("[Reverb.Dry]\nReverbVolume=-60\nTyp=1\nFeedback=50\n");
    TTail present, absent;
    {
        TKlsReverbFilterForm filter;
        effecttest::InTheWindow<TReverbProcessorForm>(&filter, [](TReverbProcessorForm &w) {
            w.rb1->setChecked(true);
            w.FeedBackTrackBar->SetPos(50);
            w.ReverbLevelTrackBar->SetPos(-10);
            w.SettingsPanel->BtnCfgOk->Click();
        });
        ASSERT_TRUE(filter.Configure());
        present = RunOverBurst(filter);
    }
    {
        // A profile named by the section runs, whatever the window shows.
        TKlsReverbFilterForm filter;
        TMemIniFile any(QStringLiteral("any"));
        filter.LoadSettings(any, QStringLiteral("Reverb.Dry"));
        EXPECT_EQ(filter.Profile(), QStringLiteral("Dry"));
        absent = RunOverBurst(filter);
        // The window opens on that profile, and OK keeps it the filter's.
        effecttest::InTheWindow<TReverbProcessorForm>(&filter, [](TReverbProcessorForm &w) {
            EXPECT_EQ(w.ReverbLevelTrackBar->Pos(), -60);
            EXPECT_TRUE(w.rb1->isChecked());
            w.SettingsPanel->BtnCfgOk->Click();
        });
        EXPECT_TRUE(filter.Configure());
        EXPECT_EQ(filter.Profile(), QStringLiteral("Dry"));
    }
    EXPECT_GT(present.Db, -30.0);
    // Only the reverb's part is in the tail: it drops by the bars' 50 dB.
    EXPECT_NEAR(present.Db - absent.Db, 50.0, 0.1);
    // The burst's start is undelayed and untouched before the first tap.
    EXPECT_LT(present.DryChange, 1e-6);
}

TEST_F(ReverbWindow, SettingsFromTheIni)
{
    struct Case {
        const char *name;
        const char *ini;
        int org, rev, feedback, delay;
        QRadioButton *TReverbProcessorForm::*room;
        bool mono;
        const char *feedbackText;
    } cases[] = {
        {"no section", "", 0, -10, 70, 0, &TReverbProcessorForm::rb3, false, "0.70"},
        {"all in range", "[Reverb]\nOriginalVolume=-3\nReverbVolume=-20\nFeedback=35\nTyp=2\nMonoReverb=1\nDelay=40\n",
         -3, -20, 35, 40, &TReverbProcessorForm::rb2, true, "0.35"},
        {"out of range", "[Reverb]\nOriginalVolume=5\nReverbVolume=-99\nFeedback=250\nTyp=9\nDelay=500\n", 0, -60,
         100, 100, &TReverbProcessorForm::rb3, false, "1.00"},
        {"no numbers", "[Reverb]\nOriginalVolume=loud\nFeedback=\nTyp=small\n", 0, -10, 70, 0,
         &TReverbProcessorForm::rb3, false, "0.70"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TReverbProcessorForm w;
        EXPECT_EQ(w.OrgLevelTrackBar->Pos(), c.org);
        EXPECT_EQ(w.ReverbLevelTrackBar->Pos(), c.rev);
        EXPECT_EQ(w.FeedBackTrackBar->Pos(), c.feedback);
        EXPECT_EQ(w.DelayTimeTrackBar->Pos(), c.delay);
        EXPECT_TRUE((w.*c.room)->isChecked());
        EXPECT_EQ(w.cbMonoReverb->isChecked(), c.mono);
        EXPECT_EQ(w.FeedbackLabel->text(), QLatin1String(c.feedbackText));
        EXPECT_EQ(w.ReverbLevelLabel->text(), QString::number(c.rev) + QStringLiteral(" dB"));
        EXPECT_EQ(w.Reverb().Settings().Feedback, c.feedback);
        EXPECT_EQ(w.Reverb().Settings().Delay, c.delay);
    }
}

// As the effects rack uses the window: OK saves and minimizes while a host
// listens, Cancel puts back the stored settings and closes, and closing
// frees the window unless the host keeps it.
TEST_F(ReverbWindow, ButtonsAndCloseActionAsAHostSeesThem)
{
    TSettings settings("[Reverb]\nFeedback=40\n");
    QPointer<TReverbProcessorForm> w = new TReverbProcessorForm;
    int minimized = 0;
    TCloseAction told = caNone;
    w->OnMinimize = [&](QObject *) { ++minimized; };
    w->OnClose = [&](QObject *, TCloseAction &Action) {
        told = Action;
        Action = caNone;
    };
    w->show();
    EXPECT_TRUE(w->BtnMinimize->isVisible());
    w->FeedBackTrackBar->SetPos(80);
    w->SettingsPanel->BtnCfgOk->Click();
    EXPECT_EQ(minimized, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(settings.ReadIni().contains("Feedback=80"));

    w->FeedBackTrackBar->SetPos(10);
    EXPECT_EQ(w->Reverb().Settings().Feedback, 10);
    w->SettingsPanel->BtnCfgCancel->Click();
    EXPECT_EQ(told, caFree);
    EXPECT_TRUE(w->isVisible()) << "the host kept it open";
    EXPECT_EQ(w->FeedBackTrackBar->Pos(), 80);
    EXPECT_EQ(w->Reverb().Settings().Feedback, 80);

    w->OnClose = nullptr;
    w->OnMinimize = nullptr;
    w->SettingsPanel->BtnCfgOk->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "closed with its close action, caFree";
}

TEST_F(ReverbWindow, RunsInRealTimeAsItsReverb)
{
    TSettings settings("[Reverb]\nTyp=2\nDelay=12\nMonoReverb=1\n");
    const std::vector<TStereoFrame> in = effecttest::Burst(4410, 1.0, false);
    TReverbProcessorForm w;
    w.SetFrequency(48000);
    w.SetStereo(true);
    w.ResetState();
    TReverbProcessor alone;
    alone.SetSettings(w.Settings());
    alone.SetFrequency(48000);
    std::vector<TStereoFrame> a = in, b = in;
    for (size_t i = 0; i < a.size(); i += 1000)
        w.ProcessStereo(a.data() + i, int(std::min<size_t>(1000, a.size() - i)));
    alone.ProcessStereo(b.data(), int(b.size()));
    EXPECT_TRUE(doctest::SameFrames(a, b));
    EXPECT_EQ(w.GetSampleDelay(), alone.GetSampleDelay());
}

TEST_F(ReverbWindow, Picture)
{
    TSettings settings;
    effecttest::GermanPicture<TReverbProcessorForm>(QStringLiteral("reverb-window.png"));
}

} // namespace
