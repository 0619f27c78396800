/*
 * Runs a chain of optional steps over the wave in Wav: an inverse RIAA plug-in pass, a resample
 * for speed, an equalization pass and a scaling to peak. Each step maps its own percentage into a
 * slice of the total through one reporting method, which also processes events and tells the step
 * when to cancel. Resampling replaces the wave's store, so the first original is set aside and
 * RestoreOnFailure must follow to put it back or release it. Steps return false on failure or
 * cancel, with a message text for the failures that have one.
 */
#include "editor/forms/WavEditorPreProcess.h"

#include "editor/forms/WavEditorPreProcessConfigForm.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/DspPluginDescriptor.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace {

// The plug-in's parameters.
enum : int {
    // ParTextCurve selects the curve whose texts are read; its name and description then start at
    // ParNameFirst and ParDescriptionFirst, one character per parameter. A name of at most 100
    // characters uses 100 to 199 and so stays clear of the description at 200.
    ParCurveCount = 10,
    ParTextCurve = 91,
    ParNameFirst = 100,
    ParDescriptionFirst = 200,
};
// The longest texts read from the plug-in (it is outside code: a text
// without its end must not hold the program).
constexpr int NameLimit = 100, DescriptionLimit = 800;

// Builds the text from one code point per parameter and stops at zero, at a value outside the
// Unicode range or at Limit. Values 82, 73, 0 give "RI".
QString ReadPluginText(const TDspPlugin &Plugin, int First, int Limit)
{
    QString text;
    for (int i = 0; i < Limit; ++i) {
        const int c = Plugin.GetParameter(First + i);
        if (c <= 0 || c > 0x10FFFF)
            break;
        // The range test above must come first, as it makes the int valid to read as a char32_t.
        text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
    }
    return text;
}

} // namespace

TWavEditorPreProcess::TWavEditorPreProcess(QObject *Owner) : QObject(Owner)
{
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klseditorpreprocessconfig.txr"));
}

TWavEditorPreProcess::~TWavEditorPreProcess()
{
    // The progress window has no parent to delete it, so a window still open is freed here.
    FreeProgressWindow();
}

QString TWavEditorPreProcess::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

void TWavEditorPreProcess::LoadFromIni(TCustomIniFile &Ini, const QString &Section)
{
    LoadPreProcessSettings(Ini, Section, Settings);
}

void TWavEditorPreProcess::SaveToIni(TCustomIniFile &Ini, const QString &Section)
{
    SavePreProcessSettings(Ini, Section, Settings);
}

void TWavEditorPreProcess::LoadSettings()
{
    TIniFile ini(CfgIniFileName());
    // Section and file must be the same as in SaveSettings, or saved values would not be found
    // again.
    LoadFromIni(ini, QStringLiteral("EditorPreProcess"));
}

void TWavEditorPreProcess::SaveSettings()
{
    TIniFile ini(CfgIniFileName());
    SaveToIni(ini, QStringLiteral("EditorPreProcess"));
}

bool TWavEditorPreProcess::Configure(QWidget *Parent)
{
    TWavEditorPreProcessConfigForm form(Parent);
    form.SetValid(Valid);
    form.SetPluginNotInstalledText(PluginNotInstalledText);
    // The form edits a copy, so cancelling it leaves Settings as they were; accepting copies them
    // back and saves them at once.
    form.Settings = Settings;
    if (form.exec() != QDialog::Accepted)
        return false;
    Settings = form.Settings;
    SaveSettings();
    return true;
}

TWavEditorPreProcess::TCurveText TWavEditorPreProcess::ReadCurveText(const TDspPlugin &Plugin, int Index)
{
    TCurveText text;
    // The curve must be selected before the texts are read. The plug-in is left with this
    // selection.
    Plugin.SetParameter(ParTextCurve, Index);
    text.Name = ReadPluginText(Plugin, ParNameFirst, NameLimit);
    text.Description = ReadPluginText(Plugin, ParDescriptionFirst, DescriptionLimit);
    return text;
}

// Turns a step's own percentage into its slice of the whole: 40 percent of the slice 25 to 50
// gives 25 + 25 * 40 / 100 = 35. Returns false once the progress window was cancelled, and true
// when there is no such window.
bool TWavEditorPreProcess::Report(int From, int To, int Percent)
{
    const int progress = From + (To - From) * std::clamp(Percent, 0, 100) / 100;
    // Repeated values are dropped to spare the window and the listener. The window shows the
    // step's own percentage, while OnProgress gets the overall one.
    if (progress != FLastProgress) {
        FLastProgress = progress;
        if (FProgressWindow)
            FProgressWindow->SetProgress(Percent);
        if (OnProgress)
            OnProgress(this, progress);
    }
    // Runs on every call, even without a new value, because a click on cancel is only noticed when
    // events are processed.
    QCoreApplication::processEvents();
    return !(FProgressWindow && FProgressWindow->Canceled());
}

