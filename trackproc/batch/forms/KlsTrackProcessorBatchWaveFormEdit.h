#pragma once
// The transport bar under a batch file's overview: play and stop, previous
// and next track, one-second steps, the time display that doubles as a time
// entry, and the button that opens the zoom window with the scan window.
// It owns both windows and the play thread, keeps the play cursor, and
// turns what the windows do into a few events for the file's page.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TMyPlayThread;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchScanForm;
class TTrackProcessorBatchTrackMarks;
class TTrackProcessorBatchWaveFormData;
class TTrackProcessorBatchWaveFormZoom;
class TTxtRscAbstract;

class TTrackProcessorBatchWaveFormEditor : public QWidget {
public:
    // User messages of the bar: from the zoom window (a frame clicked, marks
    // moved, a drag ended), and its own (time entry, play toggle).
    static constexpr int WmSeek = 1024;
    static constexpr int WmMarksChanged = 1025;
    static constexpr int WmMarksModified = 1026;
    static constexpr int WmTimeEntry = 1035;
    static constexpr int WmTogglePlay = 1036;

    explicit TTrackProcessorBatchWaveFormEditor(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchWaveFormEditor() override;

    // Localises and takes the file (its loader open, or none: 44100 Hz and
    // 441000 frames then); rebinds the zoom and scan windows when they exist.
    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg, TTrackProcessorBatchWaveFormData *Data);

    // Clamped to the file. While playing, playback restarts at the frame.
    void Seek(int32_t Frame, bool Centre);
    void MoveCursor(int32_t Frame, bool Centre);
    int32_t Cursor() const { return FCursor; }
    int32_t Frequency() const { return FFrequency; }
    int32_t NumFrames() const { return FNumFrames; }
    double Speed() const { return FSpeed; }
    int FirstTrackNumber() const { return FFirstTrackNumber; }

    void StartPlay(bool Follow);
    void StopPlay(bool Follow);
    bool IsPlaying() const { return bool(FPlayThread); }

    void ShowZoom();
    void BtnScanClick();
    void ToggleScanWindows();
    void RunScan();
    // Stops playback and ends a scan.
    void StopAll();
    bool IsScanning() const;

    // The marks live in the zoom window: 0 tracks without one.
    int TrackCount() const;
    void DeleteTrack(int Index);
    void SelectTrack(int Index);
    void ClearTracks();
    // Makes the zoom window (not shown) so that the marks exist.
    void CreateZoom();
    // The marks (nil without a zoom window); after changing them call
    // RefreshMarks.
    TTrackProcessorBatchTrackMarks *Marks() const;
    // Relists the assistant and repaints the zoom view.
    void RefreshMarks();
    void SetFirstTrackNumber(int N);
    // Plays and shows times at the file's rate times Factor.
    void SetSpeed(double Factor);
    void SetScanButtonVisible(bool Visible);
    bool ScanButtonVisible() const { return FScanButtonVisible; }
    void PlaceWindows();
    void MoveBy(int Dx, int Dy);

    TTrackProcessorBatchWaveFormZoom *Zoom() const { return FZoom.get(); }
    TTrackProcessorBatchScanForm *ScanWindow() const { return FScanWindow.get(); }

    // Handles one of the user messages above (they arrive queued).
    void UserMessage(int Message, int32_t Param2);

    void BtnPlayClick();
    void BtnStopClick();
    void BtnPrevClick();
    void BtnNextClick();
    // Holding a step button: the press, each SeekTimer tick, the release.
    void StepButtonDown(int Direction);
    void SeekTimerTimer();
    void StepButtonUp();
    void ShowTimeEntry();
    void HideTimeEntry();
    // Applies the time entry's text and hides it.
    void ApplyTimeEntry();
    void PlayPosTimerTimer();

    QPushButton *BtnStop;
    QPushButton *BtnPlay;
    QPushButton *BtnPrev;
    QPushButton *BtnBackward;
    QPushButton *BtnForward;
    QPushButton *BtnNext;
    QPushButton *BtnDefaultLayout;
    QPushButton *BtnScan;
    QLabel *TimeLabel;
    QWidget *TimeEditPanel;
    QLineEdit *edTime;
    QPushButton *BtnTimeSet;
    QTimer *PlayPosTimer;
    QTimer *SeekTimer;

    std::function<void(QObject *Sender)> OnPositionChange;
    std::function<void(QObject *Sender)> OnMarksChanged;
    std::function<void(QObject *Sender, bool &Allow)> OnQueryEditMarks;
    std::function<void(QObject *Sender)> OnMarksModified;
    std::function<void(QObject *Sender)> OnScanBegin;
    std::function<void(QObject *Sender, int Percent)> OnScanProgress;
    std::function<void(QObject *Sender)> OnScanDone;
    std::function<void(QObject *Sender, bool &Allow)> OnQueryScan;
    std::function<void(QObject *Sender, int Count, bool &Accept)> OnQueryTrackCount;
    std::function<void(QObject *Sender)> OnTrackCountChanged;
    std::function<void(QObject *Sender, int Index)> OnSelectTrack;
    std::function<void(QObject *Sender, int Index)> OnDeleteTrack;
    std::function<void(QObject *Sender)> OnClearTracks;
    std::function<void(QObject *Sender)> OnDefaultLayout;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void PostUserMessage(int Message, int32_t Param2);
    void WireZoom();
    void WireScanWindow();
    void UpdateTimeLabel();
    void HideAll();
    void ZoomMarksEdited();
    void ScanStarted();
    void ScanTrack(int Index, int32_t Start, int32_t End);
    void ScanFinished();
    void ScanCancelled();
    void SetZoomFollow(bool On);
    void PlaceScanWindow();
    QWidget *TopWindow() const;

    const TTxtRscAbstract *FTexts = nullptr;
    TTrackProcessorBatchCfg *FCfg = nullptr;
    TTrackProcessorBatchWaveFormData *FData = nullptr;
    int32_t FFrequency = 44100;
    int32_t FNumFrames = 441000;
    int32_t FCursor = 0;
    int FFirstTrackNumber = 1;
    double FSpeed = 1.0;
    bool FScanButtonVisible = true;
    std::unique_ptr<TTrackProcessorBatchWaveFormZoom> FZoom;
    std::unique_ptr<TTrackProcessorBatchScanForm> FScanWindow;
    std::unique_ptr<TMyPlayThread> FPlayThread;
    struct TSavedMark {
        int32_t Start;
        int32_t End;
    };
    std::vector<TSavedMark> FSavedMarks;
    // The number of marks when the bar last saw them, to tell a count change.
    int FMarkCount = 0;
    int FSelectedTrack = -1;
    int FSeekDirection = 0;
    bool FSeekWasPlaying = false;
    int FSeekCount = 0;
    bool FHookInstalled = false;
};
