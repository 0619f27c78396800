// A filter over the selection: the undo entry, the document's rate, channels
// and range handed to the filter form, the cursor following the run, soft
// edges at the selection ends, the modified flag and the store flushed. And
// the DC offset tool of the extra page.
#include "editor/WavEditor.h"

#include "filters/framework/forms/DlgFilter.h"
#include "filters/framework/forms/KlsFilter.h"
#include "filters/framework/forms/KlsFilterForm.h"
#include "filters/plugins/forms/KlsFilterPlugin.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgAccess.h"
#include "foundation/config/KlsCfgRecord.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "wavedata/store/KlsUndoManager.h"
#include "wavedata/store/WavTmp.h"

#include <QCheckBox>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

void TWavEditor::ZoomOutFullAndStatus()
{
    ViewZoomOutFull();
    ShowStatus();
}

// Hands over the document's own store, not a copy, so an undo entry has to be saved before the
// form runs. Stop is the last frame of the range, not one past it.
void TWavEditor::PrepareFilterForm(TFilterForm *Form, int32_t Start, int32_t Stop)
{
    Form->SetFrequency(Wav->Frequency);
    Form->SetStereo(Wav->Stereo);
    Form->WavTmp = Wav->Tmp;
    Form->StartFrame = Start;
    Form->EndFrame = Stop;
    Form->NumSamples = Wav->NumSamples;
    Form->SetChannelSelected(0, IsChannelSelected(0));
    Form->SetChannelSelected(1, IsChannelSelected(1));
}

bool TWavEditor::RunFilterForm(TFilterForm *Form, bool &Modified)
{
    // The follow timer moves the cursor during the run, so the position is kept here and put back
    // at the end.
    const int32_t cursor = GetPosition();
    FRunningFilter = Form;
    TmrFollowFilter->start();
    // The chooser's form runs through the chooser, which binds it once more.
    const bool result = FilterDialog && Form == FilterDialog->FilterForm ? FilterDialog->RunFilter() : Form->Process();
    // Read apart from the result: callers treat "finished" and "changed the samples" as two
    // separate answers.
    Modified = Form->Modified;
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
    // Only ever adds the flag, so a run that changed nothing does not hide earlier edits.
    Wav->Modified = Wav->Modified || Modified;
    Wav->Tmp->Flush();
}

// Runs a form unattended over an existing selection and returns 1 when it finished, else 0. Unlike
// RunFilterOnSelection it keeps no edge frames, so the selection ends are not crossfaded.
int TWavEditor::ApplyFilter(TFilterForm *FilterForm)
{
    if (!FilterForm || !Wav || !Wav->Tmp || !HasSelection())
        return 0;
    if (OnProcessStart)
        OnProcessStart(this);
    UpdateControls(false);
    ZoomOutFullAndStatus();
    int result = 0;
    // With no Cfg or with undo switched off the filter runs at once; otherwise a SaveUndo that
    // returns false skips the run. The controls and OnProcessEnd below are served either way.
    if (!Cfg || Cfg->Undo <= 0 || SaveUndo(-1, -1)) {
        int32_t start, stop;
        GetSelectedRange(start, stop);
        PrepareFilterForm(FilterForm, start, stop);
        FilterForm->Unattended = true;
        FilterForm->show();
        bool modified = false;
        result = RunFilterForm(FilterForm, modified) ? 1 : 0;
        AfterFilterRun(modified);
    }
    UpdateControls(true);
    if (OnProcessEnd)
        OnProcessEnd(this);
    return result;
}

bool TWavEditor::ApplyFilterById(const QString &Id)
{
    // Made without a parent, so the unique_ptr is its sole owner and deletes it on return.
    std::unique_ptr<TFilterForm> form(CreateFilterFormById(nullptr, Id));
    if (!form)
        return false;
    // The chooser keeps the fading time here; 50 ms when it cannot be read.
    const int fading = ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("FilterFading"), 50);
    // Limits a stored value to the range 0 to 9999: 20000 becomes 9999 and -5 becomes 0.
    return RunFilterOnSelection(form.get(), std::clamp(fading, 0, 9999));
}

void TWavEditor::CreateFilterDialog()
{
    // The chooser is made once and kept; later calls change nothing.
    if (FilterDialog || !TabFilter)
        return;
    FilterDialog = new TDlgFilter(TabFilter);
    FilterDialog->Wav = Wav;
    FilterDialog->OnApply = [this](QObject *) { RequestFilterApply(); };
    FilterDialog->OnApplyAll = [this](QObject *) { SelectAllForFilter(); };
    FilterDialog->SetFilterWindowsVisible(!Cfg || Cfg->FilterWindowsVisible);
    if (auto *column = qobject_cast<QBoxLayout *>(TabFilter->layout()))
        column->addWidget(FilterDialog, 1);
    FilterDialog->show();
}

