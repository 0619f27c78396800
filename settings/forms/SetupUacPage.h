#pragma once
// The own audio compressor's page: bit rate, VBR, full rate and the
// low-pass (automatic from the bit rate unless set by hand), five presets
// and a test that plays a file through the codec.

#include "settings/forms/SetupPage.h"

#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;
class TVclxButton;
class TVclxSpinEdit;

class TSetupUacPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupUacPage(TDlgSetup &Dialog);

    QGroupBox *rgUACkbps;
    std::vector<QRadioButton *> UACkbpsItems;
    QCheckBox *cbUACvbr, *cbUACfull, *cbUACLowpassAuto;
    TVclxSpinEdit *sedUAClowpass;
    QLabel *lblUACmono;
    TVclxButton *BtnUACstudio, *BtnUAChigh, *BtnUACmedium, *BtnUACadaptive, *BtnUAClow, *BtnUACTest;

    void LoadControls() override;
    // The low-pass the compressor takes for a bit rate at 44100 Hz stereo.
    static int AutomaticLowpass(int Kbps);
    void rgUACkbpsClick();
    void BtnUACTestClick();

private:
    int ChosenKbps() const;
    void ChooseKbps(int Kbps);
    void EnableChoices();
    void Preset(int Kbps, bool VBR);
};
