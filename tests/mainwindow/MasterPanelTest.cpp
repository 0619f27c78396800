// The master panel: its volume, pan and mute bars write a line of the
// virtual mixer and follow it; speed and pitch change what the transport
// plays, measured from the virtual device's output; pictures in English
// and German.
#include "MainFormFixture.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/ImageList.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/dsp/WavResample.h"

#include "ControlTestSupport.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace mainformtest;
using namespace kls::mixer;
using VM = VirtualMixerBackend;

constexpr uint32_t MasterVolumeId = 1, MasterMuteId = 2, WaveVolumeId = 3, MonoVolumeId = 5;

VM::Control control(uint32_t Id, uint32_t Type, int32_t Min, int32_t Max, const char *Name)
{
    VM::Control c;
    c.Info.ControlId = Id;
    c.Info.Type = Type;
    c.Info.Minimum = Min;
    c.Info.Maximum = Max;
    c.Info.Name = c.Info.ShortName = Name;
    return c;
}

VM::Line line(uint32_t Id, int Channels, uint32_t Target, const char *Name, std::vector<VM::Control> Controls)
{
    VM::Line l;
    l.Info.LineId = Id;
    l.Info.Channels = Channels;
    l.Info.TargetType = Target;
    l.Info.Name = l.Info.ShortName = Name;
    l.Controls = std::move(Controls);
    return l;
}

// One card: the playback destination "Master" (stereo volume 0..100 and a
// mute) with the sources "Wave" (stereo volume 0..200, offset 0) and "Phone"
// (mono volume 10..20, no mute), and a recording destination.
std::vector<VM::Device> card()
{
    VM::Device d;
    d.Name = "Virtual Card";
    VM::Destination play;
    play.Own = line(100, 2, TARGET_WAVEOUT, "Master",
                    {control(MasterVolumeId, CT_VOLUME, 0, 100, "Master Volume"),
                     control(MasterMuteId, CT_MUTE, 0, 1, "Master Mute")});
    play.Sources = {line(101, 2, 0, "Wave", {control(WaveVolumeId, CT_VOLUME, 0, 200, "Wave Volume")}),
                    line(102, 1, 0, "Phone", {control(MonoVolumeId, CT_VOLUME, 10, 20, "Phone Volume")}),
                    line(103, 2, 0, "Beep", {control(9, CT_MUTE, 0, 1, "Beep Mute")})};
    VM::Destination rec;
    rec.Own = line(200, 2, TARGET_WAVEIN, "Capture", {});
    d.Destinations = {play, rec};
    return {d};
}

class MasterPanel : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        ASSERT_TRUE(SelectMixerBackend("virtual"));
        VM::Instance().SetDevices(card());
        VM::Instance().SetStoredValues(MasterVolumeId, {100, 100});
        VM::Instance().SetStoredValues(MasterMuteId, {0});
        setIni("Mixer", "Device", "0");
        setIni("Mixer", "Line", "0");
        setIni("Window", "MasterPanel", "1");
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        SelectMixerBackend("alsa");
    }
    // The master line "Beep" has a mute only, on a destination without a
    // volume control: the binding fails and the error button shows.
    void bindToALineWithoutVolume()
    {
        std::vector<VM::Device> mute = card();
        mute[0].Destinations[0].Own.Controls.resize(1);
        mute[0].Destinations[0].Own.Controls[0] = control(MasterMuteId, CT_MUTE, 0, 1, "Master Mute");
        VM::Instance().SetDevices(mute);
        setIni("Mixer", "Line", "3");
    }
    // The mixer reports a change made elsewhere (another program, the dialog).
    void changedOutside(uint32_t Id, std::vector<int32_t> Values)
    {
        VM::Instance().SetStoredValues(Id, std::move(Values));
        VM::Instance().Notify(false, Id);
        settle();
    }
};

