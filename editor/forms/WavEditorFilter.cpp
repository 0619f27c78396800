// A filter over the selection: the undo entry, the document's rate, channels
// and range handed to the filter form, the cursor following the run, soft
// edges at the selection ends, the modified flag and the store flushed. And
// the DC offset tool of the extra page.
#include "editor/forms/WavEditor.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

void TWavEditor::ZoomOutFullAndStatus()
{
    ViewZoomOutFull();
    ShowStatus();
}

// The form borrows the store by raw pointer and never owns it. A format conversion replaces
// Wav->Tmp with a new store, so the pointer and the format values have to be set again before each
// run; those kept from an earlier run could be stale. Start and Stop are both inside the range.
void TWavEditor::PrepareFilterForm(TFilterForm *Form, int32_t Start, int32_t Stop)
{
    Form->SetFrequency(Wav->Frequency);
    Form->SetStereo(Wav->Stereo);
    Form->WavTmp = Wav->Tmp.get();
    Form->StartFrame = Start;
    Form->EndFrame = Stop;
    Form->NumSamples = Wav->NumSamples;
    Form->SetChannelSelected(0, IsChannelSelected(0));
    Form->SetChannelSelected(1, IsChannelSelected(1));
}

// Runs a form that PrepareFilterForm has already filled. While it works, TmrFollowFilter moves the
// cursor along with the filter through FRunningFilter, so the user's own cursor is saved first and
// put back at the end. Modified is reported apart from the result: a cancelled run returns false
// and may still have changed samples.
bool TWavEditor::RunFilterForm(TFilterForm *Form, bool &Modified)
{
    const int32_t cursor = GetPosition();
    FRunningFilter = Form;
    TmrFollowFilter->start();
    // The chooser's form runs through the chooser, which binds it once more.
    // A filter may report a cancelled run as processed: Cancelled tells.
    const bool result =
        (FilterDialog && Form == FilterDialog->FilterForm ? FilterDialog->RunFilter() : Form->Process())
        && !Form->Cancelled;
    Modified = Form->Modified;
    FFilterCancelled = Form->Cancelled;
    // The timer stops before the pointer is cleared, and TmrFollowFilterTimer tests the pointer as
    // well, so no tick reaches a form that is no longer running.
    TmrFollowFilter->stop();
    FRunningFilter = nullptr;
    Form->close();
    SetPosition(cursor);
    return result;
}

void TWavEditor::AfterFilterRun(bool Modified)
{
    if (OnPositionChange)
        OnPositionChange(this, GetPosition());
    // The flag is only ever raised here: a run that changed nothing must not hide earlier unsaved
    // changes.
    Wav->Modified = Wav->Modified || Modified;
    Wav->Tmp->Flush();
    if (Modified)
        DropTrackScan();
}

// The variant without soft edges, for callers that need a real selection: without one it returns 0
// and sends no notification. Otherwise the result is 1 for a completed run and 0 for a failed or
// cancelled one.
int TWavEditor::ApplyOnSelection(const TSelectionRun &Run)
{
    if (!Wav || !Wav->Tmp || !HasSelection())
        return 0;
    if (OnProcessStart)
        OnProcessStart(this);
    UpdateControls(false);
    ZoomOutFullAndStatus();
    int result = 0;
    // With undo switched off the run goes ahead at once. With undo on, a failed SaveUndo skips the
    // run, yet the code below still enables the controls and sends OnProcessEnd, so listeners see
    // start and end in pairs.
    if (!Cfg || Cfg->Undo <= 0 || SaveUndo(-1, -1)) {
        int32_t start, stop;
        GetSelectedRange(start, stop);
        bool modified = false;
        result = Run(start, stop, modified) ? 1 : 0;
        AfterFilterRun(modified);
    }
    UpdateControls(true);
    DropTrackScan();
    if (OnProcessEnd)
        OnProcessEnd(this);
    return result;
}

int TWavEditor::ApplyFilter(TFilterForm *FilterForm)
{
    if (!FilterForm)
        return 0;
    return ApplyOnSelection([this, FilterForm](int32_t Start, int32_t Stop, bool &Modified) {
        PrepareFilterForm(FilterForm, Start, Stop);
        FilterForm->Unattended = true;
        FilterForm->show();
        return RunFilterForm(FilterForm, Modified);
    });
}

int TWavEditor::ApplyFilter(const TFilterSetup &Setup)
{
    // Setup is captured by reference, which holds because ApplyOnSelection calls the run before it
    // returns.
    return ApplyOnSelection([this, &Setup](int32_t Start, int32_t Stop, bool &Modified) {
        return RunFilterSetup(Setup, Start, Stop, false, Modified);
    });
}

