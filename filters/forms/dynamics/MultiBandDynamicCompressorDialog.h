#pragma once
// The multiband compressor's window: the band count, master volume, filter
// order and whether the bands are set one by one, the settings profiles with
// the built-in presets, and one pane per band. It edits a running
// compressor: every change takes effect at once, and Cancel goes back to the
// settings of the moment the window was shown.

#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QTimer;
class TCustomIniFile;
class TFilterCfgManager;
class TFilterProfileStore;
class TMultiBandDynamicCompressor;
class TMultiBandDynamicCompressorBandForm;
class TFilterSettingsPanel;
class TVclxButton;
class TVclxSpinEdit;
class TVclxVTrackBar;

class TMultiBandDynamicCompressorForm : public QDialog {
    Q_OBJECT
public:
    explicit TMultiBandDynamicCompressorForm(QWidget *Owner = nullptr);
    ~TMultiBandDynamicCompressorForm() override;

    QWidget *BandPanel = nullptr;
    TVclxSpinEdit *sedBands = nullptr;
    TVclxVTrackBar *MasterVolumeTrackBar = nullptr;
    TVclxSpinEdit *sedFilterOrder = nullptr;
    QCheckBox *cbIndividual = nullptr;
    TFilterSettingsPanel *SettingsPanel = nullptr;
    TVclxButton *BtnMinimize = nullptr;
    QTimer *PostShowTimer = nullptr;

    int Language = 0;
    // Setting it builds the band panes for it.
    TMultiBandDynamicCompressor *Compressor() const { return FCompressor; }
    void SetCompressor(TMultiBandDynamicCompressor *Value);
    TCloseAction CloseAction = caHide;
    bool CloseOnOk = true;
    TCloseEvent OnCloseNotify;
    TNotifyEvent OnMinimizeNotify;

    // Shows the window modally with profile Name loaded once it is up; true
    // when it was left with OK.
    bool ShowModalWithProfile(const QString &Name);
    QString GetUserProfile() const;
    // Adds the built-in presets' names to Manager.
    void RegisterPresets(TFilterProfileStore &Manager);
    // The names of the built-in presets, in their order (empty where the
    // text resource has none).
    QStringList PresetNames() const { return FPresetNames; }
    static QStringList ReadPresetNames();

    const std::vector<TMultiBandDynamicCompressorBandForm *> &Panes() const { return FPanes; }
    void RebuildPanes();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void PostShow();
    void LoadProfileSettings(TCustomIniFile &Ini, const QString &Section);
    void SaveProfileSettings(TCustomIniFile &Ini, const QString &Section);
    // Every handler starts here: false while panes are being built or
    // without a compressor; otherwise the profile is no longer current.
    bool Editing();
    void StoreBands();
    // Band Band of both rows takes band From's settings of row 0.
    void CopyBand(int From, int Band);
    void RefreshOthers(const TMultiBandDynamicCompressorBandForm *Except);
    void BtnCfgOkClick();
    void BtnCfgCancelClick();

    TMultiBandDynamicCompressor *FCompressor = nullptr;
    TFilterCfgManager *FCfgManager = nullptr;
    std::vector<TMultiBandDynamicCompressorBandForm *> FPanes;
    std::vector<QWidget *> FSeparators;
    QStringList FPresetNames;
    QString FProfileToLoad;
    QString FLoadingProfile;
    int FDesignWidth = 0;
    bool FReady = false;
    bool FShownOnce = false;
};
