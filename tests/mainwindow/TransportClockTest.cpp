// The transport plays on its own clock: the main window on ALSA's PCM
// backend into a PulseAudio server of the test's own, whose default sink's
// monitor parec records. While a tone plays, the GUI thread is held busy for
// longer than the device holds sound, and an effect is switched on in the
// middle of it: what the sink heard runs on without a gap or a jump of the
// tone's phase, and the effect is heard. An effect switched on and off again
// is heard within 50 ms each time, again without a gap: what the device's
// ring and the sound server's queue held is made again with the change. A
// seek while playing is heard as soon, and the tone runs on through it.
// The speed and pitch bars moved with the keys while playing are heard in
// the tone's frequency once playing has started again.
#include "MainFormFixture.h"
#include "PulseSink.h"

#include "devices/core/WavOut.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "mainwindow/core/KlsTransport.h"
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditor.h"
#include "SinkCapture.h"
#include "fixtures/PrivateServers.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace mainformtest;

constexpr int HeardRate = 44100;
constexpr double HeardToneHz = 997.25;
// How soon a change is heard: the sound server's queue (200 ms) is written
// anew, not played out first. The delays are measured from the capture,
// against the delay from Play to the first sound (which holds the
// capture's own); the time the switch took in the test's thread is added.
constexpr double ChangeMs = 50;

class TransportOwnClock : public RealDevicesTest {
protected:
    void TearDown() override
    {
        stopCapture();
        RealDevicesTest::TearDown();
    }
    bool startCapture() { return capture.Start(file(QStringLiteral("heard.raw"))); }
    // The test's server, the program playing on its default sink (the
    // system's default device), and Tone: 997.25 Hz a hair below full scale,
    // made by sox. The limiter's defaults (threshold 70 %, saturation 5 %)
    // bend it to 75 % without moving its phase. A second of it ends a
    // quarter cycle off, so that the device's ring of a second played again
    // is heard as a jump.
    void serveTone(QString &Tone)
    {
        ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("s"))));
        ASSERT_TRUE(server.Start());
        setIni("Playback", "Device", "0");
        Tone = file(QStringLiteral("tone.wav"));
        ASSERT_TRUE(SoxWav(Tone, {"30", "sine", QString::number(HeardToneHz), "gain", "-n", "-0.05"}));
    }
    // The same server and Tone: the tone at full scale for 10 s, then at
    // 70 % for 20 s.
    void serveSteps(QString &Tone)
    {
        QString unused;
        ASSERT_NO_FATAL_FAILURE(serveTone(unused));
        const QString loud = file(QStringLiteral("loud.wav")), soft = file(QStringLiteral("soft.wav"));
        Tone = file(QStringLiteral("steps.wav"));
        ASSERT_TRUE(SoxWav(loud, {"10", "sine", QString::number(HeardToneHz), "gain", "-n", "-0.05"}));
        ASSERT_TRUE(SoxWav(soft, {"20", "sine", QString::number(HeardToneHz), "vol", "0.7"}));
        // Two inputs in a row: sox joins them.
        QProcess sox;
        sox.start(QStringLiteral("sox"), {loud, soft, Tone});
        ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
    }
    void stopCapture() { capture.Stop(); }
    // The left channel heard so far, in full scale.
    std::vector<float> heard() const
    {
        std::vector<float> left;
        for (const int16_t v : SinkCapture::Left(file(QStringLiteral("heard.raw"))))
            left.push_back(float(v) / 32768.0f);
        return left;
    }
    static qsizetype firstSound(const std::vector<float> &Left)
    {
        for (size_t i = 0; i < Left.size(); ++i)
            if (std::abs(Left[i]) > 0.1f)
                return qsizetype(i);
        return -1;
    }

    fixturetest::PrivatePulseServer server{file(QStringLiteral("s")) + QStringLiteral("/")};
    SinkCapture capture;
};

// The tone's amplitude and phase in one window of 10 ms, the phase against
// the capture's own time, so that a tone that runs on keeps it.
struct TWindow {
    double Amplitude;
    double Phase;
    double Rms; // of the whole window, whatever its phase
};

