/*
 * Edits the DC offset filter's single setting, a frequency in Hz, and leaves the run itself to the
 * base form. SettingsToControls and ControlsToSettings copy the value between the spin edit and
 * the setup, and Configure shows the panel through the base.
 */
#include "filters/forms/restoration/KlsFilterDCOffset.h"

#include "foundation/core/config/SettingsKeys.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/core/restoration/DCOffsetEngine.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QLabel>

TDCOffsetFilter::TDCOffsetFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("DCOffsetFilter"));
    setWindowTitle(QStringLiteral("#DCOffsetFilter"));
    SetDescriptor(DCOffsetFilterDescriptor());

    using S = TDCOffsetSettings;
    // Range, step and default all come from the settings class, so the edit follows a change made
    // there.
    const TSettingsKey<S> &frequency = SettingsKeyOf(S::Keys(), &S::Frequency);
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 150);
    CfgPanel->hide();
    lblFrequency = NewLabel(CfgPanel, "lblFrequency", QStringLiteral("#Frequency"), {12, 16, 150, 21});
    sedFrequency = NewSpinEdit(CfgPanel, "sedFrequency", frequency.IntMin(), frequency.IntMax(), S().Frequency,
                               {168, 14, 60, 24});
    sedFrequency->SetIncrement(frequency.IntStep());
    sedFrequency->OnChange = [this](QObject *) { ClearUserProfile(); };
    lblHz = NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {234, 16, 30, 21});

    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 50, 114);

    // Called last, since it loads the user's settings and SettingsToControls needs the spin edit
    // to exist.
    FormCreate();
}

void TDCOffsetFilter::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
}

TDCOffsetSettings &TDCOffsetFilter::Settings()
{
    return SettingsOf<TDCOffsetSettings>(*Setup());
}

void TDCOffsetFilter::SettingsToControls()
{
    sedFrequency->SetValue(Settings().Frequency);
}

void TDCOffsetFilter::ControlsToSettings()
{
    Settings().Frequency = sedFrequency->Value();
}

bool TDCOffsetFilter::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}