void TWavEditorPreProcess::ShowProgressWindow(const QString &Caption, bool Force)
{
    // Any earlier window goes first, so at most one exists, and none is left when the new one is
    // not allowed.
    FreeProgressWindow();
    if (!AllowShowProgress && !Force)
        return;
    FProgressWindow = new TProgressBarForm();
    FProgressWindow->SetCaption(Caption);
    FProgressWindow->show();
}

void TWavEditorPreProcess::FreeProgressWindow()
{
    delete FProgressWindow;
    // Cleared so that this can be called again, and so that Report sees there is no window.
    FProgressWindow = nullptr;
}

bool TWavEditorPreProcess::RunPluginStep(bool Inverse, int From, int To)
{
    if (!Wav)
        return false;
    // The plug-in's filter window shows the run where filter windows are
    // shown (or always when forced); else a progress window where filter
    // windows are hidden, or when forced.
    const bool windowsVisible = !Cfg || Cfg->FilterWindowsVisible;
    std::unique_ptr<TFilterForm> form;
    if ((windowsVisible && AllowShowProgress) || ForceShowFilterWindow) {
        form.reset(CreatePluginFilterFormByDll(nullptr, QLatin1String(RiaaPluginName)));
        if (!form) {
            FError = Text(QStringLiteral("msgPluginMissing"));
            return false;
        }
    }
    // Used only when no filter window was made, so one run never shows both.
    const bool progressWindow = !form && (!windowsVisible || ForceProgressBarMode);
    // Written by the progress event and read by the cancel query. The events hold references to
    // locals of this method, so they are usable only during the run below.
    bool cancelled = false;
    QString caption;
    TPreProcessPluginEvents events;
    // The caption is made here because the curve's name comes from the plug-in, which is at hand
    // only once the run is starting.
    events.OnStarting = [&](const TDspPlugin &Plugin, int Curve) {
        caption = Inverse ? Text(QStringLiteral("InverseRIAA"))
                          : Text(QStringLiteral("Equalization")) + QStringLiteral(" - ")
                                + ReadCurveText(Plugin, Curve).Name;
        if (form) {
            form->setWindowTitle(caption);
            form->StartFrame = 0;
            form->EndFrame = Wav->NumSamples - 1;
            form->NumSamples = Wav->NumSamples;
            form->SetProgressBarMode(false);
            form->show();
            form->FilterProgress(QString(), 0);
        } else if (progressWindow) {
            ShowProgressWindow(caption, true);
        }
    };
    events.OnProgress = [&](int32_t Position, int32_t Last) {
        if (form)
            form->FilterProgress(caption, Position);
        // The product is 64-bit because frame 30000000 times 100 already exceeds an int, and the
        // divisor is at least 1 so an empty range cannot divide by zero. Either window can cancel.
        cancelled = !Report(From, To, int(int64_t(Position) * 100 / std::max<int32_t>(Last, 1)))
                    || (form && form->Cancelled);
    };
    events.OnCancelQuery = [&cancelled] { return cancelled; };
    const TPreProcessPluginResult result = RunPreProcessPluginStep(*Wav, Settings, Inverse, events);
    FreeProgressWindow();
    if (form) {
        form->FilterProgress(QString(), -1);
        form->hide();
    }
    // Any other unsuccessful result returns false with FError left as it was, so no message is
    // made for it.
    if (result == TPreProcessPluginResult::Missing)
        FError = Text(QStringLiteral("msgPluginMissing"));
    else if (result == TPreProcessPluginResult::Failed)
        FError = Text(QStringLiteral("msgPluginFailed"));
    return result == TPreProcessPluginResult::Done;
}

