#pragma once
// The main window's controls and timers, which its parts and tests reach by
// their names, and the small types its handlers use: a timer that keeps a
// number, the messages the window posts to itself, a control's number.

#include <QEvent>
#include <QTimer>

#include <array>

class QLabel;
class QMdiArea;
class QProgressBar;
class QWidget;
class TCDPlayerForm;
class TKlsControlBar;
class TKlsStatusBar;
class TKlsTimePanel;
class TVclxAudioLevelVolumePanel;
class TVclxButton;
class TVclxHTrackBar;

// A timer with the number the handlers keep in it.
class TTimer : public QTimer {
public:
    using QTimer::QTimer;
    int Tag = 0;
};

// The main window's messages to itself, each posted so that its handler
// runs from the event loop after the one that asked for it; InstanceHash
// and Halt are also what another instance asks through the window link.
enum class TMainMessage {
    StartupStage1,
    StartupStage2,
    StartupStage3,
    TrayIcon,
    BringToFront,
    HideQuiet,
    ReopenDisplays,
    ControlBarLayout,
    InstanceHash,
    StopPlay,
    StopRecord,
    AskClearClipboard,
    RefreshMenus,
    OpenFile,
    Halt,
};

// A message posted to the main window (which, wParam, lParam).
class TMainFormMessage : public QEvent {
public:
    static QEvent::Type EventType();
    TMainFormMessage(TMainMessage Msg, qint64 Param1, qint64 Param2)
        : QEvent(EventType()), Msg(Msg), Param1(Param1), Param2(Param2)
    {
    }
    TMainMessage Msg;
    qint64 Param1;
    qint64 Param2;
};

// The number a control carries for its handlers (0 when none was set).
int ComponentTag(const QObject *Component);
void SetComponentTag(QObject *Component, int Tag);

// The window's controls and timers (TMainForm has them as its own).
struct TMainFormControls {
    QMdiArea *MdiArea = nullptr;
    TKlsStatusBar *StatusBar = nullptr;
    QWidget *TopControlPanel = nullptr;
    QWidget *TopControlRightPanel = nullptr;
    TKlsControlBar *ControlBar = nullptr;
    QWidget *MainPanel = nullptr;
    QWidget *CtrlPanel = nullptr;
    QWidget *OptionsPanel = nullptr;
    QWidget *ExtraPanel = nullptr;
    QWidget *LEDPanel = nullptr;
    QWidget *PlayPosiPanel = nullptr;
    QWidget *MasterPanel = nullptr;
    TCDPlayerForm *CDPlayerForm = nullptr;
    TKlsTimePanel *TimePanel = nullptr;
    TKlsTimePanel *TotalTimePanel = nullptr;
    TVclxHTrackBar *TimeTrackBar = nullptr;
    TVclxHTrackBar *FocusDummy = nullptr;
    TVclxAudioLevelVolumePanel *AudioLevelPanel = nullptr;
    QLabel *StartPlayInfoPanel = nullptr;
    QLabel *AppOverloadInfoPanel = nullptr;
    QLabel *MasterSpeedLabel = nullptr;
    QWidget *WavLoadStreamProgressPanel = nullptr;
    QProgressBar *WavLoadStreamProgressGauge = nullptr;
    QLabel *WavLoadStreamBitrateLabel = nullptr;
    TVclxButton *BtnCancelLoadingStream = nullptr;
    TVclxButton *BtnNew = nullptr, *BtnLoad = nullptr, *BtnSave = nullptr, *BtnEdit = nullptr,
                *BtnSongList = nullptr;
    TVclxButton *BtnRecord = nullptr, *BtnRewind = nullptr, *BtnBackward = nullptr, *BtnForward = nullptr,
                *BtnEndPos = nullptr, *BtnRecordLevel = nullptr, *BtnPlay = nullptr, *BtnStop = nullptr,
                *BtnPause = nullptr, *BtnLoop = nullptr;
    TVclxButton *BtnSetup = nullptr, *BtnSpecial = nullptr, *BtnTrackProcessor = nullptr, *BtnCDBurn = nullptr,
                *BtnWizard = nullptr;
    TVclxButton *BtnMaster = nullptr, *BtnFFTdisplay = nullptr, *BtnOscilloscopeDisplay = nullptr,
                *BtnExtraDisplay = nullptr, *BtnEffects = nullptr, *BtnPlugins = nullptr, *BtnAudioCD = nullptr,
                *BtnAudioTimer = nullptr;
    std::array<TVclxButton *, 5> BtnPlayDev{};
    std::array<TVclxButton *, 5> BtnRecDev{};
    // Timers.
    TTimer *TmrClose = nullptr;
    TTimer *TmrCheck = nullptr;
    TTimer *SeekTimer = nullptr;
    TTimer *PlayProcTimer = nullptr;
    TTimer *StartPlayTimer = nullptr;
    TTimer *PlayWaitStreamTimer = nullptr;
};
