// The track processor opens the batch wizard with the program's settings
// and its output formats; each file of a batch run is shown in the window
// (its tracks in the list, its run on the Process page) while the batch's
// engine runs the track processor's run over it.
#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchFileJob.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchProcessParams.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLayout>
#include <QPointer>
#include <QTabWidget>

namespace {

// Both keys are read when the wizard opens and written when it closes, so the next wizard starts
// in the folders last used.
const QString FilesKey = QStringLiteral("TrkProFiles");
const QString SessionKey = QStringLiteral("TrkProSession");

// The audio open dialog's filter as pairs of description and patterns,
// all joined by "|": every type the program reads, each built-in one, then
// the enabled decoding plug-ins.
QString BatchOpenFilter(const QString &Supported)
{
    // Collects the patterns for the combined first entry; the plug-ins' own entries are gathered
    // apart in plugins, so that they come last. An enabled decoder with extension "abc" and
    // description "Abc Audio" adds "*.abc" here and "|Abc Audio (*.abc)|*.abc" there.
    QStringList patterns{QStringLiteral("*.wav"), QStringLiteral("*.kls"), QStringLiteral("*.mp3"),
                         QStringLiteral("*.avi")};
    QString plugins;
    TKlsPluginManager *manager = GetPluginManager();
    // Without a plug-in manager the loop does not run and only the built-in types are listed.
    for (int i = 0; manager && i < manager->GetCount(); ++i) {
        const TKlsPluginManagerInfo *info = manager->GetInfo(i);
        if (!info->Enabled() || info->Decoder.isEmpty() || info->FileExtension.isEmpty())
            continue;
        const QString description = info->FileDescription.isEmpty() ? info->Description : info->FileDescription;
        patterns << QStringLiteral("*.") + info->FileExtension;
        plugins += QStringLiteral("|") + description + QStringLiteral(" (*.") + info->FileExtension
                 + QStringLiteral(")|*.") + info->FileExtension;
    }
    // The joined patterns are used twice: in brackets as part of the description, and after the
    // "|" as the patterns themselves.
    const QString all = patterns.join(QLatin1Char(';'));
    return Supported + QStringLiteral(" (") + all + QStringLiteral(")|") + all + QLatin1Char('|')
         + QStringLiteral("Microsoft RIFF (wav)|*.wav|") + QStringLiteral("MPEG Layer III (mp3)|*.mp3|")
         + QStringLiteral("Klarisonic Formats (kls)|*.kls|")
         + QStringLiteral("Microsoft AVI Video (Audio Track Import) (avi)|*.avi") + plugins;
}

} // namespace

void TTrackProcessorForm::BuildBatchWizardPage()
{
    QWidget *page = FPages[tpBatchWizard];
    auto *row = new QHBoxLayout;
    BtnBatchWizardNew = MakePageButton(page, "BtnBatchWizardNew", Text(QStringLiteral("BtnBatchWizardNew")));
    BtnBatchWizardLoad = MakePageButton(page, "BtnBatchWizardLoad", Text(QStringLiteral("BtnBatchWizardLoad")));
    row->addWidget(BtnBatchWizardNew);
    row->addWidget(BtnBatchWizardLoad);
    row->addStretch();
    // Index 1 puts the buttons directly below the page's first item.
    if (auto *column = qobject_cast<QVBoxLayout *>(page->layout()))
        column->insertLayout(1, row);
    BtnBatchWizardNew->OnClick = [this](QObject *) { BtnBatchWizardNewClick(); };
    BtnBatchWizardLoad->OnClick = [this](QObject *) { BtnBatchWizardLoadClick(); };
}

void TTrackProcessorForm::BtnBatchWizardNewClick()
{
    OpenBatchWizard(false);
}

void TTrackProcessorForm::BtnBatchWizardLoadClick()
{
    OpenBatchWizard(true);
}

