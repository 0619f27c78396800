/*
 * Builds the panel for a low-frequency cut and runs its engine over the selection. Between calls
 * the frequency lives in the spin edit: LoadSettings and SaveSettings carry it through a
 * short-lived settings struct, and Process reads the control again into a new struct for a new
 * engine. A run therefore uses what the control shows, saved or not.
 */
#include "filters/equalizers/forms/KlsFilterRumpel.h"

#include "filters/equalizers/BinCutFilter.h"
#include "filters/equalizers/BinCutFilterSettings.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QLabel>

namespace {

using S = TRumbleFilterSettings;

} // namespace

TRumpelFilter::TRumpelFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("RumpelFilter"));
    setWindowTitle(QStringLiteral("#RumpelFilter"));

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 150);
    CfgPanel->hide();
    lblLoFrequency = NewLabel(CfgPanel, "lblLoFrequency", QStringLiteral("#Frequency"), {12, 16, 150, 21});
    sedLoFrequency = NewSpinEdit(CfgPanel, "sedLoFrequency", S::MinFrequency, S::MaxFrequency, S().Frequency,
                                 {168, 14, 60, 24});
    sedLoFrequency->OnChange = [this](QObject *) { ClearUserProfile(); };
    NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {234, 16, 30, 21});

    NewProfileControls(CfgPanel, 50, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave, BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 114, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);

    // Must stay last: FormCreate ends by loading the user settings, which needs the spin edit and
    // the profile controls to exist. Called from a constructor, it runs this class's version even
    // if a further class overrides it.
    FormCreate();
}

void TRumpelFilter::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterrumpel.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
}

QString TRumpelFilter::GetSectionName() const
{
    return QString::fromLatin1(S::Section);
}

void TRumpelFilter::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    S s;
    s.Load(Ini, Section);
    sedLoFrequency->SetValue(s.Frequency);
}

void TRumpelFilter::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    S s;
    s.Frequency = sedLoFrequency->Value();
    s.Save(Ini, Section);
}

bool TRumpelFilter::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}

bool TRumpelFilter::Process()
{
    S s;
    s.Frequency = sedLoFrequency->Value();
    // The value comes straight from the control and not through Load, so it is normalized here
    // before the engine takes it.
    s.Normalize();
    TRumbleFilter engine;
    engine.SetSettings(s);
    return ProcessWithEngine(engine, ProcessingText);
}
