// The application's idle work on the real main window: while playing a step
// a frame of the screen moves the position from the device (when its played
// time moved) and the play timer's next ticks leave it alone, and the loop
// then waits for its next event; a recording step takes the record timer's
// next step; the editors' peaks are built; the CPU limit sleeps only while
// there is more to do; bound to the event loop, the idle work runs without
// any timer.
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/core/WavOut.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsAppIdle.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"
#include "saving/forms/SaveProgressForm.h"

#include <QFileInfo>

#include <QEventLoop>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>


#include <gtest/gtest.h>

using namespace mainformtest;

namespace {

class Idle : public MainFormTest {
protected:
    void playRamp()
    {
        ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(441000)), true, false, 1.0f));
        form->RequestPlay(false, 1);
        settle();
        ASSERT_TRUE(form->Session->Playing());
        play(200);
    }
    // The device plays Ms, the clock moves, no timer ticks.
    void deviceOnly(int Ms)
    {
        vb().Advance(Ms);
        clock.advance(Ms);
    }
    bool idle()
    {
        bool done = true;
        form->ApplicationIdle(done);
        return done;
    }
};

TEST_F(Idle, WhilePlayingTheStepMovesThePositionAndTheTimerLeavesIt)
{
    start();
    holdTimers();
    ASSERT_NO_FATAL_FAILURE(playRamp());

    const qint64 before = form->Transport->PositionMs;
    deviceOnly(100);
    clock.clearSleeps();
    EXPECT_TRUE(idle()) << "playing: the step is done until the next event (the play timer's tick)";
    EXPECT_NEAR(form->Transport->PositionMs, before + 100, 2);
    EXPECT_TRUE(clock.sleeps().isEmpty()) << "the loop waits for its next event, not asleep in the step";

    // One step a frame of the screen: a pass within the frame leaves the
    // position, the first pass of the next frame moves it.
    const int frame = form->DisplayFrameMs();
    ASSERT_GE(frame, 4);
    deviceOnly(frame / 2);
    EXPECT_TRUE(idle());
    EXPECT_NEAR(form->Transport->PositionMs, before + 100, 2);
    deviceOnly(frame - frame / 2);
    EXPECT_TRUE(idle());
    EXPECT_NEAR(form->Transport->PositionMs, before + 100 + frame, 2);

    // The next ticks leave the position to the idle step for 500 ms.
    const qint64 stepped = form->Transport->PositionMs;
    for (int i = 0; i < 4; ++i) {
        deviceOnly(20);
        form->PlayProcTimerTimer();
    }
    EXPECT_EQ(form->Transport->PositionMs, stepped);
    for (int i = 0; i < 24; ++i) {
        deviceOnly(20);
        form->PlayProcTimerTimer();
    }
    EXPECT_GT(form->Transport->PositionMs, stepped + 400) << "without idle steps the timer keeps it current";

    // While the overload panel shows the step does not sleep either.
    form->AppOverloadInfoPanel->show();
    clock.clearSleeps();
    deviceOnly(frame);
    EXPECT_TRUE(idle());
    EXPECT_TRUE(clock.sleeps().isEmpty());
    form->AppOverloadInfoPanel->hide();

    // Stopped and nothing to build: done, and no sleep either.
    form->StopAll();
    settle();
    clock.clearSleeps();
    EXPECT_TRUE(idle());
    EXPECT_TRUE(clock.sleeps().isEmpty());
}

// The device moves its played time a period at a time: a frame of the screen
// in which it stood still has nothing new to show, so the step leaves the
// position, the meters and the displays alone; the next move is shown.
TEST_F(Idle, AStepWhileTheDeviceTimeStandsShowsNothing)
{
    start();
    holdTimers();
    ASSERT_NO_FATAL_FAILURE(playRamp());
    deviceOnly(100);
    EXPECT_TRUE(idle());
    const qint64 shown = form->Transport->PositionMs;
    QSignalSpy positions(form->Transport, &TTransport::positionChanged);
    const int frame = form->DisplayFrameMs();
    for (int i = 0; i < 3; ++i) {
        clock.advance(frame);
        EXPECT_TRUE(idle());
    }
    EXPECT_EQ(positions.count(), 0) << "steps while the device time stood";
    EXPECT_EQ(form->Transport->PositionMs, shown);
    deviceOnly(frame);
    EXPECT_TRUE(idle());
    EXPECT_EQ(positions.count(), 1);
    EXPECT_NEAR(form->Transport->PositionMs, shown + frame, 2);
    // Under virtual time the play timer steps the transport: it keeps its 20 ms.
    for (int i = 0; i < 5; ++i) {
        deviceOnly(50);
        form->PlayProcTimerTimer();
        EXPECT_TRUE(idle());
    }
    EXPECT_EQ(form->PlayProcTimer->interval(), 20);
}

