/*
 * Builds the dialog's controls and carries their values to the effect. A change in a check box or
 * spin edit runs ControlChange, which enables the depending edits, writes all controls into
 * Settings() and hands the result to FEffect under the form's hold. Settings that arrive from
 * elsewhere go the other way through ShowSettings, which fills the controls and ends in
 * ControlChange too, so both paths leave controls, settings and effect in step. The constructor
 * needs its order: controls, default values, handlers, then FormCreate.
 */
#include "filters/forms/effects/KlsFilterVibratoTremolo.h"

#include "filters/core/effects/EffectFilters.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>

namespace {

// A frequency in Hz for a period key in ms: the longest period is the
// lowest frequency.
TVclxSpinEditDouble *NewFrequencyEdit(QWidget *Parent, const char *Name, const QRect &Geometry,
                                      const TSettingsKey<TVibratoTremoloSettings> &Period)
{
    using S = TVibratoTremoloSettings;
    auto *e = new TVclxSpinEditDouble(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setGeometry(Geometry);
    e->SetCommaDigits(1);
    e->SetMinValue(S::FrequencyOf(Period.IntMax()));
    e->SetMaxValue(S::FrequencyOf(Period.IntMin()));
    e->SetIncrement(0.1);
    return e;
}

} // namespace

TVibratoTremoloFilterForm::TVibratoTremoloFilterForm(QWidget *Owner)
    : TEffectFilterForm(Owner)
{
    setObjectName(QStringLiteral("VibratoTremoloFilter"));
    setWindowTitle(QStringLiteral("#VibratoTremoloFilter"));
    SetDescriptor(VibratoTremoloFilterDescriptor());
    using S = TVibratoTremoloSettings;
    // Depth limits and steps come from the settings keys, so the edits offer the same range as the
    // stored values.
    const TSettingsKey<S> &vibratoDepth = SettingsKeyOf(S::Keys(), &S::VibratoDepth);
    const TSettingsKey<S> &tremoloDepth = SettingsKeyOf(S::Keys(), &S::TremoloDepth);

    CreateCfgPanel(330, 250, 166, 220);
    cbVibrato = new QCheckBox(QStringLiteral("#Vibrato"), CfgPanel);
    cbVibrato->setObjectName(QStringLiteral("cbVibrato"));
    cbVibrato->setGeometry(12, 8, 300, 20);
    lblVibratoDepth = NewLabel(CfgPanel, "lblVibratoDepth", QStringLiteral("#Depth"), {30, 32, 140, 20});
    sedVibratoDepth = new TVclxSpinEditDouble(CfgPanel);
    sedVibratoDepth->setObjectName(QStringLiteral("sedVibratoDepth"));
    sedVibratoDepth->setGeometry(176, 30, 70, 24);
    sedVibratoDepth->SetCommaDigits(1);
    // Tenths of a percent, shown as percent.
    sedVibratoDepth->SetMinValue(vibratoDepth.Min / 10.0);
    sedVibratoDepth->SetMaxValue(vibratoDepth.Max / 10.0);
    sedVibratoDepth->SetIncrement(vibratoDepth.Step / 10.0);
    lblVibratoFrequency = NewLabel(CfgPanel, "lblVibratoFrequency", QStringLiteral("#Frequency"), {30, 58, 140, 20});
    sedVibratoFrequency = NewFrequencyEdit(CfgPanel, "sedVibratoFrequency", {176, 56, 70, 24},
                                           SettingsKeyOf(S::Keys(), &S::VibratoPeriod));
    cbTremolo = new QCheckBox(QStringLiteral("#Tremolo"), CfgPanel);
    cbTremolo->setObjectName(QStringLiteral("cbTremolo"));
    cbTremolo->setGeometry(12, 86, 300, 20);
    lblTremoloDepth = NewLabel(CfgPanel, "lblTremoloDepth", QStringLiteral("#Depth"), {30, 110, 140, 20});
    // This depth is edited in the unit it is stored in, so it needs no factor, unlike the vibrato
    // depth.
    sedTremoloDepth = NewSpinEdit(CfgPanel, "sedTremoloDepth", tremoloDepth.IntMin(), tremoloDepth.IntMax(),
                                  S().TremoloDepth, {176, 108, 70, 24});
    lblTremoloFrequency = NewLabel(CfgPanel, "lblTremoloFrequency", QStringLiteral("#Frequency"), {30, 136, 140, 20});
    sedTremoloFrequency = NewFrequencyEdit(CfgPanel, "sedTremoloFrequency", {176, 134, 70, 24},
                                           SettingsKeyOf(S::Keys(), &S::TremoloPeriod));

    // The defaults go in before the handlers are connected, so filling the controls does not run
    // ControlChange once per control; ShowSettings calls it a single time at its end.
    ShowSettings(TVibratoTremoloSettings());
    for (QCheckBox *box : {cbVibrato, cbTremolo})
        connect(box, &QCheckBox::toggled, this, [this] { ControlChange(); });
    for (TVclxSpinEdit *edit :
         std::initializer_list<TVclxSpinEdit *>{sedVibratoDepth, sedVibratoFrequency, sedTremoloDepth, sedTremoloFrequency})
        edit->OnChange = [this](QObject *) { ControlChange(); };

    // Called from the constructor, the virtual call stops at this class's version. It comes last
    // because loading a configuration needs the controls to exist.
    FormCreate();
}

void TVibratoTremoloFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
}