TEST_F(MasterPanel, TheBarsWriteTheMasterLineAndFollowIt)
{
    start();
    ASSERT_TRUE(form->MasterPanel->isVisibleTo(form.get()));
    ASSERT_NE(form->Mixer, nullptr);
    ASSERT_NE(form->MixerVolumeControl, nullptr);
    EXPECT_TRUE(form->MasterVolumeTrackBar->isEnabled());
    EXPECT_TRUE(form->MixerMuteImage->isEnabled());
    EXPECT_FALSE(form->MixerErrorButton);
    EXPECT_TRUE(form->MasterVolumeTrackBar->Hint().contains(QStringLiteral("Master Volume")));

    // Shown: volume = the louder side, pan from the ratio of the sides.
    struct Shown {
        std::vector<int32_t> stored;
        int volume, pan;
    } shown[] = {{{100, 50}, 100, -50}, {{50, 100}, 100, 50}, {{40, 40}, 40, 0}, {{0, 0}, 0, 0}, {{20, 80}, 80, 75}};
    for (const Shown &s : shown) {
        changedOutside(MasterVolumeId, s.stored);
        EXPECT_EQ(form->MasterVolumeTrackBar->Pos(), s.volume) << s.stored[0] << "/" << s.stored[1];
        EXPECT_EQ(form->MasterVolumePanTrackBar->Pos(), s.pan) << s.stored[0] << "/" << s.stored[1];
    }
    EXPECT_EQ(VM::Instance().Values(MasterVolumeId), (std::vector<int32_t>{20, 80})) << "showing writes nothing";

    // Written: the pan takes from the other side.
    changedOutside(MasterVolumeId, {100, 50});
    form->MasterVolumePanTrackBar->SetPos(0);
    EXPECT_EQ(VM::Instance().Values(MasterVolumeId), (std::vector<int32_t>{100, 100}));
    struct Written {
        int volume, pan;
        std::vector<int32_t> stored;
    } written[] = {{50, 0, {50, 50}}, {50, 50, {25, 50}}, {50, -20, {50, 40}}, {100, -100, {100, 0}}, {0, 0, {0, 0}}};
    for (const Written &w : written) {
        form->MasterVolumePanTrackBar->SetPos(w.pan);
        form->MasterVolumeTrackBar->SetPos(w.volume);
        form->MasterVolumeTrackBarChange();
        EXPECT_EQ(VM::Instance().Values(MasterVolumeId), w.stored) << w.volume << " " << w.pan;
    }

    // Mute: the picture toggles the mixer's mute, and moving the volume
    // releases it.
    form->MixerMuteImageClick();
    EXPECT_EQ(VM::Instance().Values(MasterMuteId), std::vector<int32_t>{1});
    form->MasterVolumeTrackBar->SetPos(70);
    EXPECT_EQ(VM::Instance().Values(MasterMuteId), std::vector<int32_t>{0});
    changedOutside(MasterMuteId, {1});
    EXPECT_EQ(ComponentTag(form->MixerMuteImage), 1) << "the picture follows a mute made elsewhere";
}

// Another line by its menu item: a mono line with its own range; a line
// without a volume control binds the destination's own.
TEST_F(MasterPanel, AnotherLineOfTheMenuIsBound)
{
    start();
    ASSERT_NE(form->Mixer, nullptr);
    QStringList items;
    for (QAction *a : form->MasterVolumeTrackBarPopupMenu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items.mid(0, 4), (QStringList{QStringLiteral("Virtual Card - Master"), QStringLiteral("Master"),
                                            QStringLiteral("Wave"), QStringLiteral("Phone")}))
        << "Beep has no volume control";

    form->MixerLineMenuClick(2);
    EXPECT_EQ(form->Cfg.MixerLine, 2);
    ASSERT_NE(form->MixerVolumeControl, nullptr);
    EXPECT_EQ(form->MixerVolumeControl->ControlID(), MonoVolumeId);
    EXPECT_FALSE(form->MixerMuteImage->isEnabled()) << "Phone has no mute";
    form->MasterVolumeTrackBar->SetPos(50);
    EXPECT_EQ(VM::Instance().Values(MonoVolumeId)[0], 15);

    form->MixerLineMenuClick(1);
    form->MasterVolumeTrackBar->SetPos(100);
    form->MasterVolumePanTrackBar->SetPos(-50);
    EXPECT_EQ(VM::Instance().Values(WaveVolumeId), (std::vector<int32_t>{200, 100}));

    form->Cfg.MixerLine = 3;
    EXPECT_TRUE(form->BindMixerMaster().isEmpty());
    EXPECT_EQ(form->Cfg.MixerLine, 0);
    EXPECT_EQ(form->MixerVolumeControl->ControlID(), MasterVolumeId);
    EXPECT_TRUE(form->MasterVolumeTrackBar->Hint().contains(QStringLiteral("Master - Master - Master Volume")));
}

