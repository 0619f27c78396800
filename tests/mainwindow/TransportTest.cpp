// The transport on the virtual-clock device backend: what the device
// plays, read back frame by frame from a ramp whose samples name their
// frame, and the position derived from the device's played time; the
// question before playing through a costly equalizer.
#include "ControlTestSupport.h"
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "filters/core/effects/EffectsChain.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/forms/equalizers/KlsEqualizer.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsTimePanel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace {

using namespace mainformtest;

class Transport : public MainFormTest {
protected:
    // Starts with a ramp of Frames at 44.1 kHz playing from its start.
    void startPlaying(int Frames)
    {
        ramp = writeFile("ramp.wav", RampWav(Frames));
        start({ramp});
        holdTimers();
        ASSERT_TRUE(form->Session->Playing()) << "the command-line file plays";
        primed();
    }
    // The first pump step after a (re)start fills the device, which then
    // plays from the start of its buffer; nothing has been played yet.
    void primed()
    {
        form->PlayProcTimerTimer();
        playedBefore = vb().Played().size();
    }
    // Frame indices played since the last call.
    std::vector<int> playedSinceLast()
    {
        const QByteArray all = vb().Played();
        const QByteArray fresh = all.mid(playedBefore);
        playedBefore = all.size();
        return RampIndices(fresh);
    }
    QString ramp;
    qsizetype playedBefore = 0;
};

// Asserts that Indices step by Step from First on, wrapping into
// [Low, High] when a range is given.
void expectRun(const std::vector<int> &Indices, int First, int Step, int Low = -1, int High = -1)
{
    ASSERT_FALSE(Indices.empty());
    int expect = First;
    for (size_t i = 0; i < Indices.size(); ++i) {
        ASSERT_EQ(Indices[i], expect) << "frame " << i;
        expect += Step;
        if (Low >= 0 && expect > High)
            expect = Low + (expect - High - 1);
        if (Low >= 0 && expect < Low)
            expect = High - (Low - expect - 1);
    }
}

TEST_F(Transport, PlaysForwardAndTheDeviceTimeIsThePosition)
{
    startPlaying(44100 * 3);
    play(500);
    expectRun(playedSinceLast(), 0, 1);
    EXPECT_EQ(form->Transport->PositionMs, 500);
    EXPECT_EQ(form->TimePanel->text(), "00:00.500");
    EXPECT_EQ(form->StatusBar->PanelText(5), " Playing");
    EXPECT_TRUE(form->BtnPlay->Down());
    EXPECT_TRUE(form->BtnStop->isVisible());
    EXPECT_FALSE(form->BtnLoad->isEnabled()) << "no opening while playing";
    EXPECT_TRUE(form->Item("MnuRunPlay1")->isChecked());

    QTest::mouseClick(form->BtnStop, Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(form->BtnPlay->Down());
    EXPECT_EQ(form->Documents->Wavs[0].Position, 22050) << "the cursor stays where playing stopped";
    EXPECT_EQ(form->StatusBar->PanelText(5), " Player");
}

// The "starting playback" panel stands below the control bar beside the
// master area, wherever that ends, and not over the master panel.
TEST_F(Transport, TheStartingPanelStandsBesideTheMasterArea)
{
    for (const bool master : {true, false}) {
        SCOPED_TRACE(master);
        setIni("Window", "MasterPanel", master ? "1" : "0");
        start();
        holdTimers();
        ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("ramp.wav", RampWav(44100 * 3)), true, false, 1.0f));
        form->resize(1000, 700);
        settle();
        ASSERT_EQ(form->MasterPanel->isVisible(), master);
        QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
        settle();
        ASSERT_TRUE(form->Session->Playing());
        const int masterRight =
            master ? form->MasterPanel->mapTo(form->centralWidget(), QPoint(form->MasterPanel->width(), 0)).x() : 0;
        ASSERT_TRUE(form->StartPlayInfoPanel->isVisible());
        EXPECT_EQ(form->StartPlayInfoPanel->x(), masterRight + 10);
        EXPECT_EQ(form->StartPlayInfoPanel->y(), form->TopControlPanel->geometry().bottom() + 10);
        form.reset();
    }
}

