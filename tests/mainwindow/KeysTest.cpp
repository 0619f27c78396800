// The keyboard hook: keys reach the transport wherever the focus is in the
// main window, never from a modal dialog or a text field.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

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

// In the editor's From field the function keys still act (F3 opens a
// file), while what types text stays in the field: digits, a blank.
TEST_F(Keys, FunctionKeysActInTheEditorsRangeFields)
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
    const QString other = writeFile("other.wav", RampWav(4410));
    dialogs->answerFile(other);
    key(Qt::Key_F3);
    ASSERT_EQ(dialogs->asked().size(), 1) << "F3 in the From field does nothing";
    EXPECT_EQ(dialogs->asked()[0].Caption, "Open a file");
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
