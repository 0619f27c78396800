// The main window's device and tool commands: the device buttons, the two
// sides of the master volume with their menus and the mixer dialog's page,
// the recorder filters' buttons, storing the configuration with its notice,
// the audio configuration wizard's binding, the time-grid check, the speed
// and pitch inputs and the effects of the Tools menu.
#include "MainFormFixture.h"
#include "ControlTestSupport.h"

#include "devices/core/AudioMixer.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsSession.h"
#include "devices/core/WavOut.h"
#include "devices/forms/KlsAudioConfigWizard.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "platform/core/IniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "settings/forms/KlsSetup.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace mainformtest;
using namespace kls::mixer;
using VM = VirtualMixerBackend;
using kls::MsgResult;

QString iniValue(const QString &Section, const QString &Key)
{
    return TIniFile(CfgIniFileName()).ReadString(Section, Key, QStringLiteral("<none>"));
}

class DeviceCommands : public MainFormTest {
protected:
    void TearDown() override
    {
        MainFormTest::TearDown();
        TMainForm::ShowAudioConfigWizard = ::ShowAudioConfigWizard;
    }
    void playRamp()
    {
        ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(441000)), true, false, 1.0f));
        form->RequestPlay(false, 1);
        settle();
        ASSERT_TRUE(form->Session->Playing());
    }
};

// A card of the virtual mixer named like the second playback device: a
// playback destination with a volume and a mute, a recording destination
// with two sources and the recording-source list.
std::vector<VM::Device> card(const QString &Name)
{
    auto control = [](uint32_t Id, uint32_t Type, const char *Label, int32_t Max = 100) {
        VM::Control c;
        c.Info.ControlId = Id;
        c.Info.Type = Type;
        c.Info.Minimum = 0;
        c.Info.Maximum = Max;
        c.Info.Name = c.Info.ShortName = Label;
        return c;
    };
    auto line = [](uint32_t Id, uint32_t Target, const char *Label, std::vector<VM::Control> Controls) {
        VM::Line l;
        l.Info.LineId = Id;
        l.Info.Channels = 2;
        l.Info.TargetType = Target;
        l.Info.Name = l.Info.ShortName = Label;
        l.Controls = std::move(Controls);
        return l;
    };
    VM::Device d;
    d.Name = Name.toStdString();
    VM::Destination play;
    play.Own = line(100, TARGET_WAVEOUT, "Master",
                    {control(1, CT_VOLUME, "Master Volume"), control(2, CT_MUTE, "Master Mute", 1)});
    VM::Destination rec;
    rec.Own = line(200, TARGET_WAVEIN, "Capture", {control(3, CT_VOLUME, "Capture Volume")});
    rec.Sources = {line(201, 0, "Line", {control(4, CT_VOLUME, "Line Volume")}),
                   line(202, 0, "Mic", {control(5, CT_VOLUME, "Mic Volume")})};
    d.Destinations = {play, rec};
    return {d};
}

TEST_F(DeviceCommands, DeviceButtonsChooseAndStoreTheDevicesAndPlayOn)
{
    start();
    holdTimers();
    const QStringList outputs = vb().OutputDevices();
    ASSERT_GE(outputs.size(), 2);
    EXPECT_EQ(form->BtnPlayDev[2]->Hint(), outputs[1]) << "button \"2\" is the second device";
    ASSERT_NO_FATAL_FAILURE(playRamp());

    form->BtnPlayDev[2]->Click();
    EXPECT_EQ(form->Cfg.PlaybackDevice, 1);
    EXPECT_EQ(iniValue("Playback", "Device"), "1");
    EXPECT_FALSE(form->Session->Playing()) << "stopped at once";
    settle();
    EXPECT_TRUE(form->Session->Playing()) << "and started again through the message";
    EXPECT_EQ(form->Session->Output()->DevNr(), 1);

    form->BtnPlayDev[0]->Click();
    EXPECT_EQ(form->Cfg.PlaybackDevice, -1) << "\"M\" is the system's default device";
    EXPECT_EQ(iniValue("Playback", "Device"), "-1");

    form->BtnRecordLevel->SetDown(true);
    form->BtnRecordLevelClick();
    ASSERT_TRUE(form->IsRecording());
    form->StopAll();
    settle();
    form->BtnRecordLevel->SetDown(true);
    form->BtnRecordLevelClick();
    ASSERT_TRUE(form->IsRecording());
    form->BtnRecDev[2]->Click();
    EXPECT_FALSE(form->IsRecording()) << "monitoring ends on another recording device";
    EXPECT_EQ(form->Cfg.RecorderDevice, 1);
    EXPECT_EQ(iniValue("Recorder", "Device"), "1");
}

