#pragma once
// The burn progress window: the status lines of the job (also written to
// the log file), the drive's buffer, track and total progress, cancel with
// a question, and a simulation followed by the real burn. It closes only
// when the drive is idle; then it frees itself and reports the job's
// result. The drive's events reach it only while it exists.

#include "cdengine/core/CDBurnTypes.h"
#include "cdengine/core/SCSITypes.h"
#include "cdengine/core/CdBurnLog.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class TCDBurnAudioTracks;
class TCDBurnDevice;
class TTxtRscAbstract;
class TVclxButton;

class TKlsBurnProcessForm : public QWidget {
    Q_OBJECT
public:
    explicit TKlsBurnProcessForm(QWidget *Owner = nullptr);
    ~TKlsBurnProcessForm() override;

    void SetTxr(TTxtRscAbstract *Value);
    // Held weakly: a drive that goes first is not touched again.
    QPointer<TCDBurnDevice> Device;
    TCDBurnAudioTracks *Tracks = nullptr;
    TBurnSettings BurnSettings;
    std::function<void(TScsiError)> OnResult;
    std::function<void(QWidget *)> OnBurnFinished;

    void Start();
    void AddStatus(const QString &Text);
    void BufferStatus(int Size, int Free);
    void TotalProgress(int Percent);
    void TrackProgress(int Percent);
    void BtnCancelClick();
    TScsiError FinalError() const { return FFinalError; }
    // The job has ended: Cancel reads Close.
    bool CloseMode() const { return FCloseMode; }
    const QString &LogFileName() const { return FLog.FileName(); }

    QPlainTextEdit *Memo;
    QLabel *LabelBuffer, *LabelTrack, *LabelTotal;
    QProgressBar *BufferGauge, *TrackGauge, *TotalGauge;
    TVclxButton *BtnCancel;
    QTimer *StartBurnAfterSimuTimer, *ResetAfterErrorTimer, *BurnFinishedTimer;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    QString Txr(const char *Key) const;
    void BindDevice(const std::function<void(TScsiError)> &Result);
    void UnbindDevice();
    void SimulationResult(TScsiError Error);
    void StartBurnAfterSimuTimerTimer();
    void BurnResult(TScsiError Error);
    void MemoLine(const QString &Text);

    TTxtRscAbstract *FTxr = nullptr;
    TCDBurnLog FLog;
    bool FBound = false; // the device's events are bound to this window
    bool FSimulation = false;
    bool FEjectAfterBurn = false;
    bool FCloseMode = false;
    TScsiError FFinalError = TScsiError::Err_None;
};
