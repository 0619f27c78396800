/*
 * Edits a lower and an upper frequency and a count of harmonics. FrequencyChange drops the user
 * profile and allows OK only while the lower edge is below the upper one; the two edits, the 50
 * and 60 Hz buttons and SettingsToControls all lead to it. ControlsToSettings copies the edits
 * without that check, and Configure shows the panel that holds them.
 */
#include "filters/forms/equalizers/KlsFilterNotch.h"

#include "filters/core/equalizers/BinCutFilterSettings.h"
#include "filters/core/equalizers/EqualizerFilters.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QLabel>

namespace {

using S = TNotchFilterSettings;

// Range and starting value come from the settings type itself, so the edit cannot drift from the
// limits in its keys.
TVclxSpinEdit *NewKeyEdit(QWidget *Parent, const char *Name, int S::*Field, const QRect &Geometry)
{
    const TSettingsKey<S> &key = SettingsKeyOf(S::Keys(), Field);
    return TFilterForm::NewSpinEdit(Parent, Name, key.IntMin(), key.IntMax(), S().*Field, Geometry);
}

} // namespace

TNotchFilterForm::TNotchFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("NotchFilter"));
    setWindowTitle(QStringLiteral("#NotchFilter"));
    SetDescriptor(NotchFilterDescriptor());

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 180);
    CfgPanel->hide();
    lblFrequency = NewLabel(CfgPanel, "lblFrequency", QStringLiteral("#Frequency"), {12, 16, 110, 21});
    sedLoFrequency = NewKeyEdit(CfgPanel, "sedLoFrequency", &S::LoFrequency, {126, 14, 50, 24});
    NewLabel(CfgPanel, "lblTo", QStringLiteral("-"), {180, 16, 10, 21});
    sedHiFrequency = NewKeyEdit(CfgPanel, "sedHiFrequency", &S::HiFrequency, {192, 14, 50, 24});
    NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {246, 16, 30, 21});
    // The starting values are already in, so setting them cannot call FrequencyChange, which needs
    // the SettingsPanel made further down.
    sedLoFrequency->OnChange = [this](QObject *) { FrequencyChange(); };
    sedHiFrequency->OnChange = [this](QObject *) { FrequencyChange(); };
    Btn50 = NewButton(CfgPanel, "Btn50", QStringLiteral("&50 Hz"), {126, 44, 56, 24});
    Btn50->OnClick = [this](QObject *) { Btn50Click(); };
    Btn60 = NewButton(CfgPanel, "Btn60", QStringLiteral("&60 Hz"), {186, 44, 56, 24});
    Btn60->OnClick = [this](QObject *) { Btn60Click(); };
    lblHarmonics = NewLabel(CfgPanel, "lblHarmonics", QStringLiteral("#Harmonics"), {12, 78, 110, 21});
    sedHarmonics = NewKeyEdit(CfgPanel, "sedHarmonics", &S::Harmonics, {126, 76, 50, 24});
    sedHarmonics->OnChange = [this](QObject *) { ClearUserProfile(); };

    // Must exist before FormCreate: showing loaded settings ends in FrequencyChange, which uses
    // this panel's OK button.
    SettingsPanel = new TFilterSettingsPanel(CfgPanel, 108, 146);

    FormCreate();
}

void TNotchFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
    LoadUserCfg();
}

TNotchFilterSettings &TNotchFilterForm::Settings()
{
    return SettingsOf<TNotchFilterSettings>(*Setup());
}

void TNotchFilterForm::SettingsToControls()
{
    const S s = Settings(); // a copy: showing one value must not change the others
    sedLoFrequency->SetValue(s.LoFrequency);
    sedHiFrequency->SetValue(s.HiFrequency);
    sedHarmonics->SetValue(s.Harmonics);
    // Called outright, as setting an edit to the value it already has may report no change, and OK
    // must still fit the pair.
    FrequencyChange();
}

// As the edits stand: the job holds the edges apart itself.
void TNotchFilterForm::ControlsToSettings()
{
    S &s = Settings();
    s.LoFrequency = sedLoFrequency->Value();
    s.HiFrequency = sedHiFrequency->Value();
    s.Harmonics = sedHarmonics->Value();
}

// Equal edges are refused too: 55 to 55 leaves OK disabled.
void TNotchFilterForm::FrequencyChange()
{
    ClearUserProfile();
    // A notch needs its upper edge above its lower one.
    SettingsPanel->BtnCfgOk->setEnabled(sedLoFrequency->Value() < sedHiFrequency->Value());
}

// Five Hz to each side of 50. Coming from 55 to 65, the lower edge moves first and the pair passes
// through 45 to 65, which is still in order.
void TNotchFilterForm::Btn50Click()
{
    sedLoFrequency->SetValue(45);
    sedHiFrequency->SetValue(55);
    FrequencyChange();
}

// The upper edge goes first here. From 45 to 55 the pair passes through 45 to 65; with the lower
// edge first it would briefly be 55 to 55, which disables OK.
void TNotchFilterForm::Btn60Click()
{
    sedHiFrequency->SetValue(65);
    sedLoFrequency->SetValue(55);
    FrequencyChange();
}

bool TNotchFilterForm::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}