// The buttons of the chosen devices are lit in their side's colours, the
// others silver on white: from the start on, not only after a click.
void expectLit(const std::array<TVclxButton *, 5> &Buttons, int Lit, const QColor &Color, const QColor &Hi)
{
    for (int i = 0; i < 5; ++i) {
        const TVclxButton *b = Buttons[size_t(i)];
        EXPECT_EQ(b->Color(), i == Lit ? Color : QColor(192, 192, 192)) << b->objectName().toStdString();
        EXPECT_EQ(b->ColorHi(), i == Lit ? Hi : QColor(255, 255, 255)) << b->objectName().toStdString();
    }
}

TEST_F(DeviceCommands, TheChosenDeviceButtonsAreLitFromTheStart)
{
    setIni("Playback", "Device", "1");
    setIni("Recorder", "Device", "-1");
    start();
    holdTimers();
    const QColor cyan(0, 255, 255), darkCyan(0, 192, 192), red(255, 0, 0), darkRed(192, 0, 0);
    expectLit(form->BtnPlayDev, 2, cyan, darkCyan);
    expectLit(form->BtnRecDev, 0, red, darkRed);
    EXPECT_TRUE(form->MasterAudioDevicePanel->grab().save(klstest::artifactsFolder() + "master-device-buttons.png"));

    QTest::mouseClick(form->BtnRecDev[1], Qt::LeftButton);
    EXPECT_EQ(form->Cfg.RecorderDevice, 0);
    expectLit(form->BtnRecDev, 1, red, darkRed);
    expectLit(form->BtnPlayDev, 2, cyan, darkCyan);
}

class MixerSides : public DeviceCommands {
protected:
    void SetUp() override
    {
        DeviceCommands::SetUp();
        ASSERT_TRUE(SelectMixerBackend("virtual"));
        VM::Instance().SetDevices(card(QStringLiteral("Virtual Card")));
        setIni("Mixer", "Device", "0");
        setIni("Mixer", "RecorderDevice", "0");
        setIni("Window", "MasterPanel", "1");
    }
    void TearDown() override
    {
        DeviceCommands::TearDown();
        SelectMixerBackend("alsa");
    }
    TAudioMixer &mixer() { return *form->Mixer; }
};

TEST_F(MixerSides, TheSideButtonsOfferTheirMenusAndTheMenusSwitchTheSide)
{
    start();
    holdTimers();
    ASSERT_NE(form->Mixer, nullptr);
    ASSERT_TRUE(form->BtnMixerPlay->Down());

    // The record button only offers its menu: the play side stays.
    form->BtnMixerRecord->Click();
    EXPECT_TRUE(form->BtnMixerRecordPopupMenu->isVisible());
    EXPECT_TRUE(form->BtnMixerPlay->Down());
    EXPECT_FALSE(form->BtnMixerRecord->Down());
    form->BtnMixerRecordPopupMenu->hide();

    trigger("MnuPrepareVolumeForRecord");
    EXPECT_TRUE(form->BtnMixerRecord->Down());
    EXPECT_FALSE(form->BtnMixerPlay->Down());
    EXPECT_EQ(ComponentTag(form->BtnMixerRecord), 1);
    EXPECT_EQ(ComponentTag(form->BtnMixerPlay), 0);
    EXPECT_EQ(form->MixerVolumeControl->ControlID(), 4u) << "the master volume is the first recording source's";
    EXPECT_FALSE(mixer().DialogVisible());

    // The play button while the record side is active keeps it down.
    form->BtnMixerPlay->Click();
    EXPECT_TRUE(form->BtnMixerRecord->Down());
    EXPECT_TRUE(form->BtnMixerPlayPopupMenu->isVisible());
    form->BtnMixerPlayPopupMenu->hide();

    struct Case {
        const char *item;
        bool record, visible;
        TAudioMixerDialogPage page;
    } cases[] = {
        {"MnuOpenAudioMixerPlay", false, true, mdpPlay},
        {"MnuCloseAudioMixerPlay", false, false, mdpPlay},
        {"MnuOpenAudioMixerRecord", true, true, mdpRecord},
        {"MnuOpenAudioMixerRecordWizard", true, true, mdpWizard}, // from the open record page
        {"CloseAudioMixerRecord", true, false, mdpRecord},
        {"MnuOpenAudioMixerRecordWizard", true, true, mdpWizard},
    };
    for (const Case &c : cases) {
        trigger(c.item);
        QTest::qWait(150); // the dialog turns its page a moment later
        EXPECT_EQ(form->BtnMixerRecord->Down(), c.record) << c.item;
        EXPECT_EQ(mixer().DialogVisible(), c.visible) << c.item;
        if (c.visible) {
            EXPECT_EQ(mixer().DialogPage(), c.page) << c.item;
        }
    }
}