// Runs a filter from its setup alone, without a form. With Progress false the events stay empty,
// so the run is neither shown nor cancelled from here.
bool TWavEditor::RunFilterSetup(const TFilterSetup &Setup, int32_t Start, int32_t Stop, bool Progress,
                                bool &Modified)
{
    TFilterFormat format;
    format.Frequency = Wav->Frequency;
    format.Stereo = Wav->Stereo;
    format.DocumentFrames = Wav->NumSamples;
    format.Channel[0] = IsChannelSelected(0);
    format.Channel[1] = IsChannelSelected(1);
    TFilterJobEvents events;
    // The state of the progress reports, alive until the job has ended.
    bool cancelled = false;
    const QString caption = Progress ? GetFilterText(Setup.Descriptor().Id()) : QString();
    // Stop belongs to the range: 0 to 999 makes 1000 frames.
    const double frames = double(Stop - Start + 1);
    int low = 0, high = 100, shown = -1;
    if (Progress) {
        // The filter can map a pass onto a part of the scale. With a span of 50 to 100, a pass
        // that is half done shows 50 + 50 * 0.5 = 75 percent.
        events.OnProgressSpan = [&](int Low, int High) {
            low = Low;
            high = High;
        };
        events.OnProgress = [&](int, int32_t Position) {
            const double done = frames > 0 ? std::clamp((Position - Start) / frames, 0.0, 1.0) : 1.0;
            const int percent = low + int((high - low) * done);
            // ToolProgress redraws the status and processes events, so it is called only when the
            // whole percent changes. A cancel is therefore noticed at the next new percent, and
            // OnCancelQuery hands it to the filter.
            if (percent == shown)
                return;
            shown = percent;
            cancelled = !ToolProgress(caption, percent, nullptr);
        };
        events.OnCancelQuery = [&] { return cancelled; };
    }
    const int32_t cursor = GetPosition();
    const bool done = Setup.Run(*Wav->Tmp, Start, Stop, format, events, Modified) == TFilterRunResult::Done;
    SetPosition(cursor);
    return done;
}

bool TWavEditor::ApplyFilterById(const QString &Id)
{
    const TFilterDescriptor *descriptor = FindFilterDescriptor(Id);
    if (!descriptor)
        return false;
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->LoadProfile(QString());
    // The chooser keeps the fading time here; 50 ms when it cannot be read.
    const int fading = ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("FilterFading"), 50);
    // The settings file can hold any number, so the time is limited here: -5 becomes 0 and 20000
    // becomes 9999.
    return RunFilterOnSelection(*setup, std::clamp(fading, 0, 9999));
}

void TWavEditor::CreateFilterDialog()
{
    if (FilterDialog || !TabFilter)
        return;
    FilterDialog = new TDlgFilter(TabFilter);
    FilterDialog->Wav = Wav;
    FilterDialog->OnApply = [this](QObject *) { RequestFilterApply(); };
    FilterDialog->OnApplyAll = [this](QObject *) { SelectAllForFilter(); };
    FilterDialog->SetFilterWindowsVisible(!Cfg || Cfg->FilterWindowsVisible);
    // The layout is the row that BuildOtherPages gave the page; the stretch of 1 lets the chooser
    // take the free width.
    if (auto *column = qobject_cast<QBoxLayout *>(TabFilter->layout()))
        column->addWidget(FilterDialog, 1);
    FilterDialog->show();
}

void TWavEditor::RequestFilterApply()
{
    SwitchPage(TabEditor);
    // The queued call lets the chooser's click handler return and the page switch settle before
    // the long run starts. With this as its context, the call is dropped if the editor is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { WMFilterApply(); }, Qt::QueuedConnection);
}

void TWavEditor::WMFilterApply()
{
    if (!Wav || Wav->NumSamples <= 0)
        return;
    // Only a cancel the filter form reports stops a wizard chain: a run that
    // did not start or failed lets it go on.
    FFilterCancelled = false;
    if (FilterDialog && FilterDialog->FilterForm) {
        if (Cfg && FilterDialog->GetFilterWindowsVisible() != Cfg->FilterWindowsVisible)
            WriteFilterWindowsVisible(*Cfg, FilterDialog->GetFilterWindowsVisible());
        FilterDialog->Wav = Wav;
        // The conditions are tested in this order so that the question about converting appears
        // only for a mono document with the pseudo stereo plug-in. If the user declines or the
        // conversion fails, the filter does not run.
        if (Wav->Stereo || !IsPseudoStereoForm(FilterDialog->FilterForm) || ConvertToStereoForPseudoStereo())
            RunFilterOnSelection(FilterDialog->FilterForm, FilterDialog->sedFading->Value());
    }
    ShowStatus();
    WizardFilterDone(FFilterCancelled);
}