// STATUS PLAY POSITION tells the frame being heard, as STATUS PLAY TIME
// tells its time: while a file plays from its loader and while a document
// plays from its editor's store, which reads ahead of what is heard.
TEST_F(Transport, TheRemotePositionIsTheFrameBeingHeard)
{
    startPlaying(44100 * 3);
    play(500);
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS PLAY TIME"), 500);
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS PLAY POSITION"), 22050);

    form->StopAll();
    form->MnuEditOpenClick();
    settle();
    ASSERT_TRUE(form->Session->State.EditMode);
    ASSERT_EQ(form->ExecuteRemoteCommand("PLAY"), 100);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    primed();
    play(1000);
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS PLAY TIME"), 1500);
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS PLAY POSITION"), 66150);
    form->StopAll();
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS PLAY POSITION"), 66150) << "stopped: the cursor";
}

TEST_F(Transport, EndOfTheDocumentStopsAndRewinds)
{
    startPlaying(44100);
    play(1100);
    settle();
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(form->BtnPlay->Down());
    EXPECT_EQ(form->Transport->PositionMs, 0);
    EXPECT_EQ(form->Documents->Wavs[0].Position, 0);
    const std::vector<int> played = playedSinceLast();
    ASSERT_GE(played.size(), 44100u);
    expectRun({played.begin(), played.begin() + 44100}, 0, 1);
}

// With the echo or the reverb in the rack the end of the range waits five
// seconds before it stops, so that their tails are heard.
TEST_F(Transport, AnEchoOrReverbRingsOnFiveSecondsAfterTheEnd)
{
    for (const char *effect : {"ECHO", "REVERB"}) {
        SCOPED_TRACE(effect);
        startPlaying(44100);
        ASSERT_EQ(form->ExecuteRemoteCommand(QByteArray("EFFECT ") + effect + " 1"), 100);
        settle();
        if (!form->Session->Playing()) {
            form->Transport->PositionMs = 0;
            form->RequestPlay(false, 1);
            settle();
        }
        ASSERT_TRUE(form->Session->Playing());
        primed();
        const auto playFor = [this](int Ms) {
            for (int done = 0; done < Ms; done += 100) {
                play(100);
                settle();
            }
        };
        playFor(1500);
        EXPECT_TRUE(form->Session->Playing()) << "past the end the tail plays";
        playFor(3800);
        EXPECT_TRUE(form->Session->Playing()) << "still within five seconds of the end";
        playFor(1000);
        EXPECT_FALSE(form->Session->Playing()) << "five seconds after the end it stops";
        EXPECT_EQ(form->Transport->PositionMs, 0) << "and rewinds";
        ASSERT_EQ(form->ExecuteRemoteCommand(QByteArray("EFFECT ") + effect + " 0"), 100);
        form.reset();
    }
}

TEST_F(Transport, LoopRepeatsTheRangeWithoutAGap)
{
    startPlaying(44100);
    QTest::mouseClick(form->BtnLoop, Qt::LeftButton); // restarts playing with the loop on
    settle();
    ASSERT_TRUE(form->BtnLoop->Down());
    ASSERT_TRUE(form->Session->Playing());
    primed();
    play(2500);
    settle();
    EXPECT_TRUE(form->Session->Playing()) << "the end of the range does not stop a loop";
    const std::vector<int> played = playedSinceLast();
    ASSERT_GE(played.size(), 100000u);
    expectRun(played, played.front(), 1, 0, 44099);
    EXPECT_GE(form->Transport->PositionMs, 0);
    EXPECT_LE(form->Transport->PositionMs, 1000);
    EXPECT_TRUE(form->Item("MnuRunPlayEndlessLoop")->isChecked());
}

