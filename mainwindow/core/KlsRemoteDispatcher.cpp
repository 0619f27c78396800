#include "mainwindow/core/KlsRemoteDispatcher.h"

#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavInp.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/UnattendedDialogService.h"
#include "wavedata/core/formats/DiskSpace.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace {

// One command at work: the parsed text and the session it acts on.
class TRemoteCommand : TKlsRemoteArgs {
public:
    TRemoteCommand(TKlsSession &Session, TKlsRemoteWindow *Window, const TKlsRemoteStruct &Rec)
        : TKlsRemoteArgs{Rec}, S(Session), W(Window)
    {
    }

    qint64 Run()
    {
        const QString &word = R.Items[0].Text;
        if (word == u"STATUS")
            return Status();
        if (word == u"LOAD")
            return Load(1);
        if (word == u"SAVE")
            return Save();
        if (word == u"SEEK")
            return Seek(Value(1));
        if (word == u"REWIND")
            return Rewind();
        if (word == u"PLAY")
            return Play();
        if (word == u"RECORD")
            return Record();
        if (word == u"STOP")
            return S.StopAll(), rrDone;
        if (word == u"CLOSE" || word == u"EDIT" || word == u"HIDE" || word == u"SHOW" || word == u"EFFECT")
            return W ? W->RunWindowCommand(R) : rrRefused;
        return rrUnknown;
    }

private:
    TWav &Wav() { return S.Documents.ActiveWav(); }

    qint64 Load(int Index)
    {
        S.StopAll();
        // No name opens nothing: the load failed.
        if (!Has(Index))
            return rrLoadFailed;
        // A document whose changes nobody saved is not replaced: the answer
        // for an absent user keeps them, and the load is refused.
        if (!S.Host().AskBeforeReplacing(Wav()))
            return rrRefused;
        return S.Open(Text(Index), false, false, 1.0f) ? rrDone : rrLoadFailed;
    }

    qint64 Seek(qint32 Position)
    {
        S.StopAll();
        const int32_t last = std::max(0, Wav().NumSamples - 1);
        S.Seek(std::clamp<int32_t>(Position, 0, last));
        return rrDone;
    }

    qint64 Rewind()
    {
        const bool wasPlaying = S.Playing();
        S.StopAll();
        int32_t start = 0, stop = 0;
        S.Host().SelectedRange(start, stop, false);
        start = std::max(0, start);
        S.BoundTransport().SeekFrame(start);
        if (wasPlaying && start < Wav().NumSamples - 1)
            S.Play();
        else
            S.Host().PositionChanged();
        return rrDone;
    }

    qint64 Play()
    {
        qint64 result = rrDone;
        if (Has(1))
            result = IsNumber(Value(1)) ? Seek(Value(1)) : Load(1);
        if (result == rrDone && !S.Playing())
            S.Play();
        return result;
    }

    qint64 Save()
    {
        S.StopAll();
        TWav &wav = Wav();
        int32_t first = 0, last = wav.NumSamples - 1;
        S.Host().SelectedRange(first, last, true);
        if (wav.NumSamples < 1)
            return rrSaveFailed;
        QString name = wav.FileName;
        TWavFileType fileType = wav.FileType;
        TWavFileFormat format = wav.FileFormat;
        if (Has(1)) {
            name = Text(1);
            const QString ext = QFileInfo(name).suffix().toLower();
            if (ext == u"kls")
                fileType = TWavFileType::Kls, format = TWavFileFormat::UAC;
            else if (ext == u"mp3")
                fileType = TWavFileType::MP3, format = TWavFileFormat::MP3;
            else
                fileType = TWavFileType::Riff, format = TWavFileFormat::PCM;
        }
        if (name.isEmpty() || fileType < TWavFileType::Riff || !S.CheckTimeGrid(first, last, false))
            return rrSaveFailed;
        // The same room check as the menu's Save; nobody is there to read a
        // box, the caller reads the result.
        if (!CheckFreeDiskSpace(QFileInfo(name).absolutePath(), int64_t(last) - first + 1, wav.Frequency,
                                std::max(wav.BitsPerSample, 16), wav.Stereo, fileType, format)) {
            qWarning().noquote() << "remote SAVE of" << name << ": not enough free space on the disk";
            return rrSaveFailed;
        }
        return S.SaveFile(name, name, first, last, fileType, format, true, nullptr) ? rrDone : rrSaveFailed;
    }