bool TWavEditorPreProcess::RunResampleStep(int From, int To)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return false;
    int32_t source = 0, dest = 0;
    if (!PreProcessSpeedRatio(Settings.ResampleIndex, Settings.ResamplePercentX100, source, dest)) {
        FError = Text(QStringLiteral("msgBadSpeed"));
        return false;
    }
    // The result goes into a fresh store, so the wave stays untouched until the resample has
    // succeeded; on failure the new store is simply dropped.
    auto store = std::make_unique<TWavTmp>();
    if (!OpenWaveTempBuffer(store.get(), nullptr)) {
        FError = Text(QStringLiteral("msgNoStore"));
        return false;
    }
    ShowProgressWindow(Text(QStringLiteral("Resample")));
    int32_t written = 0;
    const bool ok = ResampleForSpeed(*Wav->Tmp, Wav->NumSamples, Wav->Stereo, source, dest, *store, written,
                                     [&](int Percent, bool &Cancel) { Cancel = !Report(From, To, Percent); });
    FreeProgressWindow();
    if (!ok)
        return false;
    // The old store is kept until the whole chain has succeeded; the
    // document's write callback and peaks go with the new one.
    if (!FSavedStore) {
        // Length, peaks and callback are noted together with the store, as RestoreOnFailure needs
        // all of them. A later resample before that call keeps this first set.
        FSavedLength = Wav->NumSamples;
        FSavedPeaks = Wav->Tmp->Peaks();
        FSavedOnWriteBlock = Wav->Tmp->OnWriteBlock();
        Wav->Tmp->SetPeaks(0);
        Wav->Tmp->SetOnWriteBlock(nullptr);
        FSavedStore = std::move(Wav->Tmp);
    }
    store->SetPeaks(FSavedPeaks);
    store->SetOnWriteBlock(FSavedOnWriteBlock);
    // A store of an earlier step of this run goes here.
    Wav->Tmp = std::move(store);
    // Store and length must change together, since later steps take their range from NumSamples.
    Wav->NumSamples = written;
    return true;
}

bool TWavEditorPreProcess::RunScaleStep(int From, int To)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return false;
    ShowProgressWindow(Text(QStringLiteral("VolumeScale")));
    // Works on the current store and leaves the length alone, so there is nothing to swap or save
    // here.
    const bool ok = ScaleToPeak(*Wav->Tmp, Wav->NumSamples, Wav->Stereo, Settings.AutoScalePercent,
                                [&](int Percent, bool &Cancel) { Cancel = !Report(From, To, Percent); });
    FreeProgressWindow();
    return ok;
}

// Closes a run that may have resampled. On failure the original store returns with its length,
// callback and peaks; on success it is released. Without a saved store it just passes Ok through.
bool TWavEditorPreProcess::RestoreOnFailure(bool Ok)
{
    if (FSavedStore) {
        if (!Ok) {
            // The callback and peaks are detached before the assignment destroys the replaced
            // store, then given to the original.
            Wav->Tmp->SetOnWriteBlock(nullptr);
            Wav->Tmp->SetPeaks(0);
            Wav->Tmp = std::move(FSavedStore);
            Wav->NumSamples = FSavedLength;
            Wav->Tmp->SetOnWriteBlock(FSavedOnWriteBlock);
            Wav->Tmp->SetPeaks(FSavedPeaks);
        }
        // Frees the original after success; after a restore the pointer has already been moved
        // from and is empty.
        FSavedStore.reset();
        FSavedOnWriteBlock = nullptr;
    }
    return Ok;
}

bool TWavEditorPreProcess::Execute()
{
    FError.clear();
    // Below any real progress, so that even a first report of 0 gets through.
    FLastProgress = -1;
    bool ok = true;
    // The slices are fixed quarters, whichever steps are enabled: with only Resample on, progress
    // runs from 25 to 50. The first step that fails skips the rest.
    if (ok && Settings.iRIAA)
        ok = RunPluginStep(true, 0, 25);
    if (ok && Settings.Resample)
        ok = RunResampleStep(25, 50);
    if (ok && Settings.Equalization)
        ok = RunPluginStep(false, 50, 75);
    if (ok && Settings.AutoScale)
        ok = RunScaleStep(75, 100);
    // Needed after success too, as it releases the store that resampling set aside.
    return RestoreOnFailure(ok);
}

bool TWavEditorPreProcess::ExecuteInverseRIAA()
{
    FError.clear();
    FLastProgress = -1;
    // As a single step it gets the whole range. A plug-in step sets no store aside, so there is
    // nothing to restore.
    return RunPluginStep(true, 0, 100);
}

bool TWavEditorPreProcess::ExecuteResample()
{
    FError.clear();
    FLastProgress = -1;
    // The resample step does set the original store aside, so its result must pass through
    // RestoreOnFailure even when run alone.
    return RestoreOnFailure(RunResampleStep(0, 100));
}

bool TWavEditorPreProcess::ExecuteEqualization()
{
    FError.clear();
    FLastProgress = -1;
    return RunPluginStep(false, 0, 100);
}
