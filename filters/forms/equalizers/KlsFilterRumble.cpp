/*
 * Edits the one frequency of the rumble filter. The constructor builds the panel and its edit,
 * then FormCreate loads the user's configuration into them. SettingsToControls and
 * ControlsToSettings carry the value between the edit and the settings held by the form's setup,
 * and Configure shows the panel.
 */
#include "filters/forms/equalizers/KlsFilterRumble.h"

#include "filters/core/equalizers/BinCutFilterSettings.h"
#include "filters/core/equalizers/EqualizerFilters.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QLabel>

namespace {

using S = TRumbleFilterSettings;

} // namespace

TRumbleFilterForm::TRumbleFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("RumpelFilter"));
    setWindowTitle(QStringLiteral("#RumpelFilter"));
    SetDescriptor(RumbleFilterDescriptor());

    // The edit takes its limits from the settings key and its starting value from a default S, so
    // they stay in step with the settings type.
    const TSettingsKey<S> &frequency = SettingsKeyOf(S::Keys(), &S::Frequency);
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 150);
    CfgPanel->hide();
    lblLoFrequency = NewLabel(CfgPanel, "lblLoFrequency", QStringLiteral("#Frequency"), {12, 16, 150, 21});
    sedLoFrequency = NewSpinEdit(CfgPanel, "sedLoFrequency", frequency.IntMin(), frequency.IntMax(), S().Frequency,
                                 {168, 14, 60, 24});
    // Set after the starting value, so only later changes drop the user profile.
    sedLoFrequency->OnChange = [this](QObject *) { ClearUserProfile(); };
    NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {234, 16, 30, 21});

    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 50, 114);

    // Last, since loading the configuration may write to the edit through SettingsToControls.
    FormCreate();
}

void TRumbleFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
}

TRumbleFilterSettings &TRumbleFilterForm::Settings()
{
    return SettingsOf<TRumbleFilterSettings>(*Setup());
}

void TRumbleFilterForm::SettingsToControls()
{
    sedLoFrequency->SetValue(Settings().Frequency);
}

void TRumbleFilterForm::ControlsToSettings()
{
    Settings().Frequency = sedLoFrequency->Value();
}

bool TRumbleFilterForm::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}
