/*
 * Lets the user set the dynamic noise reduction and runs TDNREngine with those values. The
 * controls hold the settings while the form lives, and SettingsOf is the one way from them to a
 * TDNRFilterSettings, used both for storing and for a run; LoadSettings is the way back. The
 * trigger level changes its unit on the way, from percent in the edit to whole tenths of a percent
 * in the settings, so a change to one direction needs the same in the other.
 */
#include "filters/restoration/forms/KlsFilterDNR.h"

#include "filters/restoration/DNRFilterSettings.h"
#include "filters/restoration/Wavdnr.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/controls/VclxSpinEditDouble.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QLabel>

#include <cmath>

namespace {

using S = TDNRFilterSettings;

S SettingsOf(const TDNRFilter &Form)
{
    S s;
    s.Filtergrad = Form.sedFiltergrad->Value();
    // 2.5 % becomes 25, which the filter takes as the fraction 0.025. Rounded, since a product
    // that lands just under a whole number would lose a step in a plain cast.
    s.TriggerLevel = int(std::lrint(Form.sedTriggerLevel->Value() * 10.0));
    s.AttackTime = Form.sedAttackTime->Value();
    s.DecayTime = Form.sedDecayTime->Value();
    s.Normalize();
    return s;
}

} // namespace

TDNRFilter::TDNRFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("DNRFilter"));
    setWindowTitle(QStringLiteral("#DNRFilter"));

    // The first values shown are those of a default-constructed settings object, so the panel has
    // no second set of defaults to keep in step.
    const S defaults;
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 210);
    CfgPanel->hide();
    lblDegree = NewLabel(CfgPanel, "lblDegree", QStringLiteral("#Degree"), {12, 16, 150, 21});
    sedFiltergrad = NewSpinEdit(CfgPanel, "sedFiltergrad", S::MinFiltergrad, S::MaxFiltergrad, defaults.Filtergrad,
                                {168, 14, 64, 24});
    lblTriggerLevel = NewLabel(CfgPanel, "lblTriggerLevel", QStringLiteral("#TriggerLevel"), {12, 46, 150, 21});
    sedTriggerLevel = new TVclxSpinEditDouble(CfgPanel);
    sedTriggerLevel->setObjectName(QStringLiteral("sedTriggerLevel"));
    sedTriggerLevel->setGeometry(168, 44, 64, 24);
    // The limits are in tenths of a percent as well, hence the division by 10.
    sedTriggerLevel->SetMinValue(S::MinTriggerLevel / 10.0);
    sedTriggerLevel->SetMaxValue(S::MaxTriggerLevel / 10.0);
    sedTriggerLevel->SetIncrement(0.1);
    sedTriggerLevel->SetCommaDigits(1);
    sedTriggerLevel->SetValue(defaults.TriggerLevel / 10.0);
    NewLabel(CfgPanel, "lblPercent", QStringLiteral("%"), {238, 46, 30, 21});
    lblAttackTime = NewLabel(CfgPanel, "lblAttackTime", QStringLiteral("#AttackTime"), {12, 76, 150, 21});
    sedAttackTime = NewSpinEdit(CfgPanel, "sedAttackTime", S::MinAttackTime, S::MaxAttackTime, defaults.AttackTime,
                                {168, 74, 64, 24});
    NewLabel(CfgPanel, "lblAttackMs", QStringLiteral("ms"), {238, 76, 30, 21});
    lblReleaseTime = NewLabel(CfgPanel, "lblReleaseTime", QStringLiteral("#ReleaseTime"), {12, 106, 150, 21});
    sedDecayTime = NewSpinEdit(CfgPanel, "sedDecayTime", S::MinDecayTime, S::MaxDecayTime, defaults.DecayTime,
                               {168, 104, 64, 24});
    sedDecayTime->SetMaxLength(4);
    sedDecayTime->SetIncrement(S::DecayTimeStep);
    NewLabel(CfgPanel, "lblDecayMs", QStringLiteral("ms"), {238, 106, 30, 21});
    // The cast gives the list a single element type, without which the loop does not compile. The
    // handlers come after the defaults are set, so that building the panel does not call
    // ClearUserProfile.
    for (TVclxSpinEdit *e : {sedFiltergrad, static_cast<TVclxSpinEdit *>(sedTriggerLevel), sedAttackTime, sedDecayTime})
        e->OnChange = [this](QObject *) { ClearUserProfile(); };

    NewProfileControls(CfgPanel, 138, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave,
                       BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 176, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);

    // Needs all the controls in place: LoadSettings writes to the four edits without a null check.
    FormCreate();
}

void TDNRFilter::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterdnr.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
}

QString TDNRFilter::GetSectionName() const
{
    return QString::fromLatin1(S::Section);
}

void TDNRFilter::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    // Read through the settings object rather than key by key, so the key names are kept in one
    // place.
    S s;
    s.Load(Ini, Section);
    sedFiltergrad->SetValue(s.Filtergrad);
    sedTriggerLevel->SetValue(s.TriggerLevel / 10.0);
    sedAttackTime->SetValue(s.AttackTime);
    sedDecayTime->SetValue(s.DecayTime);
}

void TDNRFilter::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    // SettingsOf normalizes first, so what is stored is what a run with the same controls would
    // use.
    SettingsOf(*this).Save(Ini, Section);
}

bool TDNRFilter::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}

bool TDNRFilter::Process()
{
    // The settings and the rate are those of the moment the run starts.
    TDNREngine engine;
    // Must come before the run: the engine's Start builds both channel filters from these
    // settings, and later edits in the panel do not reach them.
    engine.SetSettings(SettingsOf(*this));
    return ProcessWithEngine(engine, ProcessingText);
}
