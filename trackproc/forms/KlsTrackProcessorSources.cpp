// Where the track processor's recordings come from besides one file or a
// join: the open dialog the window shares between its ways of choosing
// files, the separate files of files mode (Add), and an audio CD read
// through the CD drive layer.
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "trackproc/core/KlsTrackProcessorCDSource.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"

#include "editor/forms/WavEditor.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgAccess.h"
#include "foundation/config/KlsCfgRecord.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/ui/ChkMsgBox.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "wavedata/cd/WavLoadAspiCD.h"
#include "wavedata/dialogs/WavOpenDialog.h"
#include "wavedata/formats/KlsPluginManager.h"
#include "wavedata/formats/WavFileTypes.h"
#include "wavedata/store/WavTmp.h"

#include <QListWidget>

#include <algorithm>
#include <memory>

namespace {

// The dialog key under which the folder of the last choice is kept.
const QString FolderKey = QStringLiteral("TrkProFiles");

// Every audio type the program reads, then each on its own, then those of
// the enabled codec plug-ins that decode.
QString SourceFileFilter(const QString &Supported)
{
    QStringList patterns{QStringLiteral("*.wav"), QStringLiteral("*.kls"), QStringLiteral("*.mp3"),
                         QStringLiteral("*.avi")};
    QStringList plugins;
    TKlsPluginManager *manager = GetPluginManager();
    for (int i = 0; manager && i < manager->GetCount(); ++i) {
        const TKlsPluginManagerInfo *info = manager->GetInfo(i);
        if (!info->Enabled() || info->Decoder.isEmpty() || info->FileExtension.isEmpty())
            continue;
        const QString pattern = QStringLiteral("*.") + info->FileExtension;
        const QString description = info->FileDescription.isEmpty() ? info->Description : info->FileDescription;
        patterns << pattern;
        plugins << description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return (QStringList{Supported + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
                        QStringLiteral("Microsoft RIFF (wav) (*.wav)"), QStringLiteral("MPEG Layer III (mp3) (*.mp3)"),
                        QStringLiteral("Klarisonic Formats (kls) (*.kls)"),
                        QStringLiteral("Microsoft AVI Video (Audio Track Import) (avi) (*.avi)")}
            + plugins)
        .join(QStringLiteral(";;"));
}

} // namespace

QStringList TTrackProcessorForm::ChooseSourceFiles(const QString &Title)
{
    TCfg *cfg = FEditor ? FEditor->Cfg : nullptr;
    TWavOpenDialog dialog(this);
    dialog.setObjectName(QStringLiteral("WavLoadDialog"));
    dialog.SetLanguage(GetProgramLanguage());
    // The preview opens the file on the dialog's own thread.
    dialog.SetOnLoadFromThread([](QObject *, const QString &FileName, TWavLoad *&Loader) {
        QObject owner;
        TWav probe;
        InitWav(probe, FileName, 44100, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, false);
        TWavLoad *loader = nullptr;
        if (OpenAudioFileByExtension(&owner, FileName, probe, loader) == oaOpened && loader) {
            loader->setParent(nullptr);
            Loader = loader;
        }
    });
    dialog.ClearUserPaths();
    if (cfg) {
        dialog.SetDevNr(cfg->PlaybackDevice);
        dialog.SetAudioDriverMode(cfg->DriverMode);
        dialog.SetAutoPlay(cfg->OpenDialogAutoPlay);
        dialog.AddUserPath(cfg->LoadPath, Text(QStringLiteral("SynonymLoadPath")));
        dialog.AddUserPath(cfg->SavePath, Text(QStringLiteral("SynonymSavePath")));
        dialog.AddUserPath(cfg->RecorderPath, Text(QStringLiteral("SynonymRecorderPath")));
    }
    QStringList history;
    QString folder;
    ReadDialogPath(FolderKey, &history, folder);
    if (folder.isEmpty())
        folder = Session.TargetDir.isEmpty() ? FLoadFolder : Session.TargetDir;
    dialog.PathHistory() = history;
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    dialog.SetOptions(TFileDialogEx::ofAllowMultiSelect | TFileDialogEx::ofFileMustExist);
    dialog.SetTitle(QString(Title).remove(QLatin1Char('&')));
    dialog.SetInitialDir(folder);
    dialog.SetFileName(QString());
    dialog.SetFilter(SourceFileFilter(Text(QStringLiteral("SupportedWaveFormats"))));
    const bool autoPlay = dialog.AutoPlay();
    if (!dialog.Execute())
        return {};
    WriteDialogPath(FolderKey, dialog.FileName(), &dialog.PathHistory());
    if (cfg && dialog.AutoPlay() != autoPlay)
        WriteOpenDialogAutoPlay(*cfg, dialog.AutoPlay());
    return dialog.Files();
}

void TTrackProcessorForm::BtnAddClick()
{
    AddSourceFiles(ChooseSourceFiles(Text(QStringLiteral("HintBtnAdd"))));
}

void TTrackProcessorForm::AddSourceFiles(const QStringList &Files)
{
    int added = 0;
    for (const QString &file : Files) {
        const bool held = std::any_of(Tracks.begin() + 1, Tracks.end(), [&](const TTrackProcessorTrackPtr &T) {
            return T->FileName.compare(file, Qt::CaseInsensitive) == 0;
        });
        if (held)
            continue;
        MarkTracksChanged();
        // A new file takes the settings of the track before it.
        TTrackProcessorTrackPtr track = InitTrack(TrackCount() > 0 ? Tracks.back().get() : nullptr,
                                                  TrackProcessorOptions());
        track->FileName = file;
        track->Start = track->Stop = 0;
        ReadFileTags(this, file, *track->ID3v1, *track->ID3v2);
        Tracks.push_back(std::move(track));
        ++added;
    }
    lboxTrackList->setEnabled(TrackCount() > 0);
    // The files' own track numbers give way to their places in the list.
    if (SongInfoPage)
        SongInfoPage->NumberTagsFromList();
    RebuildTrackList();
    BtnAdd->setEnabled(true);
    BtnTrackDelete->setEnabled(TrackCount() > 0);
    BtnClearList->setEnabled(TrackCount() > 0);
    if (added > 0)
        SelectTrack(0);
    ShowTrackCount();
    pgcChange();
}

bool TTrackProcessorForm::LoadCDAudioSource(const QString &Source)
{
    TWav *doc = Doc();
    TTrackProcessorCDSource cd;
    if (!doc || !doc->Tmp || !ParseCDAudioSource(Source, cd))
        return false;
    FLoadingFile = true;
    std::unique_ptr<TWavLoadAspiCD> disc;
    for (;;) {
        bool wrongDisc = false;
        disc = OpenCDAudioDisc(cd, wrongDisc);
        if (disc)
            break;
        const QString message = wrongDisc ? TrackProcessorText(QStringLiteral("ErrWrongAspiCD")) + QStringLiteral("\n\n")
                                                + cd.Title
                                          : TrackProcessorText(QStringLiteral("ErrLoadAspiCD"));
        if (ShowMessage(message, MB_RETRYCANCEL) != int(kls::MsgResult::Retry)) {
            FLoadingFile = false;
            return false;
        }
    }
    ResetSession();
    const TWavLoadAspiCD &loader = *disc;
    const bool stereo = loader.Stereo();
    const int32_t bits = loader.BitsPerSample(), rate = loader.Frequency();
    const int64_t frames = loader.NumSamples();
    const bool opened = OpenStoreOverCDAudio(*doc->Tmp, std::move(disc));
    if (opened) {
        doc->Stereo = stereo;
        doc->BitsPerSample = bits;
        doc->Frequency = rate;
        doc->NumSamples = int32_t(std::min<int64_t>(frames, INT32_MAX));
        doc->FileName = cd.Drive;
        doc->FileType = TWavFileType::Riff;
        doc->FileFormat = TWavFileFormat::PCM;
        doc->Modified = false;
        doc->Position = 0;
        CDImport = true;
        CDTitle = cd.Title;
        FCDSource = CDAudioSourceText(cd);
    } else {
        doc->NumSamples = 0;
    }
    FLoadingFile = false;
    // Peaks of a whole CD are not made ahead: reading them would spin the
    // disc for minutes.
    if (FEditor)
        FEditor->DisablePeaks();
    RecordingLoaded();
    WaitForEndOfTogglePeaksTimer->stop();
    return opened;
}
