#pragma once
// The start-up warning with its own "do not show again" box.

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class TVclxButton;

class TStartupWarningForm : public QDialog {
    Q_OBJECT
public:
    explicit TStartupWarningForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo;
    QCheckBox *rbDontShowAgain;
    TVclxButton *BtnOk;

private:
    void FormCreate();
};

// Shows the warning modally; false only when the user confirms with OK while
// the check box is checked.
bool ShowStartupWarningForm();