// The loop is the session's: set there, the button and the Run menu show
// it; the menu item turns the session's loop over even where the button
// shows otherwise, and playing goes on in the session's mode.
TEST_F(Transport, TheLoopIsTheSessionsAndTheButtonOnlyShowsIt)
{
    startPlaying(44100);
    form->Session->SetLoop(true);
    settle();
    EXPECT_TRUE(form->BtnLoop->Down()) << "the button follows the session";
    EXPECT_TRUE(form->Item("MnuRunPlayEndlessLoop")->isChecked());

    // A button out of step with the session: the menu item still turns the
    // session's loop off, and the end of the range stops playing.
    form->BtnLoop->SetDown(false);
    QAction *item = form->Item("MnuRunPlayEndlessLoop");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    settle();
    EXPECT_FALSE(form->Session->Loop());
    EXPECT_FALSE(form->BtnLoop->Down());
    EXPECT_FALSE(item->isChecked());
    ASSERT_TRUE(form->Session->Playing());
    play(3000);
    settle();
    EXPECT_FALSE(form->Session->Playing()) << "without the loop the range ends";

    // And the other way round: the button shows the loop on, the session
    // has it off; a click puts it on, as a loop button does.
    form->BtnLoop->SetDown(true);
    QTest::mouseClick(form->BtnLoop, Qt::LeftButton);
    settle();
    EXPECT_TRUE(form->Session->Loop());
    EXPECT_TRUE(form->BtnLoop->Down());
}

TEST_F(Transport, PlaysBackwardFromTheCursorToTheStart)
{
    startPlaying(44100 * 2);
    form->StopAll();
    QTest::mouseClick(form->BtnEndPos, Qt::LeftButton);
    EXPECT_EQ(form->Transport->PositionMs, 2000);
    // A Shift-click on Play plays backward.
    const QPoint at = form->BtnPlay->mapTo(form.get(), form->BtnPlay->rect().center());
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::ShiftModifier, at);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    ASSERT_TRUE(form->Transport->Backward);
    primed();
    play(1000);
    const std::vector<int> played = playedSinceLast();
    ASSERT_GE(played.size(), 44100u);
    expectRun({played.begin(), played.begin() + 44100}, 88198, -1);
    EXPECT_EQ(form->Transport->PositionMs, 1000);
    EXPECT_TRUE(form->Item("MnuRunPlayBackward")->isChecked());
    play(1100);
    settle();
    EXPECT_FALSE(form->Session->Playing()) << "the start of the range ends backward play";
}

TEST_F(Transport, HeldForwardButtonSeeksFasterAndFaster)
{
    startPlaying(44100 * 40);
    play(1000);
    QTest::mousePress(form->BtnForward, Qt::LeftButton);
    for (int tick = 1; tick <= 4; ++tick)
        form->SeekTimerTimer();
    EXPECT_EQ(form->Transport->SpeedNumber, 1) << "four ticks (0.22 s) are a click";
    form->SeekTimerTimer(); // tick 5, about 0.3 s
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->SpeedNumber, 2);
    EXPECT_EQ(form->StatusBar->PanelText(5), " Playing 2:1");
    settle();
    EXPECT_TRUE(form->Item("MnuRunPlay2")->isChecked());

    primed();
    const qint64 base = form->Transport->PositionMs;
    play(400);
    EXPECT_EQ(form->Transport->PositionMs, base + 800) << "two document seconds per device second";
    const std::vector<int> played = playedSinceLast();
    expectRun(played, played.front(), 2);

    struct {
        int tick, speed;
    } steps[] = {{59, 2}, {60, 3}, {80, 4}, {140, 10}, {170, 20}, {244, 150}, {245, 200}};
    int tick = 5;
    for (const auto &s : steps) {
        while (tick < s.tick) {
            form->SeekTimerTimer();
            ++tick;
        }
        EXPECT_EQ(form->Transport->SpeedNumber, s.speed) << "at tick " << s.tick;
    }
    const qint64 before = form->Transport->PositionMs;
    play(100);
    EXPECT_EQ(form->Transport->PositionMs, before + 20000) << "200:1";

    QTest::mouseRelease(form->BtnForward, Qt::LeftButton);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->SpeedNumber, 1) << "releasing returns to normal play";
    EXPECT_FALSE(form->Transport->Backward);
    EXPECT_FALSE(form->SeekTimer->isActive());
}

