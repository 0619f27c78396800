#include "wavedata/forms/dialogs/RangeProgressWindow.h"

#include "CancellingUser.h"
#include "DocTestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QPointer>

#include <optional>

#include <gtest/gtest.h>

using namespace doctest;

namespace {

constexpr int B = WavTmpBlockFrames;

QString Text(const char *Key)
{
    return KlsGeneralText(QString::fromLatin1(Key));
}

bool ProgressWindowShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (dynamic_cast<TProgressBarForm *>(w) && w->isVisible())
            return true;
    return false;
}

// Every "at most every 20 ms" report happens, so the user can press Cancel
// while frames move.
class RangeWindow : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

TEST_F(RangeWindow, ShowsEachStepAndGoesAway)
{
    Doc doc(3 * B);
    TKlsClipBoard clip;
    TRangeProgressWindow window;
    clip.SetProgress(window.Receiver());
    CancellingUser watcher({}, 0);
    ASSERT_EQ(clip.Cut(doc.Wav, 10, 2 * B), 2 * B - 9);
    EXPECT_EQ(watcher.Captions, (QStringList{Text("CopyToClipBoard"), Text("CutOutSelReg")}));
    for (const QString &caption : watcher.Captions)
        EXPECT_FALSE(caption.startsWith(QStringLiteral("?("))) << "a text of the general texts";
    EXPECT_EQ(window.Form(), nullptr);
    EXPECT_FALSE(ProgressWindowShown());

    ASSERT_EQ(clip.Paste(doc.Wav, 5), 2 * B - 9);
    EXPECT_EQ(watcher.Captions.mid(2), (QStringList{Text("InsertSpace"), Text("PasteData")}));
    EXPECT_FALSE(ProgressWindowShown());
}

// The next operation shows the same window again, as fresh as when built:
// building it anew for every short edit cost more than the edit.
TEST_F(RangeWindow, TheNextOperationShowsTheSameWindowAfresh)
{
    Doc doc(3 * B);
    TKlsClipBoard clip;
    TRangeProgressWindow window;
    TRangeProgress receiver = window.Receiver();
    QList<QPointer<TProgressBarForm>> seen;
    QList<int> firstProgress;
    receiver.OnStep = [&, inner = receiver.OnStep](const char *Caption, TRangeCancel Cancel) {
        inner(Caption, Cancel);
        seen << QPointer<TProgressBarForm>(window.Form());
        firstProgress << window.Form()->Progress();
    };
    clip.SetProgress(receiver);
    ASSERT_EQ(clip.Cut(doc.Wav, 10, 2 * B), 2 * B - 9);
    ASSERT_FALSE(seen.isEmpty());
    const QPointer<TProgressBarForm> built = seen.front();
    ASSERT_TRUE(built) << "the window is kept for the next operation";
    EXPECT_FALSE(built->isVisible());
    EXPECT_EQ(window.Form(), nullptr);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), ProductName());
    EXPECT_FALSE(TProgressBarForm::OperationRunning());

    built->BtnCancelClick(); // a press left over must not stop the next one
    const qsizetype before = seen.size();
    ASSERT_EQ(clip.Paste(doc.Wav, 5), 2 * B - 9);
    ASSERT_GT(seen.size(), before);
    for (const auto &form : seen)
        EXPECT_EQ(form, built);
    EXPECT_EQ(firstProgress.at(before), 0);
    EXPECT_FALSE(built->Canceled());
    EXPECT_FALSE(built->isVisible());
}

// Idle work on the documents waits while an operation moves frames: the
// operation counts as running from its first step until it ends, cancelled
// or not.
TEST_F(RangeWindow, RunsFromTheFirstStepUntilTheEnd)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        Doc doc(3 * B);
        TKlsClipBoard clip;
        TRangeProgressWindow window;
        TRangeProgress receiver = window.Receiver();
        bool runningInside = true;
        int reports = 0;
        receiver.OnProgress = [&, inner = receiver.OnProgress](int Percent, bool &Cancel) {
            runningInside = runningInside && TRangeProgressWindow::Running();
            ++reports;
            inner(Percent, Cancel);
        };
        clip.SetProgress(receiver);
        EXPECT_FALSE(TRangeProgressWindow::Running());
        std::optional<CancellingUser> user;
        if (cancel)
            user.emplace(Text("CopyToClipBoard"));
        clip.Cut(doc.Wav, 10, 2 * B);
        EXPECT_GT(reports, 0);
        EXPECT_TRUE(runningInside);
        EXPECT_FALSE(TRangeProgressWindow::Running());
    }
}

TEST_F(RangeWindow, CancelStopsACopyAtOnce)
{
    Doc doc(3 * B);
    TKlsClipBoard clip;
    TRangeProgressWindow window;
    clip.SetProgress(window.Receiver());
    klstest::ScriptedDialogs boxes; // no question may come
    CancellingUser user(Text("CopyToClipBoard"));
    EXPECT_EQ(clip.Cut(doc.Wav, 10, 2 * B), -1);
    EXPECT_EQ(user.Presses, 1);
    EXPECT_TRUE(boxes.asked().isEmpty());
    EXPECT_EQ(clip.Count(), 0);
    EXPECT_EQ(doc.Wav.NumSamples, 3 * B);
    EXPECT_FALSE(doc.Wav.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    EXPECT_FALSE(ProgressWindowShown());
}

TEST_F(RangeWindow, CancelWhileFramesMoveAsksFirst)
{
    struct Case {
        const char *name;
        std::vector<kls::MsgResult> answers;
        int presses;
        int result;
    } cases[] = {
        // The later frames move in one step (as references to their
        // blocks), so the user can press only once while they move, and the
        // removal is whole by then: either answer keeps the range on the
        // clipboard, nothing is lost.
        {"go on", {kls::MsgResult::Yes}, 1, 1000},
        {"stop", {kls::MsgResult::No}, 1, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(6 * B);
        TKlsClipBoard clip;
        TRangeProgressWindow window;
        clip.SetProgress(window.Receiver());
        klstest::ScriptedDialogs boxes;
        for (auto a : c.answers)
            boxes.answer(a);
        CancellingUser user(Text("CutOutSelReg"), c.presses);
        EXPECT_EQ(clip.Cut(doc.Wav, 100, 1099), c.result);
        EXPECT_EQ(user.Presses, c.presses);
        const auto asked = boxes.asked();
        ASSERT_EQ(asked.size(), qsizetype(c.answers.size()));
        for (const auto &q : asked) {
            EXPECT_EQ(q.Text, Text("QueryAbortCopyCutUndo"));
            EXPECT_EQ(q.Caption, Text("Warning"));
            EXPECT_EQ(q.Buttons, kls::MsgButtons::YesNo);
            EXPECT_EQ(q.Icon, kls::MsgIcon::Warning);
        }
        // Either way the document is the one asked for, whole.
        EXPECT_EQ(doc.Wav.NumSamples, 6 * B - 1000);
        std::vector<TStereoFrame> model = doc.Model;
        model.erase(model.begin() + 100, model.begin() + 1100);
        EXPECT_TRUE(SameFrames(doc.Content(), model));
        EXPECT_EQ(clip.Count(), c.result > 0 ? 1000 : 0);
        EXPECT_FALSE(ProgressWindowShown());
    }
}

} // namespace
