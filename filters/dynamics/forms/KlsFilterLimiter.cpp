#include "filters/dynamics/forms/KlsFilterLimiter.h"

#include "filters/framework/RealTimeProcessor.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {

const QString KeyLimit = QStringLiteral("Limit");
const QString KeySaturation = QStringLiteral("Saturation");
constexpr int DefaultLimit = 70;
constexpr int DefaultSaturation = 5;

} // namespace

TLimiterFilterForm::TLimiterFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
    setObjectName(QStringLiteral("LimiterFilter"));
    setWindowTitle(QStringLiteral("#LimiterFilterCaption"));

    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 180);
    CfgPanel->hide();
    lblLimit = NewLabel(CfgPanel, "lblLimit", QStringLiteral("#Limit"), {12, 16, 180, 21});
    sedLimit = new TVclxSpinEdit(CfgPanel);
    sedLimit->setObjectName(QStringLiteral("sedLimit"));
    sedLimit->setGeometry(200, 14, 60, 24);
    sedLimit->SetMinValue(TLimiter::MinLimit);
    sedLimit->SetMaxValue(100 - DefaultSaturation);
    sedLimit->SetMaxLength(3);
    sedLimit->SetValue(DefaultLimit);
    lblSaturation = NewLabel(CfgPanel, "lblSaturation", QStringLiteral("#Saturation"), {12, 46, 180, 21});
    sedSaturation = new TVclxSpinEdit(CfgPanel);
    sedSaturation->setObjectName(QStringLiteral("sedSaturation"));
    sedSaturation->setGeometry(200, 44, 60, 24);
    // At 0 the curve has no shape: 1 % is the least.
    sedSaturation->SetMinValue(TLimiter::MinSaturation);
    sedSaturation->SetMaxValue(TLimiter::MaxSaturation);
    sedSaturation->SetMaxLength(2);
    sedSaturation->SetValue(DefaultSaturation);

    UserProfilePanel = new QWidget(CfgPanel);
    UserProfilePanel->setObjectName(QStringLiteral("UserProfilePanel"));
    UserProfilePanel->setGeometry(0, 80, 330, 56);
    lblUserProfile = NewLabel(UserProfilePanel, "lblUserProfile", QStringLiteral("#UserProfile"), {12, 0, 300, 18});
    coBoxUserCfg = new QComboBox(UserProfilePanel);
    coBoxUserCfg->setObjectName(QStringLiteral("coBoxUserCfg"));
    coBoxUserCfg->setEditable(true);
    coBoxUserCfg->setGeometry(12, 20, 198, 24);
    BtnUserCfgSave = NewButton(UserProfilePanel, "BtnUserCfgSave", QStringLiteral("#Save"), {216, 20, 50, 24});
    BtnUserCfgDelete = NewButton(UserProfilePanel, "BtnUserCfgDelete", QStringLiteral("#Delete"), {270, 20, 50, 24});

    BtnCfgDefault = NewButton(CfgPanel, "BtnCfgDefault", QStringLiteral("#Default"), {12, 144, 70, 25});
    BtnMinimize = NewButton(CfgPanel, "BtnMinimize", QStringLiteral("_"), {86, 144, 30, 25});
    BtnMinimize->hide();
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    BtnCfgOk = NewButton(CfgPanel, "BtnCfgOk", QStringLiteral("#Ok"), {136, 144, 90, 25});
    BtnCfgOk->SetModalResult(mrOk);
    BtnCfgOk->SetDefault(true);
    BtnCfgCancel = NewButton(CfgPanel, "BtnCfgCancel", QStringLiteral("#Cancel"), {230, 144, 90, 25});
    BtnCfgCancel->SetModalResult(mrCancel);
    BtnCfgCancel->SetCancel(true);

    sedLimit->OnChange = [this](QObject *) {
        ClearUserProfile();
        Recompute();
    };
    sedSaturation->OnChange = [this](QObject *) {
        ClearUserProfile();
        sedLimit->SetMaxValue(100 - sedSaturation->Value());
        if (sedLimit->Value() > sedLimit->MaxValue())
            sedLimit->SetValue(sedLimit->MaxValue());
        Recompute();
    };
    FormCreate();
}

void TLimiterFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsfilterlimiter.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    // Outside the settings dialog OK saves and minimizes or closes; Cancel
    // closes. Inside it, both end the dialog.
    BtnCfgOk->OnClick = [this](QObject *) {
        if (!FConfiguring)
            BtnCfgOkClick();
    };
    BtnCfgCancel->OnClick = [this](QObject *) {
        if (!FConfiguring)
            close();
    };
    LoadUserCfg();
    Recompute();
}

void TLimiterFilterForm::Recompute()
{
    FLimiter.SetLimits(sedLimit->Value(), sedSaturation->Value());
}

QString TLimiterFilterForm::GetSectionName() const
{
    return QStringLiteral("LimiterFilter");
}

void TLimiterFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    const int saturation = std::clamp(Ini.ReadInteger(Section, KeySaturation, DefaultSaturation),
                                      int(TLimiter::MinSaturation), int(TLimiter::MaxSaturation));
    sedSaturation->SetValue(saturation);
    sedLimit->SetMaxValue(100 - saturation);
    sedLimit->SetValue(std::clamp(Ini.ReadInteger(Section, KeyLimit, DefaultLimit), int(TLimiter::MinLimit),
                                  100 - saturation));
    Recompute();
}

void TLimiterFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Ini.WriteInteger(Section, KeyLimit, sedLimit->Value());
    Ini.WriteInteger(Section, KeySaturation, sedSaturation->Value());
}

void TLimiterFilterForm::SetStereo(bool Value)
{
    TFilterForm::SetStereo(Value);
    FLimiter.SetStereo(Value);
}

void TLimiterFilterForm::SetFrequency(int Hz)
{
    TFilterForm::SetFrequency(Hz);
    FLimiter.SetFrequency(Hz);
}

bool TLimiterFilterForm::Configure()
{
    FConfiguring = true;
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    CfgPanel->show();
    const QSize designed = size();
    resize(CfgPanel->width() + 2, CfgPanel->height() + 1);
    const bool ok = exec() == mrOk;
    if (ok)
        SaveUserCfg();
    else
        LoadUserCfg(); // the settings the dialog opened with
    CfgPanel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    InfoPanel->show();
    resize(designed);
    FConfiguring = false;
    return ok;
}

bool TLimiterFilterForm::Process()
{
    Modified = false;
    Recompute();
    TRealTimeFilterEngine engine(FLimiter);
    return ProcessWithEngine(engine, ProcessingText);
}

void TLimiterFilterForm::BtnCfgOkClick()
{
    SaveUserCfg();
    if (OnMinimize)
        OnMinimize(this);
    else
        close();
}

void TLimiterFilterForm::ShowHosted(int Left, int Top)
{
    FHosted = true;
    move(Left, Top);
    show();
}

void TLimiterFilterForm::showEvent(QShowEvent *e)
{
    TFilterForm::showEvent(e);
    if (FConfiguring || !FHosted) {
        BtnMinimize->hide();
        return;
    }
    ProgressBarPanel->hide();
    InfoPanel->show();
    CfgPanel->show();
    BtnMinimize->setVisible(bool(OnMinimize));
    resize(CfgPanel->width() + 2, CfgPanel->height() + 2);
}

void TLimiterFilterForm::closeEvent(QCloseEvent *e)
{
    TFilterForm::closeEvent(e);
    if (e->isAccepted() && OnClose) {
        TCloseAction action = caHide;
        OnClose(this, action);
    }
}
