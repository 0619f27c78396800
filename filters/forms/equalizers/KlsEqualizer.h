#pragma once
// The graphic equalizer's window: up to ten control points edited in the
// curve editor, the range, the number of points, the transform size and the
// mode (FFT or convolution), the volume, the built-in and user presets
// (section "Equalizer"), and the real-time processing of its engine. One
// class serves as a dialog and as the effects rack's window
// (TEqualizerFormRealTime, freed when closed); offline runs take the
// equalizer's settings without it.

#include "filters/core/equalizers/Equalizer.h"
#include "filters/forms/equalizers/EqualizerWindow.h"

#include <vector>

class QLabel;
class QTimer;
class TEqualizerMixer;
class TVclxSpinEdit;
class TVclxVTrackBar;

class TEqualizerForm : public TEqualizerWindow {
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

    static QStringList PresetNames();
    static void FillProfiles(QStringList &List, bool Clear, bool AtTop);

    void LoadUserCfg(const QString &Name, bool Defaults) override;
    void SaveUserCfg(const QString &Name) override;

    // The slider block the controls and the curve editor show.
    const TEqualizerSliderBlock &Block() const { return FSettings.Block; }
    const TEqualizer &Engine() const { return FEngine; }

    void cboxPresetChange() { PresetChange(); }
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

protected:
    void PresetChange() override;
    void FrequencyChanged() override { RebuildFilter(); }

private:
    // The controls from the slider block, without their handlers.
    void ShowBlock();
    // The curve editor's response and the engine from the slider block.
    void RebuildFilter();

    TEqualizer FEngine;
    TEqualizerSettings FSettings;
    std::vector<float> FResponse;
    bool FReady = false;
    bool FQuiet = false; // controls set from the block: no handlers
};

// The effects rack's instance: freed when closed.
class TEqualizerFormRealTime final : public TEqualizerForm {
    Q_OBJECT
public:
    explicit TEqualizerFormRealTime(QWidget *Owner = nullptr) : TEqualizerForm(Owner) { SetRealTimeClass(); }
};
