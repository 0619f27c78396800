#pragma once
// The de-esser's window: the crossover, slope, depth, detector gain and
// offset and the depth's release ("Soft") on track bars, extract and bypass,
// automatic gain and trigger, with profiles and presets; two level meters
// show the detector of each channel in step with what is heard. It runs the
// de-esser over a selection, or in real time as an item of the effects rack.

#include "filters/core/dynamics/DeEsser.h"
#include "filters/forms/dynamics/EffectFilterForm.h"
#include "filters/forms/framework/GuiHandover.h"
#include "wavedata/core/dsp/Fifo.h"

#include <atomic>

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

    void SetFrequency(int Hz) override;
    void SetBlockSize(int Frames) override;
    const TDeEsserStereo &DeEsser() const { return FDeEsser; }

protected:
    void FormCreate() override;
    void showEvent(QShowEvent *e) override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    TRealTimeProcessor &Processor() override { return FMetered; }

private:
    // The de-esser in real time: the meters take the detector's signal
    // every 10 ms between the pieces it runs.
    class TMetered final : public TRealTimeProcessor {
    public:
        explicit TMetered(TDeEsserFilterForm &Form) : FForm(Form) {}
        void SetFrequency(int Rate) override;
        void ResetState() override;
        void ProcessStereo(TStereoFrame *Frames, int Count) override;
        int GetSampleDelay() const override { return FForm.FDeEsser.GetSampleDelay(); }

    private:
        TDeEsserFilterForm &FForm;
    };

    void UpdateLabels();
    // At each tick of the blocks' thread: the detector's values a device
    // block back, for the meters; ShowMeters shows them on the window's.
    void UpdateMeters();
    void ShowMeters();
    void SizeDisplayLines();

    TDeEsserStereo FDeEsser;
    TMetered FMetered{*this};
    // The detector's signal of each channel, held back by one device block.
    TSingleFifo FDisplay[2];
    int FTick = 441;
    int FTickCount = 0;
    std::atomic<float> FMeterLevel[2] = {0.0f, 0.0f};
    TGuiHandover FMeters{*this, 10, [this] { ShowMeters(); }};
};
