// The track processor as the engine of the batch: it opens the batch
// wizard with the program's settings and, for every file of a batch run,
// takes the prepared audio, tracks, tags and chain into its own track list,
// runs its ordinary processing and gives control back.
#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchProcessParams.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorRun.h"

#include "editor/forms/WavEditor.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgAccess.h"
#include "foundation/config/KlsCfgRecord.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "wavedata/formats/KlsPluginManager.h"
#include "wavedata/formats/mp3id3.h"
#include "wavedata/store/WavTmp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>

namespace {

const QString FilesKey = QStringLiteral("TrkProFiles");
const QString SessionKey = QStringLiteral("TrkProSession");

// The audio open dialog's filter as pairs of description and patterns,
// all joined by "|": every type the program reads, each built-in one, then
// the enabled decoding plug-ins.
QString BatchOpenFilter(const QString &Supported)
{
    QStringList patterns{QStringLiteral("*.wav"), QStringLiteral("*.kls"), QStringLiteral("*.mp3"),
                         QStringLiteral("*.avi")};
    QString plugins;
    TKlsPluginManager *manager = GetPluginManager();
    for (int i = 0; manager && i < manager->GetCount(); ++i) {
        const TKlsPluginManagerInfo *info = manager->GetInfo(i);
        if (!info->Enabled() || info->Decoder.isEmpty() || info->FileExtension.isEmpty())
            continue;
        const QString description = info->FileDescription.isEmpty() ? info->Description : info->FileDescription;
        patterns << QStringLiteral("*.") + info->FileExtension;
        plugins += QStringLiteral("|") + description + QStringLiteral(" (*.") + info->FileExtension
                 + QStringLiteral(")|*.") + info->FileExtension;
    }
    const QString all = patterns.join(QLatin1Char(';'));
    return Supported + QStringLiteral(" (") + all + QStringLiteral(")|") + all + QLatin1Char('|')
         + QStringLiteral("Microsoft RIFF (wav)|*.wav|") + QStringLiteral("MPEG Layer III (mp3)|*.mp3|")
         + QStringLiteral("Klarisonic Formats (kls)|*.kls|")
         + QStringLiteral("Microsoft AVI Video (Audio Track Import) (avi)|*.avi") + plugins;
}

// The run's reports go to the batch run view through the file's relays;
// nobody answers questions during a batch.
class TBatchRunEvents : public TTrackProcessorRunEvents {
public:
    TBatchRunEvents(QObject *Sender, TTrackProcessorBatchCfgProcessParams &Params)
        : FSender(Sender), FParams(Params)
    {
    }
    void StatusLine(const QString &Line) override
    {
        if (FParams.OnLog)
            FParams.OnLog(FSender, Line);
    }
    void Progress(int Percent) override
    {
        if (FParams.OnProgress)
            FParams.OnProgress(FSender, Percent);
    }
    void TrackStarted(int Index) override
    {
        if (FParams.OnAction)
            FParams.OnAction(FSender, 1, Index);
    }

private:
    QObject *FSender;
    TTrackProcessorBatchCfgProcessParams &FParams;
};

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
    // The batch hands every file over prepared: nothing of the window's own
    // pre-processing or output resampling may act on it a second time.
    ClearPreprocessSteps(Session.Preprocess);
    if (PreprocessPage)
        PreprocessPage->ApplyPreprocessSettings(Session.Preprocess);
    if (OutputPages && OutputPages->cbFormatResample) {
        OutputPages->cbFormatResample->setChecked(false);
        OutputPages->cbFormatResampleClick();
    }

    FBatchCfg = std::make_shared<TTrackProcessorBatchCfg>(CfgIniFileName(), QStringLiteral("Trackprocessor.BatchWizard"));
    TTrackProcessorBatchCfg &c = *FBatchCfg;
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
    FBatchFormats.clear();
    if (OutputPages && OutputPages->cboxFormat)
        for (int i = 0; i < OutputPages->cboxFormat->count(); ++i)
            FBatchFormats << OutputPages->cboxFormat->itemText(i);
    c.OutputFormats = FBatchFormats.isEmpty() ? nullptr : &FBatchFormats;
    ReadDialogPath(FilesKey, nullptr, c.FilesFolder);
    ReadDialogPath(SessionKey, nullptr, c.SessionFolder);
    c.MainWindow = FBatchDisabledWindow;
    c.OpenFilter = BatchOpenFilter(Text(QStringLiteral("SupportedWaveFormats")));
    c.OnProcessFile = [this](QObject *, TTrackProcessorBatchCfgProcessParams &Params) { ProcessBatchFile(Params); };
    c.OnBatchStart = [](QObject *) {};
    c.OnBatchEnd = [](QObject *) {};
    c.OnCancel = [this](QObject *) { CancelBatchFile(); };
    c.OnClose = [this](QObject *) { BatchWizardClosed(); };

