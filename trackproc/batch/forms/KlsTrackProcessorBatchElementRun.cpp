/*
 * Runs a file's batch scan and its processing, reporting through the page's callbacks.
 * StartBatchScan opens the file and starts the editor's scan, whose end comes back to ScanFinished
 * and becomes the track list. StartProcess only starts a timer; its tick leads to ProcessStep,
 * which builds the settings, runs the job to its end within that call and then raises
 * OnProcessDone. CancelRun can arrive in the middle, because the job's idle callback handles
 * events.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementRun.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/MemIniFile.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchFileJob.h"

#include <QApplication>
#include <QTimer>

void TTrackProcessorBatchElementRun::StartBatchScan()
{
    if (!P.FData->Loader)
        P.OpenFile(P.FFile.FileName, true, false);
    if (!P.FFile.LoadOk) {
        if (P.OnLog)
            P.OnLog(&P, P.Text("LogTxtErrLoadFile"));
        // A failed load is reported as a finished scan too, so whoever waits for OnScanDone can go
        // on.
        if (P.OnScanDone)
            P.OnScanDone(&P);
        return;
    }
    P.EnsureEditor();
    if (!P.FEditor)
        return;
    // Set before the scan starts, because the editor's queries read it to leave out their
    // questions. ScanFinished clears it.
    P.FFile.BatchScan = true;
    P.FEditor->SetScanButtonVisible(true);
    P.FEditor->RunScan();
}

void TTrackProcessorBatchElementRun::ScanFinished()
{
    P.TrackScanProgressPanel->hide();
    const TTrackProcessorBatchScanForm *scan = P.FEditor ? P.FEditor->ScanWindow() : nullptr;
    if (scan && scan->HasResult()) {
        // The decision is made on a copy of the scan state. Of the copy, only the mode and the
        // fixed number are written back.
        TBatchScanState state{P.FFile.Scan.ScanMode, P.FFile.Scan.ScanFailMode, P.FFile.Scan.FixedNumTracks};
        const int found = P.FEditor->TrackCount();
        const auto end = state.ScanEnded(true, found, P.NumTracks(), P.FFile.BatchScan);
        P.FFile.Scan.ScanMode = state.ScanMode;
        P.FFile.Scan.FixedNumTracks = state.FixedNumTracks;
        if (end.Action == TBatchScanState::TScanEnd::WholeFile) {
            P.SetWholeFileTrack();
        } else {
            // The count was asked for (or the run allows it): no second question.
            P.FFile.Scan.FixedNumTracks = 0;
            P.SetNumTracks(end.Count);
            // A scan that found nothing leaves no tracks and no scan state,
            // also when the list was empty before (the count did not change).
            if (end.Count == 0) {
                P.FFile.Scan.ScanMode = TTrackProcessorBatchElement::smNone;
                P.FFile.Scan.ScanFailMode = 1;
            }
        }
        if (end.Corrected && P.OnNumTracksCorrected)
            P.OnNumTracksCorrected(&P);
    }
    // Runs without a scan result as well, so the tracks match the editor's marks either way.
    P.CopyMarksToTracks();
    // Cleared after ScanEnded has read it and before OnScanDone, so a handler that starts another
    // scan does not have its flag wiped.
    P.FFile.BatchScan = false;
    P.WaveFormPaintBox->update();
    if (P.OnScanDone)
        P.OnScanDone(&P);
}

void TTrackProcessorBatchElementRun::CancelRun()
{
    P.FFile.CancelFlag = true;
    // Job is set only while a job runs, so a cancel outside a run just leaves the flag and stops
    // the editor.
    if (P.d->Job)
        P.d->Job->Cancel();
    P.FBar->StopEditor();
    if (P.d->Cfg && P.d->Cfg->OnCancel)
        P.d->Cfg->OnCancel(&P);
}

void TTrackProcessorBatchElementRun::StartProcess(QStringList *LogLines)
{
    // The list stays the caller's and is written to during the run, so it must live until
    // OnProcessDone.
    P.d->LogLines = LogLines;
    P.FFile.CancelFlag = false;
    P.StartProcessTimer->start();
}

void TTrackProcessorBatchElementRun::StartProcessTimerTimer()
{
    // Stopped before the work starts: the job's idle callback handles events, and another tick
    // would begin a second run inside the first.
    P.StartProcessTimer->stop();
    ProcessStep();
}

void TTrackProcessorBatchElementRun::ProcessStep()
{
    P.FFile.CancelFlag = false;
    const auto log = [this](const QString &Line) {
        if (P.d->LogLines)
            P.d->LogLines->append(Line);
        if (P.OnLog)
            P.OnLog(&P, Line);
    };
    if (!P.FData->Loader)
        P.OpenFile(P.FFile.FileName, true, false);
    if (!P.FFile.LoadOk) {
        log(P.Text("LogTxtErrLoadFile"));
    } else {
        // Must come before the settings are built, so that they are made from the marks as last
        // edited.
        P.CopyMarksToTracks();
        TTrackProcessorBatchFileSources sources;
        if (P.d->Cfg) {
            sources.Templates = P.d->Cfg->Ini.get();
            sources.TempPath = P.d->Cfg->TempPath;
            sources.TempMode = P.d->Cfg->TempMode;
            sources.TempLimit = P.d->Cfg->TempLimit;
        }
        // Borrowed from the page, which goes on owning the template.
        sources.UserTemplate = P.FPrivateTemplate.get();
        TTrackProcessorBatchFileSettings settings = BatchFileSettings(P.FEntry->Entry(), P.FFile, sources);
        TTrackProcessorBatchFileJob job(std::move(settings), P.d->Cfg ? P.d->Cfg->RunCfg : nullptr);
        job.Data = P.FData.get();
        job.Sender = &P;
        if (P.d->Cfg && P.d->Cfg->OnProcessFile)
            job.OnProcessFile = P.d->Cfg->OnProcessFile;
        job.OnProgress = [this](int Percent) {
            if (P.OnProgress)
                P.OnProgress(&P, Percent);
        };
        job.OnAction = [this](int Kind, int Track) {
            if (P.OnAction)
                P.OnAction(&P, Kind, Track);
        };
        // The job's lines go to OnLog alone; the caller's list gets only the lines this method
        // adds itself.
        job.OnLog = [this](const QString &Line) {
            if (P.OnLog)
                P.OnLog(&P, Line);
        };
        job.OnIdle = [this, &job] {
            // The job runs inside this call, so events are handled here to keep the window alive
            // and let a cancel click through. The flag that click sets is then passed on to the
            // job.
            QApplication::processEvents();
            if (P.FFile.CancelFlag)
                job.Cancel();
        };
        // The job is a local object, so the pointer is valid only around Run and is cleared right
        // after it.
        P.d->Job = &job;
        const TTrackProcessorBatchFileJob::TResult result = job.Run();
        P.d->Job = nullptr;
        switch (result) {
        case TTrackProcessorBatchFileJob::TResult::LoadFailed: log(P.Text("LogTxtErrLoadFile")); break;
        case TTrackProcessorBatchFileJob::TResult::StoreFailed: log(P.Text("LogTxtErrCreateWavTmp")); break;
        // The track processor's own lines say what went wrong; the file is not done.
        case TTrackProcessorBatchFileJob::TResult::Failed:
            if (P.d->LogLines)
                P.d->LogLines->append(P.Text("LogTxtFailed"));
            break;
        default: break;
        }
    }
    // Reached after a failed load or job as well, so the run always ends with 100 percent and,
    // where set, OnProcessDone.
    if (P.OnProgress)
        P.OnProgress(&P, 100);
    if (P.OnProcessDone)
        P.OnProcessDone(&P);
}
