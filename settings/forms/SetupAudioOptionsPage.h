#pragma once
// The audio options page: the time grid of positions, the question before
// a position is moved onto it, and the transposer (the program's own or the
// outside time-stretch library with its quality).

#include "settings/forms/SetupPage.h"

class QComboBox;
class QRadioButton;
class TVclxButton;

class TSetupAudioOptionsPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupAudioOptionsPage(TDlgSetup &Dialog);

    QComboBox *coboxTimeGrid;
    TVclxButton *BtnTimeGridCDROM;
    QCheckBox *cbQueryCorrTimeGrid;
    QRadioButton *rbTransposeKlarisonic, *rbTransposeDiracLE;
    QComboBox *cbxTransposerQuality;

    void LoadControls() override;
    void coboxTimeGridChange(int Index);
    void BtnTimeGridCDROMClick();
    void TransposerModeClick(int Mode);

private:
    int FQualityTag = 0; // the quality index to return to
};

// Grid steps per second of coboxTimeGrid's items, in list order.
extern const int SetupTimeGrids[10];