// Opens the one batch wizard, or brings the open one to the front. It disables the main window,
// fills a fresh configuration from the program's settings and hooks this form's methods into it:
// ProcessBatchFile runs for each file, CancelBatchFile on a stop and BatchWizardClosed at the end,
// which undoes what is set up here.
void TTrackProcessorForm::OpenBatchWizard(bool ForLoad)
{
    if (FBatchWizard) {
        FBatchWizard->raise();
        return;
    }
    TCfg *cfg = FEditor ? FEditor->Cfg : nullptr;
    // The main window waits while the wizard is open.
    FBatchDisabledWindow = FEditor ? FEditor->window() : window();
    FBatchDisabledWindow->setEnabled(false);

    FBatchCfg = std::make_shared<TTrackProcessorBatchCfg>(CfgIniFileName(), QStringLiteral("Trackprocessor.BatchWizard"));
    TTrackProcessorBatchCfg &c = *FBatchCfg;
    // Without an editor configuration these fields keep the values the new TTrackProcessorBatchCfg
    // came with.
    if (cfg) {
        c.PlaybackDevice = cfg->PlaybackDevice;
        c.DriverMode = cfg->DriverMode;
        c.EndSignal = cfg->AcousticEndSignal;
        c.TimeGrid = cfg->TimeGrid;
        c.TempPath = cfg->TempPath;
        c.TempMode = cfg->TempFiles;
        c.TempLimit = cfg->TempFileLimit;
        c.LoadPath = cfg->LoadPath;
        c.SavePath = cfg->SavePath;
        c.RecorderPath = cfg->RecorderPath;
    }
    // The names are kept in a member because the configuration receives only a pointer to the
    // list, which must stay valid as long as the wizard uses it. With no formats it gets a null
    // pointer instead of an empty list.
    FBatchFormats.clear();
    for (const TTrackProcessorOutputEntry &f : TrackProcessorOutputFormats())
        FBatchFormats << f.Name;
    c.OutputFormats = FBatchFormats.isEmpty() ? nullptr : &FBatchFormats;
    ReadDialogPath(FilesKey, nullptr, c.FilesFolder);
    ReadDialogPath(SessionKey, nullptr, c.SessionFolder);
    c.MainWindow = FBatchDisabledWindow;
    c.OpenFilter = BatchOpenFilter(Text(QStringLiteral("SupportedWaveFormats")));
    // Kept in the configuration too, because ProcessBatchFile takes its settings from RunCfg
    // before it falls back to the editor's.
    c.RunCfg = cfg;
    c.OnBatchStart = [](QObject *) {};
    c.OnBatchEnd = [](QObject *) {};
    c.OnProcessFile = [this](QObject *, TTrackProcessorBatchCfgProcessParams &Params) { ProcessBatchFile(Params); };
    c.OnCancel = [this](QObject *) { CancelBatchFile(); };
    c.OnClose = [this](QObject *) { BatchWizardClosed(); };

    // A window of its own: as a child it would be disabled with the main window.
    FBatchWizard = new TTrackProcessorBatchWizard(nullptr);
    // Closing must not delete the wizard by itself: BatchWizardClosed still uses it and hands it
    // to deleteLater.
    FBatchWizard->setAttribute(Qt::WA_DeleteOnClose, false);
    // The wizard has no parent, so it has to be deleted by hand if this form goes first. With the
    // wizard as the connection's context, the connection ends when the wizard is deleted earlier.
    connect(this, &QObject::destroyed, FBatchWizard, [w = QPointer<TTrackProcessorBatchWizard>(FBatchWizard)] {
        delete w.data();
    });
    // The configuration outlives the wizard, whose close hook runs inside it.
    connect(FBatchWizard, &QObject::destroyed, [keep = FBatchCfg] { (void)keep; });
    FBatchWizard->SetCfg(FBatchCfg.get());
    SetPageEnabled(tpBatchWizard, true);
    pgc->setCurrentIndex(tpBatchWizard);
    if (ForLoad)
        FBatchWizard->OpenForLoad();
    else
        FBatchWizard->show();
}

// Runs from the wizard's close hook: saves the folders, lets go of the wizard and its
// configuration, enables the main window and then closes the track processor and its editor.
void TTrackProcessorForm::BatchWizardClosed()
{
    if (FBatchCfg) {
        // An empty folder is not written, so the one remembered from before stays.
        if (!FBatchCfg->FilesFolder.isEmpty())
            WriteDialogPath(FilesKey, FBatchCfg->FilesFolder + QStringLiteral("/"), nullptr);
        if (!FBatchCfg->SessionFolder.isEmpty())
            WriteDialogPath(SessionKey, FBatchCfg->SessionFolder + QStringLiteral("/"), nullptr);
    }
    if (FBatchWizard) {
        FBatchWizard->hide();
        // The call comes from inside the wizard, so deletion waits for the event loop. The
        // wizard's destroyed connection still holds the configuration until then, although
        // FBatchCfg is reset below.
        FBatchWizard->deleteLater();
        FBatchWizard = nullptr;
    }
    FBatchCfg.reset();
    // The main window is enabled before Close, so it can be used again once this form is gone.
    if (FBatchDisabledWindow)
        FBatchDisabledWindow->setEnabled(true);
    FBatchDisabledWindow = nullptr;
    pgc->setCurrentIndex(tpBatchWizard);
    // The track processor and its editor were only the batch's engine.
    TWavEditor *editor = FEditor;
    Close();
    // Queued, so the frame closes only after this handler has returned to the event loop.
    if (editor && editor->Frame())
        QMetaObject::invokeMethod(editor->Frame(), &QWidget::close, Qt::QueuedConnection);
}

