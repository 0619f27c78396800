#pragma once
// The small dialog before a manual stream recording: it asks for the address
// the streamer is to record. The main window fills in the last address and
// reads the confirmed one back.

#include <QDialog>

class QLabel;
class QLineEdit;
class TVclxButton;

class TKlsRecorderStartStreamForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsRecorderStartStreamForm(QWidget *Owner = nullptr);

    // The address, trimmed both ways.
    QString FileName() const;
    void SetFileName(const QString &Value);

    QLabel *lblFileName = nullptr;
    QLineEdit *edFileName = nullptr;
    TVclxButton *BtnStart = nullptr;
    TVclxButton *BtnCancel = nullptr;
    TVclxButton *BtnHelp = nullptr;

    void BtnHelpClick();

protected:
    void showEvent(QShowEvent *Event) override;
};