TEST_F(MasterPanel, WithoutTheMixerSwitchThePanelHasNoMixerControls)
{
    start({QStringLiteral("-M")});
    EXPECT_TRUE(form->MasterPanel->isVisibleTo(form.get()));
    EXPECT_EQ(form->Mixer, nullptr);
    EXPECT_FALSE(form->MasterVolumeTrackBar->isVisibleTo(form.get()));
    EXPECT_FALSE(form->MixerMuteImage->isVisibleTo(form.get()));
    EXPECT_EQ(VM::Instance().Writes(), 0);
}

TEST_F(MasterPanel, ThePitchLabelNamesTheSemitones)
{
    setIni("Default", "Language", "1");
    start({QStringLiteral("-L1")});
    struct Case {
        int pos;
        const char *text;
    } cases[] = {{3, "Pitch #3"}, {-2, "Pitch b2"}, {12, "Pitch #12"}, {0, "Pitch"}};
    for (const Case &c : cases) {
        form->MasterPitchTrackBar->SetPos(c.pos);
        EXPECT_EQ(form->MasterPitchLabel->text(), QLatin1String(c.text));
        EXPECT_EQ(form->LiveChain->PitchShifter != nullptr, c.pos != 0);
    }
}

// Both captions read in full from the start, before anything moved or played.
TEST_F(MasterPanel, SpeedAndPitchCaptionsShowFromTheStart)
{
    struct Case {
        int language;
        const char *speed, *pitch;
    } cases[] = {{1, "Speed 100%", "Pitch"}, {0, "Geschwindigkeit 100%", "Tonh\u00f6he"}};
    for (const Case &c : cases) {
        form.reset();
        setIni("Default", "Language", QString::number(c.language));
        start({c.language ? QStringLiteral("-L1") : QStringLiteral("-L0")});
        ASSERT_TRUE(form->MasterSpeedLabel->isVisibleTo(form.get()));
        EXPECT_EQ(form->MasterSpeedLabel->text(), QString::fromUtf8(c.speed));
        EXPECT_EQ(form->MasterPitchLabel->text(), QString::fromUtf8(c.pitch));
        // The whole caption shows.
        form->resize(900, 620);
        settle();
        const QLabel *speed = form->MasterSpeedLabel;
        EXPECT_GE(speed->width(), speed->fontMetrics().horizontalAdvance(speed->text()));
    }
}

// With [Flags] SessionTime the master panel's foot shows how long the
// program runs and the time of day at every check tick; without it the strip
// is 5 pixels high and blank.
TEST_F(MasterPanel, TheSessionTimeShowsOnlyWhenSwitchedOn)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        form.reset();
        setIni("Flags", "SessionTime", on ? "1" : "0");
        start();
        holdTimers();
        // One hour, two minutes and three seconds ago.
        form->StartTime = QDateTime::currentDateTime().addSecs(-3723);
        form->TmrCheckTimer();
        ASSERT_TRUE(form->SessionTimePanel->isVisibleTo(form.get()));
        EXPECT_EQ(form->SessionTimePanel->height(), on ? 18 : 5);
        if (on) {
            EXPECT_EQ(form->SessionTimeLabel->text(), QStringLiteral("01:02:03"));
            const QTime shown = QTime::fromString(form->DayTimeLabel->text(), QStringLiteral("HH:mm:ss"));
            ASSERT_TRUE(shown.isValid()) << form->DayTimeLabel->text().toStdString();
            EXPECT_LE(std::abs(shown.secsTo(QTime::currentTime())), 2);
        } else {
            EXPECT_TRUE(form->SessionTimeLabel->text().isEmpty());
            EXPECT_TRUE(form->DayTimeLabel->text().isEmpty());
        }
    }
}

