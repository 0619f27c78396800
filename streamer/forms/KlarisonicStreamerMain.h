#pragma once
// The streamer's only window and its controller: a small borderless player
// with the station list, the probe and the stream source it starts, and a
// 10 ms stream timer that drives status, titles, decoding, volume, playback,
// the mini spectrum, the link to the main program and the reconnect
// watchdog. One class across three files: KlarisonicStreamerMain.cpp (start,
// settings, controls), KlarisonicStreamerMainStream.cpp (connection, probe,
// stream timer, volume, spectrum) and KlarisonicStreamerMainLink.cpp (link
// messages, pipes, peer watch).

#include "streamer/core/KlarisonicStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLinkFeed.h"
#include "streamer/core/KlarisonicStreamerParams.h"
#include "streamer/core/KlarisonicStreamerTools.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class TCustomIniFile;
class THttpStreamCheckType;
class TKlarisonicStreamer;
class TKlarisonicStreamerFFT;
class TMenuStylerXP;
class TStreamerUrlLabel;
class TTxtRscAdapter;
class TWavOut;
template <class TOwner> struct TIniControlKey;

class TMainForm : public QWidget {
public:
    // ProgramName: the program file's name, which names the settings file.
    TMainForm(const TStreamerParams &Params, const QString &ProgramName, QWidget *Owner = nullptr);
    ~TMainForm() override;

    // Connection control.
    void Connect(bool WithInitCommand);
    void StartProbe();
    void ProbeChecked();
    void Disconnect();
    void Reconnect();
    void RunInitCommand(const QString &Command);

    // Output.
    void StartOutput();
    void StopOutput();

    // Timers.
    void StartupTimerTimer();
    void StreamTimerTimer();
    void StreamTypeQueryCheckedTimerTimer();
    void ReconnectTimerTimer();
    void DelayedConnectTimerTimer();
    void ObserveIniFileChangeTimerTimer();
    void ReConnectAfterIniFileChangedTimerTimer();

    // Link (the link component's events and the pipes it feeds).
    void LinkUserMessage(TKlarisonicStreamerLink::TMessage &Message);
    void LinkCopyData(TKlarisonicStreamerLink::TMessage &Message, const QByteArray &Data);
    void LinkClose(TKlarisonicStreamerLink::TMessage &Message);
    void StartLink();
    void StopLink();
    void CheckLinkPeer();
    void SendLivePipe();
    // The main program's recording ends: everything held goes out at once.
    bool FlushLink();

    // User controls.
    void BtnStartClick();
    void BtnDisconnectClick();
    void coboxURLChange();
    void BtnOpenClick();
    void BtnOpenURLClick();
    void BtnPlayClick();
    void BtnStopClick();
    void BtnEditClick();
    void MnuAutoVolumeClick();
    void MnuTopMostClick();
    void MnuAboutClick();
    void SoundcardMenuClick(QAction *Item);

    // Automatic volume.
    void ResetAutoVolume();
    void ApplyAutoVolume(int16_t *Samples, int Count);

    void UpdateSpectrum();
    void ShowNetImage(int N);

    // State for the tests and the link.
    bool Probing() const { return FProbing; }
    bool Playing() const { return FPlaying; }
    bool ReconnectMode() const { return FReconnectMode; }
    bool SoundOn() const { return FSoundOn; }
    bool LinkActive() const { return FFeed.Active(); }
    bool StartupDone() const { return FStartupDone; }
    TKlarisonicStreamer *Source() const { return FSource; }
    TKlarisonicStreamerLink *Link() const { return FLink; }
    const TKlarisonicStreamerFFT &Spectrum() const { return *FFFT; }
    QString Text(const char *Key) const;
    // Where the background picture shows the program's logo: a click there
    // opens the about box.
    static QRect LogoRect() { return QRect(296, 5, 24, 16); }