std::vector<TWindow> toneWindows(const std::vector<float> &Left, size_t From, size_t To)
{
    constexpr int Size = HeardRate / 100;
    std::vector<TWindow> windows;
    for (size_t at = From; at + Size <= To; at += Size) {
        std::complex<double> sum;
        double power = 0;
        for (int i = 0; i < Size; ++i) {
            power += double(Left[at + size_t(i)]) * double(Left[at + size_t(i)]);
            const double w = 2 * M_PI * HeardToneHz * double(at + size_t(i)) / HeardRate;
            sum += double(Left[at + size_t(i)]) * std::complex<double>(std::cos(w), -std::sin(w));
        }
        windows.push_back({2 * std::abs(sum) / Size, std::arg(sum), std::sqrt(power / Size)});
    }
    return windows;
}

// Windows without the tone, and jumps of its phase from one window to the
// next (a gap, a block played twice or one left out moves it), with where.
struct TToneBreaks {
    int Gaps = 0, Jumps = 0;
    double WorstJump = 0;
    QStringList Where;
};

TToneBreaks toneBreaks(const std::vector<TWindow> &Windows)
{
    TToneBreaks b;
    for (size_t i = 0; i < Windows.size(); ++i) {
        if (Windows[i].Amplitude < 0.5) {
            ++b.Gaps;
            b.Where << QStringLiteral("gap at %1 ms").arg(i * 10);
        }
        if (i > 0) {
            const double jump = std::abs(std::remainder(Windows[i].Phase - Windows[i - 1].Phase, 2 * M_PI));
            b.WorstJump = std::max(b.WorstJump, jump);
            if (jump > 0.2) {
                ++b.Jumps;
                b.Where << QStringLiteral("jump of %1 rad at %2 ms").arg(jump).arg(i * 10);
            }
        }
    }
    return b;
}

TEST_F(TransportOwnClock, ABusyGuiThreadAndAnEffectSwitchedOnLeaveTheSoundWhole)
{
    QString tone;
    ASSERT_NO_FATAL_FAILURE(serveTone(tone));
    ASSERT_TRUE(startCapture());
    start({tone});
    QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
    ASSERT_TRUE(form->EffectsForm);
    ASSERT_TRUE(form->Session->Playing()) << "the command-line file plays";
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);

    // A handler that keeps the GUI thread for 1.5 s, longer than the
    // device's buffer (1 s), and switches the limiter on halfway.
    bool ran = false;
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 750) {
            }
            form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)->setCheckState(Qt::Checked);
            while (busy.elapsed() < 1500) {
            }
            ran = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return ran; }, 10000));
    // What plays after the switch and the device's buffer reaches the sink.
    QTest::qWait(2500);
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second tone";
    stopCapture();

    const std::vector<float> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    // The first and the last 20 ms may hold the fade of a start or stop.
    const size_t first = size_t(from) + HeardRate / 50;
    ASSERT_GT(left.size(), first + size_t(4 * HeardRate)) << "the capture ended early";
    const std::vector<TWindow> windows = toneWindows(left, first, left.size() - HeardRate / 50);

    // Every window holds the tone, its phase running on from the window
    // before.
    const TToneBreaks breaks = toneBreaks(windows);
    const int gaps = breaks.Gaps, jumps = breaks.Jumps;
    const double worstJump = breaks.WorstJump;
    const QStringList &where = breaks.Where;
    EXPECT_EQ(gaps, 0) << "windows of 10 ms without the tone: " << where.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(jumps, 0) << "the tone's phase jumped, at most by " << worstJump << " rad: "
                        << where.join(QStringLiteral(", ")).toStdString();

    // The limiter was heard: the tone's peak at full scale first, bent to
    // 75 % at the end.
    auto peak = [&](size_t At) {
        float p = 0;
        for (size_t i = At; i < At + HeardRate / 10; ++i)
            p = std::max(p, std::abs(left[i]));
        return p;
    };
    EXPECT_NEAR(peak(first), 1.0, 0.02);
    EXPECT_NEAR(peak(left.size() - HeardRate / 5), 0.75, 0.02);
}

// Where the tone's level first crosses Level, going down (Falling) or up,
// from From on: the start of the first tone period (45 frames) whose peak is
// on the far side; -1 when it never does.
qsizetype levelChange(const std::vector<float> &Left, size_t From, float Level, bool Falling)
{
    constexpr size_t Period = HeardRate / 980;
    for (size_t at = From; at + Period <= Left.size(); ++at) {
        float peak = 0;
        for (size_t i = at; i < at + Period; ++i)
            peak = std::max(peak, std::abs(Left[i]));
        if (Falling ? peak < Level : peak > Level)
            return qsizetype(at);
    }
    return -1;
}