// The space sub-panel's inner layout at several heights (laid out for at
// least 140): the mini spectrum (80 x 30) at the bottom, the pan bar one pixel
// above it, the level meter's area from (2, 24) to the volume bar at x 108,
// the volume bar from y 2 down to that area's bottom, the mute picture at the
// pan bar's top.
TEST_F(MasterPanel, TheSpaceSubPanelLaysItsControlsOutForItsHeight)
{
    start();
    form->resize(1000, 1000);
    struct Case {
        int height, miniTop, panTop, volumeHeight;
    } cases[] = {{300, 270, 249, 227}, {160, 130, 109, 87}, {100, 110, 89, 67}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        form->MasterSpacePanel->setFixedHeight(c.height);
        settle();
        ASSERT_EQ(form->MasterSpacePanel->height(), c.height);
        EXPECT_EQ(form->FFTMiniPaintBox->geometry(), QRect(2, c.miniTop, 80, 30));
        EXPECT_EQ(form->MasterVolumePanTrackBar->geometry(), QRect(2, c.panTop, 106, 20));
        EXPECT_EQ(form->MasterVolumeTrackBar->geometry(), QRect(108, 2, 26, c.volumeHeight));
        EXPECT_EQ(form->MixerMuteImage->pos(), QPoint(108, c.panTop));
    }
}

// A line without a volume control on a destination without one: the error
// button is a square one pixel wider than the volume bar, centred on it.
TEST_F(MasterPanel, TheErrorButtonFollowsTheVolumeBar)
{
    bindToALineWithoutVolume();
    start();
    form->resize(1000, 1000);
    form->MasterSpacePanel->setFixedHeight(300);
    settle();
    ASSERT_NE(form->MixerErrorButton, nullptr);
    EXPECT_EQ(form->MasterVolumeTrackBar->geometry(), QRect(108, 2, 26, 227));
    EXPECT_EQ(form->MixerErrorButton->geometry(), QRect(107, 2 + (227 - 27) / 2, 27, 27));
}

// The error button's picture blinks every 500 ms while the master panel
// shows; a click asks whether to start the mixer wizard, which Yes runs.
TEST_F(MasterPanel, TheErrorButtonBlinksAndOffersTheMixerWizard)
{
    bindToALineWithoutVolume();
    int wizards = 0;
    const auto wizard = TMainForm::ShowAudioConfigWizard;
    TMainForm::ShowAudioConfigWizard = [&wizards](QWidget *, TCfg &) { return ++wizards, false; };
    start();
    settle();
    ASSERT_NE(form->MixerErrorButton, nullptr);
    ASSERT_NE(form->MixerErrorTimer, nullptr);
    EXPECT_TRUE(form->MixerErrorTimer->isActive());
    EXPECT_EQ(form->MixerErrorTimer->interval(), 500);
    const QImage picture = form->MixerErrorButton->GetGlyph();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture, form->MixerErrorImageList->Image(0));
    form->MixerErrorTimerTimer();
    EXPECT_TRUE(form->MixerErrorButton->GetGlyph().isNull());
    form->MixerErrorTimerTimer();
    EXPECT_EQ(form->MixerErrorButton->GetGlyph(), picture);
    form->MasterPanel->hide();
    form->MixerErrorTimerTimer();
    EXPECT_EQ(form->MixerErrorButton->GetGlyph(), picture) << "still while the panel is hidden";
    form->MasterPanel->show();

    const QString hint = form->MixerErrorButton->Hint();
    EXPECT_TRUE(hint.contains(form->Text(QStringLiteral("ErrAudioMixerChannelHasNoSlider"))));
    for (const kls::MsgResult answer : {kls::MsgResult::No, kls::MsgResult::Yes}) {
        dialogs->answer(answer);
        form->MixerErrorButton->Click();
        settle();
        const auto asked = dialogs->asked().last(); // a copy: asked() returns the list by value
        EXPECT_EQ(asked.Text, hint + QStringLiteral("\n\n") + form->Text(QStringLiteral("ErrAudioMixerQueryOpenMixer")));
        EXPECT_EQ(asked.Caption, form->Text(QStringLiteral("Warning")));
        EXPECT_EQ(asked.Buttons, kls::MsgButtons::YesNo);
    }
    EXPECT_EQ(wizards, 1) << "only Yes starts the wizard";
    TMainForm::ShowAudioConfigWizard = wizard;
}

