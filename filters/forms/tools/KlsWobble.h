#pragma once
// The wobble generator window: the sweep's range, period and volume, and the
// frequency response measured from the sweep itself, from the sweep coming
// back through the sound input, or from an outside signal at the input,
// drawn with the spectrum over a level and frequency grid.

#include "filters/core/tools/WobbleMonitor.h"
#include "filters/core/tools/WobbleSweep.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TVclxButton;
class TWavInp;
struct TWav;

class TWobbleGeneratorForm : public QWidget {
    Q_OBJECT
public:
    explicit TWobbleGeneratorForm(QWidget *Owner = nullptr);
    ~TWobbleGeneratorForm() override;

    QLineEdit *edflo = nullptr;
    QLineEdit *edfhi = nullptr;
    QLineEdit *edWobblePeriod = nullptr;
    QSpinBox *MonRangeUpDown = nullptr;
    QLabel *MonRangePanel = nullptr;
    QSpinBox *VolumeUpDown = nullptr;
    QLabel *VolumeRangePanel = nullptr;
    QCheckBox *cbLog = nullptr;
    QGroupBox *grpMonitorSource = nullptr;
    QButtonGroup *MonitorSources = nullptr;
    TVclxButton *BtnMon = nullptr;
    TVclxButton *BtnCal = nullptr;
    TVclxButton *BtnReset = nullptr;
    QLabel *CalInfoLabel = nullptr;
    QWidget *PaintBoxPanel = nullptr;
    QWidget *PaintBox = nullptr;

    std::function<void(QObject *)> OnCloseEvent;
    std::function<void(QObject *)> OnSourceChange;

    const TWobbleSweep &Sweep() const { return FSweep; }
    const TWobbleMonitor &Monitor() const { return FMonitor; }
    bool MonitorLoop() const { return FMonitorLoop; }

    void SetWav(const TWav *Wav);
    float NextSample();
    void StartSweep(bool PressMonitor);
    void MonitorStep();
    void RunMonitor();
    void ResetMeasurement();
    void CloseInput();

    // Handlers.
    void InputChange();
    void MonRangeUpDownClick();
    void VolumeUpDownClick();
    void BtnMonClick();
    void BtnCalClick();
    void BtnResetClick();
    void grpMonitorSourceClick();
    void PaintBoxPaint(QWidget *Box);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void SetButtonDown(TVclxButton *Button, bool Down);
    void Repaint(bool Erase);
    bool ReadInput();

    const TWav *FWav = nullptr;
    TWobbleSweep FSweep;
    TWobbleMonitor FMonitor;
    TSampleRing FInput{TWobbleMonitor::FftSize};
    TWavInp *FInp = nullptr;
    bool FMonitorLoop = false;
    bool FErase = false;
    QString FCalibrating, FCalibrated, FNotCalibrated, FWaitForNextPeriod;
};
