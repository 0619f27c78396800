#pragma once
// Which CD burner program the main window starts: the program's own or the
// front end over the outside burning library. A group on the devices tab.

#include "settings/forms/SetupPage.h"

class QGroupBox;
class QRadioButton;

class TSetupCDBurnerPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupCDBurnerPage(TDlgSetup &Dialog);

    QGroupBox *grpAudioCDBurner;
    QRadioButton *rbCDBurnIntern, *rbCDBurnNero;

    void LoadControls() override;
};
