#pragma once
// The outside MP3 encoder's page: the program, its four command-line
// templates, whether it is offered and whether it is the default; the
// templates can be edited through the encoder's options window.

#include "settings/forms/SetupPage.h"

class QLineEdit;
class TVclxButton;

class TSetupExMp3Page : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupExMp3Page(TDlgSetup &Dialog);

    QLineEdit *edExMp3FileName, *edExMP3ParamsMono, *edExMP3ParamsStereo, *edExMP3ParamsSongInfo,
        *edExMP3ParamsOptions;
    QCheckBox *cbExMP3Visible, *cbExMP3AsDefault;
    TVclxButton *BtnExMp3, *BtnDefExMP3, *BtnExMP3Wizard;

    void LoadControls() override;
    void BtnExMp3Click();
    void BtnDefExMP3Click();
    void BtnExMP3WizardClick();

private:
    void ShowTemplates();
};