TEST_F(MixerSides, AnOpenDialogFollowsTheSideAfterAPauseAndTheSideFollowsTheDialog)
{
    start();
    holdTimers();
    ASSERT_NE(form->Mixer, nullptr);
    trigger("MnuOpenAudioMixerPlay");
    QTest::qWait(150);
    ASSERT_TRUE(mixer().DialogVisible());

    // Another side with the dialog open: its page comes 100 ms later, and
    // the check timer leaves the side alone for three ticks.
    trigger("MnuPrepareVolumeForRecord");
    EXPECT_EQ(mixer().DialogPage(), mdpPlay);
    EXPECT_TRUE(form->AudioMixerSetDialogPageTimer->isActive());
    EXPECT_EQ(form->MixerPageFollowSuppress, 3);
    form->AudioMixerSetDialogPageTimer->stop();
    form->AudioMixerSetDialogPageTimerTimer();
    QTest::qWait(150);
    EXPECT_EQ(mixer().DialogPage(), mdpRecord);

    // The user turns to the play page: after the pause the side follows.
    mixer().SetDialogPage(mdpPlay);
    QTest::qWait(150);
    ASSERT_EQ(mixer().DialogPage(), mdpPlay);
    for (int tick = 0; tick < 3; ++tick) {
        form->TmrCheckTimer();
        EXPECT_TRUE(form->BtnMixerRecord->Down()) << "tick " << tick;
    }
    form->TmrCheckTimer();
    EXPECT_TRUE(form->BtnMixerPlay->Down());
    EXPECT_EQ(form->MixerVolumeControl->ControlID(), 1u);
}

// The captions of a menu's items, titles and lines, without separators.
QStringList captions(const QMenu *Menu)
{
    QStringList items;
    for (const QAction *a : Menu->actions())
        if (!a->isSeparator())
            items << a->text();
    return items;
}

// Tools lists the lines of the active side, as the volume bar's menu does;
// a line chosen there on the record side becomes the recording source.
TEST_F(MixerSides, TheToolsMenuListsTheLinesAndChoosesTheRecordingSource)
{
    std::vector<VM::Device> devices = card(QStringLiteral("Virtual Card"));
    VM::Control mux;
    mux.Info = {6, CT_MUX, 0, 1, 2, "Source", "Input Source"};
    mux.Texts = {"Line", "Mic"};
    devices[0].Destinations[1].Own.Controls.push_back(mux);
    VM::Instance().SetDevices(devices);
    start();
    holdTimers();
    ASSERT_NE(form->Mixer, nullptr);
    QAction *select = form->Item(QStringLiteral("MnuToolsMixerMasterSelect"));
    ASSERT_TRUE(select && select->menu());
    EXPECT_TRUE(select->isVisible());
    EXPECT_EQ(captions(select->menu()), (QStringList{"Virtual Card - Master", "Master"}));

    trigger("MnuPrepareVolumeForRecord");
    EXPECT_EQ(captions(select->menu()), (QStringList{"Virtual Card - Capture", "Capture", "Line", "Mic"}));
    const QList<QAction *> lines = select->menu()->actions();
    const auto mic = std::find_if(lines.begin(), lines.end(), [](QAction *a) { return a->text() == "Mic"; });
    ASSERT_NE(mic, lines.end());
    (*mic)->trigger();
    EXPECT_EQ(form->Cfg.MixerRecorderLine, 2);
    EXPECT_EQ(VM::Instance().Values(6), (std::vector<int32_t>{0, 1})) << "the source list selects Mic";
    EXPECT_EQ(form->MixerVolumeControl->ControlID(), 5u) << "the bars move the Mic's volume";
    const QStringList checked = [&] {
        QStringList names;
        for (const QAction *a : form->MasterVolumeTrackBarPopupMenu->actions())
            if (a->isChecked())
                names << a->text();
        return names;
    }();
    EXPECT_EQ(checked, QStringList{"Mic"}) << "the volume bar's menu marks the same line";

    // The checked line shows its mark left of the caption; the other lines
    // show only the side bar there.
    QMenu *lineMenu = select->menu();
    lineMenu->popup(form->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lineMenu));
    const QImage shot = lineMenu->grab().toImage();
    EXPECT_TRUE(shot.save(klstest::artifactsFolder() + "tools-mixer-lines.png"));
    auto markPixels = [&](const char *Line, const char *Other) {
        // The menu was filled again when the line was chosen.
        const QList<QAction *> now = lineMenu->actions();
        const auto find = [&](const char *Text) {
            return *std::find_if(now.begin(), now.end(), [Text](QAction *a) { return a->text() == Text; });
        };
        const QRect a = lineMenu->actionGeometry(find(Line)), b = lineMenu->actionGeometry(find(Other));
        int differing = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 2; x < 18; ++x)
                differing += shot.pixel(a.left() + x, a.top() + y) != shot.pixel(b.left() + x, b.top() + y);
        return differing;
    };
    EXPECT_GT(markPixels("Mic", "Line"), 10) << "the check mark is drawn";
    EXPECT_EQ(markPixels("Capture", "Line"), 0) << "no mark on unchecked lines";
    lineMenu->hide();

    // Without the mixer setting there is no mixer to choose from.
    form->Cfg.Mixer = false;
    form->UpdateControls(true);
    EXPECT_FALSE(select->isVisible());
    EXPECT_FALSE(form->Item(QStringLiteral("MnuToolsMixer"))->isVisible());
}

