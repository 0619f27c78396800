#pragma once
// The two small pickers of the timer list editor: a calendar for dates and
// hour, minute and second lists for times of day.

#include <QDate>
#include <QDialog>
#include <QTime>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TTxtRscAbstract;

class TKlsTimerEditDateForm : public QDialog {
    Q_OBJECT
public:
    TKlsTimerEditDateForm(QWidget *Owner, const TTxtRscAbstract *Texts);
    QDate Date() const;
    void SetDate(const QDate &Value);

    QCalendarWidget *Calendar;
    QPushButton *BtnOk, *BtnCancel;
};

class TKlsTimerEditTimeForm : public QDialog {
    Q_OBJECT
public:
    TKlsTimerEditTimeForm(QWidget *Owner, const TTxtRscAbstract *Texts);
    // Hour, minute and, only with cbSec checked, second.
    QTime Time() const;
    // Checks cbSec exactly when the seconds are not 0.
    void SetTime(const QTime &Value);

    QComboBox *cbxHour, *cbxMin, *cbxSec;
    QSpinBox *udHour, *udMin, *udSec;
    QLabel *lblSecSeparator;
    QCheckBox *cbSec;
    QPushButton *BtnCurrTime, *BtnOk, *BtnCancel;

private:
    void cbSecClick();
};
