#pragma once
// The pause editor: the pause before a track in seconds with hundredths,
// optionally for all tracks; Enter accepts, Escape cancels.

#include <QDialog>

class QCheckBox;
class TTxtRscAbstract;
class TVclxButton;
class TVclxSpinEditDouble;

class TEditPauseForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditPauseForm(QWidget *Owner = nullptr);

    void SetTxr(TTxtRscAbstract *Value);
    bool AllTracks() const;
    void SetAllTracks(bool Value);
    int Pause() const;
    void SetPause(int Ms);
    QString PauseText() const;
    // A text that does not parse leaves the value as it was.
    void SetPauseText(const QString &Text);
    void BtnNoPauseClick();

    TVclxSpinEditDouble *sedPause;
    QCheckBox *cbAllTracks;
    TVclxButton *BtnOk, *BtnNoPause, *BtnCancel;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
