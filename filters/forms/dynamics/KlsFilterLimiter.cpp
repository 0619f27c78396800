/*
 * Edits two limiter settings, threshold and saturation, and keeps a running engine in step with
 * them. A change in either spin edit, or settings shown from a profile, ends in Recompute, which
 * writes the controls into the settings and passes them to the engine while it is held. The two
 * values are tied: the threshold may reach 100 minus the saturation at most.
 */
#include "filters/forms/dynamics/KlsFilterLimiter.h"

#include "filters/core/dynamics/DynamicFilters.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QLabel>

namespace {

using S = TLimiterSettings;

} // namespace

TLimiterFilterForm::TLimiterFilterForm(QWidget *Owner)
    : TEffectFilterForm(Owner)
{
    setObjectName(QStringLiteral("LimiterFilter"));
    setWindowTitle(QStringLiteral("#LimiterFilterCaption"));
    SetDescriptor(LimiterFilterDescriptor());

    const S defaults;
    const TSettingsKey<S> &limit = SettingsKeyOf(S::Keys(), &S::Limit);
    const TSettingsKey<S> &saturation = SettingsKeyOf(S::Keys(), &S::Saturation);
    CreateCfgPanel(330, 180, 80, 144);
    lblLimit = NewLabel(CfgPanel, "lblLimit", QStringLiteral("#Limit"), {12, 16, 180, 21});
    sedLimit = NewSpinEdit(CfgPanel, "sedLimit", limit.IntMin(), 100 - defaults.Saturation, defaults.Limit,
                           {200, 14, 60, 24});
    lblSaturation = NewLabel(CfgPanel, "lblSaturation", QStringLiteral("#Saturation"), {12, 46, 180, 21});
    sedSaturation = NewSpinEdit(CfgPanel, "sedSaturation", saturation.IntMin(), saturation.IntMax(),
                                defaults.Saturation, {200, 44, 60, 24});

    sedLimit->OnChange = [this](QObject *) {
        ClearUserProfile();
        Recompute();
    };
    sedSaturation->OnChange = [this](QObject *) {
        ClearUserProfile();
        // The threshold leaves room for the saturation above it.
        sedLimit->SetMaxValue(100 - sedSaturation->Value());
        // With the saturation raised to 30 the maximum falls to 70, and a threshold still at 90 is
        // pulled down to it.
        if (sedLimit->Value() > sedLimit->MaxValue())
            sedLimit->SetValue(sedLimit->MaxValue());
        Recompute();
    };
    FormCreate();
}

void TLimiterFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
    // Reads both spin edits, so the constructor calls FormCreate only after making them.
    Recompute();
}

TLimiterSettings &TLimiterFilterForm::Settings()
{
    return SettingsOf<TLimiterSettings>(*Setup());
}

void TLimiterFilterForm::Recompute()
{
    ControlsToSettings();
    const auto hold = Hold();
    FLimiter.SetLimits(Settings().Limit, Settings().Saturation);
}

void TLimiterFilterForm::SettingsToControls()
{
    const S s = Settings(); // a copy: showing one value must not change the others
    sedSaturation->SetValue(s.Saturation);
    // The range follows the new saturation before the threshold is shown, so the value is not
    // measured against the previous profile's range.
    sedLimit->SetMaxValue(100 - s.Saturation);
    sedLimit->SetValue(s.Limit);
    Recompute();
}

void TLimiterFilterForm::ControlsToSettings()
{
    Settings().Limit = sedLimit->Value();
    Settings().Saturation = sedSaturation->Value();
}
