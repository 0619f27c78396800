/*
 * Lets the user choose a frequency band and a number of harmonics, and runs a notch engine with
 * them over the audio. The spin edits hold the current settings: LoadSettings fills them,
 * SaveSettings and Process read them. Changes to the edges pass through FrequencyChange, which
 * decides whether OK is available.
 */
#include "filters/equalizers/forms/KlsFilterNotch.h"

#include "filters/equalizers/BinCutFilter.h"
#include "filters/equalizers/BinCutFilterSettings.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QLabel>

namespace {

using S = TNotchFilterSettings;

} // namespace

TNotchFilterForm::TNotchFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("NotchFilter"));
    setWindowTitle(QStringLiteral("#NotchFilter"));

    const S defaults;
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 180);
    CfgPanel->hide();
    lblFrequency = NewLabel(CfgPanel, "lblFrequency", QStringLiteral("#Frequency"), {12, 16, 110, 21});
    sedLoFrequency = NewSpinEdit(CfgPanel, "sedLoFrequency", S::MinFrequency, S::MaxFrequency, defaults.LoFrequency,
                                 {126, 14, 50, 24});
    NewLabel(CfgPanel, "lblTo", QStringLiteral("-"), {180, 16, 10, 21});
    sedHiFrequency = NewSpinEdit(CfgPanel, "sedHiFrequency", S::MinFrequency, S::MaxFrequency, defaults.HiFrequency,
                                 {192, 14, 50, 24});
    NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {246, 16, 30, 21});
    // The handler uses BtnCfgOk, which is created further down, so the values must not change
    // before that.
    sedLoFrequency->OnChange = [this](QObject *) { FrequencyChange(); };
    sedHiFrequency->OnChange = [this](QObject *) { FrequencyChange(); };
    Btn50 = NewButton(CfgPanel, "Btn50", QStringLiteral("&50 Hz"), {126, 44, 56, 24});
    Btn50->OnClick = [this](QObject *) { Btn50Click(); };
    Btn60 = NewButton(CfgPanel, "Btn60", QStringLiteral("&60 Hz"), {186, 44, 56, 24});
    Btn60->OnClick = [this](QObject *) { Btn60Click(); };
    lblHarmonics = NewLabel(CfgPanel, "lblHarmonics", QStringLiteral("#Harmonics"), {12, 78, 110, 21});
    sedHarmonics = NewSpinEdit(CfgPanel, "sedHarmonics", 0, S::MaxHarmonics, defaults.Harmonics, {126, 76, 50, 24});
    sedHarmonics->OnChange = [this](QObject *) { ClearUserProfile(); };

    NewProfileControls(CfgPanel, 108, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave,
                       BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 146, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);

    // Comes last because it loads the configuration, which needs the finished controls.
    FormCreate();
}

void TNotchFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilternotch.txr"));
    // The text is fetched once and kept for Process, so the adapter can go right away.
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
}

QString TNotchFilterForm::GetSectionName() const
{
    return QString::fromLatin1(S::Section);
}

void TNotchFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    S s;
    s.Load(Ini, Section);
    sedLoFrequency->SetValue(s.LoFrequency);
    sedHiFrequency->SetValue(s.HiFrequency);
    sedHarmonics->SetValue(s.Harmonics);
    FrequencyChange();
}

void TNotchFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    S s;
    s.LoFrequency = sedLoFrequency->Value();
    s.HiFrequency = sedHiFrequency->Value();
    s.Harmonics = sedHarmonics->Value();
    s.Save(Ini, Section);
}

// Equal edges disable OK as well: 55 to 55 is refused, 55 to 56 is accepted.
void TNotchFilterForm::FrequencyChange()
{
    ClearUserProfile();
    // A notch needs its upper edge above its lower one.
    BtnCfgOk->setEnabled(sedLoFrequency->Value() < sedHiFrequency->Value());
}

void TNotchFilterForm::Btn50Click()
{
    // The lower edge moves first: coming from 55 to 65, the band passes through 45 to 65 and never
    // shrinks to 55 to 55.
    sedLoFrequency->SetValue(45);
    sedHiFrequency->SetValue(55);
    FrequencyChange();
}

void TNotchFilterForm::Btn60Click()
{
    // Here the upper edge goes first for the same reason: from 45 to 55 the band passes through 45
    // to 65.
    sedHiFrequency->SetValue(65);
    sedLoFrequency->SetValue(55);
    FrequencyChange();
}

bool TNotchFilterForm::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}

bool TNotchFilterForm::Process()
{
    // Read from the controls and not from the ini file, so a run uses what the panel holds, saved
    // or not.
    S s;
    s.LoFrequency = sedLoFrequency->Value();
    s.HiFrequency = sedHiFrequency->Value();
    s.Harmonics = sedHarmonics->Value();
    s.Normalize();
    // A local engine gives each run a fresh filter state, and it lives just until
    // ProcessWithEngine returns.
    TNotchFilter engine;
    engine.SetSettings(s);
    return ProcessWithEngine(engine, ProcessingText);
}
