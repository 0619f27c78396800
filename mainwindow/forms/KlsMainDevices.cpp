// The device buttons of the master panel, the two sides of the master volume
// with their popup menus, the mixer dialog's scheduled page, the buttons of
// the recorder filters, storing the configuration with its notice, the audio
// configuration wizard, the recording settings and the time-grid check
// before saving.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavOut.h"
#include "devices/forms/KlsAudioConfigWizard.h"
#include "filters/forms/framework/KlsFilterProcessBlock.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "platform/core/DialogService.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <cmath>

// Holding the free function of the same name in a std::function lets the wizard be exchanged
// without touching the caller; an empty one makes RunAudioConfigWizard return false.
std::function<bool(QWidget *, TCfg &)> TMainForm::ShowAudioConfigWizard = ::ShowAudioConfigWizard;

namespace {

// Captions are text keys, translated with the window's other texts.
QAction *AddItem(QMenu *Menu, const QString &Name)
{
    QAction *a = Menu->addAction(QLatin1Char('#') + Name);
    a->setObjectName(Name);
    return a;
}

} // namespace

// Expects the device and mixer buttons and the central widget to exist already, because it hangs
// handlers on them. The menus, timer, filter panel and notice label it creates are used unchecked
// by the methods below, so it has to run before those.
void TMainForm::BindDeviceCommands()
{
    for (TVclxButton *b : BtnPlayDev)
        b->OnClick = [this, b](QObject *) { BtnPlayDevClick(b); };
    for (TVclxButton *b : BtnRecDev)
        b->OnClick = [this, b](QObject *) { BtnRecDevClick(b); };

    // Each side's button keeps the active side down and offers the side's menu.
    auto popup = [this](TVclxButton *Button, QMenu *&Menu, bool Record, const QString &Mixer,
                        const QString &Close) {
        Menu = new QMenu(this);
        Menu->setObjectName(Record ? QStringLiteral("BtnMixerRecordPopupMenu") : QStringLiteral("BtnMixerPlayPopupMenu"));
        const QString side = Record ? QStringLiteral("Record") : QStringLiteral("Play");
        connect(AddItem(Menu, QStringLiteral("MnuPrepareVolumeFor") + side),
                &QAction::triggered, this, [this, Record] { MnuPrepareVolumeClick(Record); });
        Menu->addSeparator();
        connect(AddItem(Menu, Mixer), &QAction::triggered, this,
                [this, Record] { MnuPrepareVolumeClick(Record, Record ? mdpRecord : mdpPlay); });
        if (Record)
            connect(AddItem(Menu, QStringLiteral("MnuOpenAudioMixerRecordWizard")),
                    &QAction::triggered, this, [this] { MnuPrepareVolumeClick(true, mdpWizard); });
        connect(AddItem(Menu, Close), &QAction::triggered, this,
                [this] { ShowMixerDialog(false, -2, mdpDevice, -2); });
        Button->OnClick = [this, Button, Record](QObject *) {
            // A group button comes down when clicked: the active side stays down.
            const bool recordSide = ComponentTag(BtnMixerRecord) == 1;
            // The number set by MnuPrepareVolumeClick tells the active side, since the click has
            // already changed the buttons' own state. With Record active, a click on the Play
            // button puts Record down again and merely opens the Play menu.
            BtnMixerPlay->SetDown(!recordSide);
            BtnMixerRecord->SetDown(recordSide);
            (Record ? BtnMixerRecordPopupMenu : BtnMixerPlayPopupMenu)
                ->popup(Button->mapToGlobal(QPoint(0, Button->height())));
        };
    };
    popup(BtnMixerPlay, BtnMixerPlayPopupMenu, false, QStringLiteral("MnuOpenAudioMixerPlay"),
          QStringLiteral("MnuCloseAudioMixerPlay"));
    popup(BtnMixerRecord, BtnMixerRecordPopupMenu, true, QStringLiteral("MnuOpenAudioMixerRecord"),
          QStringLiteral("CloseAudioMixerRecord"));

    AudioMixerSetDialogPageTimer = new TTimer(this);
    AudioMixerSetDialogPageTimer->setObjectName(QStringLiteral("AudioMixerSetDialogPageTimer"));
    // Starting a single-shot timer that is still running restarts its 100 ms, so of several
    // requests in quick succession only the last page is applied.
    AudioMixerSetDialogPageTimer->setSingleShot(true);
    AudioMixerSetDialogPageTimer->setInterval(100);
    connect(AudioMixerSetDialogPageTimer, &QTimer::timeout, this, &TMainForm::AudioMixerSetDialogPageTimerTimer);

    // The recorder filters' buttons, shown over the documents while monitoring.
    RecordFiltersPanel = new QWidget(centralWidget());
    RecordFiltersPanel->setObjectName(QStringLiteral("RecordFiltersPanel"));
    RecordFiltersPanel->setAutoFillBackground(true);
    for (int i = 0; i < 3; ++i) {
        auto *b = new TVclxButton(RecordFiltersPanel);
        b->setObjectName(QStringLiteral("BtnRecordFilter%1").arg(i + 1));
        SetComponentTag(b, i + 1);
        b->SetHint(QStringLiteral("#HintRecordFilters"));
        // Buttons 110 wide with a gap of 2 start at 2, 114 and 226; the close button follows at
        // 338, and the panel ends 2 behind it, at 361.
        b->setGeometry(2 + 112 * i, 2, 110, 21);
        b->OnClick = [this, i](QObject *) { BtnRecordFilterClick(i + 1); };
        BtnRecordFilter[size_t(i)] = b;
    }
    BtnRecordFiltersClose = new TVclxButton(RecordFiltersPanel);
    BtnRecordFiltersClose->setObjectName(QStringLiteral("BtnRecordFiltersClose"));
    BtnRecordFiltersClose->SetCaption(QStringLiteral("#BtnRecordFiltersClose"));
    BtnRecordFiltersClose->setGeometry(2 + 112 * 3, 2, 21, 21);
    BtnRecordFiltersClose->OnClick = [this](QObject *) { RecordFiltersPanel->hide(); };
    RecordFiltersPanel->resize(2 + 112 * 3 + 23, 25);
    RecordFiltersPanel->hide();

    SaveCfgInfoPanel = new QLabel(QStringLiteral("#SaveCfgInfo"), centralWidget());
    SaveCfgInfoPanel->setObjectName(QStringLiteral("SaveCfgInfoPanel"));
    SaveCfgInfoPanel->setAutoFillBackground(true);
    SaveCfgInfoPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SaveCfgInfoPanel->setMargin(8);
    QPalette pal = SaveCfgInfoPanel->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    SaveCfgInfoPanel->setPalette(pal);
    SaveCfgInfoPanel->hide();

    BindItem("MnuFileMixerWizard", [this] {
        StopAll();
        RunAudioConfigWizard();
    });
}

