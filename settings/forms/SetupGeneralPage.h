#pragma once
// The general page's own controls: the program language and the process
// priorities for processing and for audio.

#include "settings/forms/SetupPage.h"

class QComboBox;
class QGroupBox;

class TSetupGeneralPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupGeneralPage(TDlgSetup &Dialog);

    QGroupBox *grpLanguage, *grpPriority;
    QComboBox *coboxLanguage, *cbxPriority, *cbxPriorityAudio;

    void LoadControls() override;
};
