#pragma once
// The limiter's window: its two settings (threshold and saturation, percent
// of full scale) with profiles, the offline run over a selection, and the
// real-time processing of an effects rack, which shows it hosted with a
// minimize button.

#include "filters/core/dynamics/Limiter.h"
#include "filters/forms/dynamics/EffectFilterForm.h"

class TVclxSpinEdit;

class TLimiterFilterForm : public TEffectFilterForm {
    Q_OBJECT
public:
    explicit TLimiterFilterForm(QWidget *Owner = nullptr);

    QLabel *lblLimit = nullptr;
    QLabel *lblSaturation = nullptr;
    TVclxSpinEdit *sedLimit = nullptr;
    TVclxSpinEdit *sedSaturation = nullptr;

    QString ProcessingText;

    // The settings the form edits.
    TLimiterSettings &Settings();

    const TLimiter &Limiter() const { return FLimiter; }

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    TRealTimeProcessor &Processor() override { return FLimiter; }

private:
    // The engine takes the controls' values.
    void Recompute();

    TLimiter FLimiter;
};
