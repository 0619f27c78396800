/*
 * Builds the settings panel of the DC offset filter and runs its engine over the selection. The
 * constructor creates the controls and then calls FormCreate, which fetches the status text and
 * the user's configuration. The spin edit is the only place where the form keeps the frequency:
 * LoadSettings fills it, and SaveSettings and Process read it.
 */
#include "filters/restoration/forms/KlsFilterDCOffset.h"

#include "filters/restoration/DCOffsetEngine.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QLabel>

#include <algorithm>

namespace {

const QString KeyFrequency = QStringLiteral("Frequency");

} // namespace

TDCOffsetFilter::TDCOffsetFilter(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("DCOffsetFilter"));
    setWindowTitle(QStringLiteral("#DCOffsetFilter"));

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 150);
    CfgPanel->hide();
    lblFrequency = NewLabel(CfgPanel, "lblFrequency", QStringLiteral("#Frequency"), {12, 16, 150, 21});
    sedFrequency = NewSpinEdit(CfgPanel, "sedFrequency", TDCOffsetSettings::MinFrequency,
                               TDCOffsetSettings::MaxFrequency, TDCOffsetSettings::DefaultFrequency, {168, 14, 60, 24});
    sedFrequency->SetIncrement(TDCOffsetSettings::FrequencyStep);
    // Attached after NewSpinEdit has put in the default, so building the panel does not call
    // ClearUserProfile.
    sedFrequency->OnChange = [this](QObject *) { ClearUserProfile(); };
    lblHz = NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {234, 16, 30, 21});

    NewProfileControls(CfgPanel, 50, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave, BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 114, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);

    // Last, because LoadSettings and SaveSettings use sedFrequency, which is null until it is
    // built above.
    FormCreate();
}

void TDCOffsetFilter::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterdcoffset.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    // The text is already held in ProcessingText, so the adapter, owned here, can go.
    delete texts;
    LoadUserCfg();
}

QString TDCOffsetFilter::GetSectionName() const
{
    return QStringLiteral("DCOffsetFilter");
}

void TDCOffsetFilter::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    // A missing key gives the default, and a stored value out of range moves to the nearer limit:
    // with 5 to 100 Hz, 200 loads as 100.
    sedFrequency->SetValue(std::clamp(Ini.ReadInteger(Section, KeyFrequency, TDCOffsetSettings::DefaultFrequency),
                                      TDCOffsetSettings::MinFrequency, TDCOffsetSettings::MaxFrequency));
}

void TDCOffsetFilter::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Ini.WriteInteger(Section, KeyFrequency, sedFrequency->Value());
}

bool TDCOffsetFilter::Configure()
{
    return ShowSettingsPanel(CfgPanel);
}

bool TDCOffsetFilter::Process()
{
    // Cleared before the channel check, so that a refused run does not keep the flag of an earlier
    // one.
    Modified = false;
    // The mean is taken per channel, but a stereo document is only ever
    // freed of its offset as a whole.
    if (Stereo && !(ChannelSelected[0] && ChannelSelected[1])) {
        // A mono document never gets here, whatever its two selection flags say.
        ShowChannelSelectionError();
        return false;
    }
    TDCOffsetSettings settings;
    settings.Frequency = sedFrequency->Value();
    TDCOffsetEngine engine(settings);
    return ProcessWithEngine(engine, ProcessingText);
}