void TVibratoTremoloFilterForm::ShowSettings(const TVibratoTremoloSettings &S)
{
    cbVibrato->setChecked(S.Vibrato);
    sedVibratoDepth->SetValue(S.VibratoDepth / 10.0);
    sedVibratoFrequency->SetValue(TVibratoTremoloSettings::FrequencyOf(S.VibratoPeriod));
    cbTremolo->setChecked(S.Tremolo);
    sedTremoloDepth->SetValue(S.TremoloDepth);
    sedTremoloFrequency->SetValue(TVibratoTremoloSettings::FrequencyOf(S.TremoloPeriod));
    // Called explicitly because a check box set to the state it already has emits no toggled
    // signal; the enabling and the effect would then miss the new settings.
    ControlChange();
}

TVibratoTremoloSettings &TVibratoTremoloFilterForm::Settings()
{
    return SettingsOf<TVibratoTremoloSettings>(*Setup());
}

void TVibratoTremoloFilterForm::SettingsToControls()
{
    // Passes a copy, since the handlers write into Settings() while the controls are being filled.
    // If a preset flips the vibrato box, its handler stores the old tremolo depth still in the
    // edit; a reference would then show that old depth instead of the preset's.
    ShowSettings(TVibratoTremoloSettings(Settings()));
}

void TVibratoTremoloFilterForm::ControlsToSettings()
{
    TVibratoTremoloSettings &s = Settings();
    s.Vibrato = cbVibrato->isChecked();
    // 12.5 percent is stored as 125. Rounding rather than cutting keeps a product just below a
    // whole number from losing a tenth.
    s.VibratoDepth = int(std::nearbyint(sedVibratoDepth->Value() * 10.0));
    s.VibratoPeriod = TVibratoTremoloSettings::PeriodOf(sedVibratoFrequency->Value());
    s.Tremolo = cbTremolo->isChecked();
    s.TremoloDepth = sedTremoloDepth->Value();
    s.TremoloPeriod = TVibratoTremoloSettings::PeriodOf(sedTremoloFrequency->Value());
    s.Normalize();
}

void TVibratoTremoloFilterForm::ControlChange()
{
    // Each check box enables its two spin edits.
    sedVibratoDepth->setEnabled(cbVibrato->isChecked());
    sedVibratoFrequency->setEnabled(cbVibrato->isChecked());
    sedTremoloDepth->setEnabled(cbTremolo->isChecked());
    sedTremoloFrequency->setEnabled(cbTremolo->isChecked());
    // The constructor's ShowSettings gets here before FormCreate has run, so the call must also
    // work without a manager.
    if (CfgManager)
        ClearUserProfile();
    ControlsToSettings();
    // Stays in a named variable so that the hold lasts until the function returns; the effect may
    // be running on the playing signal meanwhile. The controls are read before it, which keeps the
    // hold short.
    const auto hold = Hold();
    FEffect.SetSettings(Settings());
}