TEST_F(Transport, ClicksOnForwardAndBackwardStepByOnePerCent)
{
    startPlaying(44100 * 100);
    form->StopAll();
    struct {
        TVclxButton *TMainForm::*button;
        qint64 from, to;
    } cases[] = {
        {&TMainForm::BtnForward, 0, 1000},
        {&TMainForm::BtnForward, 99500, 100000},
        {&TMainForm::BtnBackward, 500, 0},
        {&TMainForm::BtnBackward, 50000, 49000},
    };
    for (const auto &c : cases) {
        form->Transport->PositionMs = c.from;
        QTest::mouseClick(form.get()->*c.button, Qt::LeftButton);
        EXPECT_EQ(form->Transport->PositionMs, c.to) << c.from;
        EXPECT_EQ(form->Documents->Wavs[0].Position, form->TimeToSample(c.to));
    }
    EXPECT_FALSE(form->Session->Playing());
}

TEST_F(Transport, PlayingAndTheFastSeekAreTheSessionsAndTheButtonsOnlyShowThem)
{
    startPlaying(44100 * 100);
    form->StopAll();
    settle();
    ASSERT_FALSE(form->BtnPlay->Down());

    // Play shown down while nothing plays: a click plays, as the session
    // decides, and the button follows.
    form->BtnPlay->SetDown(true);
    QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
    settle();
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_TRUE(form->BtnPlay->Down());
    // Shown up while playing: a click stops.
    form->BtnPlay->SetDown(false);
    QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
    settle();
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(form->BtnPlay->Down());

    // A tag left on a seek button says nothing: the session knows no fast
    // seek, so a click takes its single step.
    form->Transport->PositionMs = 10000;
    SetComponentTag(form->BtnForward, 1);
    SetComponentTag(form->BtnBackward, 1);
    QTest::mouseClick(form->BtnForward, Qt::LeftButton);
    EXPECT_EQ(form->Transport->PositionMs, 11000);
    QTest::mouseClick(form->BtnBackward, Qt::LeftButton);
    EXPECT_EQ(form->Transport->PositionMs, 10000);

    // A held button that stepped the position on its own: the click that
    // ends the press takes no further step.
    QTest::mousePress(form->BtnForward, Qt::LeftButton);
    for (int tick = 1; tick <= 10; ++tick)
        form->SeekTimerTimer();
    EXPECT_EQ(form->Transport->PositionMs, 11000) << "from tick 10 on every tick steps";
    EXPECT_TRUE(form->Session->FastSeek.Moved);
    QTest::mouseRelease(form->BtnForward, Qt::LeftButton);
    EXPECT_EQ(form->Transport->PositionMs, 11000);
    EXPECT_FALSE(form->Session->FastSeek.Moved);
    EXPECT_EQ(form->Session->FastSeek.Held, 0);
}

TEST_F(Transport, StoreAndLoaderPlayTheSameFrames)
{
    // Edit mode plays from the slot's store instead of the file.
    struct {
        bool store, backward, loop;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, false},
                 {true, false, true},   {false, true, true},  {true, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "store " << c.store << " backward " << c.backward << " loop " << c.loop);
        form.reset();
        vb().Reset();
        vb().KeepPlayed(true);
        startPlaying(30000);
        form->StopAll();
        if (c.store) {
            ASSERT_TRUE(form->LoadIntoEditMode());
        }
        EXPECT_EQ(form->Session->PlayLoader == nullptr, c.store);
        form->Session->SetLoop(c.loop);
        form->Transport->PositionMs = 500;
        form->RequestPlay(c.backward, 1);
        settle();
        ASSERT_TRUE(form->Session->Playing());
        primed();
        play(1000);
        const std::vector<int> played = playedSinceLast();
        ASSERT_GE(played.size(), 30000u);
        const int first = c.backward ? 22049 : 22050;
        if (c.loop) {
            expectRun({played.begin(), played.begin() + 30000}, first, c.backward ? -1 : 1, 0, 29999);
        } else if (c.backward) {
            expectRun({played.begin(), played.begin() + 22050}, first, -1);
        } else {
            expectRun({played.begin(), played.begin() + 7950}, first, 1);
        }
    }
}

