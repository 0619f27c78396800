/*
 * Two modal pickers that let the user choose a date or a time of day. The caller sets a start
 * value, runs the dialog and reads the value back after it was accepted; the widgets themselves
 * hold the value, so nothing is copied on closing. In the time picker each list is tied to a spin
 * box, and the seconds count only while their check box is on.
 */
#include "devices/forms/KlsTimerEditPickers.h"

#include "devices/forms/KlsTimerTypes.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QPushButton *Button(QWidget *Owner, const char *Name, const char *Caption)
{
    auto *b = new QPushButton(QLatin1String(Caption), Owner);
    b->setObjectName(QLatin1String(Name));
    return b;
}

} // namespace

TKlsTimerEditDateForm::TKlsTimerEditDateForm(QWidget *Owner, const TTxtRscAbstract *Texts)
    : QDialog(Owner), Calendar(new QCalendarWidget(this)), BtnOk(Button(this, "BtnOk", "#Ok")),
      BtnCancel(Button(this, "BtnCancel", "#Cancel"))
{
    setObjectName(QStringLiteral("KlsTimerEditDateForm"));
    setWindowTitle(QStringLiteral("#Calendar"));
    Calendar->setObjectName(QStringLiteral("Calendar"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Calendar);
    layout->addLayout(buttons);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a day or pressing Enter on it accepts the dialog, just like the Ok button.
    connect(Calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    LocalizeComponent(Texts, this, true);
}

QDate TKlsTimerEditDateForm::Date() const
{
    return Calendar->selectedDate();
}

void TKlsTimerEditDateForm::SetDate(const QDate &Value)
{
    Calendar->setSelectedDate(Value);
}

TKlsTimerEditTimeForm::TKlsTimerEditTimeForm(QWidget *Owner, const TTxtRscAbstract *Texts)
    : QDialog(Owner), cbxHour(new QComboBox(this)), cbxMin(new QComboBox(this)), cbxSec(new QComboBox(this)),
      udHour(new QSpinBox(this)), udMin(new QSpinBox(this)), udSec(new QSpinBox(this)),
      lblSecSeparator(new QLabel(QStringLiteral(":"), this)), cbSec(new QCheckBox(QStringLiteral("#Second"), this)),
      BtnCurrTime(Button(this, "BtnCurrTime", "#UseCurrentTime")), BtnOk(Button(this, "BtnOk", "#Ok")),
      BtnCancel(Button(this, "BtnCancel", "#Cancel"))
{
    setObjectName(QStringLiteral("KlsTimerEditTimeForm"));
    setWindowTitle(QStringLiteral("#ClockTime"));
    cbSec->setObjectName(QStringLiteral("cbSec"));
    auto *fields = new QHBoxLayout;
    // Each list with its up-down button: the two follow each other.
    auto pair = [&fields](QComboBox *List, QSpinBox *UpDown, int Count, const char *Name) {
        List->setObjectName(QLatin1String(Name));
        // Items run from "00" upwards, so an item's index is its value; Time and SetTime rely on
        // this.
        for (int i = 0; i < Count; ++i)
            List->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
        // With a Count of 24 the range is 0 to 23, and wrapping makes a step up from 23 land on 0.
        // The neighbouring field does not move along.
        UpDown->setRange(0, Count - 1);
        UpDown->setWrapping(true);
        UpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Narrow and with transparent digits, so that mainly the arrows show and the number is
        // read from the list beside it.
        UpDown->setFixedWidth(18);
        UpDown->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
        // The two connections do not chase each other forever: both signals are sent only on a
        // real change, so the echo of the same value ends the round.
        connect(List, &QComboBox::currentIndexChanged, UpDown, [UpDown](int i) { UpDown->setValue(i); });
        connect(UpDown, &QSpinBox::valueChanged, List, [List](int v) { List->setCurrentIndex(v); });
        fields->addWidget(List);
        fields->addWidget(UpDown);
    };
    pair(cbxHour, udHour, 24, "cbxHour");
    fields->addWidget(new QLabel(QStringLiteral(":"), this));
    pair(cbxMin, udMin, 60, "cbxMin");
    fields->addWidget(lblSecSeparator);
    pair(cbxSec, udSec, 60, "cbxSec");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnCurrTime);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(cbSec);
    layout->addLayout(buttons);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbSec, &QCheckBox::toggled, this, [this] { cbSecClick(); });
    // If the current time has seconds other than 0, SetTime also switches the seconds fields on.
    connect(BtnCurrTime, &QPushButton::clicked, this, [this] {
        SetTime(ToQDateTime(TimerNow()).time());
    });
    LocalizeComponent(Texts, this, true);
}

// Hiding the seconds also sets them to 0, and udSec follows through its connection. Switching them
// on again therefore starts at "00".
void TKlsTimerEditTimeForm::cbSecClick()
{
    const bool on = cbSec->isChecked();
    cbxSec->setVisible(on);
    udSec->setVisible(on);
    lblSecSeparator->setVisible(on);
    if (!on)
        cbxSec->setCurrentIndex(0);
}

QTime TKlsTimerEditTimeForm::Time() const
{
    return QTime(cbxHour->currentIndex(), cbxMin->currentIndex(), cbSec->isChecked() ? cbxSec->currentIndex() : 0);
}

// For 14:05:30 the seconds are shown with 30 selected; for 14:05:00 they are hidden.
void TKlsTimerEditTimeForm::SetTime(const QTime &Value)
{
    cbxHour->setCurrentIndex(Value.hour());
    cbxMin->setCurrentIndex(Value.minute());
    cbxSec->setCurrentIndex(Value.second());
    cbSec->setChecked(Value.second() != 0);
    // Called directly because toggled stays silent when the check box keeps its state. Without it,
    // a fresh picker given a time with 0 seconds would still show the seconds fields.
    cbSecClick();
}
