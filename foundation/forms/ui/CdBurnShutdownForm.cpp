/*
 * Counts down once a second and calls ShutdownComputer at zero. The timer starts in the
 * constructor, so time runs from creation and not from showing the form. SetTxr supplies the
 * translated texts, and Cancel stops the timer before it informs the owner.
 */
#include "foundation/forms/ui/CdBurnShutdownForm.h"

#include "foundation/core/config/KlsShutdownComputer.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TKlsBurnShutdownForm::TKlsBurnShutdownForm(QWidget *Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint), ShutdownLabel(new QLabel(QStringLiteral("#ShutdownText"), this)),
      BtnCancel(new TVclxButton(this)), CountDownTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("KlsBurnShutdownForm"));
    setWindowTitle(QStringLiteral("#Shutdown"));
    ShutdownLabel->setObjectName(QStringLiteral("ShutdownLabel"));
    ShutdownLabel->setAlignment(Qt::AlignCenter);
    ShutdownLabel->setWordWrap(true);
    QFont font = ShutdownLabel->font();
    font.setPointSize(12);
    font.setBold(true);
    ShutdownLabel->setFont(font);
    ShutdownLabel->setMinimumSize(369, 81);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetDefault(true);
    BtnCancel->setCursor(Qt::PointingHandCursor);
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ShutdownLabel, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(387, 185);
    CountDownTimer->setInterval(1000);
    connect(CountDownTimer, &QTimer::timeout, this, [this] { CountDownTimerTimer(); });
    CountDownTimer->start();
}

// The pointer is kept and used again at each tick, so the table must outlive the countdown.
void TKlsBurnShutdownForm::SetTxr(TTxtRscAbstract *Value)
{
    FTxr = Value;
    LocalizeComponent(FTxr, this, true);
}

// The first tick shows 59 and the sixtieth shows 0. Without a text table the bare key stands in
// the label.
void TKlsBurnShutdownForm::CountDownTimerTimer()
{
    --FSecondsLeft;
    const QString text = FTxr ? FTxr->GetText(QStringLiteral("ShutdownText")) : QStringLiteral("ShutdownText");
    ShutdownLabel->setText(text + QStringLiteral("\r\n\r\n") + QString::number(FSecondsLeft));
    if (FSecondsLeft <= 0) {
        // Stopped first, so no further tick can ask for the shutdown a second time.
        CountDownTimer->stop();
        ShutdownComputer();
    }
}

// Stops the timer first, so a callback that runs an event loop gets no more ticks. The form is
// used again by close() afterwards, so the callback must not delete it.
void TKlsBurnShutdownForm::BtnCancelClick()
{
    CountDownTimer->stop();
    if (OnCancelShutDown)
        OnCancelShutDown(this);
    close();
}
