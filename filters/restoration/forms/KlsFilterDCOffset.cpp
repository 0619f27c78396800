#include "filters/restoration/forms/KlsFilterDCOffset.h"

#include "filters/restoration/DCOffsetEngine.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QComboBox>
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
    sedFrequency = new TVclxSpinEdit(CfgPanel);
    sedFrequency->setObjectName(QStringLiteral("sedFrequency"));
    sedFrequency->setGeometry(168, 14, 60, 24);
    sedFrequency->SetMinValue(TDCOffsetSettings::MinFrequency);
    sedFrequency->SetMaxValue(TDCOffsetSettings::MaxFrequency);
    sedFrequency->SetIncrement(TDCOffsetSettings::FrequencyStep);
    sedFrequency->SetMaxLength(3);
    sedFrequency->SetValue(TDCOffsetSettings::DefaultFrequency);
    sedFrequency->OnChange = [this](QObject *) { ClearUserProfile(); };
    lblHz = NewLabel(CfgPanel, "lblHz", QStringLiteral("Hz"), {234, 16, 30, 21});

    UserProfilePanel = new QWidget(CfgPanel);
    UserProfilePanel->setObjectName(QStringLiteral("UserProfilePanel"));
    UserProfilePanel->setGeometry(0, 50, 330, 56);
    lblUserProfile = NewLabel(UserProfilePanel, "lblUserProfile", QStringLiteral("#UserProfile"), {12, 0, 300, 18});
    coBoxUserCfg = new QComboBox(UserProfilePanel);
    coBoxUserCfg->setObjectName(QStringLiteral("coBoxUserCfg"));
    coBoxUserCfg->setEditable(true);
    coBoxUserCfg->setGeometry(12, 20, 198, 24);
    BtnUserCfgSave = NewButton(UserProfilePanel, "BtnUserCfgSave", QStringLiteral("#Save"), {216, 20, 50, 24});
    BtnUserCfgDelete = NewButton(UserProfilePanel, "BtnUserCfgDelete", QStringLiteral("#Delete"), {270, 20, 50, 24});

    BtnCfgDefault = NewButton(CfgPanel, "BtnCfgDefault", QStringLiteral("#Default"), {12, 114, 90, 25});
    BtnCfgOk = NewButton(CfgPanel, "BtnCfgOk", QStringLiteral("#Ok"), {136, 114, 90, 25});
    BtnCfgOk->SetModalResult(mrOk);
    BtnCfgOk->SetDefault(true);
    BtnCfgCancel = NewButton(CfgPanel, "BtnCfgCancel", QStringLiteral("#Cancel"), {230, 114, 90, 25});
    BtnCfgCancel->SetModalResult(mrCancel);
    BtnCfgCancel->SetCancel(true);

    FormCreate();
}

void TDCOffsetFilter::FormCreate()
{
    TFilterForm::FormCreate();
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsfilterdcoffset.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
}

QString TDCOffsetFilter::GetSectionName() const
{
    return QStringLiteral("DCOffsetFilter");
}

void TDCOffsetFilter::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    sedFrequency->SetValue(std::clamp(Ini.ReadInteger(Section, KeyFrequency, TDCOffsetSettings::DefaultFrequency),
                                      TDCOffsetSettings::MinFrequency, TDCOffsetSettings::MaxFrequency));
}

void TDCOffsetFilter::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Ini.WriteInteger(Section, KeyFrequency, sedFrequency->Value());
}

bool TDCOffsetFilter::Configure()
{
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    CfgPanel->show();
    const QSize designed = size();
    resize(CfgPanel->width() + 2, CfgPanel->height() + 1);
    LoadUserCfg();
    const bool ok = exec() == mrOk;
    if (ok)
        SaveUserCfg();
    else
        LoadUserCfg();
    CfgPanel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    InfoPanel->show();
    resize(designed);
    return ok;
}

bool TDCOffsetFilter::Process()
{
    Modified = false;
    // The mean is taken per channel, but a stereo document is only ever
    // freed of its offset as a whole.
    if (Stereo && !(ChannelSelected[0] && ChannelSelected[1])) {
        ShowChannelSelectionError();
        return false;
    }
    TDCOffsetSettings settings;
    settings.Frequency = sedFrequency->Value();
    TDCOffsetEngine engine(settings);
    return ProcessWithEngine(engine, ProcessingText);
}