TEST_F(Transport, TooShortARangeIsRefusedWithItsMessage)
{
    const QString tiny = writeFile("tiny.wav", RampWav(2000));
    start();
    ASSERT_TRUE(form->OpenFileIntoSlot(tiny, true, false, 1.0f));
    dialogs->answer(kls::MsgResult::Ok);
    form->RequestPlay(false, 1);
    settle();
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_FALSE(form->BtnPlay->Down());
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Problem with playing");
    EXPECT_EQ(dialogs->asked()[0].Icon, kls::MsgIcon::Information);

    form->BtnLoop->SetDown(true); // a loop plays even a short range
    form->BtnLoopClick();
    form->RequestPlay(false, 1);
    settle();
    EXPECT_TRUE(form->Session->Playing());
}

TEST_F(Transport, ALargeEqualizerTransformAsksBeforePlaying)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(441000)), true, false, 1.0f));
    form->BtnEffects->SetDown(true);
    form->BtnEffectsClick();
    ASSERT_NE(form->EffectsForm, nullptr);
    // The window is made when its set-up opens.
    ASSERT_TRUE(form->EffectsForm->SetEffectState(TEffectsChain::Equalizer, 1, 1));
    auto *equalizer = qobject_cast<TEqualizerForm *>(form->EffectsForm->EffectWindow(TEffectsChain::Equalizer));
    ASSERT_NE(equalizer, nullptr);
    const struct Case {
        const char *name;
        int mode, bits; // mode 0 convolution, 1 transform; size 2^bits
        bool warn, asks;
    } cases[] = {
        {"convolution over 2048", 0, 11, true, true},
        {"convolution over 1024", 0, 10, true, false},
        {"transform of 16384", 1, 14, true, false},
        {"convolution over 2048, warning off", 0, 11, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window's mode buttons and size box, as the user sets them.
        equalizer->BtnModeFaltungClick(c.mode == 0);
        equalizer->coboxFFTSize->setCurrentIndex(c.bits - 5);
        equalizer->coboxFFTSizeChange();
        ASSERT_EQ(equalizer->Engine().Settings().Block.Mode, c.mode);
        ASSERT_EQ(equalizer->Engine().Size(), 1 << c.bits);
        form->Cfg.WarnHighCpuConsumption = c.warn;
        for (const kls::MsgResult answer : {kls::MsgResult::No, kls::MsgResult::Yes}) {
            const qsizetype asked = dialogs->asked().size();
            if (c.asks)
                dialogs->answer(answer);
            form->RequestPlay(false, 1);
            settle();
            const bool plays = !c.asks || answer == kls::MsgResult::Yes;
            EXPECT_EQ(form->Session->Playing(), plays);
            EXPECT_EQ(form->BtnPlay->Down(), plays);
            ASSERT_EQ(dialogs->asked().size() - asked, c.asks ? 1 : 0);
            if (c.asks) {
                EXPECT_EQ(dialogs->asked().last().Caption, "Warning");
                EXPECT_TRUE(dialogs->asked().last().Text.contains("very large FFT"));
                EXPECT_EQ(dialogs->asked().last().Buttons, kls::MsgButtons::YesNo);
            }
            form->StopAll();
            settle();
            if (!c.asks)
                break;
        }
    }
}

TEST_F(Transport, DraggingThePositionBarPausesAndResumes)
{
    startPlaying(44100 * 10);
    play(200);
    form->TimeTrackBar->SetPos(50);
    EXPECT_TRUE(form->DraggingTimeBar);
    EXPECT_FALSE(form->Session->Playing()) << "the device pauses while the bar is dragged";
    EXPECT_EQ(form->Transport->PositionMs, 5000);
    clock.advance(200);
    form->TmrCheckTimer();
    settle();
    EXPECT_FALSE(form->Session->Playing()) << "still within 330 ms of the last move";
    clock.advance(200);
    form->TmrCheckTimer();
    settle();
    ASSERT_TRUE(form->Session->Playing());
    primed();
    play(100);
    const std::vector<int> played = playedSinceLast();
    expectRun(played, 220500, 1);
}

