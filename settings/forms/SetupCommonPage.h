#pragma once
// Common options of the general page: welcome screen and sound, the
// questions and warnings, and what opens at start and with a new document.

#include "settings/forms/SetupPage.h"

class TSetupCommonPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupCommonPage(TDlgSetup &Dialog);

    QCheckBox *cbWelcomeScreen, *cbWelcomeSound, *cbQueryOverwrite, *cbWarnHighCpu, *cbWarnMultipleInstance,
        *cbAutoOpenEditor, *cbLoadLastEditors, *cbLoadLastFile, *cbAcousticEndSignal, *cbNewOpenEditor;

    void LoadControls() override { LoadFlags(); }
};
