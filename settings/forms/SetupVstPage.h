#pragma once
// The list of VST plug-ins offered as filters: names and files, added from
// the file dialog (each file opened once to learn its name), removed,
// cleared, with the details of the selected one and its settings. The list
// is read on the first visit of the page and written on OK when changed.

#include "settings/forms/SetupPage.h"

class QListWidget;
class QPlainTextEdit;
class TVclxButton;

class TSetupVstPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupVstPage(TDlgSetup &Dialog);

    QListWidget *lbxVstPlugins;
    QPlainTextEdit *VstPluginDetailsMemo;
    TVclxButton *BtnVstPluginAdd, *BtnVstPluginRemove, *BtnVstConfig, *BtnVstPluginClear;
    // The list's folder, where the file dialog starts.
    QString Path;

    void Activated() override { LoadVstList(); }
    void StoreOnOk() override;
    // Once per dialog: the stored list and its folder.
    void LoadVstList();
    void SaveVstList();
    // The file of an item.
    static QString FileOf(const QListWidget *List, int Row);

    void BtnVstPluginAddClick();
    void lbxVstPluginsClick();
    void BtnVstPluginRemoveClick();
    void BtnVstPluginClearClick();
    void BtnVstConfigClick();

private:
    void SetChanged();
    void UpdateButtons();
    bool FLoaded = false;
};