// A volume bar that took the focus gives it back after five idle ticks of
// the check timer's key step (every second tick), to the hidden dummy.
TEST_F(MixerSides, TheVolumeBarsGiveTheFocusBackAfterAWhile)
{
    start();
    holdTimers();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (TVclxHTrackBar *bar : {form->MasterVolumeTrackBar, form->MasterVolumePanTrackBar}) {
        ASSERT_TRUE(bar->isEnabled());
        bar->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(bar->hasFocus()) << bar->objectName().toStdString();
        for (int tick = 0; tick < 10; ++tick)
            form->TmrCheckTimer();
        EXPECT_TRUE(bar->hasFocus()) << "five key steps still count down";
        form->TmrCheckTimer();
        form->TmrCheckTimer();
        EXPECT_FALSE(bar->hasFocus()) << bar->objectName().toStdString();
        EXPECT_TRUE(form->FocusDummy->hasFocus());
    }

    // Back from another window the bar has the focus again, and gives it
    // back after the same pause.
    form->MasterVolumePanTrackBar->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(form->MasterVolumePanTrackBar->hasFocus());
    for (int tick = 0; tick < 4; ++tick)
        form->TmrCheckTimer();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(form->MasterVolumePanTrackBar->hasFocus());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(form->MasterVolumePanTrackBar->hasFocus());
    for (int tick = 0; tick < 10; ++tick)
        form->TmrCheckTimer();
    EXPECT_TRUE(form->MasterVolumePanTrackBar->hasFocus()) << "the pause starts again";
    form->TmrCheckTimer();
    form->TmrCheckTimer();
    EXPECT_FALSE(form->MasterVolumePanTrackBar->hasFocus());
}

TEST_F(DeviceCommands, RecorderFilterButtonsShowWhileMonitoringAndOpenTheSetUp)
{
    setIni("Recorder", "Filter01", "fiLimiter");
    setIni("Recorder", "Filter02", "-");
    setIni("Recorder", "Filter03", "no such filter");
    start();
    holdTimers();
    EXPECT_FALSE(form->RecordFiltersPanel->isVisible());
    form->BtnRecordLevel->SetDown(true);
    form->BtnRecordLevelClick();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_TRUE(form->RecordFiltersPanel->isVisible());
    EXPECT_TRUE(form->BtnRecordFilter[0]->isEnabled());
    EXPECT_EQ(form->BtnRecordFilter[0]->Caption(), "fiLimiter");
    for (size_t i : {size_t(1), size_t(2)}) {
        EXPECT_FALSE(form->BtnRecordFilter[i]->isEnabled()) << i;
        EXPECT_TRUE(form->BtnRecordFilter[i]->Caption().isEmpty()) << i;
    }

    // The set-up is modal: it is there, and closed again.
    QString shown;
    ctltest::whenModalShows([&shown](QWidget *Modal) {
        shown = QString::fromLatin1(Modal->metaObject()->className());
        Modal->close();
        return true;
    });
    form->BtnRecordFilter[0]->Click();
    EXPECT_FALSE(shown.isEmpty()) << "the filter's set-up was shown";

    form->BtnRecordFiltersClose->Click();
    EXPECT_FALSE(form->RecordFiltersPanel->isVisible());
    form->BtnRecordLevel->SetDown(false);
    form->BtnRecordLevelClick();
    form->BtnRecordLevel->SetDown(true);
    form->BtnRecordLevelClick();
    EXPECT_TRUE(form->RecordFiltersPanel->isVisible());
    form->BtnRecordLevel->SetDown(false);
    form->BtnRecordLevelClick();
    EXPECT_FALSE(form->RecordFiltersPanel->isVisible()) << "hidden with the end of monitoring";
}

