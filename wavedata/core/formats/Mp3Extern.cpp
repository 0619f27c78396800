/*
 * Turns encoder settings, two file names and a document's tags into an argument list, runs the
 * program and decides whether it produced the file. The templates are split first and filled
 * afterwards, so the number of arguments is fixed before any value goes in. The run compares a
 * snapshot of the output file from before the start with one from after the process has ended,
 * since an exit code alone does not show that a file was written. In between it polls the process,
 * passing on output and asking whether to cancel.
 */
#include "wavedata/core/formats/Mp3Extern.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "platform/core/DialogService.h"
#include "platform/core/DynLib.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace {

// "12" (Other) stands for a genre number that has no name.
QString genreOfNumber(int Number)
{
    // Number 17 gives "17"; 255, which a cleared ID3v1 tag holds, has no name and gives "12".
    return TMP3ID3Genre::GetGenreName(Number).isEmpty() ? QStringLiteral("12") : QString::number(Number);
}

QString genreOfText(const QString &Text)
{
    bool number = false;
    const int n = Text.trimmed().toInt(&number);
    // Numeric text gets the same check as a number, so " 17 " becomes "17" and "300" becomes "12";
    // a name such as "Rock" passes unchanged.
    return number ? genreOfNumber(n) : Text;
}

// Replaces the first occurrence of Placeholder inside Arguments by Value.
void replaceFirst(QStringList &Arguments, const QString &Placeholder, const QString &Value)
{
    for (QString &a : Arguments) {
        const qsizetype at = a.indexOf(Placeholder);
        if (at >= 0) {
            a.replace(at, Placeholder.size(), Value);
            return;
        }
    }
}

// What tells an output file the encoder wrote from one that was there before.
struct TFileState {
    // The defaults describe a missing file, so a file absent both before and after a run compares
    // as equal.
    bool Exists = false;
    qint64 Size = 0;
    // Inode and nanosecond time also reveal a file replaced or rewritten at the same size.
    quint64 Inode = 0;
    qint64 ChangedNs = 0;
    bool operator==(const TFileState &) const = default;
};

