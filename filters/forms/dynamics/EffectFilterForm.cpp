/*
 * Lets one window serve both as a modal settings dialog and as a panel hosted beside a running
 * effect. FConfiguring and FHosted tell the two uses apart, and showEvent and the button handlers
 * choose their behaviour by them. Audio calls go through RealTimeProcessor, which wraps the
 * derived window's engine with the same lock that Hold takes.
 */
#include "filters/forms/dynamics/EffectFilterForm.h"

#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QCloseEvent>

TEffectFilterForm::TEffectFilterForm(QWidget *Owner)
    : TFilterForm(Owner)
{
}

void TEffectFilterForm::CreateCfgPanel(int Width, int Height, int ProfileTop, int ButtonsTop)
{
    CfgPanel = new QWidget(InfoPanel);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, Width, Height);
    CfgPanel->hide();
    SettingsPanel = new TFilterSettingsPanel(CfgPanel, ProfileTop, ButtonsTop);
    BtnMinimize = NewButton(CfgPanel, "BtnMinimize", QStringLiteral("_"), {104, ButtonsTop, 30, 25});
    BtnMinimize->hide();
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
}

// A derived window must call CreateCfgPanel first, since the handlers are attached to the buttons
// of SettingsPanel.
void TEffectFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    // Inside the settings dialog both buttons only end it.
    SettingsPanel->BtnCfgOk->OnClick = [this](QObject *) {
        if (FConfiguring)
            return;
        SaveUserCfg();
        if (OnMinimize)
            OnMinimize(this);
        else
            close();
    };
    SettingsPanel->BtnCfgCancel->OnClick = [this](QObject *) {
        if (!FConfiguring)
            close();
    };
}

bool TEffectFilterForm::Configure()
{
    // Set before the dialog opens, because showEvent and the button handlers read it meanwhile; in
    // a hosted window showEvent would otherwise apply the hosted layout.
    FConfiguring = true;
    ProgressBarPanel->hide();
    ProgressBarPanel->setEnabled(false);
    CfgPanel->show();
    // The dialog shrinks the window to the panel; the earlier size is put back once it has closed.
    const QSize designed = size();
    resize(CfgPanel->width() + 2, CfgPanel->height() + 1);
    const bool ok = ShowSettingsModal();
    CfgPanel->hide();
    ProgressBarPanel->setEnabled(true);
    ProgressBarPanel->show();
    InfoPanel->show();
    resize(designed);
    FConfiguring = false;
    return ok;
}

void TEffectFilterForm::ShowHosted(int Left, int Top)
{
    // Must precede show(), which triggers showEvent, where the flag selects the hosted layout.
    FHosted = true;
    move(Left, Top);
    show();
}

void TEffectFilterForm::showEvent(QShowEvent *e)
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

void TEffectFilterForm::closeEvent(QCloseEvent *e)
{
    TFilterForm::closeEvent(e);
    // The host is told only if the close was accepted. The action it may set is not read
    // afterwards.
    if (e->isAccepted() && OnClose) {
        TCloseAction action = caHide;
        OnClose(this, action);
    }
}

TRealTimeProcessor &TEffectFilterForm::RealTimeProcessor()
{
    // Processor() is pure virtual here, so the wrapper cannot be made in this class's constructor.
    // It is made once and then kept, so the returned reference stays valid as long as the window.
    if (!FGuarded)
        FGuarded.emplace(Processor(), FLock);
    return *FGuarded;
}

void TEffectFilterForm::SetStereo(bool Value)
{
    TFilterForm::SetStereo(Value);
    RealTimeProcessor().SetStereo(Value);
}

void TEffectFilterForm::SetFrequency(int Hz)
{
    TFilterForm::SetFrequency(Hz);
    RealTimeProcessor().SetFrequency(Hz);
}

int TEffectFilterForm::GetSampleDelay()
{
    return RealTimeProcessor().GetSampleDelay();
}

void TEffectFilterForm::ResetState()
{
    RealTimeProcessor().ResetState();
}

void TEffectFilterForm::ProcessStereo(TStereoFrame *Frames, int Count)
{
    RealTimeProcessor().ProcessStereo(Frames, Count);
    // Runs after the guarded call has returned. A host that uses RealTimeProcessor directly does
    // not reach this hook.
    Processed();
}

void TEffectFilterForm::ProcessMono(float *Samples, int Count)
{
    RealTimeProcessor().ProcessMono(Samples, Count);
    Processed();
}
