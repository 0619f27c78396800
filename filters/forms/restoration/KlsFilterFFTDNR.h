#pragma once
// The FFT dynamic noise reduction's window: the low-pass frequency, the
// attack, release and hold of the level detector, the noise floor, the noise
// extraction and the bypass, with profiles; the run over the selection; and
// the real-time processing of an effects rack or the recorder, which shows
// the window hosted with a minimize button and the two noise meters.

#include "filters/forms/dynamics/EffectFilterForm.h"
#include "filters/forms/framework/GuiHandover.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/restoration/FftDnrFilter.h"

#include <atomic>

class QCheckBox;
class TFFTDNRMeter;
struct TFFTDNRFilterSettings;
class TVclxSpinEditDouble;

class TFFTDNRFilterForm : public TEffectFilterForm {
    Q_OBJECT
public:
    explicit TFFTDNRFilterForm(QWidget *Owner = nullptr);

    QLabel *lblLowpass = nullptr;
    TVclxSpinEditDouble *sedLowpass = nullptr; // kHz
    QLabel *lblAttackTime = nullptr;
    TVclxSpinEditDouble *sedAttackTime = nullptr; // ms
    QLabel *lblReleaseTime = nullptr;
    TVclxSpinEditDouble *sedDecayTime = nullptr; // ms
    QLabel *lblHoldTime = nullptr;
    TVclxSpinEditDouble *sedHoldTime = nullptr; // ms
    QLabel *lblMinNoise = nullptr;
    TVclxSpinEdit *sedMinNoise = nullptr; // dB
    QCheckBox *cbExtractNoise = nullptr;
    // Gives out the input as it was (not stored).
    QCheckBox *cbBypass = nullptr;
    // The noise floor and noise level meters, shown in real-time use.
    QWidget *MeterPanel = nullptr;
    TFFTDNRMeter *InfoPaintBox = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TFFTDNRFilterSettings &Settings();
    // The descriptor's job, or one that leaves the audio alone while the
    // bypass is on.
    std::unique_ptr<TFilterJob> NewRunJob() override;

    // The real-time filter, as the controls set it.
    const TFFTDNRFilter &Filter() const { return FFilter; }

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    TRealTimeProcessor &Processor() override { return FMetered; }
    void showEvent(QShowEvent *e) override;

private:
    // The filter in the caller's audio chain; the meters follow it at most
    // every 20 ms while the window shows.
    class TMetered final : public TRealTimeProcessor {
    public:
        explicit TMetered(TFFTDNRFilterForm &Form) : FForm(Form) {}
        void SetFrequency(int Rate) override;
        void SetStereo(bool Value) override;
        void ResetState() override;
        void ProcessStereo(TStereoFrame *Frames, int Count) override;
        void ProcessMono(float *Samples, int Count) override;
        int GetSampleDelay() const override { return FForm.FFilter.GetDelaySize(); }

    private:
        TFFTDNRFilterForm &FForm;
    };

    // The controls' settings into the real-time filter.
    void Recompute();
    // On the blocks' thread: the filter's floors and levels for the meters,
    // which ShowMeters shows on the window's.
    void UpdateMeters(bool BothChannels);
    void ShowMeters();

    TFFTDNRFilter FFilter;
    TMetered FMetered{*this};
    // When the meters last followed the filter (clock ms; none yet: -1).
    qint64 FMeterShown = -1;
    // Floor and level of each channel; no right channel: NaN.
    std::atomic<float> FMeterDb[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    TGuiHandover FMeters{*this, 20, [this] { ShowMeters(); }};
};