// The mixer's level wizard would take the input a recording is using: it is
// not offered while one runs, and is again afterwards.
// Whatever side the master volume was on, playing puts it on the playback
// side: what plays is heard through it.
TEST_F(MixerSides, PlayingPutsTheMasterVolumeOnThePlaybackSide)
{
    start();
    holdTimers();
    ASSERT_NE(form->Mixer, nullptr);
    trigger("MnuPrepareVolumeForRecord");
    ASSERT_TRUE(form->BtnMixerRecord->Down());
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("ramp.wav", RampWav(50000)), true, false, 1.0f));
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_TRUE(form->BtnMixerPlay->Down());
    EXPECT_FALSE(form->BtnMixerRecord->Down());
    EXPECT_EQ(ComponentTag(form->BtnMixerPlay), 1);
    EXPECT_EQ(ComponentTag(form->BtnMixerRecord), 0);
    form->StopPlayback();
}

TEST_F(MixerSides, NoLevelWizardWhileARecordingRuns)
{
    setIni("Default", "FileType", "0");
    setIni("Flags", "QueryRecord", "0");
    setIni("Recorder", "WaveFormDisplay", "0");
    setIni("Recorder", "EnterFileName", "0");
    start();
    holdTimers();
    ASSERT_NE(form->Mixer, nullptr);
    ASSERT_TRUE(mixer().AllowWizard());
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_FALSE(mixer().AllowWizard());
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
    ASSERT_FALSE(form->IsRecording());
    EXPECT_TRUE(mixer().AllowWizard());
}

// Records what the ini held whenever the notice appeared.
class NoticeWatch : public QObject {
public:
    QStringList Shown;
    int Hidden = 0;

protected:
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::Show)
            Shown << iniValue("Default", "CPUaudio");
        else if (E->type() == QEvent::Hide)
            ++Hidden;
        return false;
    }
};

TEST_F(DeviceCommands, TheWizardsConfigurationIsStoredUnderTheNotice)
{
    start();
    holdTimers();
    TMainForm::ShowAudioConfigWizard = nullptr;
    form->UpdateControls(true);
    EXPECT_FALSE(form->Item("MnuFileMixerWizard")->isEnabled()) << "no wizard, no command";

    NoticeWatch watch;
    form->SaveCfgInfoPanel->installEventFilter(&watch);
    const QByteArray before = klstest::readAll(CfgIniFileName());
    bool ok = false;
    TMainForm::ShowAudioConfigWizard = [&ok](QWidget *, TCfg &Cfg) {
        Cfg.CPUaudio = 55;
        Cfg.PlaybackDevice = 1;
        return ok;
    };
    form->UpdateControls(true);
    trigger("MnuFileMixerWizard");
    EXPECT_EQ(klstest::readAll(CfgIniFileName()), before) << "a cancelled wizard writes nothing";
    EXPECT_TRUE(watch.Shown.isEmpty());

    ok = true;
    trigger("MnuFileMixerWizard");
    EXPECT_EQ(iniValue("Default", "CPUaudio"), "55");
    EXPECT_EQ(iniValue("Flags", "DeviceWizardOk"), "1");
    EXPECT_EQ(watch.Shown, QStringList{"<none>"}) << "the notice shows while the file is written";
    EXPECT_EQ(watch.Hidden, 1);
    EXPECT_FALSE(form->SaveCfgInfoPanel->isVisible());
    EXPECT_EQ(form->SaveCfgInfoPanel->text(), "Saving the settings...");
    EXPECT_TRUE(form->BtnPlayDev[2]->Down()) << "the device buttons show the new device";
    EXPECT_EQ(form->BtnPlayDev[2]->Color(), QColor(0, 255, 255)) << "lit";
    EXPECT_EQ(form->BtnPlayDev[1]->Color(), QColor(192, 192, 192)) << "the former device's button is not";
}

