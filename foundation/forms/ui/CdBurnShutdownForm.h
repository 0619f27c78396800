#pragma once
// The shutdown count-down after a burn (in both CD burner programs): sixty
// seconds shown, then the computer is powered off, unless Cancel comes first.

#include <QDialog>

#include <functional>

class QLabel;
class QTimer;
class TTxtRscAbstract;
class TVclxButton;

class TKlsBurnShutdownForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsBurnShutdownForm(QWidget *Owner = nullptr);

    void SetTxr(TTxtRscAbstract *Value);
    std::function<void(QWidget *)> OnCancelShutDown;
    void CountDownTimerTimer();
    void BtnCancelClick();
    int SecondsLeft() const { return FSecondsLeft; }

    QLabel *ShutdownLabel;
    TVclxButton *BtnCancel;
    QTimer *CountDownTimer;

private:
    TTxtRscAbstract *FTxr = nullptr;
    int FSecondsLeft = 60;
};