TEST_F(Idle, TheEditorsPeaksAreBuiltWithoutTheLimit)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("long.wav", RampWav(44100 * 120)), true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_NE(form->CurrentEditor(), nullptr);
    clock.clearSleeps();
    EXPECT_FALSE(idle()) << "two minutes of peaks take more than one step";
    EXPECT_TRUE(clock.sleeps().isEmpty()) << "peak steps run at full speed";
    int steps = 1;
    while (!idle() && steps < 100000)
        ++steps;
    EXPECT_LT(steps, 100000) << "the peaks were completed";
    EXPECT_TRUE(idle());
}

// While a long operation shows its progress window the editors' peaks wait:
// its own event pumping would otherwise work them out at every step. The
// operation still completes, and the peaks are completed after it.
TEST_F(Idle, ThePeaksWaitWhileAnOperationRunsAndCompleteAfter)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    holdTimers();
    const QString source = writeFile("long.wav", RampWav(44100 * 120));
    ASSERT_TRUE(form->OpenFileIntoSlot(source, true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_NE(form->CurrentEditor(), nullptr);
    {
        TSaveProgressForm progress;
        EXPECT_TRUE(idle()) << "no peak step while the operation's window shows";
        EXPECT_TRUE(idle());
    }
    // A whole save with the idle work bound to the loop its progress pumps.
    const QString target = QFileInfo(source).dir().filePath(QStringLiteral("saved.wav"));
    TApplicationIdle::SetEnabled(true);
    const bool saved = form->Session->SaveFile(target, target, 0, 44100 * 120 - 1, TWavFileType::Riff,
                                               TWavFileFormat::PCM, true, nullptr);
    TApplicationIdle::SetEnabled(false);
    EXPECT_TRUE(saved);
    EXPECT_EQ(QFileInfo(target).size(), 44 + 44100 * 120 * 4) << "every frame saved";
    EXPECT_FALSE(idle()) << "the peaks go on once it has ended";
    int steps = 1;
    while (!idle() && steps < 100000)
        ++steps;
    EXPECT_LT(steps, 100000) << "the peaks were completed";
    EXPECT_TRUE(idle());
}

// The check timer's peak steps wait as well: run from the operation's event
// pumping they would work out the peaks of a whole long document inside a
// short edit.
TEST_F(Idle, TheCheckTimerLeavesThePeaksWhileAnOperationRuns)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("long.wav", RampWav(44100 * 120)), true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_NE(form->CurrentEditor(), nullptr);
    {
        TSaveProgressForm progress;
        clock.advance(1000);
        form->TmrCheckTimer();
    }
    EXPECT_FALSE(idle()) << "the peaks were left for after the operation";
    int steps = 1;
    while (!idle() && steps < 100000)
        ++steps;
    EXPECT_LT(steps, 100000) << "the peaks were completed";
}

TEST_F(Idle, ARecordingStepTakesTheRecordTimersNextStep)
{
    setIni("Default", "FileType", "0");
    setIni("Flags", "QueryRecord", "0");
    setIni("Recorder", "WaveFormDisplay", "0");
    vb().SetInputGenerator(recordtest::PatternGenerator(2));
    start();
    holdTimers();
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    settle();
    ASSERT_TRUE(form->IsRecording());
    for (int i = 0; i < 10; ++i) {
        deviceOnly(20);
        form->RecordProcTimerTimer();
    }
    deviceOnly(100);
    EXPECT_FALSE(idle());
    EXPECT_NEAR(form->Transport->TotalMs, 300, 2) << "the idle step recorded all the device captured";
    const qint64 stepped = form->Transport->TotalMs;
    deviceOnly(20);
    form->RecordProcTimerTimer();
    EXPECT_EQ(form->Transport->TotalMs, stepped) << "the tick after an idle step runs none";
    form->RecordProcTimerTimer();
    EXPECT_GT(form->Transport->TotalMs, stepped) << "the next one does";
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
}

TEST_F(Idle, TheEventLoopRunsTheIdleWork)
{
    start();
    holdTimers();
    ASSERT_NO_FATAL_FAILURE(playRamp());
    const qint64 before = form->Transport->PositionMs;
    deviceOnly(100);
    TApplicationIdle::SetEnabled(true);
    // One pass of a loop that may wait: no timer of the window ticks.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    TApplicationIdle::SetEnabled(false);
    EXPECT_NEAR(form->Transport->PositionMs, before + 100, 2);
}

} // namespace
