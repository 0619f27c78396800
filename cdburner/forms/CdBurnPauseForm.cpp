/*
 * Keeps the pause in one place, the spin box, as seconds, and converts at the edges: callers set
 * and read it as whole milliseconds or as time text, and both forms go through that box. Cancel
 * restores nothing, so the accessors give the last entry even then, and only the dialog's result
 * code tells an accepted value from a rejected one. The captions start as keys with a leading #,
 * and SetTxr hands the whole form to LocalizeComponent.
 */
#include "cdburner/forms/CdBurnPauseForm.h"

#include "cdengine/core/CdBurnUtils.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

TEditPauseForm::TEditPauseForm(QWidget *Owner)
    : QDialog(Owner), sedPause(new TVclxSpinEditDouble(this)),
      cbAllTracks(new QCheckBox(QStringLiteral("#ApplyToAllTracks"), this)), BtnOk(new TVclxButton(this)),
      BtnNoPause(new TVclxButton(this)), BtnCancel(new TVclxButton(this))
{
    setObjectName(QStringLiteral("EditPauseForm"));
    setWindowTitle(QStringLiteral("#Pause"));
    sedPause->setObjectName(QStringLiteral("sedPause"));
    sedPause->SetAlignment(Qt::AlignHCenter);
    sedPause->SetErrorColor(Qt::red);
    sedPause->SetIncrement(1);
    // With two decimals the largest value, 5999.00, takes exactly these seven characters.
    sedPause->SetMaxLength(7);
    sedPause->SetCommaDigits(2);
    sedPause->SetMinValue(0);
    sedPause->SetMaxValue(5999);
    // Key presses sent to the box pass through eventFilter before the box handles them.
    sedPause->installEventFilter(this);
    cbAllTracks->setObjectName(QStringLiteral("cbAllTracks"));
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->SetCaption(QStringLiteral("#Ok"));
    BtnOk->SetDefault(true);
    BtnOk->OnClick = [this](QObject *) { accept(); };
    BtnNoPause->setObjectName(QStringLiteral("BtnNoPause"));
    BtnNoPause->SetCaption(QStringLiteral("#NoPause"));
    BtnNoPause->OnClick = [this](QObject *) { BtnNoPauseClick(); };
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->SetCaption(QStringLiteral("#Cancel"));
    BtnCancel->SetCancel(true);
    BtnCancel->OnClick = [this](QObject *) { reject(); };
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("#PauseBeforeTrack"), this);
    label->setObjectName(QStringLiteral("LabelPauseBeforeTrack"));
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addWidget(sedPause);
    auto *seconds = new QLabel(QStringLiteral("#Seconds"), this);
    seconds->setObjectName(QStringLiteral("LabelSeconds"));
    row->addWidget(seconds);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(cbAllTracks);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnNoPause);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    resize(313, 146);
}

void TEditPauseForm::SetTxr(TTxtRscAbstract *Value) { LocalizeComponent(Value, this, true); }

bool TEditPauseForm::AllTracks() const { return cbAllTracks->isChecked(); }
void TEditPauseForm::SetAllTracks(bool Value) { cbAllTracks->setChecked(Value); }

// Rounds instead of truncating: a value such as 2.35 has no exact binary form, so its product
// could fall just below 2350 and lose a millisecond.
int TEditPauseForm::Pause() const { return int(std::lrint(sedPause->Value() * 1000.0)); }
// The floating-point divisor keeps the fraction: 2500 gives 2.5, where an integer division would
// give 2.
void TEditPauseForm::SetPause(int Ms) { sedPause->SetValue(Ms / 1000.0); }

QString TEditPauseForm::PauseText() const { return MsToTimeText(Pause()); }

void TEditPauseForm::SetPauseText(const QString &Text)
{
    int ms = 0;
    if (TimeTextToMs(Text, ms))
        sedPause->SetValue(ms / 1000.0);
}

void TEditPauseForm::BtnNoPauseClick()
{
    // The zero goes in before accept(), so the caller sees an ordinary accepted dialog with a
    // pause of 0. The box for all tracks keeps its state and still counts.
    sedPause->SetValue(0);
    accept();
}

bool TEditPauseForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == sedPause && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            // Returning true ends the event here; passed on, the same key could be acted on a
            // second time by the box or the dialog.
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
