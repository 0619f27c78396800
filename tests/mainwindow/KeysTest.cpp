// The keyboard hook: keys reach the transport wherever the focus is in the
// main window, never from a modal dialog or a text field.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "editor/core/EditorTrackList.h"
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

using namespace mainformtest;

class Keys : public MainFormTest {
protected:
    void startWithDocument(int Frames = 44100 * 20)
    {
        start();
        holdTimers();
        ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(Frames)), true, false, 1.0f));
        form->activateWindow();
    }
    void key(Qt::Key Key, bool Press = true, bool Release = true)
    {
        if (Press)
            QTest::keyPress(form->windowHandle(), Key);
        if (Release)
            QTest::keyRelease(form->windowHandle(), Key);
        settle();
    }
};

TEST_F(Keys, SpaceTogglesPlayback)
{
    startWithDocument();
    key(Qt::Key_Space);
    EXPECT_TRUE(form->Session->Playing());
    key(Qt::Key_Space);
    EXPECT_FALSE(form->Session->Playing());
}

TEST_F(Keys, KeysTypedIntoAModalDialogNeverReachTheTransport)
{
    startWithDocument();
    QDialog dialog(form.get());
    auto *edit = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(edit);
    dialog.setModal(true);
    dialog.show();
    edit->setFocus();
    settle();
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Space, Qt::NoModifier);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_F3, Qt::NoModifier);
    settle();
    EXPECT_EQ(edit->text(), " ") << "the blank is typed";
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_EQ(dialogs->asked().size(), 0) << "F3 in a dialog does not open a file";
}

TEST_F(Keys, HeldRightArrowSeeksFastThenPlaysOn)
{
    startWithDocument();
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    key(Qt::Key_Right, true, false);
    EXPECT_TRUE(form->SeekTimer->isActive());
    for (int tick = 0; tick < 5; ++tick)
        form->SeekTimerTimer();
    settle();
    EXPECT_EQ(form->Transport->SpeedNumber, 2) << "fast forward after about 0.3 s";
    key(Qt::Key_Right, false, true);
    EXPECT_FALSE(form->SeekTimer->isActive());
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->SpeedNumber, 1);
}

TEST_F(Keys, HomeAndEndMoveToTheEdges)
{
    startWithDocument();
    key(Qt::Key_End);
    EXPECT_EQ(form->Transport->PositionMs, 20000);
    key(Qt::Key_Home);
    EXPECT_EQ(form->Transport->PositionMs, 0);
}

TEST_F(Keys, F3OpensAFile)
{
    startWithDocument();
    const QString other = writeFile("other.wav", RampWav(4410));
    dialogs->answerFile(other);
    key(Qt::Key_F3);
    EXPECT_EQ(form->Documents->Wavs[0].FileName, other);
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Open a file");
}

// Every key typed into the editor's From field stays there: digits, a
// blank, and the function keys too (F3 opens nothing, F2 saves nothing).
TEST_F(Keys, KeysTypedIntoTheEditorsRangeFieldsStayThere)
{
    startWithDocument();
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    editor->edFrom->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), editor->edFrom);
    QTest::keyClick(form->windowHandle(), Qt::Key_1, Qt::NoModifier);
    QTest::keyClick(form->windowHandle(), Qt::Key_Space, Qt::NoModifier);
    settle();
    EXPECT_EQ(editor->edFrom->text(), "1 ");
    EXPECT_FALSE(form->Session->Playing()) << "the blank went into the field";
    form->Documents->ActiveWav().Modified = true;
    form->UpdateControls(true);
    ASSERT_TRUE(form->BtnSave->isEnabled());
    ASSERT_TRUE(form->BtnLoad->isEnabled());
    key(Qt::Key_F3);
    key(Qt::Key_F2);
    EXPECT_EQ(dialogs->asked().size(), 0) << "F3 or F2 in the From field opened or saved";
    EXPECT_EQ(QApplication::focusWidget(), editor->edFrom);
    form->Documents->ActiveWav().Modified = false;
}

// In edit mode the wheel scrolls or zooms the active editor wherever the
// pointer is: over the control bar as over the editor.
TEST_F(Keys, TheWheelReachesTheActiveEditorWhereverThePointerIs)
{
    startWithDocument();
    form->resize(1000, 700);
    form->show();
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    const auto turn = [this](QWidget *Over, int Delta, Qt::KeyboardModifiers Mods) {
        const QPoint local = Over->rect().center();
        QWheelEvent wheel(QPointF(Over->mapTo(form.get(), local)), QPointF(Over->mapToGlobal(local)), QPoint(),
                          QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form->windowHandle(), &wheel);
        settle();
    };
    const auto width = [editor] { return editor->SubEditor->GetViewStop() - editor->SubEditor->GetViewStart(); };
    for (QWidget *over : {static_cast<QWidget *>(form->TopControlPanel), static_cast<QWidget *>(editor)}) {
        SCOPED_TRACE(over->objectName().toStdString());
        const int before = width();
        turn(over, -120, Qt::ControlModifier); // towards the user: closer
        EXPECT_LT(width(), before);
        const int zoomed = width();
        turn(over, 120, Qt::ControlModifier);
        EXPECT_GT(width(), zoomed);
    }
}

} // namespace

