/*
 * Runs an erase and shows how it ended, with one button that first starts and later closes. Device
 * and BurnSettings have to be set before BeginErase, which binds the device's result event and
 * starts the work; EraseResult shows the outcome and sets FCloseMode. FErasing holds off a second
 * start, a cancel and a close in between, and FCloseWhenDone remembers such a close for
 * EraseResult to carry out. OnResult is called from closeEvent, not when the erase ends.
 */
#include "cdburner/forms/cdburneraseprocessform.h"

#include "cdburner/core/cdburndevice.h"
#include "cdburner/forms/cdburntexts.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/ui/TxtRscAdapt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

TKlsCDBurnEraseProcessForm::TKlsCDBurnEraseProcessForm(QWidget *Owner)
    : QWidget(Owner, Qt::Window | Qt::Dialog | Qt::WindowStaysOnTopHint), InfoLabel(new QLabel(this)),
      Btn(new TVclxButton(this)), BtnCancel(new TVclxButton(this))
{
    setObjectName(QStringLiteral("KlsCDBurnEraseProcessForm"));
    setWindowTitle(QStringLiteral("#Erasing"));
    // Qt deletes the window through the event loop after an accepted close, so a method that calls
    // close() can still return normally. The window has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setWordWrap(true);
    InfoLabel->setMinimumSize(361, 49);
    Btn->setObjectName(QStringLiteral("Btn"));
    Btn->SetCaption(QStringLiteral("#Start"));
    Btn->SetDefault(true);
    Btn->setFixedSize(97, 25);
    Btn->OnClick = [this](QObject *) { BtnClick(); };
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetCancel(true);
    BtnCancel->setFixedSize(97, 25);
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn);
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(InfoLabel, 1);
    layout->addLayout(buttons);
    setFixedSize(392, 105);
}

TKlsCDBurnEraseProcessForm::~TKlsCDBurnEraseProcessForm()
{
    if (Device)
        Device->OnResult = nullptr;
}

void TKlsCDBurnEraseProcessForm::SetTxr(TTxtRscAbstract *Value)
{
    FTxr = Value;
    LocalizeComponent(FTxr, this, true);
}

QString TKlsCDBurnEraseProcessForm::Txr(const char *Key) const { return TextOf(FTxr, Key); }

void TKlsCDBurnEraseProcessForm::BtnClick()
{
    if (FCloseMode)
        close();
    else
        BeginErase();
}

void TKlsCDBurnEraseProcessForm::BeginErase()
{
    if (!Device || FErasing)
        return;
    int read = 0, maxRead = 0, maxWrite = 0, write = 0;
    // Erases at the highest write speed and leaves the read speed as it is. If the speeds cannot
    // be read, the erase goes ahead with the drive's present ones.
    if (Device->GetSpeeds(read, maxRead, maxWrite, write))
        Device->SetSpeeds(read, maxWrite);
    Btn->setEnabled(false);
    BtnCancel->setEnabled(false); // an erase runs to its end
    InfoLabel->setText(Txr("PleaseWait"));
    QPointer<TKlsCDBurnEraseProcessForm> self(this);
    // The QPointer turns a result that arrives after the window has gone into a call that does
    // nothing.
    Device->OnResult = [self](TScsiError Error) {
        if (self)
            self->EraseResult(Error);
    };
    // Set before StartErase: if the result came during that call, setting it afterwards would
    // leave the window marked as erasing for good.
    FErasing = true;
    Device->StartErase(BurnSettings);
}

void TKlsCDBurnEraseProcessForm::EraseResult(TScsiError Error)
{
    if (Device)
        Device->OnResult = nullptr;
    // Has to be cleared before the close() below, which closeEvent would otherwise ignore again.
    FErasing = false;
    InfoLabel->setText(Error != TScsiError::Err_None
                           ? ScsiErrorName(Error) + QStringLiteral("\n\n") + Txr("MsgEraseFail")
                           : Txr("MsgEraseSuccess"));
    FFinalError = Error;
    BtnCancel->setEnabled(false);
    BtnCancel->hide();
    Btn->setEnabled(true);
    Btn->SetCaption(Txr("Close"));
    FCloseMode = true;
    if (FCloseWhenDone)
        close();
}

void TKlsCDBurnEraseProcessForm::BtnCancelClick()
{
    // The button is disabled during an erase; this check also covers a direct call of the method.
    if (!FErasing)
        close();
}

void TKlsCDBurnEraseProcessForm::closeEvent(QCloseEvent *Event)
{
    if (FErasing) {
        // The blank cannot be stopped: the window goes when it has ended.
        FCloseWhenDone = true;
        InfoLabel->setText(Txr("PleaseWait") + QStringLiteral("\n\n") + Txr("MsgEraseClosesWhenDone"));
        Event->ignore();
        return;
    }
    Event->accept();
    // A window closed without an erase reports Err_None, the initial value of FFinalError.
    if (OnResult)
        OnResult(FFinalError);
}
