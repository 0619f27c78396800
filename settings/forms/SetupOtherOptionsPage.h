#pragma once
// Other options of the general page: the CPU share of audio, the parts of
// the main window, write cache, help, session time, tags, and where the
// documents' samples are kept (memory, temporary files, or files above a
// size limit).

#include "settings/forms/SetupPage.h"

class QLabel;
class QRadioButton;
class TVclxSpinEdit;

class TSetupOtherOptionsPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupOtherOptionsPage(TDlgSetup &Dialog);

    TVclxSpinEdit *sedCPUAudio;
    QCheckBox *cbUseMixer, *cbUseCDPlayer, *cbUseSpeedPitch, *cbAutoCloseCmdLine, *cbWriteCache,
        *cbHelpAsForeGroundWindow, *cbSessionTime, *cbShowID3Tags;
    QRadioButton *rbBufferMemory, *rbBufferTempFile, *rbBufferAuto;
    TVclxSpinEdit *sedBufferLimit;
    QLabel *lblBufferLimitUnit, *lblBufferLimitTrigger;

    void LoadControls() override;
    void BufferModeClick(int Mode);
};