TEST_F(DeviceCommands, RecordingSettingsOpenOnTheRecorderPage)
{
    start();
    holdTimers();
    ASSERT_NO_FATAL_FAILURE(playRamp());
    EXPECT_FALSE(form->Item("MnuRecordSettings")->isEnabled()) << "not while playing";
    form->StopAll();
    form->UpdateControls(true);
    ASSERT_TRUE(form->Item("MnuRecordSettings")->isEnabled());
    bool shown = false;
    ctltest::whenModalShows<TDlgSetup>([&](TDlgSetup *d) {
        shown = true;
        // The dialog turns to its start page from a timer after showing.
        EXPECT_TRUE(QTest::qWaitFor([d] { return d->pgcAudio->currentWidget() == d->TabAudioRecorder; }, 3000));
        EXPECT_EQ(d->pgcMain->currentWidget(), d->TabAudio);
        EXPECT_EQ(d->pgcAudio->currentWidget(), d->TabAudioRecorder);
        d->reject();
    });
    trigger("MnuRecordSettings");
    EXPECT_TRUE(shown);
}

// Frames of a document at 44100 Hz on the grid of 75 units a second (588
// frames a unit), with the answer given.
TEST_F(DeviceCommands, TheTimeGridCheckTrimsTheRangeAlternately)
{
    start();
    holdTimers();
    form->Documents->ActiveWav().Frequency = 44100;
    struct Case {
        const char *what;
        int32_t first, last;
        std::optional<MsgResult> answer;
        bool result;
        int32_t wantFirst, wantLast;
    } cases[] = {
        {"1000 frames cut to one unit", 0, 999, MsgResult::Yes, true, 206, 793},
        {"shorter than a unit", 100, 599, MsgResult::Yes, false, 349, 349},
        {"two units pass without a question", 10, 1185, std::nullopt, true, 10, 1185},
        {"No keeps the range", 0, 999, MsgResult::No, true, 0, 999},
        {"Cancel stops the save", 0, 999, MsgResult::Cancel, false, 0, 999},
    };
    for (const Case &c : cases) {
        if (c.answer)
            dialogs->answer(*c.answer);
        int32_t first = c.first, last = c.last;
        EXPECT_EQ(form->Session->CheckTimeGrid(first, last, true), c.result) << c.what;
        EXPECT_EQ(first, c.wantFirst) << c.what;
        EXPECT_EQ(last, c.wantLast) << c.what;
    }
    const auto asked = dialogs->asked();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last().Caption, "Time grid");
    EXPECT_TRUE(asked.last().Text.contains("1/75 second")) << asked.last().Text.toStdString();

    // Without asking the answer is Yes.
    int32_t first = 0, last = 999;
    EXPECT_TRUE(form->Session->CheckTimeGrid(first, last, false));
    EXPECT_EQ(last - first + 1, 588);

    // "Do not ask again" with No: the grid is switched off and stored.
    dialogs->answer(MsgResult::No, true);
    first = 0, last = 999;
    EXPECT_TRUE(form->Session->CheckTimeGrid(first, last, true));
    EXPECT_EQ(iniValue("Audio", "TimeGridQuery"), "0");
    EXPECT_EQ(iniValue("Audio", "TimeGrid"), "0");
    EXPECT_TRUE(form->Session->CheckTimeGrid(first, last, true)) << "no grid: nothing to check";
}

