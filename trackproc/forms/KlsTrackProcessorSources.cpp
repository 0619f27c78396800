// Where the track processor's recordings come from: one file or several
// joined into one (chosen in their order, loaded beside the document so a
// file that cannot be read leaves it as it was), the open dialog the window
// shares between its ways of choosing files, the separate files of files
// mode (Add), and an audio CD read through the CD drive layer.
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "trackproc/forms/KlsTrkProSortFiles.h"

#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "trackproc/core/KlsTrackProcessorCDSource.h"
#include "trackproc/core/KlsTrackProcessorJoin.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/forms/dialogs/WavOpenDialog.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The dialog key under which the folder of the last choice is kept.
const QString FolderKey = QStringLiteral("TrkProFiles");

// Every audio type the program reads, then each on its own, then those of
// the enabled codec plug-ins that decode.
QString SourceFileFilter(const QString &Supported)
{
    // The patterns gathered here become the first entry of the filter, so one choice shows
    // everything that can be read. Without a plug-in manager the loop does not run and the
    // built-in types remain.
    QStringList patterns{QStringLiteral("*.wav"), QStringLiteral("*.kls"), QStringLiteral("*.mp3"),
                         QStringLiteral("*.avi")};
    QStringList plugins;
    TKlsPluginManager *manager = GetPluginManager();
    for (int i = 0; manager && i < manager->GetCount(); ++i) {
        const TKlsPluginManagerInfo *info = manager->GetInfo(i);
        // A plug-in without an extension would give the bare pattern "*.", so it is left out like
        // one that is off or cannot decode.
        if (!info->Enabled() || info->Decoder.isEmpty() || info->FileExtension.isEmpty())
            continue;
        const QString pattern = QStringLiteral("*.") + info->FileExtension;
        // With extension "ogg" and file description "Ogg Vorbis" the entry reads "Ogg Vorbis
        // (*.ogg)", and "*.ogg" also joins the combined first entry. The plug-in's general
        // description stands in when it has none for its files.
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

// Returns an empty list when the dialog is cancelled, and then neither the folder, the history nor
// the auto-play choice is stored. The Add button and the sort dialog of LoadFilesForScan both come
// through here and differ only in the title.
QStringList TTrackProcessorForm::ChooseSourceFiles(const QString &Title)
{
    // Without an editor there is no configuration; the dialog then opens without the playback
    // device, the auto-play setting and the user paths.
    TCfg *cfg = FEditor ? FEditor->Cfg : nullptr;
    TWavOpenDialog dialog(this);
    dialog.setObjectName(QStringLiteral("WavLoadDialog"));
    dialog.SetLanguage(GetProgramLanguage());
    // The preview opens the file on the dialog's own thread.
    dialog.SetOnLoadFromThread([](QObject *, const QString &FileName, TWavLoad *&Loader) {
        // This owner lives only as long as the handler. If the open fails, Loader keeps the value
        // it came with.
        QObject owner;
        TWav probe;
        InitWav(probe, FileName, 44100, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, false);
        TWavLoad *loader = nullptr;
        if (OpenAudioFileByExtension(&owner, FileName, probe, loader) == oaOpened && loader) {
            // Taken off its parent before the handler returns, since a QObject deletes its
            // children when it is destroyed and the dialog would be left with a dangling pointer.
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
    // The folder stored under the dialog key comes first, then the session's target folder, then
    // the load folder.
    if (folder.isEmpty())
        folder = Session.TargetDir.isEmpty() ? FLoadFolder : Session.TargetDir;
    dialog.PathHistory() = history;
    dialog.SetPathHistoryAutoUpdate(true);
    dialog.SetPathHistorySize(10);
    dialog.SetOptions(TFileDialogEx::ofAllowMultiSelect | TFileDialogEx::ofFileMustExist);
    // The titles are the texts of buttons and menu items, where an ampersand marks the shortcut
    // key: "&Add" becomes "Add".
    dialog.SetTitle(QString(Title).remove(QLatin1Char('&')));
    dialog.SetInitialDir(folder);
    dialog.SetFileName(QString());
    dialog.SetFilter(SourceFileFilter(Text(QStringLiteral("SupportedWaveFormats"))));
    // Read back after the configuration was applied, so that the comparison after the dialog finds
    // only a change made in it.
    const bool autoPlay = dialog.AutoPlay();
    if (!dialog.Execute())
        return {};
    WriteDialogPath(FolderKey, dialog.FileName(), &dialog.PathHistory());
    if (cfg && dialog.AutoPlay() != autoPlay)
        WriteOpenDialogAutoPlay(*cfg, dialog.AutoPlay());
    return dialog.Files();
}

// A cancelled dialog hands on an empty list, for which AddSourceFiles adds nothing but still
// refreshes the list and its buttons.
void TTrackProcessorForm::BtnAddClick()
{
    AddSourceFiles(ChooseSourceFiles(Text(QStringLiteral("HintBtnAdd"))));
}

// Appends one track for each file that the list does not hold yet. Files added earlier in the same
// call count as held, so a name given twice makes one track.
void TTrackProcessorForm::AddSourceFiles(const QStringList &Files)
{
    int added = 0;
    for (const QString &file : Files) {
        // The search starts at the second slot because slot 0 is an empty pointer that only makes
        // track numbers equal indexes. Dereferencing it would crash, and the vector must hold at
        // least that slot here. Names that differ only in case count as the same file.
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
        // InitTrack must have created both tag records by now, since they are dereferenced here.
        ReadFileTags(this, file, *track->ID3v1, *track->ID3v2);
        Tracks.push_back(std::move(track));
        ++added;
    }
    lboxTrackList->setEnabled(TrackCount() > 0);
    // The files' own track numbers give way to their places in the list.
    if (SongInfoPage)
        SongInfoPage->NumberTagsFromList();
    // The lines come from the file-name template and the tags, so they are rebuilt only after the
    // tags have their new numbers.
    RebuildTrackList();
    BtnAdd->setEnabled(true);
    BtnTrackDelete->setEnabled(TrackCount() > 0);
    BtnClearList->setEnabled(TrackCount() > 0);
    // Zero clears the selection. When nothing was added, the selection that RebuildTrackList
    // restored stays.
    if (added > 0)
        SelectTrack(0);
    ShowTrackCount();
    pgcChange();
}

// Opens the disc first and touches the session only once that has worked: cancelling the retry
// question leaves the old recording in place. Returns false for a missing document or a source
// text that cannot be parsed.
bool TTrackProcessorForm::LoadCDAudioSource(const QString &Source)
{
    TWav *doc = Doc();
    TTrackProcessorCDSource cd;
    if (!doc || !doc->Tmp || !ParseCDAudioSource(Source, cd))
        return false;
    // Stays set while the message boxes below run, so each way out of this method has to clear it.
    FLoadingFile = true;
    std::unique_ptr<TWavLoadScsiCD> disc;
    for (;;) {
        bool wrongDisc = false;
        disc = OpenCDAudioDisc(cd, wrongDisc);
        if (disc)
            break;
        // For a wrong disc the title of the expected one is added, so the user knows which to
        // insert before choosing Retry.
        const QString message = wrongDisc ? TrackProcessorText(QStringLiteral("ErrWrongAspiCD")) + QStringLiteral("\n\n")
                                                + cd.Title
                                          : TrackProcessorText(QStringLiteral("ErrLoadAspiCD"));
        if (ShowMessage(message, BoxRetryCancel) != int(kls::MsgResult::Retry)) {
            FLoadingFile = false;
            return false;
        }
    }
    ResetSession();
    const TWavLoadScsiCD &loader = *disc;
    // The format is copied out here because the disc object is moved into the store below; the
    // reference must not be used after that.
    const bool stereo = loader.Stereo();
    const int32_t bits = loader.BitsPerSample(), rate = loader.Frequency();
    const int64_t frames = loader.NumSamples();
    const bool opened = OpenStoreOverCDAudio(*doc->Tmp, std::move(disc));
    if (opened) {
        doc->Stereo = stereo;
        doc->BitsPerSample = bits;
        doc->Frequency = rate;
        // The document counts samples in 32 bits, so a longer source is cut to 2147483647 samples,
        // about 13.5 hours at 44100 Hz.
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
        // The old session is already gone at this point, so a failed open leaves a document of
        // length zero.
        doc->NumSamples = 0;
    }
    FLoadingFile = false;
    // Peaks of a whole CD are not made ahead: reading them would spin the
    // disc for minutes.
    if (FEditor)
        FEditor->DisablePeaks();
    RecordingLoaded();
    // RecordingLoaded has just started this timer when there is an editor, so the stop must come
    // after that call. No peaks are being made that it could wait for.
    WaitForEndOfTogglePeaksTimer->stop();
    return opened;
}

namespace {

// Why File could not be opened (a code of OpenAudioFileByExtension).
QString OpenErrorText(const TTrackProcessorForm &Form, int Code, const QString &File)
{
    // The name is quoted with a leading space so that it can follow any of the translated texts
    // directly.
    const QString quoted = QStringLiteral(" \"") + File + QLatin1Char('"');
    if (Code == oaUnsupportedWav)
        return Form.Text(QStringLiteral("ErrInvalidFileFormat")) + quoted;
    if (Code == oaCannotRead)
        return Form.Text(QStringLiteral("ErrReadFile")) + quoted;
    // Every other code is reported as a file that was not found.
    return Form.Text(QStringLiteral("file")) + quoted + QLatin1Char(' ') + Form.Text(QStringLiteral("notfound"));
}

} // namespace

// Gets the file list, from the ChooseFilesToJoin hook if one is set and otherwise from the sort
// dialog, and loads it. A cancelled dialog or an empty list returns false before anything has
// changed.
bool TTrackProcessorForm::LoadFilesForScan()
{
    QStringList files;
    if (ChooseFilesToJoin) {
        files = ChooseFilesToJoin();
    } else {
        TKlsTrkProSortFiles order(this);
        // The chosen files are appended to the dialog's list, so Add can be used repeatedly and a
        // cancelled choice changes nothing.
        order.OnAddFiles = [this](QObject *, QStringList &List) {
            List << ChooseSourceFiles(Text(QStringLiteral("itmLoadWaveFile")));
        };
        if (order.exec() != QDialog::Accepted)
            return false;
        files = order.Items();
    }
    if (files.isEmpty())
        return false;
    // Loading shows message boxes, and joining also processes events for its progress window. With
    // these buttons on, a click could arrive in the middle of the load.
    BtnNext->setEnabled(false);
    BtnCancel->setEnabled(false);
    // One file is opened directly as the document's source. Only several files take the longer way
    // of being copied into one store.
    const bool ok = files.size() == 1 ? LoadRecording(files.first()) : JoinRecordings(files);
    BtnNext->setEnabled(true);
    BtnCancel->setEnabled(true);
    // The focus left Next while it was off: Return goes on again.
    BtnNext->setFocus();
    if (ok)
        Method = 0;
    return ok;
}

// The common last step of the three loaders. It also runs when opening the store failed after the
// session was reset, so that the editor shows the emptied document. Without an editor only the
// results of the last scan are dropped.
void TTrackProcessorForm::RecordingLoaded()
{
    if (FScan)
        FScan->Forget();
    if (!FEditor)
        return;
    FEditor->ClearTracks();
    FEditor->SetSelection(-1, -1);
    FEditor->WavChanged();
    FEditor->UpdateCaption();
    // The owner shows the new recording's length and format.
    if (FEditor->OnFormatChange)
        FEditor->OnFormatChange(FEditor);
    if (FEditor->OnLengthChange)
        FEditor->OnLengthChange(FEditor);
    // LoadCDAudioSource stops this timer again straight after its call.
    WaitForEndOfTogglePeaksTimer->start();
    RequestScanViewPaint();
}

bool TTrackProcessorForm::LoadRecording(const QString &FileName)
{
    TWav *doc = Doc();
    if (!doc || !doc->Tmp)
        return false;
    FLoadingFile = true;
    // The file is opened beside the document: a file that cannot be read
    // leaves the session and the document as they were.
    QObject owner;
    TWav probe;
    TWavLoad *loader = nullptr;
    int code = OpenAudioFileByExtension(&owner, FileName, probe, loader);
    while (code != oaOpened) {
        // Any answer but Retry leaves the loop with the error code still set, and the check below
        // then returns without having touched the session.
        if (ShowMessage(OpenErrorText(*this, code, FileName), BoxRetryCancel) != int(kls::MsgResult::Retry))
            break;
        code = OpenAudioFileByExtension(&owner, FileName, probe, loader);
    }
    if (code != oaOpened) {
        FLoadingFile = false;
        return false;
    }
    ResetSession();
    // The owner is local and would delete the loader as its child at the end of this method, so
    // the loader is released before the store gets it.
    loader->setParent(nullptr);
    const bool opened = OpenWaveTempBuffer(doc->Tmp.get(), loader);
    if (opened) {
        doc->Stereo = probe.Stereo;
        doc->BitsPerSample = probe.BitsPerSample;
        doc->Frequency = probe.Frequency;
        doc->NumSamples = probe.NumSamples;
        doc->FileName = probe.FileName;
        doc->Modified = false;
        doc->Position = 0;
        CDImport = false;
        FCDSource.clear();
    } else {
        // The session was reset before the store was opened, so there is nothing to go back to:
        // store and sample count are both set to zero to agree with each other.
        doc->Tmp->Truncate(0);
        doc->NumSamples = 0;
    }
    FLoadingFile = false;
    RecordingLoaded();
    return opened;
}

// Builds the whole join in a scratch store and replaces the document only when that has succeeded.
// An abort therefore costs nothing, while a success needs room for the samples twice until the
// copy is done.
bool TTrackProcessorForm::JoinRecordings(const QStringList &Files)
{
    TWav *doc = Doc();
    if (!doc || !doc->Tmp)
        return false;
    FJoining = true;
    TWavTmp scratch;
    scratch.Open(QString(), nullptr, true);
    TTrackProcessorJoinEvents events;
    events.OnOpenError = [this](const QString &File, int Code) {
        using C = TTrackProcessorJoinEvents::TOpenChoice;
        const int answer = ShowMessage(OpenErrorText(*this, Code, File), BoxAbortRetryIgnore);
        // Retry tries the same file again and Ignore leaves it out. Everything else, closing the
        // box included, aborts the join.
        return answer == int(kls::MsgResult::Retry) ? C::Retry
               : answer == int(kls::MsgResult::Ignore) ? C::Skip
                                                       : C::Abort;
    };
    events.OnOtherRate = [this](const QString &File) {
        const int answer = int(kls::messageBox(Text(QStringLiteral("ErrAppendNextFileTxtInvalidFrequency"))
                                                   + QStringLiteral(" \"") + File + QLatin1Char('"'),
                                               Text(QStringLiteral("Error")), kls::MsgButtons::OkCancel,
                                               kls::MsgIcon::Error, 0, this));
        return answer == int(kls::MsgResult::Ok);
    };
    // Its Cancel ends the join; the session stays as it was.
    TProgressBarForm progress;
    progress.setObjectName(QStringLiteral("JoinProgressForm"));
    progress.SetCaption(Text(QStringLiteral("Loading")));
    progress.SetProgress(0);
    progress.show();
    events.OnProgress = [this, &progress](int Percent, const QString &File) {
        progress.SetCaption(Text(QStringLiteral("Loading")) + QLatin1Char(' ') + QFileInfo(File).fileName());
        progress.SetProgress(Percent);
        // Lets the progress window repaint and a click on its Cancel arrive; the next line then
        // reports it by returning false.
        QApplication::processEvents();
        return !StopRequested && !progress.Canceled();
    };
    // A cancelled scan leaves this flag set. Without clearing it the first progress call would end
    // the join at once.
    StopRequested = false;
    const TTrackProcessorJoinResult joined = JoinRecordingFiles(Files, scratch, events);
    progress.hide();
    if (!joined.Ok) {
        // A failure without a file name, such as a cancelled join, ends without a message.
        if (!joined.FailedFile.isEmpty())
            ShowMessage(Text(QStringLiteral("ErrReadFile")) + QStringLiteral(" \"") + joined.FailedFile + QLatin1Char('"'),
                        BoxOk);
        FJoining = false;
        return false;
    }
    ResetSession();
    doc->Tmp->Close();
    doc->Tmp->Open(QString(), nullptr, true);
    // The end of the range is inclusive: 1000 frames are copied as 0 to 999. An empty join would
    // give -1 as its end, so it skips the copy and counts as done.
    const bool copied = joined.Frames == 0
                        || scratch.CopyRange(doc->Tmp.get(), 0, joined.Frames - 1, {}, {});
    doc->Tmp->Truncate(joined.Frames);
    FJoinedFiles = joined.Joined;
    doc->Stereo = joined.Stereo;
    doc->BitsPerSample = joined.BitsPerSample;
    doc->Frequency = joined.Frequency;
    // After a failed copy the length is set to zero, so that an incomplete recording is not taken
    // for a whole one.
    doc->NumSamples = copied ? joined.Frames : 0;
    doc->FileName = QStringLiteral("noname00.wav");
    doc->FileType = TWavFileType::Riff;
    doc->FileFormat = TWavFileFormat::PCM;
    doc->Modified = false;
    doc->Position = 0;
    CDImport = false;
    FCDSource.clear();
    FJoining = false;
    RecordingLoaded();
    return copied;
}
