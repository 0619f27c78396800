// What every filter form shares, on a form over the negating test engine:
// the progress step (percent, position, time left, title), runs over a
// document with cancel, Escape, pause, the separate progress window and
// closing, and the channel choice.
#include "NegateForm.h"

#include "DocTestSupport.h"
#include "support/ScriptedDialogs.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>


using namespace doctest;
using filtertest::Negated;

namespace {

// The progress step puts its percentage into the application's display name. That is shared by the
// whole program, so the tests also check that a run puts it back.
QString Title()
{
    return QGuiApplication::applicationDisplayName();
}

// Searches the application's top-level widgets, so no access to the form is needed. Hidden windows
// are in that list too, hence the visibility test; null means that none is on screen.
TProgressBarForm *ProgressWindowShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = dynamic_cast<TProgressBarForm *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// ---- the progress step, on a clock that moves only when told -------------------------------

class Progress : public DocTest {
protected:
    kls::VirtualClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(Progress, StartStepAndFinish)
{
    TNegateForm form;
    form.show();
    // The range is 100000 frames long and starts away from 0, so a percentage taken from the
    // position alone would come out wrong.
    form.StartFrame = 1000;
    form.EndFrame = 100999;
    form.Cancelled = true; // left over from an earlier run
    // Position 0 is the signal for a start, not a frame of the range: it is given although the
    // range begins at 1000.
    form.FilterProgress(QString(), 0);
    EXPECT_FALSE(form.Cancelled) << "a start clears an old cancel, wherever the range begins";
    EXPECT_EQ(form.ProgressGauge->Progress(), 0);
    // The clock has not moved since the start, so the two times must be equal and not merely
    // close.
    EXPECT_EQ(form.StartTime, timeGetTime());

    FClock.advance(10000);
    // 25000 of the 100000 frames are done, as the range starts at 1000: 25 %. The position panel
    // below counts from the start of the document instead.
    form.FilterProgress(QStringLiteral("Working"), 26000);
    EXPECT_EQ(form.ProgressGauge->Progress(), 25);
    EXPECT_EQ(form.StatusPanel->text(), QStringLiteral("Working"));
    // Frame 26000 at 44100 Hz is 589.6 ms.
    EXPECT_EQ(form.PositionPanel->text(), QStringLiteral("00:00.590"));
    // 10 s for a quarter: 30 s left.
    EXPECT_EQ(form.ETAPanel->text(), form.EtaCaption + QStringLiteral(" 00:30"));
    // Without this an empty caption would let the comparison above pass with only the time on the
    // panel.
    EXPECT_FALSE(form.EtaCaption.isEmpty());
    EXPECT_EQ(Title(), ProductName() + "\nNegate\n25%");
    EXPECT_TRUE(form.HandManPanel->Active());

    // Within 500 ms nothing but the status moves.
    FClock.advance(100);
    // This position stands for 50 %, but only 100 ms have passed since the last step, so the gauge
    // has to stay at 25.
    form.FilterProgress(QStringLiteral("Working"), 51000);
    EXPECT_EQ(form.ProgressGauge->Progress(), 25);

    form.Cancelled = true;
    // Position -1 is the finish. It clears gauge, title, figure and time left, but not Cancelled,
    // which the caller still needs to tell a stopped run from a complete one.
    form.FilterProgress(QString(), -1);
    EXPECT_TRUE(form.Cancelled) << "the finish keeps a cancel for the caller";
    EXPECT_EQ(form.ProgressGauge->Progress(), 0);
    EXPECT_EQ(Title(), ProductName());
    EXPECT_FALSE(form.HandManPanel->Active());
    EXPECT_TRUE(form.ETAPanel->text().isEmpty());
}

TEST_F(Progress, RangeOfTheGaugeForASecondPass)
{
    TNegateForm form;
    form.StartFrame = 0;
    form.EndFrame = 99999;
    form.FilterProgress(QString(), 0);
    // From here on the whole range of frames is drawn on the upper half of the gauge: position 0
    // shows as 50 and the end as 100.
    form.SetProgressRange(50, 100);
    FClock.advance(20000);
    // Position 0 a second time does not start the time again: the time left below is still
    // reckoned from the first call.
    form.FilterProgress(QString(), 0);
    EXPECT_EQ(form.ProgressGauge->Progress(), 50);
    FClock.advance(10000);
    // Half of the frames on the upper half of the gauge: 50 + 0.5 · 50 = 75. At that rate 30 s
    // make a total of 40 s.
    form.FilterProgress(QStringLiteral("Pass 2"), 50000);
    EXPECT_EQ(form.ProgressGauge->Progress(), 75);
    // 30 s since the first pass began, at 75 %: 10 s left.
    EXPECT_EQ(form.ETAPanel->text(), form.EtaCaption + QStringLiteral(" 00:10"));
}

TEST_F(Progress, ShortRangesAndOddValuesStayFinite)
{
    // The position text comes from the frame number: 500 / 44100 s is 11 ms and 5000 / 44100 s is
    // 113 ms. Without a sample rate it stays empty, while the gauge still shows 500 of 1000 frames
    // as 50. A position past the end is held at 100.
    struct Case {
        const char *name;
        int32_t start, end, position;
        int frequency;
        int gauge;
        const char *position_text;
    } cases[] = {
        {"one frame", 500, 500, 500, 44100, 0, "00:00.011"},
        {"one frame at 0", 0, 0, 0, 44100, 0, "00:00.000"},
        {"empty range", 20, 10, 15, 44100, 0, "00:00.000"},
        {"no sample rate", 0, 999, 500, 0, 50, ""},
        {"past the end", 0, 999, 5000, 44100, 100, "00:00.113"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TNegateForm form;
        form.StartFrame = c.start;
        form.EndFrame = c.end;
        form.SetFrequency(c.frequency);
        form.FilterProgress(QString(), 0);
        // Longer than the 500 ms between steps, or the second call would change nothing but the
        // status.
        FClock.advance(3000);
        form.FilterProgress(QStringLiteral("x"), c.position);
        EXPECT_EQ(form.ProgressGauge->Progress(), c.gauge);
        EXPECT_EQ(form.PositionPanel->text(), QString::fromLatin1(c.position_text));
        const QString eta = form.ETAPanel->text();
        // These are the traces of a division by a percentage of zero or of a time left that went
        // below zero.
        EXPECT_FALSE(eta.contains(QStringLiteral("nan")) || eta.contains(QStringLiteral("inf")) ||
                     eta.contains(QLatin1Char('-')))
            << eta.toStdString();
    }
}

// OnProgress follows the gauge's test: whenever the gauge does not show the
// exact percent, the rounded value is shown and told again, also when it
// is the same whole number as before.
TEST_F(Progress, OnProgressGetsTheRoundedValueWhileTheGaugeIsNotExact)
{
    TNegateForm form;
    form.StartFrame = 0;
    form.EndFrame = 999; // a frame is a tenth of a percent
    QList<int> told;
    form.FilterProgress(QString(), 0);
    // Set after the start, so the 0 told by the start is not in the list.
    form.OnProgress = [&](QObject *, int p) { told << p; };
    for (const int32_t position : {333, 334, 340, 340, 500}) {
        // 600 ms are over the limit of 500 ms, so each position gets its step and a value missing
        // from the list is due to the gauge's test alone.
        FClock.advance(600);
        form.FilterProgress(QStringLiteral("x"), position);
    }
    // 33.3, 33.4 (still not exact: told again), 34.0, 34.0 (exact: not told
    // again), 50.0
    EXPECT_EQ(told, (QList<int>{33, 33, 34, 50}));
    EXPECT_EQ(form.ProgressGauge->Progress(), 50);
}

TEST_F(Progress, TimeLeftIsCapped)
{
    TNegateForm form;
    form.StartFrame = 0;
    form.EndFrame = 999999;
    form.FilterProgress(QString(), 0);
    FClock.advance(1000000);
    // Without the cap, 1000 s for 0.1 % would give a total of 1000000 s.
    form.FilterProgress(QStringLiteral("slow"), 1000); // 0.1 % after 1000 s
    // The total is capped at 350000 s: 349000 s, 5816 minutes 40 seconds, left.
    EXPECT_EQ(form.ETAPanel->text(), form.EtaCaption + QStringLiteral(" 5816:40"));
}

// ---- runs over a document: every block gets a progress step ---------------------------------

class Run : public DocTest {
protected:
    // On a clock that stood still the 500 ms limit would swallow the gauge's steps, and the tests
    // below need them in runs of only a few blocks.
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};

    // A shown form bound to frames Start..End of the document.
    void Bind(TNegateForm &Form, Doc &D, int32_t Start, int32_t End)
    {
        // The form is given a plain pointer to the document's store, so the tests declare the
        // document before the form and it is destroyed after it.
        Form.WavTmp = D.Wav.Tmp.get();
        Form.NumSamples = D.Wav.NumSamples;
        Form.StartFrame = Start;
        Form.EndFrame = End;
        Form.show();
    }
};

TEST_F(Run, ProcessesTheRangeAndRestoresTheForm)
{
    Doc doc(60000);
    TNegateForm form;
    Bind(form, doc, 1000, 50999);
    const QSize size = form.size();
    QSize during;
    QList<int> percents;
    form.OnProgress = [&](QObject *, int p) { percents << p; };
    // Called from within the run, which is the only time the smaller size can be seen; Process has
    // restored the form when it returns.
    form.Engine.OnBlock = [&](int) { during = form.size(); };
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(form.Modified);
    EXPECT_FALSE(form.Cancelled);
    // The expected content is negated only from 1000 to 50999, so the comparison also shows that
    // the frames on either side were left alone.
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 1000, 50999)));
    EXPECT_EQ(during.height(), size.height() - form.InfoPanel->height()) << "shrunk to the progress";
    EXPECT_EQ(form.size(), size);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.first(), 0);
    EXPECT_EQ(percents.last(), 0) << "the finish";
    EXPECT_GT(percents.size(), 2);
    // The first and the last value are left out: the last is the 0 of the finish, which would
    // break the rising order.
    EXPECT_TRUE(std::is_sorted(percents.begin() + 1, percents.end() - 1));
    EXPECT_EQ(Title(), ProductName());
}