TEST_F(DeviceCommands, SpeedAndPitchInputs)
{
    start();
    holdTimers();
    ASSERT_NO_FATAL_FAILURE(playRamp());
    TVclxHTrackBar *speed = form->MasterSpeedTrackBar, *pitch = form->MasterPitchTrackBar;
    struct SpeedCase {
        const char *input;
        std::optional<MsgResult> answer;
        int speed;
        bool chosen, hold;
    } speeds[] = {
        {"5", MsgResult::No, 10, false, false},       // clamped to the bar's range
        {"150", MsgResult::Yes, 150, true, true},     // with hold pitch
        {"abc", std::nullopt, 150, true, true},       // no number: nothing
        {"80", MsgResult::Cancel, 150, true, true},   // cancelled: nothing
        {"100", std::nullopt, 100, true, false},      // 100 never asks; nothing to hold there
        {"120", MsgResult::Yes, 120, true, true},     // the kept choice holds again
        {"20", MsgResult::Yes, 50, true, true},       // a held pitch needs half speed
        {"100", std::nullopt, 100, true, false},
        {"130", MsgResult::No, 130, false, false},    // No ends it
        {"100", std::nullopt, 100, false, false},
    };
    for (const SpeedCase &c : speeds) {
        dialogs->answerText(QString::fromLatin1(c.input));
        if (c.answer)
            dialogs->answer(*c.answer);
        trigger("MnuRunPlayVarioSpeed");
        EXPECT_EQ(speed->Pos(), c.speed) << c.input;
        EXPECT_EQ(form->BtnMasterSpeedTranspose->Down(), c.chosen) << c.input;
        EXPECT_EQ(bool(form->LiveChain->HoldPitchTransposer), c.hold) << c.input;
    }
    EXPECT_EQ(dialogs->asked().first().Text, "Enter a value: 10% - 200%");

    // A new pitch while playing restarts playback half a second later; the
    // inputs are made while stopped, so that no restart is pending.
    form->StopAll();
    form->StartPlayTimer->stop();
    settle();

    struct PitchCase {
        const char *input;
        int pitch;
    } pitches[] = {{"b3", -3}, {"#15", 12}, {"3x", 12}, {" B2 ", -2}, {"-20", -12}, {"4", 4}};
    for (const PitchCase &c : pitches) {
        dialogs->answerText(QString::fromLatin1(c.input));
        trigger("MnuRunPlayPitch");
        EXPECT_EQ(pitch->Pos(), c.pitch) << c.input;
    }
    EXPECT_EQ(dialogs->asked().last().Text, "Enter a value: b12 - #12");
    trigger("MnuRunPlayPitchNo");
    EXPECT_EQ(pitch->Pos(), 0);

    // Speed 100 from fast listening restarts at normal speed.
    speed->SetPos(120);
    settle();
    form->StartPlayTimer->stop();
    form->RequestPlay(false, 3);
    settle();
    ASSERT_EQ(form->Transport->SpeedNumber, 3);
    trigger("MnuRunPlayVarioSpeed100");
    EXPECT_EQ(speed->Pos(), 100);
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->SpeedNumber, 1);
}

TEST_F(DeviceCommands, FastListeningKeysOnlyWhilePlaying)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(441000)), true, false, 1.0f));
    QApplication::setActiveWindow(form.get());
    auto key = [this](int N) {
        QTest::keyClick(form.get(), Qt::Key(Qt::Key_0 + N), Qt::ControlModifier);
        settle();
    };
    key(2);
    EXPECT_FALSE(form->Session->Playing()) << "stopped: nothing happens";
    form->RequestPlay(false, 1);
    settle();
    key(2);
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->SpeedNumber, 2);
    key(5);
    EXPECT_EQ(form->Transport->SpeedNumber, 5) << "switched at once";
}

// The check timer sets the marks only when something they show changed: an
// effect switched in the rack (no command of the menus) still moves its
// mark at the next check, and a mark flipped by a click on an item whose
// command changed nothing is set back.
TEST_F(DeviceCommands, TheCheckTimerKeepsTheMenuMarksTrue)
{
    start();
    holdTimers();
    const auto check = [this] {
        form->TmrCheckTimer();
        settle();
    };
    trigger("MnuToolsReverb");
    ASSERT_NE(form->EffectsForm, nullptr);
    QAction *effects = form->Item("MnuToolsEffects");
    QAction *reverb = form->Item("MnuToolsReverb");
    ASSERT_TRUE(effects && reverb);
    check();
    ASSERT_TRUE(form->EffectsForm->SetEffectState(2, -2, 0));
    EXPECT_TRUE(effects->isChecked());
    EXPECT_TRUE(reverb->isChecked());

    for (int round = 0; round < 2; ++round) {
        const bool on = round == 1;
        EXPECT_EQ(form->EffectsForm->SetEffectState(2, on ? 1 : 0, 0), on);
        check();
        EXPECT_EQ(effects->isChecked(), on) << round;
        EXPECT_EQ(reverb->isChecked(), on) << round;
        check();
        EXPECT_EQ(reverb->isChecked(), on) << "still, with nothing changed " << round;
    }

    // A click flips the item's own mark; a command that then changes
    // nothing leaves the state as it was, and the refresh every menu
    // command asks for sets the mark back.
    QAction *master = form->Item("MnuViewMaster");
    ASSERT_TRUE(master);
    const bool shown = master->isChecked();
    master->setChecked(!shown);
    form->RequestMenuRefresh();
    settle();
    EXPECT_EQ(master->isChecked(), shown);
}