bool TWavEditor::IsPseudoStereoForm(TFilterForm *Form)
{
    auto *plugin = dynamic_cast<TPluginFilterForm *>(Form);
    if (!plugin)
        return false;
    QString name;
    plugin->GetShortName(name);
    return name.toLower() == QStringLiteral("pseudostereo");
}

// The common frame of the chooser's filters and those run by id. Unlike ApplyOnSelection it asks
// only for a document with samples, not for a selection, and it blends the ends of the range with
// the sound that was there before.
bool TWavEditor::RunOnSelection(int FadingMs, const TSelectionRun &Run)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0)
        return false;
    UpdateControls(false);
    if (OnProcessStart)
        OnProcessStart(this);
    const qint64 started = kls::clock().now();
    ZoomOutFullAndStatus();

    bool result = false;
    if (!Cfg || Cfg->Undo < 1 || SaveUndo(-1, -1)) {
        int32_t start, stop;
        GetSelectedRange(start, stop);
        // The edges must be copied before the run, because the filter overwrites the store in
        // place. They live in a member rather than a local so that SelectAllForFilter can empty
        // them while the run is going on.
        FEdges = SaveEdgeFrames(*Wav->Tmp, Wav->NumSamples, start, stop, FadingFrames(FadingMs, Wav->Frequency));
        bool modified = false;
        result = Run(start, stop, modified);
        // This depends on changed data, not on success: a cancelled run that has already written
        // samples gets its edges blended too.
        if (modified)
            CrossfadeEdges(*Wav->Tmp, FEdges, IsChannelSelected(0), IsChannelSelected(1), Wav->Stereo);
        FEdges = TEdgeFrames();
        AfterFilterRun(modified);
    }
    UpdateControls(true);
    EndOfLongJob(started);
    if (OnProcessEnd)
        OnProcessEnd(this);
    ShowStatus();
    return result;
}

bool TWavEditor::RunFilterOnSelection(TFilterForm *Form, int FadingMs)
{
    if (!Form)
        return false;
    return RunOnSelection(FadingMs, [this, Form](int32_t Start, int32_t Stop, bool &Modified) {
        const bool windowsVisible = !Cfg || Cfg->FilterWindowsVisible;
        Form->SetProgressBarMode(!windowsVisible);
        PrepareFilterForm(Form, Start, Stop);
        // The running form can ask for the whole document, which changes the selection, the edges
        // and the undo entry under this run.
        Form->OnApplyAll = [this](QObject *) { SelectAllForFilter(); };
        if (windowsVisible)
            Form->show();
        return RunFilterForm(Form, Modified);
    });
}

bool TWavEditor::RunFilterOnSelection(const TFilterSetup &Setup, int FadingMs)
{
    return RunOnSelection(FadingMs, [this, &Setup](int32_t Start, int32_t Stop, bool &Modified) {
        return RunFilterSetup(Setup, Start, Stop, true, Modified);
    });
}

void TWavEditor::TmrFollowFilterTimer()
{
    if (FRunningFilter)
        SetPosition(FRunningFilter->CurrentPosition);
}

// Serves both the chooser and a running form.
void TWavEditor::SelectAllForFilter()
{
    if (!Wav)
        return;
    SetSelection(0, Wav->NumSamples - 1);
    // The whole document touches both ends: no soft edges.
    FEdges = TEdgeFrames();
    if (Cfg && Cfg->Undo > 0) {
        // The last undo entry was taken for the earlier range, so it is dropped and saved anew
        // once the selection has changed.
        UndoManager->DeleteLast();
        SaveUndo(-1, -1);
    }
}

// Works on the selected range without soft edges and outside the two common frames, so it does its
// own undo, modified flag and flush. If the undo entry cannot be saved, it leaves before anything
// has changed.
void TWavEditor::BtnDCOffsetClick()
{
    if (!Wav || !Wav->Tmp || !SwitchPage(TabEditor))
        return;
    int32_t start, stop;
    GetSelectedRange(start, stop);
    if (Cfg && Cfg->Undo >= 1 && !SaveUndo(start, stop))
        return;
    UpdateControls(false);
    if (const TFilterDescriptor *descriptor = FindFilterDescriptor(QStringLiteral("fiDCOffs"))) {
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        bool modified = false;
        RunFilterSetup(*setup, start, stop, true, modified);
        Wav->Modified = Wav->Modified || modified;
    }
    ShowStatus();
    Wav->Tmp->Flush();
    UpdateControls(true);
}

void TWavEditor::BtnSplitLRClick()
{
    if (OnSplitChannels)
        OnSplitChannels(this, cbSplitLRStereo->isChecked(), cbSplitLRMonoDiff->isChecked());
}
