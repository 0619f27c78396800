#pragma once
// The erase window: Start blanks the disc (quick or full, as the burn
// settings say) while the window shows how long it has run and how far the
// drive got; the result is shown, Close closes. The job's lines and its
// result go into the burner's log, as a burn's do. An erase cannot be
// cancelled, so closing the window while it runs waits: the window closes
// itself once the result has arrived. The drive's events reach it only
// while it exists.

#include "cdengine/core/CDBurnTypes.h"
#include "cdengine/core/SCSITypes.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;
class TCDBurnDevice;
class TTxtRscAbstract;
class TVclxButton;

class TKlsCDBurnEraseProcessForm : public QWidget {
    Q_OBJECT
public:
    explicit TKlsCDBurnEraseProcessForm(QWidget *Owner = nullptr);
    ~TKlsCDBurnEraseProcessForm() override;

    void SetTxr(TTxtRscAbstract *Value);
    // Held weakly: a drive that goes first is not touched again.
    QPointer<TCDBurnDevice> Device;
    TBurnSettings BurnSettings;
    std::function<void(TScsiError)> OnResult;

    void BtnClick();
    void BeginErase();
    void EraseResult(TScsiError Error);
    // The drive's progress in percent; below 0 when it does not tell.
    void EraseProgress(int Percent);
    void BtnCancelClick();
    bool Erasing() const { return FErasing; }
    TScsiError FinalError() const { return FFinalError; }

    QLabel *InfoLabel;
    // How far the drive got, as it reports it.
    QProgressBar *EraseGauge;
    TVclxButton *Btn;
    TVclxButton *BtnCancel;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    QString Txr(const char *Key) const;
    void ShowRunning();
    void UnbindDevice();

    TTxtRscAbstract *FTxr = nullptr;
    bool FCloseMode = false;
    bool FErasing = false;
    bool FCloseWhenDone = false;
    int64_t FStartedAt = 0;
    int FPercent = -1;
    QTimer *FClockTimer;
    bool FBound = false; // the device's events are bound to this window
    TScsiError FFinalError = TScsiError::Err_None;
};