    QLabel *lblStatus, *lblTitle, *lblStreamTitle, *lblBitrate;
    TStreamerUrlLabel *lblURL, *lblStreamURL;
    QLabel *Mp3NotAvailableLabel, *RecordImage;
    QProgressBar *PreparePlayGauge;
    QWidget *FFTPaintBox;
    QLabel *NetImage[6];
    QComboBox *coboxURL;
    QPushButton *BtnOpen, *BtnEdit, *BtnDisconnect, *BtnStart, *BtnPlay, *BtnStop;
    QPushButton *BtnAppOptions, *BtnMinimize, *BtnClose;
    QWidget *OpenURLPanel;
    QLineEdit *edURL;
    QPushButton *BtnOpenURL;
    QMenu *OptionsPopupMenu, *MnuSoundcard;
    TMenuStylerXP *MenuStyler = nullptr;
    QAction *MnuTopMost, *MnuAutoVolume, *MnuSoundcardItem, *MnuSoundcardSeparator, *MnuSettings, *MnuAbout,
        *MnuExit;
    QTimer *StartupTimer, *StreamTimer, *StreamTypeQueryCheckedTimer, *ReconnectTimer, *DelayedConnectTimer,
        *ObserveIniFileChangeTimer, *ReConnectAfterIniFileChangedTimer;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    void CreateControls();
    void CheckMp3Decoder();
    void ReadStartSettings();
    bool TestSoundDevice(int Index);
    void BuildSoundcardMenu();
    void LoadStations(const TStationList &List, int Selection);
    int SelectedStation() const;
    const TStreamConnectionInfo *Station(int Index) const;
    void SetStatus(const QString &Text);
    void SetStatusKey(const char *Key);
    void ShowError(const char *Key);
    void ReturnToIdle(const char *Key);
    void CreateSource(int Type, bool Direct);
    void HandleNewState(uint8_t State, int64_t Now);
    void UpdateGauge(uint8_t State, int64_t Now);
    void HandleTitlesAndAudio(int64_t Now, bool &BlockDone);
    // A decode buffer of at least a block's samples goes to the card.
    void CompleteBlock(bool &BlockDone);
    void Watchdog();
    int StationIndexForIni();
    // The settings file's modification time in ms; -1 without the file.
    qint64 IniFileTime() const;
    void ApplyRemoteMode();
    void FFTPaintBoxPaint(const QRect &Area);
    // Brings the mini spectrum's picture to the current levels.
    void DrawSpectrumLevels();
    // Repaints the columns of the mini spectrum whose level changed.
    void RepaintSpectrum();
    void HideOpenURLPanel();
    void PlaceEditor(QWidget *Editor);
    void WriteSetting(const std::function<void(TCustomIniFile &)> &Write);
    // The window's own keys of the settings file and the controls (or
    // fields) that show them: one table reads and writes them.
    enum class TSettingKeyId { MainX, MainY, TopMost, Device, Sound, AutoGain, OpenURL };
    static const TIniControlKey<TMainForm> SettingKeys[];
    static const TIniControlKey<TMainForm> &SettingKey(TSettingKeyId Id);
    void WriteSetting(TSettingKeyId Id);

    TStreamerParams FParams;
    QString FIniPath;
    std::unique_ptr<TCustomIniFile> FIni;
    TTxtRscAdapter *FTxr = nullptr;
    TKlarisonicStreamerLink *FLink = nullptr;
    TStreamerLinkFeed FFeed;
    TWavOut *FOutput = nullptr;
    std::unique_ptr<TKlarisonicStreamerFFT> FFFT;
    // The mini spectrum is painted at most this often.
    static constexpr int SpectrumPaintMs = 80;
    // The stream timer's tick. A tick that came late takes the frames that
    // are due since, up to this many (the link's pacing counts one a tick).
    static constexpr int StreamTickMs = 10;
    static constexpr int MaxReadsPerTick = 16;
    int64_t FSpectrumMs = 0; // when the spectrum was analysed last
    // The mini spectrum as drawn, the level each column shows (-1: not
    // drawn yet) and the part drawn since the last paint.
    QImage FSpectrumImage;
    std::array<int, 24> FPaintedLevels{};
    QRect FSpectrumDirty;
    int64_t FSpectrumPaintMs = 0;
    THttpStreamCheckType *FProbe = nullptr;
    TKlarisonicStreamer *FSource = nullptr;
    TStationList FStations;

    bool FProbing = false, FPlaying = false, FReconnectMode = false, FStartupDone = false;
    bool FLinkUrlReceived = false;
    // The peer window looked for at most once a second: the link's watch and
    // the program's end share one look.
    bool FSoundOn = false, FDeviceWorks = false, FTopMost = false;
    int FDeviceIndex = -1;
    QString FFreeURL;
    int FRemoteStation = -1;
    int FLastState = -1;
    int64_t FStartStamp = 0;
    int FShownBitrate = -1, FShownRate = -1;
    std::vector<int16_t> FDecode;
    int FDecodeFill = 0;
    int64_t FBlockTimeMs = 0; // wall clock
    int FBlockLength = 0;
    std::deque<std::pair<QString, int64_t>> FTitles;
    QString FLastTitle;
    int64_t FLastPeerSecond = 0;
    // The peer window that was sent all it asked for (empty: none).
    QString FFlushedPeer;
    struct TAutoVolume {
        double e = 16383.5, a2 = 0, s = 16383.5, a3 = 0, h = 0, a4 = 0;
        // 1 / (a + 1) of each coefficient: a multiplication per sample
        // where the formula divides.
        double r2 = 1, r3 = 1, r4 = 1;
    } FVolume[2];
    std::vector<uint8_t> FLiveBuffer;
    qint64 FIniTime = 0;
    int FReconnectCount = 0;
    int FNetImage = 0;
    int64_t FNetAnimateMs = 0;
    QPoint FStartPos;
    QPoint FDragPoint, FDragWindow;
    bool FDragging = false;
    // The left button went down on the logo.
    bool FPressOnLogo = false;
};