TEST_F(TransportOwnClock, AnEffectSwitchedOnAndOffIsHeardWithoutWaitingForTheRing)
{
    // The limiter bends the tone from full scale to 75 %.
    QString tone;
    ASSERT_NO_FATAL_FAILURE(serveTone(tone));
    start({tone});
    QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
    ASSERT_TRUE(form->EffectsForm);
    // The command-line file plays: stopped, it starts again from its
    // beginning by the Play button while parec listens.
    ASSERT_TRUE(waitFor([&] { return form->Session->Playing(); }, 30000)) << "the command-line file plays";
    form->Session->StopPlayback();
    ASSERT_FALSE(form->Session->Playing());
    form->Session->Seek(0);
    ASSERT_TRUE(startCapture());
    ASSERT_TRUE(waitFor([&] { return heard().size() > size_t(HeardRate / 5); }, 30000)) << "parec records nothing";
    ASSERT_LT(firstSound(heard()), 0) << "the stopped tone still sounds";

    // The times of Play and of the two switches on one clock; the capture
    // holds where each was heard. The delay from Play to the first sound
    // is the reference: it holds the capture's own delay (and the start's).
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);
    // When the switch was made, and how long making it took.
    struct TSwitch {
        qint64 At, Took;
    };
    auto limiter = [&](bool On) {
        const qint64 at = clock.elapsed();
        form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
        return TSwitch{at, clock.elapsed() - at};
    };
    const TSwitch onSwitch = limiter(true);
    QTest::qWait(1000);
    const TSwitch offSwitch = limiter(false);
    const qint64 onAt = onSwitch.At, offAt = offSwitch.At;
    // What plays after the second switch and the device's ring reaches the sink.
    ASSERT_TRUE(waitFor(
        [&] {
            const qsizetype from = firstSound(heard());
            return from >= 0 && heard().size() > size_t(from) + size_t((offAt + 2000) * HeardRate / 1000);
        },
        30000))
        << "the capture stopped";
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second tone";
    stopCapture();

    const std::vector<float> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    const size_t first = size_t(from) + HeardRate / 50;
    const qsizetype on = levelChange(left, first, 0.875f, true);
    ASSERT_GE(on, 0) << "the limiter was never heard";
    const qsizetype off = levelChange(left, size_t(on), 0.875f, false);
    ASSERT_GE(off, 0) << "the limiter switched off was never heard";
    // From a switch to its sound, less the reference's delay: the capture
    // time of the change after the first sound against the clock's time of
    // the switch after Play.
    auto delayMs = [&](qsizetype Heard, qint64 SwitchedAt) {
        return double(Heard - from) * 1000.0 / HeardRate - double(SwitchedAt);
    };
    const double onDelay = delayMs(on, onAt), offDelay = delayMs(off, offAt);
    EXPECT_LE(onDelay, ChangeMs + double(onSwitch.Took))
        << "the limiter switched on was heard " << onDelay << " ms late (the switch took " << onSwitch.Took << " ms)";
    EXPECT_LE(offDelay, ChangeMs + double(offSwitch.Took))
        << "the limiter switched off was heard " << offDelay << " ms late (the switch took " << offSwitch.Took
        << " ms)";
    std::printf("limiter heard %.1f ms (on) and %.1f ms (off) after the switch\n", onDelay, offDelay);

    // Every 10 ms holds the tone, its phase running on: the sound made again
    // joins what the device had taken without a gap or a frame twice.
    const TToneBreaks breaks = toneBreaks(toneWindows(left, first, left.size() - HeardRate / 50));
    EXPECT_TRUE(breaks.Where.isEmpty()) << breaks.Where.join(QStringLiteral(", ")).toStdString();
}

