#pragma once
// The erase window: Start blanks the disc (quick or full, as the burn
// settings say), the result is shown, Close closes. An erase cannot be
// cancelled, so closing the window while it runs waits: the window closes
// itself once the result has arrived. The drive's events reach it only
// while it exists.

#include "cdburner/core/CDBurnTypes.h"
#include "cdburner/core/SCSITypes.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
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
    void BtnCancelClick();
    bool Erasing() const { return FErasing; }
    TScsiError FinalError() const { return FFinalError; }

    QLabel *InfoLabel;
    TVclxButton *Btn;
    TVclxButton *BtnCancel;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    QString Txr(const char *Key) const;

    TTxtRscAbstract *FTxr = nullptr;
    bool FCloseMode = false;
    bool FErasing = false;
    bool FCloseWhenDone = false;
    TScsiError FFinalError = TScsiError::Err_None;
};
