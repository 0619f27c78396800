#pragma once
// The graphic equalizer's window: up to ten control points edited in the
// curve editor, the range, the number of points, the transform size and the
// mode (FFT or convolution), the volume, the built-in and user presets, and
// the real-time processing of its engine. One class serves as a dialog, as
// the effects rack's window (TEqualizerFormRealTime, freed when closed) and,
// never shown, as the processor of an offline run (TEqualizerFormInvisible).
//
// How a host uses it: create it, SetStartPreset when wanted, SetFrequency,
// SetStereo, then either show it (it starts itself and loads its settings)
// or Start(false); ResetState before a stream, then ProcessStereo or
// ProcessMono block by block. OK saves the settings (section "Equalizer")
// and minimizes when OnMinimize is set.

#include "filters/equalizers/Equalizer.h"
#include "filters/framework/forms/ProcessorWindowEvents.h"

#include <QDialog>

#include <atomic>
#include <mutex>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;
class TEqualizerLevelAlarm;
class TEqualizerMixer;
class TTxtRsc;
class TVclxButton;
class TVclxSpinEdit;
class TVclxVTrackBar;

class TEqualizerForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *Section = TEqualizerSettings::Section;
    static constexpr const char *TextFile = "klsequalizer.txr";

    explicit TEqualizerForm(QWidget *Owner = nullptr);
    ~TEqualizerForm() override;

    QWidget *SliderPanel = nullptr;
    TEqualizerMixer *Mixer = nullptr;
    QComboBox *cboxPreset = nullptr;
    TVclxVTrackBar *VolumeTrackBar = nullptr;
    QLabel *VolumeTrackBarLabel = nullptr;
    QTimer *VolumeTrackBarChangeTimer = nullptr;
    TVclxSpinEdit *RangeUpDown = nullptr;
    TVclxSpinEdit *NumSliderUpDown = nullptr;
    QComboBox *coboxFFTSize = nullptr;
    TVclxButton *BtnModeFaltung = nullptr, *BtnModeFFT = nullptr;
    TVclxButton *BtnReset = nullptr, *BtnMin = nullptr, *BtnMax = nullptr;
    TVclxButton *BtnZoomIn = nullptr, *BtnZoomOut = nullptr;
    TVclxButton *BtnDefault = nullptr, *BtnOk = nullptr, *BtnCancel = nullptr;
    TVclxButton *BtnSave = nullptr, *BtnDelete = nullptr, *BtnMinimize = nullptr;
    TEqualizerLevelAlarm *LevelAlarm = nullptr;

    TCloseAction CloseAction = caHide;
    TCloseEvent OnClose;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnModeChange;

    // Loads the settings (the start preset, else section "Equalizer").
    // Async: as when shown, the settings may be saved afterwards.
    void Start(bool Async);
    bool Started() const { return FStarted; }

    void SetFrequency(int Hz);
    void SetStereo(bool Value);
    void SetChannelRange(int First, int Last);
    void ResetState();
    int SampleDelay() const;
    void ProcessStereo(TStereoFrame *Frames, int Count);
    void ProcessMono(float *Samples, int Count);

    void SetStartPreset(const QString &Name) { FStartPreset = Name; }
    // The box text without the "#" marks.
    QString GetPresetName() const;
    static QStringList PresetNames();
    static void FillProfiles(QStringList &List, bool Clear, bool AtTop);

    // Name: a built-in preset, a user preset ("Equalizer.<name>"), or empty
    // for section "Equalizer" (whose "Preset" then names the current one).
    // Defaults: from an empty ini.
    void LoadUserCfg(const QString &Name, bool Defaults);
    // Only once loaded (shown, or after OK).
    void SaveUserCfg(const QString &Name);

    // The slider block the controls and the curve editor show.
    const TEqualizerSliderBlock &Block() const { return FSettings.Block; }
    const TEqualizer &Engine() const { return FEngine; }

    void cboxPresetChange();
    void RangeUpDownClick();
    void NumSliderUpDownClick();
    void coboxFFTSizeChange();
    void VolumeTrackBarChange();
    void VolumeTrackBarChangeTimerTimer();
    void BtnResetClick();
    void BtnMinClick();
    void BtnMaxClick();
    void BtnModeFaltungClick(bool Faltung);
    void BtnZoomInClick();
    void BtnZoomOutClick();
    void BtnDefaultClick();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnSaveClick();
    void BtnDeleteClick();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Message1025(bool Async);
    void Message1026();
    // The controls from the slider block, without their handlers.
    void ShowBlock();
    // The curve editor's response and the engine from the slider block.
    void RebuildFilter();
    void Deselect();
    void UpdateDeleteButton();
    QString Text(const char *Key) const;

    TEqualizer FEngine;
    mutable std::mutex FLock; // the engine between the window and the processing thread
    TEqualizerSettings FSettings;
    std::vector<float> FResponse;
    int FFrequency = 44100;
    TTxtRsc *FTexts = nullptr; // owned by the window
    QStringList FPresetNames;
    QString FPresetName, FStartPreset;
    int FScroll = 0;
    bool FLoaded = false, FReady = false, FStarted = false;
    bool FQuiet = false; // controls set from the block: no handlers
    std::atomic<bool> FVisible{false};
};

class TEqualizerFormRealTime final : public TEqualizerForm {
    Q_OBJECT
public:
    explicit TEqualizerFormRealTime(QWidget *Owner = nullptr);
};

class TEqualizerFormInvisible final : public TEqualizerForm {
    Q_OBJECT
public:
    explicit TEqualizerFormInvisible(QWidget *Owner = nullptr);
    void setVisible(bool Visible) override;
};
