#pragma once
// The recorder's extended options: numbered file names, splitting a
// recording into files of a set length, the extensible wave format and the
// file-name question before a recording.

#include "settings/forms/SetupPage.h"

class QLineEdit;

class TSetupRecorderExtPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupRecorderExtPage(TDlgSetup &Dialog);

    QCheckBox *cbEnumFiles, *cbSplitFiles;
    QWidget *SplitFilesPanel;
    QLineEdit *edSplitTime;
    QCheckBox *cbUseExtensibleFormat, *cbEnterFileName;

    void LoadControls() override;
    bool CanClose(bool Ok) override;
    void cbEnumFilesClick();
    void cbSplitFilesClick();
    void edSplitTimeChange();
};