TFileState stateOf(const QString &File)
{
    struct stat st {};
    if (::stat(QFile::encodeName(File).constData(), &st) != 0)
        return {};
    return TFileState{true, qint64(st.st_size), quint64(st.st_ino),
                      qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The command as a line for the user to read.
QString displayed(const TExternCommand &Command)
{
    QStringList words;
    for (const QString &w : QStringList{Command.Program} + Command.Arguments)
        words << (w.isEmpty() || w.contains(QLatin1Char(' ')) ? QLatin1Char('"') + w + QLatin1Char('"') : w);
    return words.join(QLatin1Char(' '));
}

} // namespace

void ReplaceTagPlaceholder(QStringList &Arguments, const QString &Placeholder, const QString &V1Value,
                           const QString &V2Value)
{
    replaceFirst(Arguments, Placeholder,
                 !V2Value.isEmpty() ? V2Value : !V1Value.isEmpty() ? V1Value : QStringLiteral("."));
}

TExternCommand ExternalMp3EncoderCommand(const QString &InputFile, const QString &OutputFile, const TWav &Wav,
                                         const TCfgMP3Extern &Settings)
{
    TExternCommand c;
    c.Program = kls::ProgramPath(Settings.FileName);
    QStringList options = SplitCommandLine(Settings.OptionParams);
    QStringList files = SplitCommandLine(Wav.Stereo ? Settings.StereoParams : Settings.MonoParams);
    // File names go into the templates around the tags only, so that a tag
    // text can never be taken for a file placeholder.
    QStringList rest = options + files;
    // One search runs over both lists, so a placeholder in the options is filled before one in the
    // channel template. Replacing never changes the argument count, which lets the list be cut
    // again at options.size().
    replaceFirst(rest, QStringLiteral("<inputfile>"), InputFile);
    replaceFirst(rest, QStringLiteral("<outputfile>"), OutputFile);
    options = rest.mid(0, options.size());
    files = rest.mid(options.size());

    QStringList song;
    const TMP3ID3v1 *v1 = Wav.ID3v1.get();
    const TMP3ID3v2 *v2 = Wav.ID3v2.get();
    const bool v1Empty = !v1 || v1->IsEmpty(), v2Empty = !v2 || v2->IsEmpty();
    // An ID3v1 tag with only a track or genre number counts as empty, because its IsEmpty looks at
    // the text fields alone.
    if (!(v1Empty && v2Empty)) {
        song = SplitCommandLine(Settings.SongInfoParams);
        // These stand in for a missing tag and must outlive the references a and b.
        const TMP3ID3v1 none1;
        const TMP3ID3v2 none2;
        const TMP3ID3v1 &a = v1 ? *v1 : none1;
        const TMP3ID3v2 &b = v2 ? *v2 : none2;
        ReplaceTagPlaceholder(song, QStringLiteral("<title>"), a.Title(), b.Title());
        ReplaceTagPlaceholder(song, QStringLiteral("<artist>"), a.Artist(), b.Artist());
        ReplaceTagPlaceholder(song, QStringLiteral("<album>"), a.Album(), b.Album());
        ReplaceTagPlaceholder(song, QStringLiteral("<year>"), a.Year(), b.Year());
        ReplaceTagPlaceholder(song, QStringLiteral("<comment>"), a.Comment(), b.Comment());
        const QString v2Genre = b.Genre();
        // The ID3v1 value is never empty here, so "." cannot result. A version 2 genre "(17)Rock"
        // arrives as "Rock"; "(255)" arrives empty and leaves the choice to ID3v1.
        ReplaceTagPlaceholder(song, QStringLiteral("<genre>"), genreOfNumber(a.Genre()),
                              v2Genre.isEmpty() ? QString() : genreOfText(v2Genre));
        ReplaceTagPlaceholder(song, QStringLiteral("<track>"), QString::number(a.Track()), b.Track());
    }
    c.Arguments = options + song + files;
    return c;
}

bool RunExternalMp3Encoder(QObject *Owner, const QString &InputFile, const QString &OutputFile, const TWav &Wav,
                           const TCfgMP3Extern &Settings, bool ShowProgress, const QString &DisplayName,
                           const TExternEncoderProgress &Progress)
{
    if (ShowProgress && Progress.OnShow)
        Progress.OnShow(KlsGeneralText(QStringLiteral("saving")) + QLatin1Char(' ') + DisplayName
                        + QStringLiteral(" ..."));
    // Every return below goes through this, even when OnShow was not called.
    auto done = [&Progress](bool Result) {
        if (Progress.OnDone)
            Progress.OnDone();
        return Result;
    };

    const TExternCommand command = ExternalMp3EncoderCommand(InputFile, OutputFile, Wav, Settings);
    const TFileState before = stateOf(OutputFile);
    // A console program has no window of its own here: with Visible on, what
    // it prints goes to the receiver's window; otherwise it is not kept.
    const bool shown = Settings.Visible && Progress.OnOutput;
    QProcess encoder(Owner);
    encoder.setProgram(command.Program);
    encoder.setArguments(command.Arguments);
    // An encoder that reads its standard input meets the end at once instead of waiting.
    encoder.setStandardInputFile(QProcess::nullDevice());
    if (shown) {
        encoder.setProcessChannelMode(QProcess::MergedChannels);
    } else {
        encoder.setStandardOutputFile(QProcess::nullDevice());
        encoder.setStandardErrorFile(QProcess::nullDevice());
    }
    const auto pass = [&] {
        if (shown && encoder.bytesAvailable() > 0)
            Progress.OnOutput(encoder.readAll());
    };
    encoder.start();
    if (!encoder.waitForStarted(-1)) {
        kls::messageBox(KlsGeneralText(QStringLiteral("ErrorExecuteExternMP3")) + QStringLiteral("\n\n")
                            + displayed(command),
                        KlsGeneralText(QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, Owner);
        return done(false);
    }
    bool cancelled = false;
    while (!encoder.waitForFinished(10)) {
        pass();
        // waitForFinished also returns false for a process that is no longer running, so without
        // this check the loop might not end.
        if (encoder.state() == QProcess::NotRunning)
            break;
        if (Progress.OnWait && Progress.OnWait()) {
            encoder.kill();
            // The process must be gone before the file is examined and removed, or it could still
            // be writing.
            encoder.waitForFinished(-1);
            cancelled = true;
            break;
        }
    }
    // Fetches what was printed between the last poll and the end.
    pass();
    const TFileState after = stateOf(OutputFile);
    const bool written = after.Exists && !(after == before);
    if (cancelled) {
        // Only what this run wrote goes.
        if (written)
            QFile::remove(OutputFile);
        return done(false);
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    const bool ended = encoder.exitStatus() == QProcess::NormalExit && encoder.exitCode() == 0;
    return done(ended && written && after.Size > 0);
}
