// The step wizard: its pages ask the main window for the mixer and level
// monitoring, a recording only changes the page when the main window agreed,
// and a recording into a file skips the save page.
#include "RecorderFixture.h"

#include "devices/forms/KlsWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace {

using rectest::RecorderTest;

// Plays the main window for the wizard: each request is noted as a pair of code and parameter, and
// the member agree is the answer. Tests compare these pairs and can refuse a request.
class StepWizard : public RecorderTest {
protected:
    void TearDown() override
    {
        delete wizard.data();
        RecorderTest::TearDown();
    }
    TKlsWizardForm &open()
    {
        wizard = new TKlsWizardForm;
        wizard->OnAction = [this](QObject *, int Code, bool &Result, int Param) {
            actions.push_back({Code, Param});
            // Result is the wizard's only way to learn the answer, so it has to be set before the
            // callback returns.
            Result = agree;
        };
        wizard->OnCloseNotify = [this](QObject *) { ++closed; };
        wizard->show();
        settle();
        // Whatever was asked while opening is dropped, so a test sees only the requests it causes.
        actions.clear();
        return *wizard;
    }
    // Delivers the events that are waiting. The tests call it after a page change and before they
    // compare the requests.
    void settle() { QCoreApplication::sendPostedEvents(); }
    // Goes through the ini, because the wizard is not handed a record. It has to run before the
    // step that depends on the type.
    void fileType(int Type)
    {
        TCfg cfg = readCfg();
        cfg.FileType = FileTypeFromNumber(Type);
        WriteCfg(cfg);
    }

    using Pair = std::pair<int, int>;
    QPointer<TKlsWizardForm> wizard;
    std::vector<Pair> actions;
    bool agree = true;
    int closed = 0;
};

TEST_F(StepWizard, TheLevelPageAsksForTheMixerAndMonitoring)
{
    TKlsWizardForm &w = open();
    EXPECT_EQ(w.PageIndex(), 0);
    EXPECT_FALSE(w.BtnPrev->isEnabled());
    // Calls the slot past the disabled button, so the slot itself has to stop at the first page.
    w.BtnPrevClick();
    EXPECT_EQ(w.PageIndex(), 0) << "not beyond the first page";
    w.BtnNextClick();
    settle();
    // Code 1 stands for monitoring and code 0 for the mixer, with 1 for on and 0 for off. Leaving
    // the page undoes both in reverse order.
    EXPECT_EQ(actions, (std::vector<Pair>{{1, 1}, {0, 1}})) << "monitoring on, mixer shown";
    actions.clear();
    w.BtnNextClick();
    settle();
    EXPECT_EQ(actions, (std::vector<Pair>{{0, 0}, {1, 0}})) << "mixer hidden, monitoring off";
    // Two of the five steps lead from page 2 to page 4, and the other three must change nothing.
    for (int i = 0; i < 5; ++i)
        w.BtnNextClick();
    EXPECT_EQ(w.PageIndex(), 4);
    EXPECT_FALSE(w.BtnNext->isEnabled());
}

TEST_F(StepWizard, ARefusedRecordingChangesNothing)
{
    TKlsWizardForm &w = open();
    w.SetPageIndex(2);
    settle();
    actions.clear();
    // Set after opening, so only the recording is refused.
    agree = false;
    const QString caption = w.BtnRecord->Caption();
    w.BtnRecordClick();
    // The wizard asked exactly once. Because the answer was no, tag, caption and buttons must be
    // as before.
    EXPECT_EQ(actions, (std::vector<Pair>{{2, 1}}));
    EXPECT_EQ(w.RecordTag, 0);
    EXPECT_EQ(w.BtnRecord->Caption(), caption);
    EXPECT_TRUE(w.BtnNext->isEnabled());
}

// Type 0 records into memory, so page 3 for saving follows the stop. Type 1 has already written a
// file, so the wizard goes on to page 4.
TEST_F(StepWizard, AfterTheRecordingTheSavePageIsSkippedForAFile)
{
    struct Case {
        int fileType, pageAfter;
    } cases[] = {{0, 3}, {1, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileType);
        fileType(c.fileType);
        TKlsWizardForm &w = open();
        w.SetPageIndex(2);
        settle();
        actions.clear();
        w.BtnRecordClick();
        EXPECT_EQ(w.RecordTag, 1);
        EXPECT_EQ(w.BtnRecord->Caption(), "S&top recording");
        EXPECT_EQ(w.BtnRecord->Hint(), "Stop recording");
        EXPECT_TRUE(w.lblRecIsRun->isVisible());
        EXPECT_FALSE(w.lblRec[0]->isVisible());
        // Both ways off the page are closed during a recording, which leaves the record button as
        // the way to end it.
        EXPECT_FALSE(w.BtnNext->isEnabled());
        EXPECT_FALSE(w.BtnPrev->isEnabled());
        w.BtnRecordClick();
        // The same button sends code 2 with 1 to start and with 0 to stop.
        EXPECT_EQ(actions, (std::vector<Pair>{{2, 1}, {2, 0}}));
        EXPECT_EQ(w.RecordTag, 0);
        EXPECT_EQ(w.BtnRecord->Caption(), "&Start recording");
        EXPECT_FALSE(w.lblRecIsRun->isVisible());
        EXPECT_EQ(w.PageIndex(), c.pageAfter);
        // Frees this wizard before open() overwrites the pointer in the next round.
        delete wizard.data();
    }
}

// Each button is stored as a pointer to its method with the requests it makes, so one loop covers
// all four.
TEST_F(StepWizard, TheLastPageHandsOverAndCloses)
{
    struct Case {
        void (TKlsWizardForm::*button)();
        std::vector<std::pair<int, int>> asked;
    } cases[] = {
        {&TKlsWizardForm::Button1Click, {{5, 1}}},
        {&TKlsWizardForm::Button2Click, {{6, 1}}},
        {&TKlsWizardForm::Button3Click, {{4, 1}, {5, 1}}},
        {&TKlsWizardForm::Button4Click, {{6, 0}}},
    };
    for (const Case &c : cases) {
        closed = 0;
        TKlsWizardForm &w = open();
        w.SetPageIndex(4);
        settle();
        actions.clear();
        (w.*c.button)();
        // Closing hides the mixer and ends monitoring.
        std::vector<Pair> want = c.asked;
        // For the third button the full list is {4,1}, {5,1}, {0,0}, {1,0}: its own requests
        // first, then those made by closing.
        want.insert(want.end(), {{0, 0}, {1, 0}});
        EXPECT_EQ(actions, want);
        EXPECT_EQ(closed, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(wizard.isNull());
    }
}

TEST_F(StepWizard, SitsInTheBottomRightCornerAndPictures)
{
    for (int language : {1, 0}) {
        SetProgramLanguage(language);
        TKlsWizardForm &w = open();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The frame counts as part of the window. QRect::right() is the last column inside, so an
        // area 800 wide that starts at 0 ends at 799.
        EXPECT_EQ(w.frameGeometry().right(), area.width() - 1);
        EXPECT_EQ(w.frameGeometry().bottom(), area.height() - 1);
        for (int page : {1, 2}) {
            w.SetPageIndex(page);
            settle();
            QTest::qWait(20);
            EXPECT_TRUE(w.grab().save(klstest::artifactsFolder()
                                      + QString("recorder-stepwizard-page%1-%2.png").arg(page).arg(language ? "en" : "de")));
        }
        EXPECT_LE(w.BtnRecord->sizeHint().width(), w.BtnRecord->width());
        delete wizard.data();
    }
}

} // namespace