void TMainForm::BindItem(const char *Name, std::function<void()> Handler)
{
    if (QAction *a = Item(QLatin1String(Name)))
        connect(a, &QAction::triggered, this, std::move(Handler));
}

void TMainForm::BtnPlayDevClick(TVclxButton *Button)
{
    // Has to be read before StopPlayback, or the wish to go on playing would be lost.
    const bool playing = Session->Playing();
    StopPlayback();
    Cfg.PlaybackDevice = ComponentTag(Button);
    // While the start stages restore the buttons the choice is not written back.
    if (LayoutReady)
        WritePlaybackDevice(Cfg, Cfg.PlaybackDevice);
    // The button's hint serves as the device name by which the mixer is looked up, so it has to
    // hold that name and not a free text.
    SelectMixerByName(Button->Hint(), false);
    ColorDeviceButtons();
    if (playing)
        RequestPlay(Transport->Backward, Transport->SpeedNumber);
}

// Monitoring and recording both end before the device number changes, and unlike playback neither
// is started again here.
void TMainForm::BtnRecDevClick(TVclxButton *Button)
{
    StopLevelMonitoring();
    StopRecording();
    Cfg.RecorderDevice = ComponentTag(Button);
    if (LayoutReady)
        WriteRecorderDevice(Cfg, Cfg.RecorderDevice);
    ColorDeviceButtons();
    SelectMixerByName(Button->Hint(), true);
}

// The mixer of one side; an open dialog turns to the side's page, unless
// the level wizard holds it on its own.
void TMainForm::SelectSideMixer(int &Device, int Page)
{
    if (!Mixer)
        return;
    // Noted before the mixer is exchanged, so that a page is scheduled only for a dialog that was
    // already open.
    const bool open = Mixer->DialogVisible();
    SelectMixerDevice(Device);
    if (open && Mixer->DialogPage() != mdpWizard)
        ScheduleMixerDialogPage(Page);
}

void TMainForm::SelectPlaybackMixer()
{
    SelectSideMixer(Cfg.MixerDevice, mdpPlay);
}

void TMainForm::SelectRecordingMixer()
{
    SelectSideMixer(Cfg.MixerRecorderDevice, mdpRecord);
}

void TMainForm::ScheduleMixerDialogPage(int Page)
{
    // Makes the next three calls of FollowMixerDialogPage pass without effect. Otherwise, after a
    // change from Play to Record, the follower could still find the Play page with the Play button
    // up and switch the side back before the timer fires.
    MixerPageFollowSuppress = 3;
    AudioMixerSetDialogPageTimer->Tag = Page;
    AudioMixerSetDialogPageTimer->start();
}

void TMainForm::AudioMixerSetDialogPageTimerTimer()
{
    if (!Mixer)
        return;
    // The dialog may have been closed during the 100 ms, so it is shown again before its page is
    // set.
    if (!Mixer->DialogVisible())
        ShowMixerDialog(true, -2, mdpDevice, -2);
    Mixer->SetDialogPage(TAudioMixerDialogPage(AudioMixerSetDialogPageTimer->Tag));
}

