/*
 * Drives one erase job from a small window and shows its running time, progress and result.
 * BeginErase binds the drive's two events to this window and starts the job; the events arrive in
 * EraseProgress and EraseResult, while a timer refreshes the clock between them. FErasing guards
 * the whole run: it blocks a second start and makes closeEvent put off closing. EraseResult
 * releases the drive, turns the start button into a close button and carries out a close that was
 * asked for earlier.
 */
#include "cdburner/forms/CdBurnEraseProcessForm.h"

#include "cdengine/core/CdBurnDevice.h"
#include "cdburner/forms/CdBurnTexts.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/Clock.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TKlsCDBurnEraseProcessForm::TKlsCDBurnEraseProcessForm(QWidget *Owner)
    : QWidget(Owner, Qt::Window | Qt::Dialog | Qt::WindowStaysOnTopHint), InfoLabel(new QLabel(this)),
      EraseGauge(new QProgressBar(this)), Btn(new TVclxButton(this)), BtnCancel(new TVclxButton(this)),
      FClockTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("KlsCDBurnEraseProcessForm"));
    setWindowTitle(QStringLiteral("#Erasing"));
    // An accepted close also deletes the window, so whoever keeps a pointer to it needs one that
    // notices, as the handlers in BeginErase do.
    setAttribute(Qt::WA_DeleteOnClose);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setWordWrap(true);
    InfoLabel->setMinimumSize(361, 49);
    EraseGauge->setObjectName(QStringLiteral("EraseGauge"));
    EraseGauge->setRange(0, 100);
    EraseGauge->setValue(0);
    EraseGauge->setFixedHeight(18);
    EraseGauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #2050C0; }"));
    EraseGauge->hide();
    // Twice a second, so the shown seconds lag by about half a second at most.
    FClockTimer->setInterval(500);
    connect(FClockTimer, &QTimer::timeout, this, [this] { ShowRunning(); });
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
    layout->addWidget(EraseGauge);
    layout->addLayout(buttons);
    setFixedSize(392, 130);
}

TKlsCDBurnEraseProcessForm::~TKlsCDBurnEraseProcessForm() { UnbindDevice(); }

void TKlsCDBurnEraseProcessForm::UnbindDevice()
{
    // Only this window's own binding: a window that goes later must not
    // take the events of a job another window has started since.
    if (!Device || !FBound)
        return;
    FBound = false;
    Device->OnResult = nullptr;
    Device->OnTotalProgress = nullptr;
}

void TKlsCDBurnEraseProcessForm::SetTxr(TTxtRscAbstract *Value)
{
    FTxr = Value;
    LocalizeComponent(FTxr, this, true);
}

QString TKlsCDBurnEraseProcessForm::Txr(const char *Key) const { return TextOf(FTxr, Key); }

void TKlsCDBurnEraseProcessForm::BtnClick()
{
    // One button serves both ends of the job; EraseResult sets FCloseMode when it changes the
    // caption.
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
    // The read speed is kept and the write speed raised to the drive's maximum. If the speeds
    // cannot be read, they are left as they are.
    if (Device->GetSpeeds(read, maxRead, maxWrite, write))
        Device->SetSpeeds(read, maxWrite);
    Btn->setEnabled(false);
    BtnCancel->setEnabled(false); // an erase runs to its end
    QPointer<TKlsCDBurnEraseProcessForm> self(this);
    FBound = true;
    Device->OnResult = [self](TScsiError Error) {
        if (self)
            self->EraseResult(Error);
    };
    Device->OnTotalProgress = [self](int Percent) {
        if (self)
            self->EraseProgress(Percent);
    };
    // The running state is complete before StartErase, because ShowRunning shows nothing while
    // FErasing is false and an early event would be lost.
    FErasing = true;
    // Below zero means that no percentage is known, and ShowRunning then leaves it out.
    FPercent = -1;
    FStartedAt = kls::clock().now();
    EraseGauge->setRange(0, 0); // moving until the drive tells how far it got
    EraseGauge->show();
    ShowRunning();
    FClockTimer->start();
    Device->StartErase(BurnSettings, FTxr);
}

void TKlsCDBurnEraseProcessForm::EraseProgress(int Percent)
{
    FPercent = Percent;
    if (Percent < 0) {
        EraseGauge->setRange(0, 0);
    } else {
        EraseGauge->setRange(0, 100);
        // QProgressBar ignores a value outside its range, so a report above 100 is capped instead
        // of being dropped.
        EraseGauge->setValue(std::min(Percent, 100));
    }
    ShowRunning();
}

void TKlsCDBurnEraseProcessForm::ShowRunning()
{
    if (!FErasing)
        return;
    // The clock counts milliseconds: 125000 elapsed give 125 seconds, shown as 02:05. A clock set
    // back during the erase shows 00:00, not a negative time.
    const int64_t seconds = std::max<int64_t>(0, kls::clock().now() - FStartedAt) / 1000;
    QString text = Txr("etErase") + QLatin1Char('\n') +
                   QString::asprintf("%02d:%02d", int(seconds / 60), int(seconds % 60));
    if (FPercent >= 0)
        text += QStringLiteral(" \u2013 %1 %").arg(FPercent);
    if (FCloseWhenDone)
        text += QStringLiteral("\n") + Txr("MsgEraseClosesWhenDone");
    InfoLabel->setText(text);
}

void TKlsCDBurnEraseProcessForm::EraseResult(TScsiError Error)
{
    UnbindDevice();
    FErasing = false;
    FClockTimer->stop();
    if (Error == TScsiError::Err_None) {
        // The gauge may still have the moving 0 to 0 range, in which 100 would not be accepted, so
        // the range comes first.
        EraseGauge->setRange(0, 100);
        EraseGauge->setValue(100);
    } else {
        EraseGauge->hide();
    }
    InfoLabel->setText(Error != TScsiError::Err_None
                           ? ScsiErrorName(Error) + QStringLiteral("\n\n") + Txr("MsgEraseFail")
                           : Txr("MsgEraseSuccess"));
    // Stored before the close below, because closeEvent passes it on to OnResult.
    FFinalError = Error;
    BtnCancel->setEnabled(false);
    BtnCancel->hide();
    Btn->setEnabled(true);
    Btn->SetCaption(Txr("Close"));
    FCloseMode = true;
    // FErasing is already false here, so closeEvent accepts this close.
    if (FCloseWhenDone)
        close();
}

void TKlsCDBurnEraseProcessForm::BtnCancelClick()
{
    // The button is disabled during an erase; the test also covers direct calls.
    if (!FErasing)
        close();
}

void TKlsCDBurnEraseProcessForm::closeEvent(QCloseEvent *Event)
{
    if (FErasing) {
        // The blank cannot be stopped: the window goes when it has ended.
        FCloseWhenDone = true;
        ShowRunning();
        Event->ignore();
        return;
    }
    Event->accept();
    // The owner hears the result when the window closes, not when the erase ends. Closing without
    // an erase passes Err_None, the field's initial value.
    if (OnResult)
        OnResult(FFinalError);
}
