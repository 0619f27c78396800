#pragma once
// The scan window of one batch file: pause, minimum length and threshold,
// start and cancel, progress. The first start reads the file on a worker
// thread; every later start re-splits the stored levels with the settings
// shown, at once and without reading. Hiding the window lets a scan go on
// in the background at idle priority.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class TTrackProcessorBatchCfg;
class TTrackProcessorBatchScanThread;
class TTrackProcessorBatchWaveFormData;
class TTrackProcessorScan;
class TTxtRscAbstract;

class TTrackProcessorBatchScanForm : public QWidget {
public:
    struct TMark {
        int32_t Start = 0;
        int32_t End = 0;
        bool operator==(const TMark &) const = default;
    };

    explicit TTrackProcessorBatchScanForm(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchScanForm() override;

    // Localises, stops a running scan and forgets its levels, and takes the
    // file (its loader open).
    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg, TTrackProcessorBatchWaveFormData *Data);

    void StartScan();
    void Cancel();
    // With Terminate the scan ends now; without it goes on at idle priority.
    void Stop(bool Terminate);
    void Reset();

    bool IsScanning() const { return bool(FThread); }
    bool HasResult() const { return FHasResult; }
    void SetHasResult(bool Value) { FHasResult = Value; }
    bool LevelsStored() const { return FLevelsStored; }
    int Progress() const;
    int TrackCount() const { return int(FMarks.size()); }
    // The tracks found, snapped to the time grid.
    const std::vector<TMark> &Marks() const { return FMarks; }
    void MoveBy(int Dx, int Dy);

    void BtnScanClick();

    QLabel *LabelPause;
    QSpinBox *sedPause;
    QLabel *LabelMinTrackLen;
    QSpinBox *sedMinTrackLen;
    QLabel *LabelTrigger;
    QSpinBox *sedTrigger;
    QCheckBox *cbTriggerLevelAuto;
    QPushButton *BtnScan;
    QPushButton *BtnCancel;
    QProgressBar *Gauge;
    QTimer *TrackSplitFinishedTimer;
    QTimer *TrackSplitAgainTimer;

    std::function<void(QObject *Sender, bool &Allow)> OnQueryScan;
    std::function<void(QObject *Sender)> OnScanStart;
    std::function<void(QObject *Sender)> OnScanCancel;
    std::function<void(QObject *Sender, int Index, int32_t Start, int32_t End)> OnTrack;
    std::function<void(QObject *Sender, int Percent)> OnProgress;
    std::function<void(QObject *Sender)> OnScanFinished;
    std::function<void(QObject *Sender)> OnClose;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void TrackFound(int Index, int32_t Start, int32_t End);
    // Mark Index becomes M, reported on.
    void SetMark(int Index, const TMark &M);
    void TakeTracks();
    void ThreadProgress(int Percent);
    void ThreadEnded();
    void TrackSplitFinishedTimerTimer();
    void TrackSplitAgainTimerTimer();
    void SetControlsEnabled(bool Enabled);
    void JoinThread();

    TTrackProcessorBatchCfg *FCfg = nullptr;
    TTrackProcessorBatchWaveFormData *FData = nullptr;
    std::unique_ptr<TTrackProcessorScan> FScan;
    std::unique_ptr<TTrackProcessorBatchScanThread> FThread;
    std::vector<TMark> FMarks;
    int FFrequency = 44100;
    int FAgainTag = 0;
    bool FLevelsStored = false;
    bool FHasResult = false;
    bool FDestroying = false;
};
