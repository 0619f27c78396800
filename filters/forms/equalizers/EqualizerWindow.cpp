/*
 * Runs the preset handling, the buttons and the life of an equalizer dialog around an effect
 * engine that it refers to but does not create. Start leads through Message1025, which fills the
 * preset box and loads the settings, to Message1026, which selects the preset and applies it; on a
 * first show both steps are queued. Processing calls go to the engine through a guarded wrapper or
 * under the lock, and clipping and rate changes come back to the window through two watchers. A
 * derived window must call FormCreate with its preset box before any of the preset methods is
 * used.
 */
#include "filters/forms/equalizers/EqualizerWindow.h"

#include "filters/forms/equalizers/EqualizerFormParts.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCloseEvent>
#include <QComboBox>

#include <cmath>

TEqualizerWindow::TEqualizerWindow(QWidget *Owner, TRealTimeEffect &Engine, const char *Section,
                                   const char *TextFile, const QStringList &PresetNames)
    : QDialog(Owner)
    , FSection(QString::fromLatin1(Section))
    , FPresetNames(PresetNames)
    , FEngine(Engine)
    , FTextFile(TextFile)
    , FClipLook(*this, 20, FWatch.Clipped, [this] { LevelAlarm->Trigger(); })
    , FRateLook(*this, 20, FWatch.RateChanged, [this] { FrequencyChanged(); })
{
}

// The buttons must exist by now, as their handlers are set here.
void TEqualizerWindow::FormCreate(QComboBox *PresetBox)
{
    FPresetBox = PresetBox;
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QLatin1String(FTextFile));
    FTexts = texts;
    // The activated signal comes from the user's choice and not from setCurrentIndex, so code that
    // selects a preset itself has to call PresetChange as well.
    connect(FPresetBox, &QComboBox::activated, this, [this] {
        PresetChange();
        UpdateDeleteButton();
    });
    BtnOk->OnClick = [this](QObject *) { BtnOkClick(); };
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    BtnSave->OnClick = [this](QObject *) { BtnSaveClick(); };
    BtnDelete->OnClick = [this](QObject *) { BtnDeleteClick(); };
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimize)
            OnMinimize(this);
    };
    BtnMinimize->hide();
    UpdateDeleteButton();
}

QString TEqualizerWindow::Text(const char *Key) const
{
    const QString text = FTexts->GetText(QLatin1String(Key));
    // A text starting with a question mark is taken as not found, and the key is shown in its
    // place.
    return text.startsWith(QLatin1Char('?')) ? QString::fromLatin1(Key) : text;
}

bool TEqualizerWindow::IsBuiltIn(const QString &Name) const
{
    return eqforms::BuiltInIndex(FPresetNames, Name) >= 0;
}

void TEqualizerWindow::SelectPreset(const QString &Name)
{
    eqforms::SelectPreset(FPresetBox, FPresetNames, Name);
}

// ---- start ------------------------------------------------------------------------

void TEqualizerWindow::Start(bool Async)
{
    FStarted = true;
    // Queued, the loading waits until the event loop runs again, so a show event can finish first.
    // The direct way has the settings in place when Start returns.
    if (Async)
        QMetaObject::invokeMethod(this, [this] { Message1025(true); }, Qt::QueuedConnection);
    else
        Message1025(false);
}

void TEqualizerWindow::Message1025(bool Async)
{
    BtnMinimize->setVisible(FRealTimeClass && OnMinimize);
    eqforms::FillPresetBox(FPresetBox, FPresetNames, FSection);
    LoadUserCfg(FStartPreset, false);
    if (Async) {
        // Set before the second step is queued. The direct way leaves FLoaded as it is, so
        // Deselect then keeps the box's selection.
        FLoaded = true;
        QMetaObject::invokeMethod(this, [this] { Message1026(); }, Qt::QueuedConnection);
    } else {
        Message1026();
    }
}

void TEqualizerWindow::Message1026()
{
    SelectPreset(FPresetName);
    PresetChange();
    UpdateDeleteButton();
}

QString TEqualizerWindow::GetPresetName() const
{
    // The listed form is stripped to the plain name, so "# Rock #" comes back as "Rock"; no
    // selection gives an empty name.
    return TFilterProfileStore::NormalizeProfileName(FPresetBox->currentIndex() < 0 ? QString()
                                                                                    : FPresetBox->currentText());
}

void TEqualizerWindow::Deselect()
{
    if (FLoaded)
        FPresetBox->setCurrentIndex(-1);
    UpdateDeleteButton();
}

void TEqualizerWindow::UpdateDeleteButton()
{
    const QString name = GetPresetName();
    BtnDelete->setEnabled(!name.isEmpty() && !IsBuiltIn(name));
}

// ---- buttons ----------------------------------------------------------------------