void TMainForm::FollowMixerDialogPage()
{
    if (!Mixer)
        return;
    if (MixerPageFollowSuppress > 0) {
        --MixerPageFollowSuppress;
        return;
    }
    if (!Mixer->DialogVisible())
        return;
    const TAudioMixerDialogPage page = Mixer->DialogPage();
    // Testing for a button that is up limits the switch to a real change; without it, each call on
    // an unchanged page would select the mixer again. The wizard page counts as part of the
    // recording side.
    if (page == mdpPlay && !BtnMixerPlay->Down())
        MnuPrepareVolumeClick(false);
    else if ((page == mdpWizard || page == mdpRecord) && !BtnMixerRecord->Down())
        MnuPrepareVolumeClick(true);
}

// Makes one side active: the numbers, the down states, the mixer and the mute display change
// together. A negative Page stops there, while one from 0 up also opens the dialog on that page.
void TMainForm::MnuPrepareVolumeClick(bool Record, int Page)
{
    SetComponentTag(BtnMixerPlay, Record ? 0 : 1);
    SetComponentTag(BtnMixerRecord, Record ? 1 : 0);
    BtnMixerPlay->SetDown(!Record);
    BtnMixerRecord->SetDown(Record);
    if (Record)
        SelectRecordingMixer();
    else
        SelectPlaybackMixer();
    ShowMixerMute();
    // Selecting the mixer may have scheduled the side's page. With the dialog open on Play and the
    // wizard asked for, that timer would replace the wizard with the Record page after 100 ms.
    if (Page >= 0) {
        // The page asked for wins over the side's own.
        AudioMixerSetDialogPageTimer->stop();
        ShowMixerDialog(true, -1, Page, -1);
    }
}

void TMainForm::ShowRecordFiltersPanel(bool Show)
{
    if (!Show || !RecordingSession->HasFilters()) {
        RecordFiltersPanel->hide();
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        const bool exists = RecordingSession->Filter(int(i)) != nullptr;
        BtnRecordFilter[i]->SetCaption(exists ? Cfg.RecorderFilter[i].trimmed() : QString());
        BtnRecordFilter[i]->setEnabled(exists);
    }
    RecordFiltersPanel->move(MasterPanel->isVisible() ? GetMasterAreaRight() + 10 : 10,
                             TopControlPanel->geometry().bottom() + 10);
    RecordFiltersPanel->raise();
    RecordFiltersPanel->show();
}

void TMainForm::BtnRecordFilterClick(int Tag)
{
    if (Tag < 1 || Tag > 3)
        return;
    // The cast gives null for a missing filter as well as for one that is not a
    // TRealTimeFilterProcessor, and the click then does nothing.
    if (auto *filter = dynamic_cast<TRealTimeFilterProcessor *>(RecordingSession->Filter(Tag - 1)))
        filter->ShowSetup();
}

// Measured in the central widget's coordinates, in which the filter panel and the notice are
// placed. With the master panel ending at 300, a visible effects panel 120 wide and the split
// panel hidden, the result is 420; with the master panel hidden it is 0.
int TMainForm::GetMasterAreaRight() const
{
    if (!MasterPanel->isVisible())
        return 0;
    int right = MasterPanel->mapTo(centralWidget(), QPoint(MasterPanel->width(), 0)).x();
    for (const QWidget *w : {MasterEffectsPanel, MasterEffectsHSplitPanel})
        if (w->isVisible())
            right += w->width();
    return right;
}

void TMainForm::StoreConfigWithNotice(const TCfg &Data)
{
    SaveCfgInfoPanel->adjustSize();
    SaveCfgInfoPanel->move(GetMasterAreaRight() + 10, TopControlPanel->geometry().bottom() + 10);
    SaveCfgInfoPanel->raise();
    SaveCfgInfoPanel->show();
    // Lets the label be painted before the writing holds up the event loop. Leaving out user input
    // keeps clicks and keys from starting another command in the middle of storing; they are
    // delivered afterwards.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    WriteCfg(Data);
    SaveCfgInfoPanel->hide();
}

bool TMainForm::RunAudioConfigWizard()
{
    if (!ShowAudioConfigWizard)
        return false;
    // The wizard works on a copy: a cancelled run leaves everything as it was.
    TCfg work = Cfg;
    if (!ShowAudioConfigWizard(this, work))
        return false;
    // Read before Cfg is replaced, as the comparison at the end needs the old value.
    const bool mixerBefore = Cfg.Mixer;
    Cfg = work;
    // Set after the copy, which would overwrite it, and before storing, so that it is written too.
    Cfg.DeviceWizardOk = true;
    StoreConfigWithNotice(Cfg);
    ResetRecorderSettings();
    FillDeviceButtons();
    if (BtnMixerPlay->Down())
        SelectPlaybackMixer();
    else
        SelectRecordingMixer();
    if (Cfg.Mixer != mixerBefore && MasterSpacePanel->isVisible())
        BtnMasterClick();
    return true;
}

