#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QString SessionFilter(const TTrackProcessorForm &Form)
{
    return Form.Text(QStringLiteral("KlarisonicTrackProcessorFormat")) + QStringLiteral(" (*.ktp)");
}

QString SessionFolder(const TTrackProcessorForm &Form)
{
    QString folder;
    ReadDialogPath(QStringLiteral("TrkProSession"), nullptr, folder);
    return folder.isEmpty() ? Form.Session.TargetDir : folder;
}

} // namespace

TTrackProcessorSessionFiles::TTrackProcessorSessionFiles(TTrackProcessorForm &Form) : QObject(&Form), FForm(Form)
{
    setObjectName(QStringLiteral("SessionFiles"));
}

void TTrackProcessorSessionFiles::ShowError(const QString &Text, const QString &Caption)
{
    const QString caption = Caption.isEmpty() ? FForm.windowTitle() : Caption;
    kls::messageBox(Text, (caption + QLatin1Char(' ') + FForm.Text(QStringLiteral("Error"))).trimmed(),
                    kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &FForm);
}

bool TTrackProcessorSessionFiles::LoadSession(const QString &FileName)
{
    QString file = FileName;
    if (file.isEmpty()) {
        // Asked before anything of the session in use is touched: Cancel
        // keeps it whole.
        if (FForm.TrackCount() > 0 && FForm.Modified && !FForm.QuerySaveSession())
            return false;
        kls::FileDialogRequest request;
        request.Caption = FForm.Text(QStringLiteral("itmLoadSession")).remove(QLatin1Char('&'));
        request.Folder = SessionFolder(FForm);
        request.FileName = QStringLiteral("*.ktp");
        request.Filter = SessionFilter(FForm);
        request.Owner = &FForm;
        file = kls::dialogs().openFileName(request);
        if (file.isEmpty())
            return false;
        WriteDialogPath(QStringLiteral("TrkProSession"), file, nullptr);
    }
    TCfg cfg;
    ReadCfg(cfg);
    TTrackProcessorSession loaded;
    QString error;
    QStringList warnings;
    if (!LoadTrackProcessorSession(file, TrackProcessorOptions(), cfg.SavePath, loaded, error, &warnings, true)) {
        // The session's file names the box; a file that is no session says
        // only that.
        const QString notASession = TrackProcessorText(QStringLiteral("ErrInvalidControlFile"));
        ShowError(error == file + QStringLiteral("\n\n") + notASession ? notASession : error, file);
        return false;
    }
    const QString caption = FForm.windowTitle();
    FForm.setWindowTitle(file);
    FForm.SetTopLabel(1, FForm.Text(QStringLiteral("LoadingSession")));
    // The recording is opened beside the document; the loaders leave the
    // session as it was when they fail and reset it when they succeed.
    bool opened = true;
    if (loaded.FilesMode) {
        FForm.ResetSession();
        FForm.SetMethod(3);
    } else if (loaded.SampleFiles.size() >= 2) {
        opened = FForm.JoinRecordings(loaded.SampleFiles);
    } else if (loaded.SampleFiles.size() == 1
               && loaded.SampleFiles.front().startsWith(QStringLiteral("cdrom:"), Qt::CaseInsensitive)) {
        opened = FForm.LoadCDAudioSource(loaded.SampleFiles.front());
    } else if (loaded.SampleFiles.size() == 1) {
        opened = FForm.LoadRecording(loaded.SampleFiles.front());
    } else {
        opened = false;
    }
    if (!opened) {
        FForm.setWindowTitle(caption);
        FForm.SetTopLabel(1, QString());
        return false;
    }
    TWavEditor *editor = FForm.Editor();
    const TWav *doc = editor ? editor->Wav : nullptr;
    if (!loaded.FilesMode) {
        // A session with tracks goes on at its track list; one without waits
        // for a scan of its recording.
        FForm.Method = loaded.Tracks.empty() ? -1 : 1;
        ClampTracksToRecording(loaded, doc ? doc->NumSamples : 0);
    }

    std::vector<TTrackProcessorTrack> tracks = std::move(loaded.Tracks);
    loaded.Tracks.clear();
    loaded.SessionFileName = file;
    FForm.Session = std::move(loaded);
    FForm.edTrackPrefix->setText(FForm.Session.TrackPrefix);
    FForm.sedTrackStartNr->SetValue(FForm.Session.TrackStartNr);
    FForm.Tracks.resize(1);
    for (const TTrackProcessorTrack &t : tracks)
        FForm.Tracks.push_back(std::make_unique<TTrackProcessorTrack>(t));
    FForm.RebuildTrackList();
    if (!FForm.FilesMode && editor) {
        editor->ClearTracks();
        for (int n = 1; n <= FForm.TrackCount(); ++n)
            FForm.SetTrackRange(n, FForm.Track(n)->Start, FForm.Track(n)->Stop);
        editor->TracksChanged();
    }
    FForm.ShowTrackCount();
    FForm.SelectTrack(FForm.TrackCount() > 0 ? 1 : 0);
    if (!FForm.FilesMode && FForm.TrackCount() > 0)
        FForm.ShowTrackRangeInEditor(1);
    for (const QString &w : warnings)
        FForm.StatusMemo->appendPlainText(w);
    // A session on an audio CD is named by the disc.
    FForm.setWindowTitle(FForm.CDImport ? QStringLiteral("CDROM: ") + FForm.CDTitle : file);
    FForm.SetTopLabel(1, QString());
    if (OnSessionLoaded)
        OnSessionLoaded();
    FForm.Modified = false;
    FForm.Done = false;
    return true;
}

bool TTrackProcessorSessionFiles::SaveSession(const QString &FileName)
{
    QString file = FileName;
    if (file.isEmpty()) {
        kls::FileDialogRequest request;
        request.Caption = FForm.Text(QStringLiteral("itmSaveSession")).remove(QLatin1Char('&'));
        request.Folder = SessionFolder(FForm);
        request.FileName = FForm.Session.SessionFileName.isEmpty() ? QStringLiteral("*.ktp")
                                                                   : QFileInfo(FForm.Session.SessionFileName).fileName();
        request.Filter = SessionFilter(FForm);
        request.Owner = &FForm;
        file = kls::dialogs().saveFileName(request);
        if (file.isEmpty())
            return false;
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".ktp");
        WriteDialogPath(QStringLiteral("TrkProSession"), file, nullptr);
    }
    TTrackProcessorSession session = FForm.SessionForRun();
    QString error;
    if (!SaveTrackProcessorSession(file, session, error)) {
        ShowError(error);
        return false;
    }
    FForm.Session.SessionFileName = file;
    FForm.Session.TrackPrefix = session.TrackPrefix;
    FForm.Session.TrackStartNr = session.TrackStartNr;
    FForm.setWindowTitle(file);
    FForm.Modified = false;
    return true;
}