TEST_F(MasterPanel, WithoutAMixerOnlyTheMiniSpectrumMoves)
{
    start({QStringLiteral("-M")});
    form->resize(1000, 1000);
    form->MasterSpacePanel->setFixedHeight(300);
    settle();
    EXPECT_EQ(form->FFTMiniPaintBox->geometry(), QRect(2, 270, 80, 30));
    EXPECT_FALSE(form->MasterVolumeTrackBar->isVisibleTo(form.get()));
}

// What the device plays of a 1 kHz tone of two seconds: the frequency of
// its middle part and how many frames carry it.
struct Heard {
    double frequency = 0;
    size_t frames = 0;
};

Heard Listen(const QByteArray &Pcm)
{
    std::vector<float> left = LeftChannel(Pcm);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::fabs(left[i]) > 0.05f) {
            if (!first)
                first = i;
            last = i;
        }
    Heard h;
    if (last <= first + 8192)
        return h;
    h.frames = last - first + 1;
    const size_t mid = (first + last) / 2 - 4096;
    double best = 0;
    for (double f = 800; f <= 1400; f += 0.5) {
        const double a = dsptest::ToneAmplitude(left.data() + mid, 8192, 1, f, 44100);
        if (a > best) {
            best = a;
            h.frequency = f;
        }
    }
    return h;
}

class SpeedAndPitch : public MasterPanel {
protected:
    Heard playTone(const std::function<void()> &Set)
    {
        const QString tone = file("tone.wav");
        EXPECT_TRUE(SoxWav(tone, {"2", "sine", "1000", "vol", "0.5"}));
        start();
        holdTimers();
        form->StopAll();
        Set();
        const qsizetype before = vb().Played().size();
        EXPECT_TRUE(form->OpenFileIntoSlot(tone, false, false, 1.0f));
        form->RequestPlay(false, 1);
        settle();
        EXPECT_TRUE(form->Session->Playing());
        for (int i = 0; i < 300 && form->Session->Playing(); ++i) {
            play(20);
            settle();
        }
        EXPECT_FALSE(form->Session->Playing()) << "the end stops playing";
        return Listen(vb().Played().mid(before));
    }
};

TEST_F(SpeedAndPitch, Speed110PlaysATenthHigherAndShorter)
{
    const Heard plain = playTone([] {});
    EXPECT_NEAR(plain.frequency, 1000.0, 1.0);
    EXPECT_NEAR(double(plain.frames), 88200.0, 300.0);
    form.reset();
    const Heard fast = playTone([this] { form->MasterSpeedTrackBar->SetPos(110); });
    EXPECT_NEAR(fast.frequency, 1100.0, 1.5);
    EXPECT_NEAR(double(fast.frames), 88200.0 / 1.1, 400.0);
    EXPECT_TRUE(form->MasterSpeedLabel->text().endsWith(QStringLiteral(" 110%")));
}

TEST_F(SpeedAndPitch, ThreeSemitonesUpKeepTheLength)
{
    setIni("Flags", "TransposerMode", "0");
    const Heard up = playTone([this] { form->MasterPitchTrackBar->SetPos(3); });
    EXPECT_NEAR(up.frequency, 1000.0 * std::pow(2.0, 3.0 / 12.0), 3.0);
    EXPECT_NEAR(double(up.frames), 88200.0, 2000.0);
}

