#include "filters/dynamics/forms/KlsFilterLimiter.h"

#include "filters/framework/RealTimeProcessor.h"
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
    sedLimit = NewSpinEdit(CfgPanel, "sedLimit", TLimiter::MinLimit, 100 - DefaultSaturation, DefaultLimit,
                           {200, 14, 60, 24});
    lblSaturation = NewLabel(CfgPanel, "lblSaturation", QStringLiteral("#Saturation"), {12, 46, 180, 21});
    // At 0 the curve has no shape: 1 % is the least.
    sedSaturation = NewSpinEdit(CfgPanel, "sedSaturation", TLimiter::MinSaturation, TLimiter::MaxSaturation,
                                DefaultSaturation, {200, 44, 60, 24});
    NewProfileControls(CfgPanel, 80, UserProfilePanel, lblUserProfile, coBoxUserCfg, BtnUserCfgSave, BtnUserCfgDelete);
    NewConfigButtons(CfgPanel, 144, "BtnCfgOk", "BtnCfgCancel", BtnCfgDefault, BtnCfgOk, BtnCfgCancel);
    BtnMinimize = NewButton(CfgPanel, "BtnMinimize", QStringLiteral("_"), {104, 144, 30, 25});
    BtnMinimize->hide();
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };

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
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterlimiter.txr"));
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
    // Cancel loads the stored settings again: the edits are dropped.
    const bool ok = ShowSettingsModal();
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
