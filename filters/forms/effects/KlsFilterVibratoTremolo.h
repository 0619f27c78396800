#pragma once
// The vibrato and tremolo dialog: each effect switched on with its depth and
// frequency, the built-in presets, and the run over the selection with the
// vibrato's latency taken back. The effects rack shows it hosted, with a
// minimize button, and runs its effect on the playing signal.

#include "filters/forms/dynamics/EffectFilterForm.h"
#include "filters/core/effects/VibratoTremolo.h"

class QCheckBox;
class TVclxSpinEdit;
class TVclxSpinEditDouble;

class TVibratoTremoloFilterForm : public TEffectFilterForm {
    Q_OBJECT
public:
    explicit TVibratoTremoloFilterForm(QWidget *Owner = nullptr);

    QCheckBox *cbVibrato = nullptr;
    QLabel *lblVibratoDepth = nullptr;
    TVclxSpinEditDouble *sedVibratoDepth = nullptr;
    QLabel *lblVibratoFrequency = nullptr;
    TVclxSpinEditDouble *sedVibratoFrequency = nullptr;
    QCheckBox *cbTremolo = nullptr;
    QLabel *lblTremoloDepth = nullptr;
    TVclxSpinEdit *sedTremoloDepth = nullptr;
    QLabel *lblTremoloFrequency = nullptr;
    TVclxSpinEditDouble *sedTremoloFrequency = nullptr;

    // The status text of a run.
    QString ProcessingText;

    // The settings the form edits.
    TVibratoTremoloSettings &Settings();
    // The effect as it runs in real time.
    const TVibratoTremolo &Effect() const { return FEffect; }

protected:
    void FormCreate() override;
    void SettingsToControls() override;
    void ControlsToSettings() override;
    TRealTimeProcessor &Processor() override { return FEffect; }

private:
    void ShowSettings(const TVibratoTremoloSettings &S);
    void ControlChange();

    TVibratoTremolo FEffect;
};