TEST_F(DeviceCommands, EffectItemsSwitchTheRacksEffectsAndRestartOnlyWhatPlayed)
{
    start();
    holdTimers();
    EXPECT_TRUE(form->Item("MnuToolsEffects")->isEnabled());
    trigger("MnuToolsReverb");
    ASSERT_NE(form->EffectsForm, nullptr) << "the rack opens first";
    EXPECT_TRUE(form->BtnEffects->Down());
    EXPECT_TRUE(form->EffectsForm->SetEffectState(2, -2, 0));
    EXPECT_FALSE(form->Session->Playing()) << "stopped: it stays stopped";
    form->WMRefreshMenus();
    EXPECT_TRUE(form->Item("MnuToolsEffects")->isChecked());

    ASSERT_NO_FATAL_FAILURE(playRamp());
    trigger("MnuToolsReverb");
    EXPECT_FALSE(form->EffectsForm->SetEffectState(2, -2, 0));
    EXPECT_TRUE(form->Session->Playing()) << "playing: restarted";
    trigger("MnuToolsFFTDNR");
    EXPECT_TRUE(form->EffectsForm->SetEffectState(10, -2, 0)) << "the FFT filter is place 10";
    form->WMRefreshMenus();
    EXPECT_TRUE(form->Item("MnuToolsEffects")->isChecked());

    trigger("MnuToolsEffectsOff");
    settle();
    EXPECT_EQ(form->EffectsForm, nullptr);
    EXPECT_FALSE(form->BtnEffects->Down());
    form->WMRefreshMenus();
    EXPECT_FALSE(form->Item("MnuToolsEffects")->isChecked());
}

// The effects rack works on the current document's length: a new, empty
// document must not leave it on the length of the file it replaced.
TEST_F(DeviceCommands, NewGivesTheEffectsRackTheEmptyDocument)
{
    setIni("Flags", "NewOpenEditor", "0");
    start();
    holdTimers();
    trigger("MnuToolsReverb");
    ASSERT_NE(form->EffectsForm, nullptr);
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(441000)), true, false, 1.0f));
    ASSERT_EQ(form->EffectsForm->NumSamples(), 441000);
    form->BtnNewClick();
    settle();
    ASSERT_FALSE(form->Session->State.EditMode);
    EXPECT_EQ(form->Documents->ActiveWav().NumSamples, 0);
    EXPECT_EQ(form->EffectsForm->NumSamples(), 0);
}

// Tools > Effects > Configure holds every effect item once more: the same
// caption, Tag 1, and switching the effect on shows its window, which the
// plain item leaves hidden.
TEST_F(DeviceCommands, TheConfigureItemsSwitchAnEffectOnWithItsWindow)
{
    start();
    holdTimers();
    QAction *configure = form->Item("MnuToolsEffectsConfigure");
    ASSERT_TRUE(configure && configure->menu());
    const QStringList effects{"MnuToolsEqualizer10", "MnuToolsEqualizer", "MnuToolsReverb", "MnuToolsEcho",
                              "MnuToolsStereoExpander", "MnuToolsVibratoTremolo", "MnuToolsDynamic",
                              "MnuToolsMultiDynamic", "MnuToolsLimiter", "MnuToolsFFTDNR"};
    const QList<QAction *> copies = configure->menu()->actions();
    ASSERT_EQ(copies.size(), effects.size());
    for (int i = 0; i < effects.size(); ++i) {
        SCOPED_TRACE(effects[i].toStdString());
        EXPECT_EQ(copies[i]->text(), form->Item(effects[i])->text());
        EXPECT_FALSE(copies[i]->text().startsWith('#'));
        EXPECT_EQ(ComponentTag(copies[i]), 1);
    }

    trigger("MnuToolsReverb");
    ASSERT_NE(form->EffectsForm, nullptr);
    EXPECT_TRUE(form->EffectsForm->SetEffectState(2, -2, 0)) << "on";
    EXPECT_FALSE(form->EffectsForm->SetEffectState(2, -3, 0)) << "its window hidden";
    trigger("MnuToolsReverb");
    EXPECT_FALSE(form->EffectsForm->SetEffectState(2, -2, 0)) << "off again";

    copies[2]->trigger();
    settle();
    EXPECT_TRUE(form->EffectsForm->SetEffectState(2, -2, 0)) << "on";
    EXPECT_TRUE(form->EffectsForm->SetEffectState(2, -3, 0)) << "its window shown";
    copies[2]->trigger();
    settle();
    EXPECT_FALSE(form->EffectsForm->SetEffectState(2, -2, 0)) << "off again";
}

} // namespace
