#pragma once
// One page of the settings dialog: it shows the dialog's working record in
// its controls when the dialog shows, writes each change into that record at
// once, and takes part in OK and in every close. A page lies in one of the
// dialog's tabs (a tab may hold several), which the dialog names and owns.

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class TDlgSetup;
class TVclxSpinEdit;
struct TCfg;

class TSetupPage : public QWidget {
    Q_OBJECT
public:
    explicit TSetupPage(TDlgSetup &Dialog);

    TDlgSetup &Dialog() const { return FDialog; }
    // The dialog's working record.
    TCfg &Cfg() const;
    // A text of the dialog's text resource.
    QString Text(const QString &Key) const;
    // False while the dialog shows the record in the controls.
    bool ControlsReady() const;

    // Shows the working record (run in page order each time the dialog shows).
    virtual void LoadControls() {}
    // First step of OK, for questions: false keeps the dialog open.
    virtual bool ConfirmOk() { return true; }
    // Then what the page makes of the record before the close query, and
    // what it stores outside the record.
    virtual void StoreOnOk() {}
    // Every close asks each page; Ok is true for a close by OK. A page that
    // refuses shows itself (and says why where that is its rule).
    virtual bool CanClose(bool Ok)
    {
        (void)Ok;
        return true;
    }
    // A job of the page runs (a device test): no page change and no close.
    virtual bool Busy() const { return false; }
    // The user brought the page's tab up.
    virtual void Activated() {}
    // Stops what the page runs: the audio pages are left, Cancel or a close.
    virtual void CancelJobs() {}

protected:
    // Brings this page's tab (and those holding it) to the front.
    void ShowPage();
    // A check box that stands for one flag of the record (checked = false
    // when Inverted) and stores it on every change.
    QCheckBox *AddFlag(QWidget *Parent, const char *Name, const QString &Caption, bool TCfg::*Field,
                       bool Inverted = false);
    // A spin edit that stands for one number of the record; it stores what
    // it shows while its text is a number of its range.
    TVclxSpinEdit *AddNumber(QWidget *Parent, const char *Name, int Min, int Max, int32_t TCfg::*Field,
                             int Increment = 1);
    // Shows every flag of AddFlag and every number of AddNumber (clamped to
    // its range).
    void LoadFlags();

private:
    struct TFlag {
        QCheckBox *Box;
        bool TCfg::*Field;
        bool Inverted;
    };
    struct TNumber {
        TVclxSpinEdit *Edit;
        int32_t TCfg::*Field;
    };
    TDlgSetup &FDialog;
    std::vector<TFlag> FFlags;
    std::vector<TNumber> FNumbers;
};
