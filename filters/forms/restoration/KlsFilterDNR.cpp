/*
 * Builds the settings panel of the noise reduction and moves its values between the edits and the
 * settings record. The range and step of an edit come from the key table and its start value from
 * a default record, so the limits are not repeated here. FormCreate loads the user's
 * configuration, so the constructor calls it last, when the controls exist. SettingsToControls and
 * ControlsToSettings are inverses and must scale the trigger level by the same factor of ten.
 */
#include "filters/forms/restoration/KlsFilterDNR.h"

#include "foundation/core/config/SettingsKeys.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/core/restoration/DNRFilterSettings.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"

#include <QLabel>

#include <cmath>

namespace {

using S = TDNRFilterSettings;

// Finds a table entry by the member itself. Callers keep the result as a reference, so the table
// has to live on after the call.
const TSettingsKey<S> &KeyOf(int S::*Field)
{
    return SettingsKeyOf(S::Keys(), Field);
}

// Fits only fields whose edit shows the stored unit. The trigger level is scaled for display and
// is therefore built by hand in the constructor.
TVclxSpinEdit *NewKeyEdit(QWidget *Parent, const char *Name, int S::*Field, const QRect &Geometry)
{
    const TSettingsKey<S> &key = KeyOf(Field);
    TVclxSpinEdit *e = TFilterForm::NewSpinEdit(Parent, Name, key.IntMin(), key.IntMax(), S().*Field, Geometry);
    e->SetIncrement(key.IntStep());
    return e;
}

} // namespace

TDNRFilter::TDNRFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("DNRFilter"));
    setWindowTitle(QStringLiteral("#DNRFilter"));
    SetDescriptor(DNRFilterDescriptor());

    const S defaults;
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 210);
    CfgPanel->hide();
    lblDegree = NewLabel(CfgPanel, "lblDegree", QStringLiteral("#Degree"), {12, 16, 150, 21});
    sedFiltergrad = NewKeyEdit(CfgPanel, "sedFiltergrad", &S::Filtergrad, {168, 14, 64, 24});
    lblTriggerLevel = NewLabel(CfgPanel, "lblTriggerLevel", QStringLiteral("#TriggerLevel"), {12, 46, 150, 21});
    // Per mille of full scale, shown as a percentage with one decimal.
    const TSettingsKey<S> &trigger = KeyOf(&S::TriggerLevel);
    sedTriggerLevel = new TVclxSpinEditDouble(CfgPanel);
    sedTriggerLevel->setObjectName(QStringLiteral("sedTriggerLevel"));
    sedTriggerLevel->setGeometry(168, 44, 64, 24);
    sedTriggerLevel->SetMinValue(trigger.Min / 10.0);
    sedTriggerLevel->SetMaxValue(trigger.Max / 10.0);
    sedTriggerLevel->SetIncrement(trigger.Step / 10.0);
    sedTriggerLevel->SetCommaDigits(1);
    // The divisor is a double so that the tenth survives: a stored 25 shows as 2.5, where integer
    // division would give 2.
    sedTriggerLevel->SetValue(defaults.TriggerLevel / 10.0);
    NewLabel(CfgPanel, "lblPercent", QStringLiteral("%"), {238, 46, 30, 21});
    lblAttackTime = NewLabel(CfgPanel, "lblAttackTime", QStringLiteral("#AttackTime"), {12, 76, 150, 21});
    sedAttackTime = NewKeyEdit(CfgPanel, "sedAttackTime", &S::AttackTime, {168, 74, 64, 24});
    NewLabel(CfgPanel, "lblAttackMs", QStringLiteral("ms"), {238, 76, 30, 21});
    lblReleaseTime = NewLabel(CfgPanel, "lblReleaseTime", QStringLiteral("#ReleaseTime"), {12, 106, 150, 21});
    sedDecayTime = NewKeyEdit(CfgPanel, "sedDecayTime", &S::DecayTime, {168, 104, 64, 24});
    sedDecayTime->SetMaxLength(4);
    NewLabel(CfgPanel, "lblDecayMs", QStringLiteral("ms"), {238, 106, 30, 21});
    // The list needs one element type, hence the cast of the decimal edit to the class of the
    // others. The handlers are attached after the start values, so building the panel does not run
    // them.
    for (TVclxSpinEdit *e : {sedFiltergrad, static_cast<TVclxSpinEdit *>(sedTriggerLevel), sedAttackTime, sedDecayTime})
        e->OnChange = [this](QObject *) { ClearUserProfile(); };

    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 138, 176);

    FormCreate();
}

void TDNRFilter::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
}

TDNRFilterSettings &TDNRFilter::Settings()
{
    return SettingsOf<TDNRFilterSettings>(*Setup());
}

void TDNRFilter::SettingsToControls()
{
    const S s = Settings(); // a copy: showing one value must not change the others
    sedFiltergrad->SetValue(s.Filtergrad);
    sedTriggerLevel->SetValue(s.TriggerLevel / 10.0);
    sedAttackTime->SetValue(s.AttackTime);
    sedDecayTime->SetValue(s.DecayTime);
}

void TDNRFilter::ControlsToSettings()
{
    S &s = Settings();
    s.Filtergrad = sedFiltergrad->Value();
    // Rounds instead of cutting off: an edit holding 0.7999999999999999 stores 8, not 7.
    s.TriggerLevel = int(std::lrint(sedTriggerLevel->Value() * 10.0));
    s.AttackTime = sedAttackTime->Value();
    s.DecayTime = sedDecayTime->Value();
    s.Normalize();
}

bool TDNRFilter::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}