void TWavEditor::RequestFilterApply()
{
    SwitchPage(TabEditor);
    // Queued, so the chooser's click handler returns before the long run starts. Qt drops the call
    // if the editor is destroyed first.
    QMetaObject::invokeMethod(this, [this] { WMFilterApply(); }, Qt::QueuedConnection);
}

void TWavEditor::WMFilterApply()
{
    if (!Wav || Wav->NumSamples <= 0)
        return;
    if (FilterDialog && FilterDialog->FilterForm) {
        // Stored before the run, because RunFilterOnSelection takes the window visibility from
        // Cfg, not from the chooser.
        if (Cfg && FilterDialog->GetFilterWindowsVisible() != Cfg->FilterWindowsVisible)
            WriteFilterWindowsVisible(*Cfg, FilterDialog->GetFilterWindowsVisible());
        // Set again as the editor may hold another document than when the chooser was made.
        FilterDialog->Wav = Wav;
        // A pseudo stereo filter needs two channels, so a mono document is converted first. If
        // that does not happen, the filter is not run and WizardFilterDone is not called.
        if (!Wav->Stereo && IsPseudoStereoForm(FilterDialog->FilterForm) && !ConvertToStereoForPseudoStereo()) {
            ShowStatus();
            return;
        }
        const bool finished = RunFilterOnSelection(FilterDialog->FilterForm, FilterDialog->sedFading->Value());
        WizardFilterDone(finished);
    }
    ShowStatus();
}

// Recognised by the plugin's short name in any letter case; forms that are not plugins never
// match.
bool TWavEditor::IsPseudoStereoForm(TFilterForm *Form)
{
    auto *plugin = dynamic_cast<TPluginFilterForm *>(Form);
    if (!plugin)
        return false;
    QString name;
    plugin->GetShortName(name);
    return name.toLower() == QStringLiteral("pseudostereo");
}

bool TWavEditor::RunFilterOnSelection(TFilterForm *Form, int FadingMs)
{
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0 || !Form)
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
        // The edge frames must be copied before the run, which overwrites them. They sit in a
        // member, not a local, so that SelectAllForFilter can clear them while the form is in use.
        FEdges = SaveEdgeFrames(*Wav->Tmp, Wav->NumSamples, start, stop, FadingFrames(FadingMs, Wav->Frequency));
        const bool windowsVisible = !Cfg || Cfg->FilterWindowsVisible;
        Form->SetProgressBarMode(!windowsVisible);
        PrepareFilterForm(Form, start, stop);
        Form->OnApplyAll = [this](QObject *) { SelectAllForFilter(); };
        if (windowsVisible)
            Form->show();
        bool modified = false;
        result = RunFilterForm(Form, modified);
        // Depends on modified, not on result, so a run broken off after changing samples still
        // gets soft edges. It comes before AfterFilterRun, whose flush then includes the blended
        // frames.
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

void TWavEditor::TmrFollowFilterTimer()
{
    if (FRunningFilter)
        SetPosition(FRunningFilter->CurrentPosition);
}

// Widens the selection to the whole document, 0 to 999 for 1000 samples. With undo on, the last
// entry is replaced by one saved under the new selection, so one filter run does not leave two
// entries.
void TWavEditor::SelectAllForFilter()
{
    if (!Wav)
        return;
    SetSelection(0, Wav->NumSamples - 1);
    // The whole document touches both ends: no soft edges.
    FEdges = TEdgeFrames();
    if (Cfg && Cfg->Undo > 0) {
        UndoManager->DeleteLast();
        SaveUndo(-1, -1);
    }
}

void TWavEditor::BtnDCOffsetClick()
{
    if (!Wav || !Wav->Tmp || !SwitchPage(TabEditor))
        return;
    int32_t start, stop;
    GetSelectedRange(start, stop);
    // Saves undo for just this range, and stops before anything is disabled or changed if that
    // fails.
    if (Cfg && Cfg->Undo >= 1 && !SaveUndo(start, stop))
        return;
    UpdateControls(false);
    std::unique_ptr<TFilterForm> form(CreateFilterFormById(nullptr, QStringLiteral("fiDCOffs")));
    if (form) {
        form->setWindowFlag(Qt::WindowStaysOnTopHint);
        PrepareFilterForm(form.get(), start, stop);
        form->show();
        // Processes directly, without RunFilterForm, so the cursor does not follow and the edges
        // are not blended.
        form->Process();
        Wav->Modified = Wav->Modified || form->Modified;
    }
    ShowStatus();
    Wav->Tmp->Flush();
    UpdateControls(true);
}

void TWavEditor::BtnSplitLRClick()
{
    // The splitting is left to the handler, which gets both check box states; without a handler
    // the button does nothing.
    if (OnSplitChannels)
        OnSplitChannels(this, cbSplitLRStereo->isChecked(), cbSplitLRMonoDiff->isChecked());
}