TEST_F(Run, EscapeCancelsWithoutAQuestionAndLeavesTheRange)
{
    klstest::ScriptedDialogs boxes; // none may come
    Doc doc(70000);
    TNegateForm form;
    Bind(form, doc, 123, 65000);
    // Blocks are counted from 0, so Escape comes in the fifth. That block is still finished and
    // written, and the run stops at the poll after it: five blocks in all.
    form.Engine.OnBlock = [&](int block) {
        if (block == 4) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&form, &esc);
        }
    };
    EXPECT_FALSE(form.Process());
    EXPECT_TRUE(form.Cancelled);
    EXPECT_TRUE(form.Modified) << "what was processed stays written";
    EXPECT_TRUE(form.isVisible()) << "Escape does not close the form";
    EXPECT_EQ(form.Engine.Blocks.size(), 5u) << "stopped at the next poll";
    // The number of frames the engine was given tells how far the run came; the last one written
    // is 123 + done - 1.
    const int done = int(form.Engine.Seen.size());
    const std::vector<TStereoFrame> stopped = Negated(doc.Model, 123, 123 + done - 1);
    EXPECT_TRUE(SameFrames(doc.Content(), stopped));

    // The next run starts afresh, though its range does not begin at 0.
    form.Engine.OnBlock = nullptr;
    // Starts again at 123, so the frames negated by the stopped run get their old sign back and
    // the rest are negated for the first time.
    EXPECT_TRUE(form.Process());
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(stopped, 123, 65000)));
}