void TEqualizerWindow::BtnOkClick()
{
    // FLoaded is raised before the save. With a minimize handler set, the window then stays alive
    // and is handed to that handler, and no dialog result is given.
    FLoaded = true;
    SaveUserCfg(QString());
    if (OnMinimize)
        OnMinimize(this);
    else
        CloseWithResult(QDialog::Accepted);
}

void TEqualizerWindow::BtnCancelClick()
{
    CloseWithResult(QDialog::Rejected);
}

void TEqualizerWindow::CloseWithResult(int Result)
{
    // A modal dialog ends its loop; a window of its own on screen closes, so
    // that its owner hears of it (done() alone would only hide it).
    if (isModal() || !isVisible()) {
        done(Result);
    } else {
        setResult(Result);
        close();
    }
}

void TEqualizerWindow::BtnSaveClick()
{
    const QString name =
        eqforms::AskPresetName(this, Text("SavePresetCaption"), Text("SavePresetName"), GetPresetName(), FPresetNames);
    if (name.isEmpty())
        return;
    // FLoaded is raised just for the save and then put back, so saving a preset does not change
    // whether the window counts as loaded.
    const bool loaded = FLoaded;
    FLoaded = true;
    SaveUserCfg(name);
    FLoaded = loaded;
    eqforms::FillPresetBox(FPresetBox, FPresetNames, FSection);
    // Refilling the box drops its selection, so the new preset has to be selected afterwards.
    SelectPreset(name);
    FPresetName = name;
    UpdateDeleteButton();
}

void TEqualizerWindow::BtnDeleteClick()
{
    const QString name = GetPresetName();
    if (name.isEmpty() || IsBuiltIn(name))
        return;
    if (!eqforms::AskDeletePreset(this, Text("DeleteEqualizerPreset"), Text("Delete"), name))
        return;
    {
        // The inner block ends the ini object's life before the box is refilled, because the
        // refill opens the same file again to list the presets.
        TCacheIniFile ini(CfgIniFileName());
        ini.EraseSection(FSection + QLatin1Char('.') + name);
    }
    eqforms::FillPresetBox(FPresetBox, FPresetNames, FSection);
    // The deleted preset's place is taken by the first entry, which is a built-in preset when
    // there are any.
    FPresetBox->setCurrentIndex(0);
    PresetChange();
    UpdateDeleteButton();
}

// ---- processing -------------------------------------------------------------------

void TEqualizerWindow::SetFrequency(int Hz)
{
    FGuarded.SetFrequency(Hz);
    FRateLook.Look();
}

int TEqualizerWindow::Frequency() const
{
    // Direct calls to the engine take the lock here, since audio may be processed on another
    // thread at the same time.
    const std::lock_guard lock(FLock);
    return FEngine.Frequency();
}

void TEqualizerWindow::SetStereo(bool Value)
{
    FGuarded.SetStereo(Value);
}

void TEqualizerWindow::SetChannelRange(int First, int Last)
{
    const std::lock_guard lock(FLock);
    FEngine.SetChannelRange(First, Last);
}

void TEqualizerWindow::ResetState()
{
    FGuarded.ResetState();
}

int TEqualizerWindow::SampleDelay() const
{
    return FGuarded.GetSampleDelay();
}

void TEqualizerWindow::ProcessStereo(TStereoFrame *Frames, int Count)
{
    // The block is processed before the clip watcher is looked at, so clipping in this very block
    // can raise the alarm.
    FGuarded.ProcessStereo(Frames, Count);
    // Hidden, a clip blinks nothing.
    if (FVisible)
        FClipLook.Look();
    else
        FWatch.Clipped.Take();
}

void TEqualizerWindow::ProcessMono(float *Samples, int Count)
{
    FGuarded.ProcessMono(Samples, Count);
}

// ---- window -----------------------------------------------------------------------

void TEqualizerWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FVisible = true;
    // What clipped while hidden blinks nothing; a rate taken meanwhile
    // reaches the curve now.
    FWatch.Clipped.Take();
    FRateLook.Look();
    // A window started by its owner before it was shown is not loaded a second time, and neither
    // is one that is hidden and shown again.
    if (!FStarted)
        Start(true);
}

void TEqualizerWindow::hideEvent(QHideEvent *e)
{
    FVisible = false;
    QDialog::hideEvent(e);
}

void TEqualizerWindow::closeEvent(QCloseEvent *e)
{
    FLoaded = false;
    // The default action is handed to OnClose, and its value is tested after that call.
    TCloseAction action = CloseAction;
    if (OnClose)
        OnClose(this, action);
    QDialog::closeEvent(e);
    // Deletion is put off to the event loop, because this object's own close handler and its
    // callers are still running.
    if (action == caFree)
        deleteLater();
}
