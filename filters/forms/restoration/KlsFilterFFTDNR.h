#pragma once
// The FFT dynamic noise reduction's window: the low-pass frequency, the
// attack, release and hold of the level detector, the noise floor, the noise
// extraction and the bypass, with profiles; the run over the selection; and
// the real-time processing of an effects rack or the recorder, which shows
// the window hosted with a minimize button and the two noise meters.

#include "filters/forms/dynamics/EffectFilterForm.h"
#include "filters/forms/framework/GuiHandover.h"
#include "filters/core/restoration/FFTDNRMeters.h"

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
    const TFFTDNRFilter &Filter() const { return FMetered.Filter(); }

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    TRealTimeProcessor &Processor() override { return FMetered; }
    void Processed() override { FMeters.Look(); }
    void showEvent(QShowEvent *e) override;

private:
    // The controls' settings into the real-time filter.
    void Recompute();
    // The engine's floors and levels on the meters, on the window's thread.
    void ShowMeters();

    // The filter in the caller's audio chain; the meters follow it at most
    // every 20 ms while the window shows.
    TMeteredFFTDNR FMetered;
    TFFTDNRFilter &FFilter = FMetered.Filter();
    TGuiHandover FMeters{*this, 20, FMetered.MetersDue, [this] { ShowMeters(); }};
};
