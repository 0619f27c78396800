// The track processor opens the batch wizard with the program's settings
// and its output formats; each file of a batch run is processed by the
// batch's own job over the track processor's run, with the program's
// configuration handed over here.
#include "trackproc/forms/KlsTrackProcessorForm.h"

#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QHBoxLayout>
#include <QLayout>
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
    for (const TTrackProcessorOutputEntry &f : TrackProcessorOutputFormats())
        FBatchFormats << f.Name;
    c.OutputFormats = FBatchFormats.isEmpty() ? nullptr : &FBatchFormats;
    ReadDialogPath(FilesKey, nullptr, c.FilesFolder);
    ReadDialogPath(SessionKey, nullptr, c.SessionFolder);
    c.MainWindow = FBatchDisabledWindow;
    c.OpenFilter = BatchOpenFilter(Text(QStringLiteral("SupportedWaveFormats")));
    c.RunCfg = cfg;
    c.OnBatchStart = [](QObject *) {};
    c.OnBatchEnd = [](QObject *) {};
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
