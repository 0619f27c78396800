#pragma once
// The dialog shown before a recording starts (when [Recorder] EnterFileName
// is on, and for the starts of the Run menu and the step wizard): audio
// format, target, file format and base name, the live wave display and
// whether to show the dialog at all, on a private copy of the
// configuration. The caller takes the copy back only after OK.

#include "devices/forms/KlsRecorderSettingsForm.h"
#include "foundation/core/config/KlsCfgRecord.h"

class QCheckBox;

class TKlsRecorderStartForm : public TKlsRecorderSettingsForm {
    Q_OBJECT
public:
    explicit TKlsRecorderStartForm(QWidget *Owner = nullptr);

    // Copies Cfg and shows it, then checks the name.
    void SetCfg(const TCfg &Cfg);
    // The private copy, as the dialog left it.
    const TCfg &Cfg() const { return FCopy; }
    // The trimmed base name.
    QString GetFileName() const;

    // The copy differs and must be adopted and written.
    bool SettingsChanged = false;
    // The base name was edited.
    bool FileNameChanged = false;

    QLabel *lblFullFileName = nullptr;
    QCheckBox *cbLiveWaveFormDisplay = nullptr;
    QCheckBox *cbShowDialog = nullptr;
    TVclxButton *BtnStart = nullptr;
    TVclxButton *BtnCancel = nullptr;

    void BtnExtendedSettingsClick();
    void FileNameEdited() override;

protected:
    void showEvent(QShowEvent *Event) override;
    void MarkChanged() override { SettingsChanged = true; }

private:
    TCfg FCopy;
};