// During a run only Escape is the form's: letters and digits neither ask nor
// cancel, and the run goes on to its end. (Enter is the focused button's.)
TEST_F(Run, OnlyEscapeIsHandledDuringARun)
{
    struct Case {
        const char *name;
        Qt::Key key;
        QString text;
    } cases[] = {
        {"a letter", Qt::Key_X, "x"},
        {"a capital", Qt::Key_Q, "Q"},
        {"a digit", Qt::Key_5, "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        klstest::ScriptedDialogs boxes; // none may come
        Doc doc(40000);
        TNegateForm form;
        Bind(form, doc, 0, 39999);
        form.Engine.OnBlock = [&](int block) {
            if (block == 1) {
                // Sent straight to the form, past the focused control, so it is the form's own key
                // handling that is tested.
                QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
                QApplication::sendEvent(&form, &key);
            }
        };
        EXPECT_TRUE(form.Process());
        EXPECT_FALSE(form.Cancelled);
        EXPECT_TRUE(boxes.asked().empty());
        EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, 39999)));
    }
}

TEST_F(Run, CancelButtonAndClosingStopTheRun)
{
    struct Case {
        const char *name;
        // Lambdas without captures convert to a plain function pointer, so each row can carry its
        // own way of stopping.
        void (*act)(TNegateForm &);
    } cases[] = {
        {"cancel button", [](TNegateForm &f) { f.BtnCancel->Click(); }},
        {"closing the form", [](TNegateForm &f) { f.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(40000);
        TNegateForm form;
        Bind(form, doc, 0, 39999);
        form.Engine.OnBlock = [&](int block) {
            if (block == 2)
                c.act(form);
        };
        EXPECT_FALSE(form.Process());
        EXPECT_TRUE(form.Cancelled);
        EXPECT_TRUE(form.Modified);
        const int done = int(form.Engine.Seen.size());
        // If all the frames had been processed, the comparison below would pass without anything
        // having been stopped.
        ASSERT_LT(done, 40000);
        EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, done - 1)));
        EXPECT_FALSE(Title().contains(QLatin1Char('%')));
    }
}