namespace {

// Ctrl with Shift: the page keys move the pitch, the up and down keys the
// speed, each by one step within the bars' range, and the space bar sets
// both back to normal without starting playback.
TEST_F(Keys, CtrlShiftKeysStepSpeedAndPitch)
{
    setIni("Flags", "SpeedPitch", "1");
    startWithDocument();
    const auto chord = [this](Qt::Key Key) {
        QTest::keyPress(form->windowHandle(), Key, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(form->windowHandle(), Key, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
    };
    chord(Qt::Key_Up);
    chord(Qt::Key_Up);
    EXPECT_EQ(form->MasterSpeedTrackBar->Pos(), 102);
    chord(Qt::Key_Down);
    EXPECT_EQ(form->MasterSpeedTrackBar->Pos(), 101);
    chord(Qt::Key_PageDown);
    EXPECT_EQ(form->MasterPitchTrackBar->Pos(), -1);
    for (int i = 0; i < 15; ++i)
        chord(Qt::Key_PageUp);
    EXPECT_EQ(form->MasterPitchTrackBar->Pos(), 12) << "not past the bar's end";
    chord(Qt::Key_Space);
    EXPECT_EQ(form->MasterSpeedTrackBar->Pos(), 100);
    EXPECT_EQ(form->MasterPitchTrackBar->Pos(), 0);
    EXPECT_FALSE(form->Session->Playing());
}

} // namespace

namespace {

// Delete, pressed and released on the editor page of a document whose
// tracks the track processor has found, removes the current track there and
// in the track processor's list; the other tracks keep their ranges. On the
// track processor's own page the key is its track list's: one track goes,
// not two.
TEST_F(Keys, DeleteRemovesTheEditorsCurrentTrack)
{
    // Tones at 1..4 s, 7..10 s and 13..16 s between silences.
    const QString recording = file("side.wav");
    ASSERT_TRUE(SoxWav(recording, {"3", "sine", "440", "vol", "0.3", "pad", "1", "2", "repeat", "2"}));
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(recording, true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->BtnTrackMode, Qt::LeftButton);
    auto *processor = dynamic_cast<TTrackProcessorForm *>(editor->TrackProcessor);
    ASSERT_TRUE(processor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processor->GetPageIndex() == tpScan; }, 60000));
    processor->sedMinTrackLen->SetValue(1);
    processor->sedPause->SetValue(1000);
    // Next asks how to find the tracks: the scan.
    QTimer::singleShot(0, processor, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("SelectScanMode") && w->isVisible())
                QTest::mouseClick(w->findChildren<TVclxButton *>().value(0), Qt::LeftButton);
    });
    QTest::mouseClick(processor->BtnNext, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return processor->IsTrackPageActive() && processor->TrackCount() == 3; }, 60000));
    std::vector<std::pair<int32_t, int32_t>> ranges(4);
    for (int n = 1; n <= 3; ++n)
        processor->GetTrackRange(n, ranges[size_t(n)].first, ranges[size_t(n)].second);
    const auto expectTracks = [&](const std::vector<int> &Kept) {
        ASSERT_EQ(processor->TrackCount(), int(Kept.size()));
        ASSERT_EQ(editor->Tracks->Count(), int(Kept.size()));
        for (int n = 1; n <= int(Kept.size()); ++n) {
            const auto [start, stop] = ranges[size_t(Kept[size_t(n - 1)])];
            int32_t s = -1, e = -1;
            processor->GetTrackRange(n, s, e);
            EXPECT_EQ(s, start) << "track " << n;
            EXPECT_EQ(e, stop) << "track " << n;
            EXPECT_EQ(editor->Tracks->Get(n).Start, start) << "mark " << n;
            EXPECT_EQ(editor->Tracks->Get(n).Stop, stop) << "mark " << n;
        }
    };
    const auto clickTab = [&](QWidget *Page) {
        QTabBar *bar = editor->pgc->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(editor->pgc->indexOf(Page)).center());
        settle();
    };

    // The user goes to the editor page and picks the second track there.
    clickTab(editor->TabEditor);
    ASSERT_TRUE(editor->IsEditorPageActive());
    editor->SelectTrack(2);
    settle();
    ASSERT_EQ(processor->GetSelectedTrack(), 2);
    key(Qt::Key_Delete);
    expectTracks({1, 3});
    EXPECT_TRUE(editor->IsEditorPageActive());

    // Back on the track processor's page, the list's selected track.
    clickTab(editor->TabTrkPro);
    ASSERT_EQ(editor->pgc->currentWidget(), editor->TabTrkPro);
    processor->SelectTrack(2);
    processor->lboxTrackList->setFocus();
    settle();
    key(Qt::Key_Delete);
    expectTracks({1});
}

} // namespace

namespace {

// F2 with nothing to save asks nothing; F5 maximises the active editor and
// F5 again gives it back its size; Ctrl+F4 closes it.
TEST_F(Keys, FunctionKeysSaveResizeAndCloseTheActiveEditor)
{
    startWithDocument();
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_TRUE(editor);
    ASSERT_FALSE(form->BtnSave->isEnabled()) << "an unchanged document";
    key(Qt::Key_F2);
    EXPECT_EQ(dialogs->asked().size(), 0);

    auto *child = qobject_cast<QMdiSubWindow *>(editor->Frame());
    ASSERT_TRUE(child);
    form->MdiArea->setActiveSubWindow(child);
    child->showNormal();
    settle();
    const QRect normal = child->geometry();
    key(Qt::Key_F5);
    EXPECT_TRUE(child->isMaximized());
    key(Qt::Key_F5);
    EXPECT_FALSE(child->isMaximized());
    EXPECT_EQ(child->geometry(), normal);

    QPointer<QMdiSubWindow> alive(child);
    QTest::keyPress(form->windowHandle(), Qt::Key_F4, Qt::ControlModifier);
    QTest::keyRelease(form->windowHandle(), Qt::Key_F4, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(alive.isNull() || !alive->isVisible()) << "the editor closed";
    EXPECT_EQ(form->MdiArea->subWindowList().size(), 0);
}

} // namespace
