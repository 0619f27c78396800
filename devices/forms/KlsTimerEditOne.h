#pragma once
// One row of the timer list editor: the switch, type, start, stop, target
// file name and source of one entry, edited in place. Fields that do not
// parse turn red and leave the entry as it was.

#include "devices/forms/KlsTimerTypes.h"

#include <QDialog>
#include <QFrame>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TTxtRscAbstract;

class TKlsTimerEditOneForm : public QFrame {
    Q_OBJECT
public:
    TKlsTimerEditOneForm(QWidget *Owner, const TTxtRscAbstract *Texts);
    ~TKlsTimerEditOneForm() override;

    int Nr() const { return FNr; }
    void SetNr(int Value);
    TKlsTimerData *Data() const { return FData; }
    void SetData(TKlsTimerData *Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    // All six fields valid.
    bool Ok() const;
    QString WorkDir;

    std::function<void(TKlsTimerEditOneForm *Row)> OnEntered;
    std::function<void(TKlsTimerEditOneForm *Row)> OnChanged;
    std::function<void(TKlsTimerEditOneForm *Row)> OnEscape;

    // The pickers and the file dialog run through this (tests script it).
    static std::function<int(QDialog &Picker)> RunPicker;

    QLabel *NrPanel;
    QCheckBox *cbEnabled;
    QComboBox *cbxMode;
    QLineEdit *edStartDate, *edStartTime, *edStopDate, *edStopTime;
    QLineEdit *edFileName;
    QComboBox *cbxTyp;
    QLineEdit *edURL;

    void cbEnabledClick();
    void cbxModeChange();
    void StartChange();
    void StopChange();
    void FileNameChange();
    void FileNameDblClick();
    void cbxTypChange();
    void URLChange();
    void OpenDatePicker(QLineEdit *Edit);
    void OpenTimePicker(QLineEdit *Edit);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Changed();
    void TakeRange(QLineEdit *DateEdit, QLineEdit *TimeEdit, TDateTime &Value, bool &DateOk, bool &TimeOk);
    void SetValid(QLineEdit *Edit, bool Valid);
    void ShowFields();

    const TTxtRscAbstract *FTexts;
    TKlsTimerData *FData = nullptr;
    int FNr = 0;
    bool FActive = false;
    bool FEdit = false;
    bool FLoading = false; // the fields are being filled from the entry
    bool FStartDateOk = true, FStartTimeOk = true, FStopDateOk = true, FStopTimeOk = true;
    bool FFileNameOk = true, FURLOk = true;
    QString FPleaseEnterURL;
    QString FLastDialogFile;
};