// Held pitch with either transposer: the sample-based one and the one over
// the time-stretch library (which once stayed silent, never reset).
TEST_F(SpeedAndPitch, HoldingThePitchKeepsTheToneAtAnotherSpeed)
{
    // The library's own start-up latency is longer than the delay its
    // wrapper compensates, so that mode loses about 0.3 s more of the end.
    const struct {
        const char *mode;
        double slack;
    } modes[] = {{"0", 7000.0}, {"1", 16000.0}};
    for (const auto &[mode, slack] : modes) {
        SCOPED_TRACE(mode);
        form.reset();
        setIni("Flags", "TransposerMode", mode);
        const Heard held = playTone([this] {
            form->MasterSpeedTrackBar->SetPos(125);
            QTest::mouseClick(form->BtnMasterSpeedTranspose, Qt::LeftButton);
            ASSERT_TRUE(form->LiveChain->HoldPitchTransposer);
            form->MasterSpeedTrackBar->SetPos(40);
            EXPECT_EQ(form->MasterSpeedTrackBar->Pos(), 50) << "below 50 % the pitch cannot be held";
            form->MasterSpeedTrackBar->SetPos(125);
        });
        EXPECT_NEAR(held.frequency, 1000.0, 3.0);
        // Shorter by a quarter; the transposer's latency takes a little more.
        EXPECT_NEAR(double(held.frames), 88200.0 / 1.25, slack);
    }
}

// The held pitch is the live chain's state; the button only shows it. A
// button drawn up while the pitch is held must not drop the held pitch at
// the speed bar's next move: the tone stays at its pitch.
TEST_F(SpeedAndPitch, TheHeldPitchIsTheChainsAndTheButtonOnlyShowsIt)
{
    setIni("Flags", "TransposerMode", "0");
    const Heard held = playTone([this] {
        form->MasterSpeedTrackBar->SetPos(125);
        QTest::mouseClick(form->BtnMasterSpeedTranspose, Qt::LeftButton);
        ASSERT_TRUE(form->BtnMasterSpeedTranspose->Down());
        form->BtnMasterSpeedTranspose->SetDown(false);
        form->MasterSpeedTrackBar->SetPos(120);
        EXPECT_TRUE(form->LiveChain->HoldPitchTransposer);
    });
    EXPECT_NEAR(held.frequency, 1000.0, 3.0);
}

// With the pitch held, each move of the speed bar while playing stops
// playback and resumes it half a second after the last move with the new
// processing. At 100 % the held pitch stays chosen (button down, disabled)
// and holds again once the speed leaves 100 %.
TEST_F(SpeedAndPitch, MovingTheBarWithThePitchHeldRestartsPlayback)
{
    const QString tone = file("long.wav");
    ASSERT_TRUE(SoxWav(tone, {"30", "sine", "1000", "vol", "0.5"}));
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(tone, false, false, 1.0f));
    form->MasterSpeedTrackBar->SetPos(125);
    QTest::mouseClick(form->BtnMasterSpeedTranspose, Qt::LeftButton);
    ASSERT_TRUE(form->LiveChain->HoldPitchTransposer);
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    play(200);

    auto resumed = [this] {
        for (QElapsedTimer t; !form->Session->Playing();) {
            if (!t.isValid())
                t.start();
            if (t.elapsed() > 60000)
                return false;
            QTest::qWait(10);
            settle();
        }
        return true;
    };
    const struct {
        int speed;
        bool enabled, holding;
    } moves[] = {{110, true, true}, {100, false, false}, {90, true, true}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.speed);
        // A drag: two changes, one restart after the last.
        form->MasterSpeedTrackBar->SetPos(m.speed + 5);
        form->MasterSpeedTrackBar->SetPos(m.speed);
        EXPECT_FALSE(form->Session->Playing()) << "the change stops playback";
        EXPECT_TRUE(form->StartPlayTimer->isActive());
        EXPECT_EQ(form->StartPlayTimer->interval(), 500);
        EXPECT_TRUE(form->BtnMasterSpeedTranspose->Down()) << "the held pitch stays chosen";
        EXPECT_EQ(form->BtnMasterSpeedTranspose->isEnabled(), m.enabled);
        EXPECT_EQ(bool(form->LiveChain->HoldPitchTransposer), m.holding);
        ASSERT_TRUE(resumed()) << "playback comes back";
        EXPECT_EQ(form->Transport->SpeedNumber, 1);
        EXPECT_DOUBLE_EQ(form->Transport->SpeedFactor, m.speed / 100.0);
        play(100);
        EXPECT_TRUE(form->Session->Playing());
    }

    // Without the held pitch a move restarts the same way.
    QTest::mouseClick(form->BtnMasterSpeedTranspose, Qt::LeftButton);
    ASSERT_TRUE(resumed());
    form->MasterSpeedTrackBar->SetPos(120);
    EXPECT_FALSE(form->Session->Playing());
    EXPECT_TRUE(form->StartPlayTimer->isActive());
    ASSERT_TRUE(resumed());
    EXPECT_FALSE(form->LiveChain->HoldPitchTransposer);
    EXPECT_DOUBLE_EQ(form->Transport->SpeedFactor, 1.2);
}