    // A window of its own: as a child it would be disabled with the main window.
    FBatchWizard = new TTrackProcessorBatchWizard(nullptr);
    FBatchWizard->setAttribute(Qt::WA_DeleteOnClose, false);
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

void TTrackProcessorForm::ProcessBatchFile(TTrackProcessorBatchCfgProcessParams &Params)
{
    ResetSession();
    const bool useDefaultChain = Params.Template.Count() == 1
                              && Params.Template.Filters[0].toLower() == QStringLiteral("(default)");
    Session.TargetDir = Params.TargetPath;
    if (OutputPages && OutputPages->edTargetDir)
        OutputPages->edTargetDir->setText(Params.TargetPath);

    // The wizard's store stands in for the document; it stays the wizard's.
    TWav source;
    InitWav(source, Params.FileName, Params.SourceRate, Params.TargetBits, Params.SourceStereo, TWavFileType::Riff,
            TWavFileFormat::PCM, true);
    source.Tmp.reset(Params.Wave);
    source.NumSamples = Params.Length;

    // Output: the bits are the job's own; the converter runs (and says so)
    // only for another rate or another channel mode.
    Session.Resample = Params.TargetRate != Params.SourceRate || Params.TargetStereo != Params.SourceStereo;
    Session.ResampleFrequency = Params.TargetRate;
    Session.ResampleBits = Params.TargetBits;
    Session.ResampleStereo = Params.TargetStereo;
    Session.UseOutputFormat = true;
    Session.TrackFormat = TTrackFormat(Params.AudioFormat);
    Session.FilesMode = false;
    FilesMode = false;
    if (OutputPages && OutputPages->cboxFormat) {
        const QSignalBlocker quiet(OutputPages->cboxFormat);
        OutputPages->cboxFormat->setCurrentIndex(Params.AudioFormat);
    }

    const TTrackProcessorOptions &options = TrackProcessorOptions();
    Tracks.clear();
    Tracks.resize(1);
    for (const TTrackProcessorTrackData *data : Params.Tracks) {
        TTrackProcessorTrackPtr t = InitTrack(nullptr, options);
        t->FileNameOut = data->FileName;
        t->ID3v1->Assign(data->ID3v1);
        t->ID3v1->SetEnabled(!t->ID3v1->IsEmpty());
        t->ID3v2->Assign(data->ID3v2);
        t->ID3v2->SetEnabled(!t->ID3v2->IsEmpty());
        t->Start = data->Start;
        t->Stop = data->Stop;
        if (!useDefaultChain) {
            t->Filters.clear();
            for (int i = 0; i < Params.Template.Count(); ++i)
                t->Filters.push_back({Params.Template.Filters[i], Params.Template.Profiles.value(i), 1});
            t->UseFilters = !t->Filters.empty();
        }
        Tracks.push_back(std::move(t));
    }
    RebuildTrackList();

    pgc->setCurrentIndex(tpProcess);
    StopRequested = false;
    if (TrackCount() > 0 && FEditor && FEditor->Cfg) {
        TTrackProcessorSession session = SessionForRun();
        session.TrackStartNr = 1;
        session.SampleFiles = QStringList{Params.FileName};
        TBatchRunEvents events(this, Params);
        TTrackProcessorRun run(session, *FEditor->Cfg, events);
        run.Recording = &source;
        run.Unattended = true;
        run.FromTrack = 0;
        run.ToTrack = TrackCount() - 1;
        FBatchRun = &run;
        run.Run();
        FBatchRun = nullptr;
        Params.Failed = !run.Done() && !StopRequested;
    }

    // The store goes back to the wizard.
    (void)source.Tmp.release();
    source = TWav{};
    ResetSession();
    Modified = false;
    pgc->setCurrentIndex(tpBatchWizard);
}

void TTrackProcessorForm::CancelBatchFile()
{
    if (FBatchRun)
        FBatchRun->Stop();
    StopRequested = true;
}

void TTrackProcessorForm::BatchWizardClosed()
{
    if (FBatchCfg) {
        if (!FBatchCfg->FilesFolder.isEmpty())
            WriteDialogPath(FilesKey, FBatchCfg->FilesFolder + QStringLiteral("/"), nullptr);
        if (!FBatchCfg->SessionFolder.isEmpty())
            WriteDialogPath(SessionKey, FBatchCfg->SessionFolder + QStringLiteral("/"), nullptr);
    }
    if (FBatchWizard) {
        FBatchWizard->hide();
        FBatchWizard->deleteLater();
        FBatchWizard = nullptr;
    }
    FBatchCfg.reset();
    if (FBatchDisabledWindow)
        FBatchDisabledWindow->setEnabled(true);
    FBatchDisabledWindow = nullptr;
    pgc->setCurrentIndex(tpBatchWizard);
    // The track processor and its editor were only the batch's engine.
    TWavEditor *editor = FEditor;
    Close();
    if (editor && editor->Frame())
        QMetaObject::invokeMethod(editor->Frame(), &QWidget::close, Qt::QueuedConnection);
}
