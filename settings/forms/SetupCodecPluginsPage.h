#pragma once
// The codec plug-ins' page: one plug-in at a time, its encoder settings
// (bit rate, its limits, VBR and its quality) and whether it is enabled.
// Changes stay pending until saved, confirmed when another plug-in is chosen
// or on OK, or discarded; the settings are written by the plug-in's own
// store, not into the record.

#include "settings/forms/SetupPage.h"
#include "wavedata/core/formats/KlsPluginManager.h"

class QLabel;
class QListWidget;
class TKlsPluginManagerInfo;
class TVclxButton;
class TVclxHTrackBar;
class TVclxSpinEdit;

class TSetupCodecPluginsPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupCodecPluginsPage(TDlgSetup &Dialog);

    QListWidget *lbxPlugins;
    TVclxSpinEdit *sedPluginBitrate, *sedPluginBitrateMin, *sedPluginBitrateMax;
    QCheckBox *cbPluginVBR, *cbEnablePlugin;
    TVclxHTrackBar *tbPluginVBRQuality;
    QLabel *lblPluginVBRQuality;
    TVclxButton *BtnPluginSave, *BtnPluginDefault, *BtnPluginConfig;
    // The plug-in shown, -1 before the first.
    int PluginIndex = -1;

    void LoadControls() override;
    bool ConfirmOk() override { return ConfirmPluginChanges(true); }

    // False when the user cancels the question (the list keeps the shown plug-in).
    bool ConfirmPluginChanges(bool Force);
    void DisplayPluginSettings(const TKlsPluginSettings &Settings);
    void ReadPluginSettings(TKlsPluginSettings &Settings) const;
    void lbxPluginsClick();
    void BtnPluginSaveClick();
    void BtnPluginConfigClick();

private:
    TKlsPluginManagerInfo *Shown() const;
    void Save(TKlsPluginManagerInfo &Info);
    void AfterPluginConfig(const QString &Name);
    void KeepRatesInOrder(TVclxSpinEdit *Changed);
    void EnableVBRQuality();
    bool FDisplaying = false;
    bool FSelecting = false;
};