TEST_F(Run, ACancelQueryCanRefuse)
{
    Doc doc(20000);
    TNegateForm form;
    Bind(form, doc, 0, 19999);
    int asked = 0;
    // The handler answers through the reference: with false the click on Cancel is dropped and the
    // run goes on to its last frame.
    form.OnCancelQuery = [&](QObject *, bool &CanClose) {
        ++asked;
        CanClose = false;
    };
    form.Engine.OnBlock = [&](int block) {
        if (block == 1)
            form.BtnCancel->Click();
    };
    EXPECT_TRUE(form.Process());
    // One click means one question; a refused cancel must not be asked about again at the
    // following polls.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, 19999)));
}

TEST_F(Run, PauseHoldsTheRunUntilReleased)
{
    Doc doc(30000);
    TNegateForm form;
    Bind(form, doc, 0, 29999);
    QString statusWhilePaused;
    // Starts as true, so the check after the run fails if the timer never got to look at the
    // paused form.
    bool figureWhilePaused = true;
    form.Engine.OnBlock = [&](int block) {
        if (block != 2)
            return;
        QTest::mouseClick(form.BtnPause, Qt::LeftButton);
        EXPECT_TRUE(form.Paused);
        // Fires while the paused run waits and handles events. The second click is needed for
        // Process to return at all, so the state is noted just before it.
        QTimer::singleShot(30, &form, [&] {
            statusWhilePaused = form.StatusPanel->text();
            figureWhilePaused = form.HandManPanel->Active();
            QTest::mouseClick(form.BtnPause, Qt::LeftButton);
        });
    };
    int pauseChanges = 0;
    form.OnPauseChange = [&](QObject *) { ++pauseChanges; };
    EXPECT_TRUE(form.Process());
    EXPECT_EQ(statusWhilePaused, QStringLiteral("PAUSE"));
    EXPECT_FALSE(figureWhilePaused);
    EXPECT_FALSE(form.Paused);
    // Once for the pause and once for the release.
    EXPECT_EQ(pauseChanges, 2);
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, 29999)));
}

TEST_F(Run, CancelDuringAPause)
{
    Doc doc(30000);
    TNegateForm form;
    Bind(form, doc, 0, 29999);
    form.Engine.OnBlock = [&](int block) {
        if (block != 1)
            return;
        form.SetPaused(true);
        // The wait itself has to notice the cancel: nothing here releases the pause, so otherwise
        // Process would never return.
        QTimer::singleShot(20, &form, [&] { form.BtnCancel->Click(); });
    };
    EXPECT_FALSE(form.Process());
    // The blocks before the pause stay written.
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, int(form.Engine.Seen.size()) - 1)));
}

