#pragma once
// The folders page: where files are loaded from, saved and recorded to, and
// the folders of temporary and peak files, each with a shortcut to the
// documents or the temporary folder and a folder browser; the number of
// peak files kept. OK makes the folders end in "/" and refuses folders that
// do not exist.

#include "settings/forms/SetupPage.h"

#include <array>

class QLineEdit;
class TVclxButton;
class TVclxSpinEdit;

class TSetupPathPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupPathPage(TDlgSetup &Dialog);

    QLineEdit *edLoadPath, *edSavePath, *edRecorderPath, *edTempPath, *edPeakPath;
    QCheckBox *cbUsePersonalDirLoad, *cbUsePersonalDirSave, *cbUsePersonalDirRecorder, *cbUseWinTmp, *cbUseWinTmpPk;
    TVclxButton *BtnSearchLoad, *BtnSearchSave, *BtnSearchRecorder, *BtnSearchTemp, *BtnSearchTmpPk;
    TVclxSpinEdit *sedPeakFiles;

    void LoadControls() override;
    void StoreOnOk() override;
    bool CanClose(bool Ok) override;
    // The first visit of a program without folders (the opener's path
    // page): asks to set them up, offering the documents folder.
    void AskForFolders();

private:
    struct TRow {
        QLineEdit *Edit;
        QCheckBox *Box;
        TVclxButton *Search;
        QString TCfg::*Field;
        bool Personal; // the documents folder, else the temporary folder
    };
    // The folder a row's check box stands for.
    QString ShortcutFolder(const TRow &Row) const;
    void EditChange(const TRow &Row);
    void BoxClick(const TRow &Row);
    void SearchClick(const TRow &Row);
    void ShowRows();
    std::array<TRow, 5> FRows{};
};