// With a fixed output rate other than the document's the resampler runs
// also at 100 %, and the pitch can be held there.
TEST_F(SpeedAndPitch, AFixedOutputRateOffersTheHeldPitchAtFullSpeed)
{
    setIni("Playback", "Frequency", "48000");
    const QString tone = file("tone.wav");
    ASSERT_TRUE(SoxWav(tone, {"2", "sine", "1000", "vol", "0.5"}));
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(tone, false, false, 1.0f));
    for (const int speed : {110, 100}) {
        SCOPED_TRACE(speed);
        form->MasterSpeedTrackBar->SetPos(speed);
        EXPECT_DOUBLE_EQ(form->Transport->ResampleRatio, speed / 100.0 * 44100 / 48000) << "48000 Hz out of 44100 Hz";
        EXPECT_TRUE(form->BtnMasterSpeedTranspose->isEnabled());
    }
}

// The mini spectrum takes the meters' frames: a loud 1 kHz tone (bins 11
// and 12 of the 512-point transform at 44.1 kHz: band 8) lights its band
// fully while the 12..15 kHz band stays dark; a reset puts every band out.
TEST_F(MasterPanel, TheMiniSpectrumShowsTheTonesBand)
{
    start();
    ASSERT_TRUE(form->FFTMiniPaintBox->isVisibleTo(form.get()));
    const std::vector<TStereoFrame> tone = dsptest::ToFrames(dsptest::Sine(1024, 1000.0, 44100.0, 0.9), 1);
    form->FeedMiniSpectrum(tone.data(), int(tone.size()));
    EXPECT_EQ(form->MiniSpectrumLevel(8), 13);
    EXPECT_EQ(form->MiniSpectrumLevel(23), 0);
    form->FeedMiniSpectrum(nullptr, 0);
    EXPECT_EQ(form->MiniSpectrumLevel(8), 0);
}

// Fed again and again, the mini spectrum draws only the bands whose lit
// rows changed, at most every 20 ms, and what it shows is what a whole
// drawing of its levels gives.
TEST_F(MasterPanel, TheMiniSpectrumDrawsOnlyTheBandsThatChanged)
{
    start();
    QWidget *box = form->FFTMiniPaintBox;
    ASSERT_TRUE(box->isVisibleTo(form.get()));
    const std::vector<TStereoFrame> tone = dsptest::ToFrames(dsptest::Sine(1024, 1000.0, 44100.0, 0.9), 1);
    clock.advance(30);
    form->FeedMiniSpectrum(tone.data(), int(tone.size()));
    ctltest::drainEvents();
    ctltest::PaintLog log(box);

    // The same tone: the same levels, nothing drawn.
    for (int i = 0; i < 5; ++i) {
        clock.advance(25);
        form->FeedMiniSpectrum(tone.data(), int(tone.size()));
    }
    ctltest::drainEvents();
    EXPECT_TRUE(log.rects.isEmpty()) << log.rects.size() << " paints of an unchanged spectrum";

    // Silence: the lit bands fall by a sixth; only their rows are drawn, and
    // feeds within 20 ms of that drawing change nothing on the screen.
    const std::vector<TStereoFrame> silence(1024, TStereoFrame{0, 0});
    clock.advance(25);
    form->FeedMiniSpectrum(silence.data(), int(silence.size()));
    const int shown8 = form->MiniSpectrumLevel(8);
    EXPECT_EQ(shown8, 11) << "13 falls by a sixth";
    clock.advance(5);
    form->FeedMiniSpectrum(silence.data(), int(silence.size()));
    ctltest::drainEvents();
    ASSERT_EQ(log.rects.size(), 1);
    EXPECT_LT(log.rects[0].width(), box->width() / 2) << "the tone's bands, not the whole box";
    EXPECT_TRUE(log.regions[0].contains(QPoint(3 * 8 + 4, 27 - 2 * 12))) << "band 8's top row went out";
    EXPECT_FALSE(log.regions[0].contains(QPoint(3 * 8 + 4, 27))) << "its bottom row stays lit: not drawn";

    // The band shows the level it had when it was drawn (11), not the one
    // of the feed 5 ms later; every band's LEDs lit up to its shown level.
    const QImage shown = ctltest::shownPixels(box);
    const QColor lit(150, 230, 255), unlit(30, 46, 50);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(ctltest::at(shown, 3 * 8 + 4, 27 - 2 * i), i < shown8 ? lit : unlit) << "row " << i;
    EXPECT_EQ(ctltest::at(shown, 3 * 23 + 5, 27), unlit);
    EXPECT_EQ(ctltest::at(shown, 3 * 8 + 6, 27), QColor(0, 0, 0)) << "the gap between bands";
}

