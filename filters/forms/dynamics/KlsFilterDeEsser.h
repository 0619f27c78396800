#pragma once
// The de-esser's window: the crossover, slope, depth, detector gain and
// offset and the depth's release ("Soft") on track bars, extract and bypass,
// automatic gain and trigger, with profiles and presets; two level meters
// show the detector of each channel in step with what is heard. It runs the
// de-esser over a selection, or in real time as an item of the effects rack.

#include "filters/core/dynamics/DeEsserMeters.h"
#include "filters/forms/dynamics/EffectFilterForm.h"
#include "filters/forms/framework/GuiHandover.h"

class QCheckBox;
class TVclxAudioLevelPanel;
struct TDeEsserSettings;
class TVclxHTrackBar;

class TDeEsserFilterForm : public TEffectFilterForm {
    Q_OBJECT
public:
    explicit TDeEsserFilterForm(QWidget *Owner = nullptr);

    TVclxHTrackBar *CutFrequencyTrackBar = nullptr;
    TVclxHTrackBar *FilterOrderTrackBar = nullptr;
    TVclxHTrackBar *DepthTrackBar = nullptr;
    TVclxHTrackBar *GainTrackBar = nullptr;
    TVclxHTrackBar *OffsetTrackBar = nullptr;
    TVclxHTrackBar *SoftTrackBar = nullptr;
    QLabel *CutFrequencyLabel = nullptr, *FilterOrderLabel = nullptr, *DepthLabel = nullptr;
    QLabel *GainCaptionLabel = nullptr, *GainLabel = nullptr;
    QLabel *OffsetCaptionLabel = nullptr, *OffsetLabel = nullptr, *SoftLabel = nullptr;
    QCheckBox *cbExtractNoise = nullptr;
    QCheckBox *cbBypass = nullptr;
    QCheckBox *cbAutoGain = nullptr;
    QCheckBox *cbAutoOffset = nullptr;
    TVclxAudioLevelPanel *LevelL = nullptr;
    TVclxAudioLevelPanel *LevelR = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TDeEsserSettings &Settings();
    // The descriptor's job, or one that leaves the audio alone while the
    // bypass is on.
    std::unique_ptr<TFilterJob> NewRunJob() override;

    void SetBlockSize(int Frames) override;
    const TDeEsserStereo &DeEsser() const { return FMetered.DeEsser(); }

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *e) override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    TRealTimeProcessor &Processor() override { return FMetered; }
    void Processed() override { FMeters.Look(); }

private:
    void UpdateLabels();
    // The meters from the engine's levels, on the window's thread.
    void ShowMeters();

    // The de-esser in real time: the meters take the detector's signal
    // every 10 ms between the pieces it runs.
    TMeteredDeEsser FMetered;
    TGuiHandover FMeters{*this, 10, FMetered.MetersDue, [this] { ShowMeters(); }};
};