// The position band at its designed width: the thumb dragged with the mouse
// to the middle of the bar seeks there, and playing goes on from there once
// the drag has ended.
TEST_F(Transport, ThePositionBarAtItsDesignedWidthSeeksWithTheMouse)
{
    startPlaying(44100 * 10);
    ASSERT_EQ(form->PlayPosiPanel->width(), 170);
    ASSERT_EQ(form->LEDPanel->width(), 170);
    play(200);
    TVclxHTrackBar *bar = form->TimeTrackBar;
    ASSERT_EQ(bar->Pos(), 2);
    // The thumb is where the pointer turns into a hand; its middle is taken
    // to the middle of the bar.
    const int y = bar->height() / 2;
    int thumb = -1;
    for (int x = 0; x < bar->width() && thumb < 0; ++x) {
        QTest::mouseMove(bar, QPoint(x, y));
        if (bar->cursor().shape() == Qt::PointingHandCursor)
            thumb = x + bar->ThumbSize() / 2;
    }
    ASSERT_GE(thumb, 0) << "no thumb on the bar";
    const int middle = bar->width() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(thumb, y));
    QTest::mouseMove(bar, QPoint(middle, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(middle, y));
    EXPECT_TRUE(form->DraggingTimeBar);
    EXPECT_NEAR(bar->Pos(), 50, 3);
    const int ms = form->Transport->PositionMs;
    EXPECT_NEAR(ms, 5000, 300);
    EXPECT_EQ(ms, bar->Pos() * 10000 / 100);
    // 330 ms without a change: playing resumes from there.
    clock.advance(400);
    form->TmrCheckTimer();
    settle();
    ASSERT_TRUE(form->Session->Playing());
    primed();
    play(100);
    expectRun(playedSinceLast(), int(std::lround(ms * 44.1)), 1);
}

// While playing, the time panel draws only the characters that changed and
// the position bar only its thumb's old and new places; what they show is
// what a whole drawing gives, and a panel whose text stands draws nothing.
TEST_F(Transport, TheTimeDisplaysDrawOnlyWhatChanged)
{
    startPlaying(44100 * 10);
    play(500);
    ctltest::drainEvents();
    ASSERT_EQ(form->TimePanel->text(), "00:00.500");
    ASSERT_EQ(form->TimeTrackBar->Pos(), 5);
    ctltest::PaintLog time(form->TimePanel), total(form->TotalTimePanel), bar(form->TimeTrackBar);

    play(20);
    ctltest::drainEvents();
    EXPECT_EQ(form->TimePanel->text(), "00:00.520");
    ASSERT_FALSE(time.rects.isEmpty());
    for (const QRect &r : time.rects)
        EXPECT_LT(r.width(), form->TimePanel->width() / 4) << "one digit, not the whole panel";
    EXPECT_TRUE(total.rects.isEmpty()) << "the length stands";
    EXPECT_TRUE(bar.rects.isEmpty()) << "the thumb stands";

    play(100);
    ctltest::drainEvents();
    ASSERT_EQ(form->TimeTrackBar->Pos(), 6);
    ASSERT_FALSE(bar.rects.isEmpty());
    for (const QRect &r : bar.rects)
        EXPECT_LE(r.width(), 2 * (form->TimeTrackBar->ThumbSize() + 2)) << "the thumb's old and new places";

    for (QWidget *w : std::initializer_list<QWidget *>{form->TimePanel, form->TotalTimePanel, form->TimeTrackBar}) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QImage shown = ctltest::shownPixels(w).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, ctltest::shot(w));
    }
    // The text stands centred in the panel, lit in its colour.
    const QImage panel = ctltest::shot(form->TimePanel);
    int left = panel.width(), right = -1;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x)
            if (ctltest::at(panel, x, y).green() > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR(left, panel.width() - 1 - right, 3) << "left margin " << left << ", right end " << right;
}

} // namespace