// Runs one file of the batch through this window: the file's session replaces the window's, its
// tracks are listed, RunBatchFile does the work and the window is then emptied again. Without a
// configuration it only sets Failed and leaves the window as it is.
void TTrackProcessorForm::ProcessBatchFile(TTrackProcessorBatchCfgProcessParams &Params)
{
    const TCfg *cfg = FBatchCfg && FBatchCfg->RunCfg ? FBatchCfg->RunCfg : (FEditor ? FEditor->Cfg : nullptr);
    if (!cfg) {
        Params.Failed = true;
        return;
    }
    ResetSession();
    BatchLinkActive = true;
    StopRequested = false;
    // The file's tracks as the window's own: templates, ranges, tags and
    // the template's chain.
    TTrackProcessorSession file;
    MakeBatchFileSession(Params, file);
    // The tracks are taken out before the session is assigned, since the window keeps them in its
    // own Tracks list.
    std::vector<TTrackProcessorTrack> tracks = std::move(file.Tracks);
    file.Tracks.clear();
    // The window's target folder would be lost when the file's session replaces it; it is put back
    // after the run.
    const QString target = Session.TargetDir;
    Session = std::move(file);
    FilesMode = false;
    {
        // Signals are blocked so that filling in the prefix does not count as an edit by the user.
        const QSignalBlocker quietPrefix(edTrackPrefix);
        edTrackPrefix->setText(Session.TrackPrefix);
    }
    sedTrackStartNr->SetValue(1);
    // Entry 0 is kept and the file's tracks follow from index 1. The run counts tracks from 0,
    // hence the Track + 1 in OnAction: its track 0 is entry 1 here.
    Tracks.resize(1);
    for (TTrackProcessorTrack &t : tracks)
        Tracks.push_back(std::make_unique<TTrackProcessorTrack>(std::move(t)));
    RebuildTrackList();
    lboxTrackList->setEnabled(TrackCount() > 0);
    ShowTrackCount();
    OutputPages->ShowSession();
    SetPageEnabled(tpProcess, true);
    GotoPage(tpProcess);
    BtnStart->SetDown(true);
    StatusMemo->clear();

    // The run reports to the wizard and shows here; the program's title is
    // the wizard's meanwhile.
    const auto progress = Params.OnProgress;
    const auto action = Params.OnAction;
    const auto log = Params.OnLog;
    Params.OnProgress = [this, progress](QObject *Sender, int Percent) {
        ProcessPage->ProGauge->setValue(std::clamp(Percent, 0, 100));
        if (progress)
            progress(Sender, Percent);
    };
    Params.OnAction = [this, action](QObject *Sender, int Kind, int Track) {
        // The list follows the run on actions of kind 1; actions of other kinds are only passed
        // on.
        if (Kind == 1)
            SelectTrack(Track + 1);
        if (action)
            action(Sender, Kind, Track);
    };
    Params.OnLog = [this, log](QObject *Sender, const QString &Line) {
        StatusMemo->appendPlainText(Line);
        if (log)
            log(Sender, Line);
    };
    RunBatchFile(
        Params, *cfg, this,
        [this](TTrackProcessorRun *Run) {
            // FBatchRun lets CancelBatchFile reach the run while it works. A stop requested before
            // the run was handed over found no run to stop, so it is caught up here.
            FBatchRun = Run;
            if (Run && StopRequested)
                Run->Stop();
        },
        [this] { return StopRequested; });
    Params.OnProgress = progress;
    Params.OnAction = action;
    Params.OnLog = log;

    BtnStart->SetDown(false);
    ProcessPage->ProGauge->setValue(0);
    // Cleared so that the batch's changes do not count as unsaved work when the session is reset,
    // and again below after the page change.
    Modified = false;
    ResetSession();
    Session.TargetDir = target;
    pgc->setCurrentIndex(tpBatchWizard);
    pgcChange();
    Modified = false;
    BatchLinkActive = false;
    StopRequested = false;
}

// The flag is set first: without a run in FBatchRun it is all that carries the stop, and the run's
// hand-over in ProcessBatchFile looks at it.
void TTrackProcessorForm::CancelBatchFile()
{
    StopRequested = true;
    if (FBatchRun)
        FBatchRun->Stop();
}
