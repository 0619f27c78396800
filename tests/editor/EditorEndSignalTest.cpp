// The end-of-job sound of the editor's long jobs: which jobs ask for it,
// under which setting, and that the restoration wizard asks once for its
// whole chain. The jobs run on a clock that moves 11 s (a long job) or 1 ms
// (a short one) each time it is read; the 10 s rule itself is tested with
// the foundation's service.
#include "EditorFixture.h"
#include "RecordingEndSignal.h"

#include "NegateForm.h"

#include "editor/forms/EditorRadioGroup.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"

#include <QCheckBox>
#include <QTabWidget>

#include <atomic>
#include <functional>

using namespace editortest;

namespace {

// Time moves by Step whenever it is read or slept.
class SteppingClock : public kls::Clock {
public:
    explicit SteppingClock(qint64 Step) : m_step(Step), m_previous(kls::setClock(this)) {}
    ~SteppingClock() override { kls::setClock(m_previous); }
    qint64 now() override { return m_now += m_step; }
    void sleep(qint64 ms) override { m_now += std::max<qint64>(ms, 0); }

private:
    qint64 m_step;
    kls::Clock *m_previous;
    std::atomic<qint64> m_now{1'000'000};
};

class EditorEndSignal : public EditorTest {
protected:
    // Requests of Job run once on a fresh editor of 20000 frames with all
    // selected.
    int requestsOf(const std::function<void(TWavEditor &)> &Job, bool Setting, bool Long)
    {
        closeDocument();
        TWavEditor &e = open(20000);
        e.SetSelection(0, 19999);
        cfg.AcousticEndSignal = Setting;
        RecordingEndSignal sound;
        {
            SteppingClock clock(Long ? 11000 : 1);
            Job(e);
            settle();
        }
        return sound.Requests;
    }
};

struct Job {
    const char *name;
    std::function<void(TWavEditor &)> run;
    bool plays;
};

TEST_F(EditorEndSignal, LongJobsSignalWhenTheSettingIsOnAndFillingSilenceNever)
{
    const auto yes = [this] { dialogs->answer(kls::MsgResult::Yes); };
    const Job jobs[] = {
        {"scaling", [](TWavEditor &e) { e.BtnAutoScaleClick(); }, true},
        {"fading in", [](TWavEditor &e) { e.BtnFadeIn->OnClick(e.BtnFadeIn); }, true},
        {"fading out", [](TWavEditor &e) { e.BtnFadeOut->OnClick(e.BtnFadeOut); }, true},
        {"filling silence", [](TWavEditor &e) { e.BtnSilenceClick(); }, false},
        {"inserting silence", [](TWavEditor &e) { e.BtnInsertSilenceClick(); }, false},
        {"a filter of the filter page", [](TWavEditor &e) { e.ApplyFilterById(QStringLiteral("fiDCOffs")); },
         true},
        {"a filter form of another caller",
         [](TWavEditor &e) {
             TNegateForm form;
             e.ApplyFilter(&form);
         },
         false},
        {"a format conversion",
         [yes](TWavEditor &e) {
             e.rgDesSound->SetItemIndex(0);
             yes();
             press(e.BtnFmtCvtStart);
         },
         true},
        {"a speed conversion",
         [yes](TWavEditor &e) {
             e.pgc->setCurrentWidget(e.TabFmtSpeed);
             EditorTest::settle();
             e.sedFmtSpeedSource->SetValue(22050);
             yes();
             press(e.BtnFmtSpeedStart);
         },
         true},
        {"a pitch shift",
         [](TWavEditor &e) {
             e.pgc->setCurrentWidget(e.TabFmtSpeed);
             e.BtnFmtPitch->SetDown(true);
             e.BtnFmtPitchClick();
             e.FmtPitchTrackBar->SetPos(2);
             press(e.BtnFmtSpeedStart);
         },
         true},
    };
    setIni("[Flags]\nTransposerMode=0\n");
    for (const Job &job : jobs) {
        SCOPED_TRACE(job.name);
        const auto &run = job.run;
        EXPECT_EQ(requestsOf(run, true, true), job.plays ? 1 : 0) << "long, setting on";
        if (!job.plays)
            continue;
        EXPECT_EQ(requestsOf(run, false, true), 0) << "long, setting off";
        EXPECT_EQ(requestsOf(run, true, false), 0) << "short, setting on";
        EXPECT_TRUE(wav.Modified || wav.NumSamples != 20000) << "the job ran";
    }
}

TEST_F(EditorEndSignal, TheWizardSignalsOnceForItsWholeChain)
{
    // The rumble step runs a filter of the filter page, which alone would
    // signal; inside the wizard only the end of the chain does.
    setIni("[Editor]\nFilterFading=0\nWizardPreProcess=0\nWizardDeClick=0\nWizardRumble=1\nWizardDeNoise=0\n");
    auto wizard = [](TWavEditor &e) {
        e.ShowWizardPage();
        e.BtnWizardApplyClick();
    };
    EXPECT_EQ(requestsOf(wizard, true, true), 1);
    EXPECT_FALSE(editor->cbWizardRumble->isEnabled()) << "the rumble step ran";
    EXPECT_FALSE(editor->WizardRunning);
    EXPECT_EQ(requestsOf(wizard, true, false), 0);
    EXPECT_EQ(requestsOf(wizard, false, true), 0);

    // With nothing ticked the chain only finishes, and still signals.
    setIni("[Editor]\nWizardPreProcess=0\nWizardDeClick=0\nWizardRumble=0\nWizardDeNoise=0\n");
    EXPECT_EQ(requestsOf(wizard, true, true), 1);
}

} // namespace