TEST_F(Run, SeparateProgressWindowCarriesProgressAndCancel)
{
    Doc doc(60000);
    TNegateForm form;
    form.SetProgressBarMode(true);
    form.WavTmp = doc.Wav.Tmp.get();
    form.StartFrame = 0;
    form.EndFrame = 59999;
    QString caption;
    form.Engine.OnBlock = [&](int) {
        // Pressed once the window has come up with a percentage.
        TProgressBarForm *window = ProgressWindowShown();
        // Tried anew at each block until the window is up. The caption doubles as the mark that
        // Cancel has been pressed, so it is pressed once.
        if (!window || !caption.isEmpty())
            return;
        caption = window->Caption();
        EXPECT_GT(window->Progress(), 0);
        window->BtnCancel->Click();
    };
    EXPECT_FALSE(form.Process());
    EXPECT_EQ(caption, QStringLiteral("Negate"));
    EXPECT_TRUE(form.Cancelled);
    // The window belongs to the run and must be gone when Process returns, also after a cancel.
    EXPECT_EQ(ProgressWindowShown(), nullptr);
    EXPECT_TRUE(SameFrames(doc.Content(), Negated(doc.Model, 0, int(form.Engine.Seen.size()) - 1)));
}

// ---- channels ------------------------------------------------------------------------------------

TEST_F(Run, ChannelRangeAndWriteFrame)
{
    // With no channel chosen the range runs from 1 to 0, so a loop over it does nothing and the
    // frame stays as it was. In mono with both chosen the left value goes into both sides, 0.5 and
    // 0.5; with the left alone the right side keeps its 0.2.
    struct Case {
        const char *name;
        bool stereo, left, right;
        int first, last;
        TStereoFrame written; // {0.5, -0.5} written over {0.1, 0.2}
    } cases[] = {
        {"stereo, both", true, true, true, 0, 1, {0.5f, -0.5f}},
        {"stereo, right only", true, false, true, 1, 1, {0.1f, -0.5f}},
        {"stereo, left only", true, true, false, 0, 0, {0.5f, 0.2f}},
        {"stereo, none", true, false, false, 1, 0, {0.1f, 0.2f}},
        {"mono, both", false, true, true, 0, 0, {0.5f, 0.5f}},
        {"mono, left", false, true, false, 0, 0, {0.5f, 0.2f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(10);
        // Values that differ from those written later, so each side shows whether it was
        // overwritten or kept.
        doc.Wav.Tmp->WriteFrame(4, {0.1f, 0.2f});
        TNegateForm form;
        form.WavTmp = doc.Wav.Tmp.get();
        form.SetStereo(c.stereo);
        form.SetChannelSelected(0, c.left);
        form.SetChannelSelected(1, c.right);
        // Only 0 and 1 are channels. Setting 2 must not disturb the range checked next, and asking
        // for it gives false.
        form.SetChannelSelected(2, true); // ignored
        EXPECT_EQ(form.FirstChannel, c.first);
        EXPECT_EQ(form.LastChannel, c.last);
        EXPECT_EQ(form.GetChannelSelected(0), c.left);
        EXPECT_FALSE(form.GetChannelSelected(2));
        form.WriteFrame(4, {0.5f, -0.5f});
        TStereoFrame f;
        doc.Wav.Tmp->ReadFrame(4, f);
        EXPECT_EQ(f.Left, c.written.Left);
        EXPECT_EQ(f.Right, c.written.Right);
    }
}

// Enter on the focused Cancel button presses it: no question, the run
// stops at the next poll.
TEST_F(Run, EnterOnTheFocusedCancelButtonPressesIt)
{
    klstest::ScriptedDialogs boxes; // none may come
    Doc doc(40000);
    TNegateForm form;
    form.show();
    Bind(form, doc, 0, 39999);
    form.Engine.OnBlock = [&](int block) {
        if (block == 1) {
            // Focus is set first, as during a run Enter belongs to the focused button and not to
            // the form.
            form.BtnCancel->setFocus();
            QTest::keyClick(form.BtnCancel, Qt::Key_Return);
        }
    };
    EXPECT_FALSE(form.Process());
    EXPECT_TRUE(form.Cancelled);
    EXPECT_TRUE(boxes.asked().empty());
    // The key is pressed in block 1, the second one, which is still finished before the run stops.
    EXPECT_EQ(form.Engine.Blocks.size(), 2u) << "stopped at the next poll";
}

} // namespace