// An effect's window opened from the rack by a double click on its row
// while playing, and closed again: the effect goes on with the window and
// off with it, and the tone plays on whole the while (the window runs no
// part of the sound).
TEST_F(TransportOwnClock, AnEffectsWindowOpenedAndClosedWhilePlayingLeavesTheSoundWhole)
{
    QString tone;
    ASSERT_NO_FATAL_FAILURE(serveTone(tone));
    start({tone});
    QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
    ASSERT_TRUE(form->EffectsForm);
    ASSERT_TRUE(waitFor([&] { return form->Session->Playing(); }, 30000)) << "the command-line file plays";
    form->Session->StopPlayback();
    form->Session->Seek(0);
    ASSERT_TRUE(startCapture());
    ASSERT_TRUE(waitFor([&] { return heard().size() > size_t(HeardRate / 5); }, 30000)) << "parec records nothing";
    QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);

    QListWidget *list = form->EffectsForm->CheckListBox;
    const QRect row = list->visualItemRect(list->item(TEffectsChain::Limiter));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QPointer<QWidget> window = form->EffectsForm->EffectWindow(TEffectsChain::Limiter);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return window->isVisible(); }, 30000)) << "the limiter's window opens";
    EXPECT_EQ(list->item(TEffectsChain::Limiter)->checkState(), Qt::Checked);
    QTest::qWait(1000);
    window->close();
    ASSERT_TRUE(waitFor([&] { return !window; }, 30000)) << "the closed window goes";
    EXPECT_EQ(list->item(TEffectsChain::Limiter)->checkState(), Qt::Unchecked);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<float> left = heard();
            const qsizetype from = firstSound(left);
            const qsizetype on = from < 0 ? -1 : levelChange(left, size_t(from) + HeardRate / 50, 0.875f, true);
            return on >= 0 && levelChange(left, size_t(on), 0.875f, false) >= 0
                   && left.size() > size_t(on) + size_t(HeardRate);
        },
        30000))
        << "the limiter was not heard going on and off";
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second tone";
    stopCapture();

    const std::vector<float> left = heard();
    const size_t first = size_t(firstSound(left)) + HeardRate / 50;
    const TToneBreaks breaks = toneBreaks(toneWindows(left, first, left.size() - HeardRate / 50));
    EXPECT_TRUE(breaks.Where.isEmpty()) << breaks.Where.join(QStringLiteral(", ")).toStdString();
}

// The tone at full scale for 10 s, then at 70 % for 20 s: a seek from the
// first part into the second is heard as the level falling, without a
// window of silence at the jump.
TEST_F(TransportOwnClock, ASeekWhilePlayingIsHeardWithoutWaitingForTheRing)
{
    QString tone;
    ASSERT_NO_FATAL_FAILURE(serveSteps(tone));
    start({tone});
    ASSERT_TRUE(waitFor([&] { return form->Session->Playing(); }, 30000)) << "the command-line file plays";
    form->Session->StopPlayback();
    form->Session->Seek(0);
    ASSERT_TRUE(startCapture());
    ASSERT_TRUE(waitFor([&] { return heard().size() > size_t(HeardRate / 5); }, 30000)) << "parec records nothing";
    ASSERT_LT(firstSound(heard()), 0) << "the stopped tone still sounds";

    // Play and the seek on one clock; the delay from Play to the first
    // sound is the reference, as for the effects.
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);
    const qint64 seekAt = clock.elapsed();
    form->Transport->Seek(20000);
    const qint64 seekTook = clock.elapsed() - seekAt;
    ASSERT_TRUE(waitFor(
        [&] {
            const qsizetype from = firstSound(heard());
            return from >= 0 && heard().size() > size_t(from) + size_t((seekAt + 2000) * HeardRate / 1000);
        },
        30000))
        << "the capture stopped";
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second file";
    stopCapture();

    const std::vector<float> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    const size_t first = size_t(from) + HeardRate / 50;
    const qsizetype soft70 = levelChange(left, first, 0.85f, true);
    ASSERT_GE(soft70, 0) << "the seek was never heard";
    const double delay = double(soft70 - from) * 1000.0 / HeardRate - double(seekAt);
    EXPECT_LE(delay, ChangeMs + double(seekTook))
        << "the seek was heard " << delay << " ms late (it took " << seekTook << " ms)";
    std::printf("seek heard %.1f ms after it was made\n", delay);
    // A window without the tone is a gap when its sound fell too: the seek
    // itself turns the tone's phase, and a window across the turn holds
    // the tone at full power but little of it in one phase.
    const std::vector<TWindow> windows = toneWindows(left, first, left.size() - HeardRate / 50);
    QStringList gaps;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].Amplitude < 0.5 && windows[i].Rms < 0.45)
            gaps << QStringLiteral("gap at %1 ms (rms %2)").arg(i * 10).arg(windows[i].Rms);
    EXPECT_TRUE(gaps.isEmpty()) << gaps.join(QStringLiteral(", ")).toStdString();
}

