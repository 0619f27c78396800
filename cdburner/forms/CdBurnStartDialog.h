#pragma once
// The burn start dialog: write method, speed (set on the drive as soon as
// it is chosen), buffer-underrun protection, simulation and burn.

#include <QDialog>

class QCheckBox;
class QComboBox;
class TCDBurnDevice;
class TTxtRscAbstract;
class TVclxButton;

class TKlsCDBurnStartForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsCDBurnStartForm(QWidget *Owner = nullptr);

    void SetTxr(TTxtRscAbstract *Value);
    // A different drive fills the speed box.
    void SetDevice(TCDBurnDevice *Value);
    void cbxSpeedChange();
    void cbSimulationClick();

    QComboBox *cbxMethod;
    QComboBox *cbxSpeed;
    QCheckBox *cbBUP, *cbSimulation, *cbBurn;
    TVclxButton *BtnOk, *BtnCancel;

private:
    TTxtRscAbstract *FTxr = nullptr;
    TCDBurnDevice *FDevice = nullptr;
    bool FFilling = false;
};