    qint64 Record()
    {
        S.StopAll();
        TRemoteRecordTarget target;
        if (Text(1) == u"BUFFER") {
            target.Kind = TRemoteRecordTarget::IntoDocument;
        } else if (Text(1) == u"FILE") {
            target.Kind = TRemoteRecordTarget::IntoFile;
            const QFileInfo name(Text(2));
            const QString ext = name.suffix().toLower();
            if (ext == u"kls") {
                target.FileType = TWavFileType::Kls;
                target.FormatType = S.Cfg.FileType == TWavFileType::Kls ? S.Cfg.FileFormat : TWavFileFormat::PCM;
            } else if (ext == u"mp3") {
                target.FileType = TWavFileType::MP3;
                target.FormatType = TWavFileFormat::MP3;
            }
            if (Has(2))
                target.NameTemplate =
                    ext.isEmpty() ? Text(2) : Text(2).left(Text(2).size() - ext.size() - 1);
        }
        // Without a recorder, or when the recording could not start (no free
        // slot, no device, a format the encoder refuses), the command is
        // refused rather than answered as done.
        return S.Recording.Start(target) ? rrDone : rrRefused;
    }

    qint64 Status()
    {
        const QString &what = Text(2);
        if (Text(1) == u"PLAY") {
            const TWav &wav = Wav();
            if (!Has(2))
                return S.Playing() ? 1 : 0;
            if (what == u"FILESIZE")
                return qint64(wav.NumSamples) * (wav.Stereo ? 2 : 1) * (wav.BitsPerSample / 8);
            if (what == u"TOTALSAMPLES")
                return wav.NumSamples;
            // While playing, the cursor is the frame being heard (the slot's
            // own cursor is where the next block is read, or not moved at all
            // while a file plays from its loader).
            if (what == u"POSITION")
                return S.Playing() ? S.TimeToSample(S.Transport.PositionMs) : wav.Position;
            if (what == u"TIME")
                return S.Transport.PositionMs;
            if (what == u"TOTALTIME")
                return S.Transport.TotalMs;
            return 0;
        }
        if (Text(1) == u"RECORD") {
            if (!Has(2))
                return S.Recording.Recording() ? 1 : 0;
            TWavInp *input = S.Recording.Input();
            if (!input)
                return 0;
            if (what == u"FILESIZE") {
                const qint64 fileSize = S.Recording.FileSize();
                return fileSize >= 0 ? fileSize : input->GetByteCount();
            }
            if (what == u"POSITION" || what == u"TOTALSAMPLES") {
                const int64_t frameBytes = int64_t(input->Channels()) * (input->BitsPerSample() / 8);
                return frameBytes > 0 ? input->GetByteCount() / frameBytes : 0;
            }
            if (what == u"TIME" || what == u"TOTALTIME")
                return input->GetTime();
            return 0;
        }
        return 0;
    }

    TKlsSession &S;
    TKlsRemoteWindow *W;
};

// Whether the text is one the sender meant: it ends at its first NUL.
// Bytes after a terminator are no part of a command.
bool IsWholeText(const QByteArray &Bytes, QByteArrayView &Text)
{
    const qsizetype nul = Bytes.indexOf('\0');
    Text = nul < 0 ? QByteArrayView(Bytes) : QByteArrayView(Bytes).first(nul);
    for (qsizetype i = Text.size(); i < Bytes.size(); ++i)
        if (Bytes[i] != '\0')
            return false;
    return true;
}

} // namespace

TKlsRemoteDispatcher::TKlsRemoteDispatcher(TKlsSession &Session, TKlsRemoteWindow *Window)
    : FSession(Session), FWindow(Window)
{
}

qint64 TKlsRemoteDispatcher::Execute(const QByteArray &Command)
{
    QByteArrayView text;
    if (!IsWholeText(Command, text))
        return rrUnknown;
    TKlsRemoteStruct rec;
    bool debug = false;
    ParseRemoteCommand(
        text, rec, [](void *Owner, qint32 Ms) { return static_cast<TKlsSession *>(Owner)->TimeToSample(Ms); },
        &FSession, &debug);

    const bool status = rec.Items[0].Text == u"STATUS";
    // A command arriving while a box waits for the user, while another
    // command runs or while an editor's job keeps the window busy would act
    // under their feet: only STATUS, which changes nothing, is answered then.
    if (FSession.Busy() && !status)
        return rrRefused;
    // The words the sender asked to see are shown before the command runs.
    if (debug && FWindow)
        FWindow->ShowRemoteDebug(rec);
    if (status)
        return TRemoteCommand(FSession, FWindow, rec).Run();

    if (FWindow)
        FWindow->RemoteCommandStarting();
    FSession.RemoteCommandActive = true;
    qint64 result;
    {
        // Nobody is there to read a box: what would only inform goes to the
        // log, and the result code tells the sender.
        kls::UnattendedDialogService unattended(kls::dialogs());
        kls::ScopedDialogService scope(unattended);
        result = TRemoteCommand(FSession, FWindow, rec).Run();
    }
    FSession.RemoteCommandActive = false;
    if (FWindow)
        FWindow->RemoteCommandDone();
    return result;
}