// A person plays the tone in its editor and clicks in the waveform twice
// while it plays: into the soft part and back into the loud one. Each click
// moves playing there, heard within a moment, and the sound runs on: no
// window of silence at either jump.
TEST_F(TransportOwnClock, AClickInTheWaveformWhilePlayingPlaysOnWithoutAGap)
{
    QString tone;
    ASSERT_NO_FATAL_FAILURE(serveSteps(tone));
    start({"-E", tone});
    TWavEditor *editor = form->Editors[0];
    ASSERT_NE(editor, nullptr);
    ASSERT_FALSE(form->Session->Playing());
    TWavPaintBox *wave = editor->SubEditor->LPaintBox;
    ASSERT_TRUE(waitFor([&] { return wave->isVisible() && wave->width() > 100; }, 30000)) << "no waveform shown";
    ASSERT_TRUE(startCapture());
    ASSERT_TRUE(waitFor([&] { return heard().size() > size_t(HeardRate / 5); }, 30000)) << "parec records nothing";

    QTest::mouseClick(form->BtnPlay, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);
    // The whole 30 s show across the pane: 60 % is 18 s (soft), 10 % is 3 s (loud).
    const int32_t frames = editor->SubEditor->NumSamples();
    // The cursor follows playing: it is where the click put it, give or
    // take the second played since.
    auto clickAt = [&](double Fraction) {
        const int x = int(wave->width() * Fraction);
        QTest::mouseMove(wave, QPoint(x, wave->height() / 2));
        QTest::mouseClick(wave, Qt::LeftButton, Qt::NoModifier, QPoint(x, wave->height() / 2));
        return waitFor([&] { return std::abs(double(editor->GetPosition()) / frames - Fraction) < 0.03; }, 30000);
    };
    ASSERT_TRUE(clickAt(0.6)) << "the click did not move the cursor";
    QTest::qWait(1000);
    ASSERT_TRUE(clickAt(0.1)) << "the second click did not move the cursor";
    QTest::qWait(1000);
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second file";
    // What plays after the second click reaches the sink.
    const size_t heardBefore = heard().size();
    ASSERT_TRUE(waitFor([&] { return heard().size() > heardBefore + size_t(HeardRate); }, 30000))
        << "the capture stopped";
    stopCapture();

    const std::vector<float> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    const size_t first = size_t(from) + HeardRate / 50;
    const qsizetype toSoft = levelChange(left, first, 0.85f, true);
    ASSERT_GE(toSoft, 0) << "the click into the soft part was never heard";
    const qsizetype toLoud = levelChange(left, size_t(toSoft), 0.9f, false);
    ASSERT_GE(toLoud, 0) << "the click back into the loud part was never heard";
    // A window without the tone is a gap when its sound fell too: the jump
    // turns the tone's phase, and a window across the turn holds the tone at
    // full power but little of it in one phase.
    const std::vector<TWindow> windows = toneWindows(left, first, left.size() - HeardRate / 50);
    QStringList gaps;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].Amplitude < 0.5 && windows[i].Rms < 0.45)
            gaps << QStringLiteral("gap at %1 ms (rms %2)").arg(i * 10).arg(windows[i].Rms);
    EXPECT_TRUE(gaps.isEmpty()) << gaps.join(QStringLiteral(", ")).toStdString();
}

// A person plays the tone, opens the Tools menu with Alt+T, walks down it
// with the arrow keys to Plugins, rests the mouse on it so that its submenu
// opens, and closes it all with Escape. The sound runs on without a gap or a
// jump, and only choosing the item opens the plug-in rack.
TEST_F(TransportOwnClock, TheToolsMenuOpenedAndClosedWithEscapeWhilePlayingLeavesTheSoundWhole)
{
    QString tone;
    ASSERT_NO_FATAL_FAILURE(serveTone(tone));
    ASSERT_TRUE(startCapture());
    start({tone});
    ASSERT_TRUE(form->Session->Playing()) << "the command-line file plays";
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);

    auto *tools = form->menuBar()->findChild<QMenu *>(QStringLiteral("MnuTools"));
    ASSERT_NE(tools, nullptr);
    QAction *plugins = form->MnuToolsPlugins->menuAction();
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return tools->isVisible(); }, 30000)) << "Alt+T did not open the Tools menu";
    for (int i = 0; i < 20 && tools->activeAction() != plugins; ++i)
        QTest::keyClick(tools, Qt::Key_Down);
    ASSERT_EQ(tools->activeAction(), plugins) << "the arrow keys never reached Plugins";
    // Resting the mouse on it opens its submenu (empty while the rack is
    // closed).
    QSignalSpy opened(form->MnuToolsPlugins, &QMenu::aboutToShow);
    const QPoint over = tools->actionGeometry(plugins).center();
    QTest::mouseMove(tools, over + QPoint(1, 0));
    QTest::mouseMove(tools, over);
    ASSERT_TRUE(waitFor([&] { return opened.count() > 0; }, 30000)) << "resting on Plugins did not open its submenu";
    // Escape closes the topmost menu each time.
    for (int i = 0; i < 3 && tools->isVisible(); ++i) {
        QWidget *top = QApplication::activePopupWidget();
        ASSERT_NE(top, nullptr);
        QTest::keyClick(top, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !top->isVisible(); }, 30000)) << "Escape did not close a menu";
    }
    ASSERT_FALSE(tools->isVisible()) << "Escape did not close the Tools menu";
    EXPECT_FALSE(form->PluginRack) << "passing over Plugins opened the plug-in rack";
    EXPECT_FALSE(form->BtnPlugins->Down());

    // What plays after the menu closed and the device's buffer reaches the sink.
    const size_t heardBefore = heard().size();
    ASSERT_TRUE(waitFor([&] { return heard().size() > heardBefore + size_t(2 * HeardRate); }, 30000))
        << "the capture stopped";
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second tone";
    stopCapture();

    const std::vector<float> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    const size_t first = size_t(from) + HeardRate / 50;
    ASSERT_GT(left.size(), first + size_t(3 * HeardRate)) << "the capture ended early";
    const TToneBreaks breaks = toneBreaks(toneWindows(left, first, left.size() - HeardRate / 50));
    EXPECT_EQ(breaks.Gaps, 0) << breaks.Where.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(breaks.Jumps, 0) << "the tone's phase jumped, at most by " << breaks.WorstJump
                               << " rad: " << breaks.Where.join(QStringLiteral(", ")).toStdString();
}