// While playing, the level strip of the control bar shows the level, and
// the mini spectrum the tone; once playing stops both fall back to nothing.
TEST_F(MasterPanel, TheMetersShowWhatPlaysAndClearWhenItStops)
{
    const QString tone = file("tone.wav");
    ASSERT_TRUE(SoxWav(tone, {"3", "sine", "1000", "vol", "0.9"}));
    start();
    holdTimers();
    ASSERT_TRUE(form->AudioLevelPanel->isVisibleTo(form.get()));
    ASSERT_TRUE(form->OpenFileIntoSlot(tone, false, false, 1.0f));
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    for (int i = 0; i < 25; ++i) {
        play(20);
        form->UpdatePositionDisplay();
    }
    // Lit LEDs: bright pixels along the middle row of each meter.
    const auto lit = [this](int Meter) {
        const QImage img = form->AudioLevelPanel->grab().toImage();
        const QRect r = form->AudioLevelPanel->Meter(Meter)->geometry();
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, r.center().y());
            n += std::max({c.red(), c.green(), c.blue()}) >= 128 ? 1 : 0;
        }
        return n;
    };
    for (int m = 0; m < 2; ++m)
        EXPECT_GT(lit(m), form->AudioLevelPanel->Meter(m)->width() / 2) << "meter " << m;
    EXPECT_GT(form->MiniSpectrumLevel(8), 0) << "1 kHz lies in band 8";
    ctltest::saveArtifact(form->AudioLevelPanel, "MainLevelStrip-playing");

    QTest::mouseClick(form->BtnStop, Qt::LeftButton);
    settle();
    ASSERT_FALSE(form->Session->Playing());
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(lit(m), 0) << "meter " << m;
    for (int band = 0; band < 24; ++band)
        EXPECT_EQ(form->MiniSpectrumLevel(band), 0) << "band " << band;
}

TEST_F(MasterPanel, Pictures)
{
    for (int language : {1, 0}) {
        form.reset();
        setIni("Default", "Language", QString::number(language));
        start({language ? QStringLiteral("-L1") : QStringLiteral("-L0")});
        changedOutside(MasterVolumeId, {80, 60});
        form->MasterPitchTrackBar->SetPos(3);
        form->MasterSpeedTrackBar->SetPos(110);
        const std::vector<TStereoFrame> chord = dsptest::ToFrames(dsptest::Sine(1024, 440.0, 44100.0, 0.5), 1);
        form->FeedMiniSpectrum(chord.data(), int(chord.size()));
        form->resize(900, 620);
        settle();
        const QImage panel = form->MasterPanel->grab().toImage();
        EXPECT_TRUE(panel.save(klstest::artifactsFolder()
                               + (language ? QStringLiteral("master-panel-en.png") : QStringLiteral("master-panel-de.png"))));
        EXPECT_GE(panel.height(), 300);
        EXPECT_TRUE(form->grab().save(klstest::artifactsFolder()
                                      + (language ? QStringLiteral("mainwindow-master-en.png")
                                                  : QStringLiteral("mainwindow-master-de.png"))));
    }
}

} // namespace
