/*
 * Ties the controls of a settings window, a profile manager and an audio engine together. A
 * derived constructor makes its engine and controls, calls CreateProfileAndButtons and ends with
 * FormCreate, which wires the buttons and loads the settings through the derived class. Calls that
 * change or run the engine pass through one guarded wrapper on the window's lock, and the const
 * queries take the same lock themselves.
 */
#include "filters/forms/framework/ProcessorForm.h"

#include "filters/forms/framework/FilterSettingsPanel.h"

#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/forms/framework/KlsFilterCfgManager.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCloseEvent>
#include <QRadioButton>

TProcessorForm::TProcessorForm(QWidget *Owner, const QString &Section)
    : QDialog(Owner)
    , FSection(Section)
{
}

TProcessorForm::~TProcessorForm() = default;

TTxtRscAdapter *TProcessorForm::NewTexts(const QString &FileName)
{
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + FileName);
    return texts;
}

void TProcessorForm::CreateProfileAndButtons(QWidget *Parent, int ProfileTop, int ButtonsTop)
{
    SettingsPanel = new TFilterSettingsPanel(Parent, ProfileTop, ButtonsTop);
    // The handlers end a modal run themselves, after their own steps.
    SettingsPanel->BtnCfgOk->SetModalResult(mrNone);
    SettingsPanel->BtnCfgCancel->SetModalResult(mrNone);
    BtnMinimize = TFilterForm::NewButton(Parent, "BtnMinimize", QStringLiteral("_"), {104, ButtonsTop, 30, 25});
    BtnMinimize->hide();
}

QRadioButton *TProcessorForm::NewRadioButton(QWidget *Parent, const char *Name, const QString &Caption,
                                             const QRect &Geometry)
{
    auto *rb = new QRadioButton(Caption, Parent);
    rb->setObjectName(QString::fromLatin1(Name));
    rb->setGeometry(Geometry);
    return rb;
}

void TProcessorForm::FormCreate()
{
    CfgManager = new TFilterCfgManager(this);
    CfgManager->FileName = CfgIniFileName();
    CfgManager->Section = FSection;
    // LoadSettings is pure virtual here and LoadUserCfg below already leads to it, so FormCreate
    // must be called from a derived constructor and not from this class's own.
    CfgManager->OnLoad = [this](QObject *, TCustomIniFile &Ini, const QString &S) { LoadSettings(Ini, S); };
    CfgManager->OnSave = [this](QObject *, TCustomIniFile &Ini, const QString &S) { SaveSettings(Ini, S); };

    SettingsPanel->BtnCfgOk->OnClick = [this](QObject *) {
        CfgManager->SaveCurrent();
        // A listener for minimizing comes before the modal test, so the window then stays open and
        // no result is set.
        if (OnMinimize) {
            OnMinimize(this);
        } else if (isModal()) {
            done(mrOk);
        } else {
            // Unlike done(), close() sends a close event, so this path asks OnClose and follows
            // CloseAction. The result is set first so that OnClose can already read it.
            setResult(mrOk);
            close();
        }
    };
    SettingsPanel->BtnCfgCancel->OnClick = [this](QObject *) {
        CfgManager->LoadProfile(QString(), true);
        if (isModal()) {
            done(mrCancel);
        } else {
            setResult(mrCancel);
            close();
        }
    };
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    LoadUserCfg();
}

void TProcessorForm::ClearProfile()
{
    // The manager is null until FormCreate, so control changes made while the window is being
    // built do nothing here.
    if (CfgManager)
        CfgManager->ClearProfile();
}

void TProcessorForm::LoadUserCfg(const QString &Profile)
{
    CfgManager->LoadProfile(Profile, true);
}

QString TProcessorForm::GetProfileName() const
{
    return TFilterCfgManager::NormalizeProfileName(SettingsPanel->coBoxUserCfg->currentText());
}

void TProcessorForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Decided at each show: OnMinimize must be assigned before the window is shown for the button
    // to appear.
    BtnMinimize->setVisible(bool(OnMinimize));
    if (!FProfileToShow.isEmpty())
        LoadUserCfg(FProfileToShow);
}

void TProcessorForm::closeEvent(QCloseEvent *e)
{
    // The listener changes a copy, so its answer holds for this close alone and CloseAction keeps
    // its value.
    TCloseAction action = CloseAction;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
    // The window is still inside its own event handler, so it is freed later from the event loop.
    if (action == caFree)
        deleteLater();
}

TRealTimeProcessor &TProcessorForm::RealTimeProcessor()
{
    // The engine is asked for once and the wrapper kept, so Processor() must go on returning the
    // same object.
    if (!FGuarded)
        FGuarded.emplace(Processor(), FLock);
    return *FGuarded;
}

void TProcessorForm::SetFrequency(int Rate)
{
    RealTimeProcessor().SetFrequency(Rate);
}

int TProcessorForm::Frequency() const
{
    // RealTimeProcessor() is not const, so the queries lock by hand. The mutex is recursive, so a
    // thread that already has it may call them.
    const auto hold = Hold();
    return Processor().Frequency();
}

void TProcessorForm::SetStereo(bool Value)
{
    RealTimeProcessor().SetStereo(Value);
}

bool TProcessorForm::Stereo() const
{
    const auto hold = Hold();
    return Processor().Stereo();
}

void TProcessorForm::ResetState()
{
    RealTimeProcessor().ResetState();
}

void TProcessorForm::ProcessStereo(TStereoFrame *Frames, int Count)
{
    RealTimeProcessor().ProcessStereo(Frames, Count);
    // Called here and not by the wrapper, so a host's blocks on another thread do not reach the
    // display code.
    Processed();
}

void TProcessorForm::ProcessMono(float *Samples, int Count)
{
    RealTimeProcessor().ProcessMono(Samples, Count);
    Processed();
}

int TProcessorForm::GetSampleDelay() const
{
    const auto hold = Hold();
    return Processor().GetSampleDelay();
}