// The loudest frequency from Low to High (whole hertz) in the last 8192
// frames heard, where something sounds there; 0 while nothing does.
double heardFrequency(const std::vector<float> &Left, double Low, double High)
{
    constexpr size_t Window = 8192;
    if (Left.size() < Window)
        return 0;
    const float *last = Left.data() + Left.size() - Window;
    double best = 0, at = 0;
    for (double f = Low; f <= High; f += 1) {
        const double a = dsptest::ToneAmplitude(last, Window, 1, f, HeardRate);
        if (a > best)
            best = a, at = f;
    }
    return best > 0.1 ? at : 0;
}

// A person plays a 1 kHz tone, gives the pitch bar three steps up with the
// arrow key, then the speed bar ten: each move stops playing and starts it
// again half a second later, with the new pitch, then also at the new
// speed, while the transport's thread plays on the real server.
TEST_F(TransportOwnClock, TheSpeedAndPitchBarsMovedWhilePlayingAreHeard)
{
    QString unused;
    ASSERT_NO_FATAL_FAILURE(serveTone(unused));
    const QString tone = file(QStringLiteral("khz.wav"));
    ASSERT_TRUE(SoxWav(tone, {"60", "sine", "1000", "vol", "0.5"}));
    ASSERT_TRUE(startCapture());
    start({tone});
    ASSERT_TRUE(waitFor([&] { return form->Session->Playing(); }, 30000)) << "the command-line file plays";
    ASSERT_TRUE(waitFor([&] { return std::abs(heardFrequency(heard(), 900, 1500) - 1000) <= 3; }, 30000))
        << "the tone is not heard";
    ASSERT_TRUE(form->MasterPitchTrackBar->isVisible() && form->MasterSpeedTrackBar->isVisible());

    // Three semitones up: 1189 Hz at the same speed.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form->MasterPitchTrackBar, Qt::Key_Right);
    EXPECT_EQ(form->MasterPitchTrackBar->Pos(), 3);
    const double pitched = 1000 * std::pow(2.0, 3 / 12.0);
    double heardNow = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            heardNow = heardFrequency(heard(), 900, 1500);
            return form->Session->Playing() && std::abs(heardNow - pitched) <= 4;
        },
        30000))
        << "three semitones up, heard " << heardNow << " Hz";

    // Ten steps faster: 110 %, the shifted tone a tenth higher again.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(form->MasterSpeedTrackBar, Qt::Key_Right);
    EXPECT_EQ(form->MasterSpeedTrackBar->Pos(), 110);
    EXPECT_TRUE(waitFor(
        [&] {
            heardNow = heardFrequency(heard(), 900, 1500);
            return form->Session->Playing() && std::abs(heardNow - pitched * 1.1) <= 5;
        },
        30000))
        << "at 110 %, heard " << heardNow << " Hz";
    EXPECT_DOUBLE_EQ(form->Transport->SpeedFactor, 1.1);
}

} // namespace
