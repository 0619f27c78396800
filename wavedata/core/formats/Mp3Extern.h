#pragma once
// MP3 through an outside encoder program (by default the lame program): a
// RIFF file is handed to it with a command line built from the templates of
// the settings, the song information of the document's tags filled in. The
// templates are split into arguments first, and every tag text or file name
// goes in as an argument of its own, so that no text can change what the
// program is asked to do. The program is started directly, never through a
// shell.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
struct TCfgMP3Extern;
struct TWav;

// How a run reaches whoever shows it (the progress window in the program;
// nobody while unassigned). OnShow comes first, with the window's caption;
// OnWait every 10 ms while the encoder runs (true cancels it); OnDone last.
struct TExternEncoderProgress {
    std::function<void(const QString &Caption)> OnShow;
    std::function<bool()> OnWait;
    std::function<void()> OnDone;
    // With the encoder's Visible setting on: what the encoder prints, as it
    // comes, for a window that shows it.
    std::function<void(const QByteArray &Text)> OnOutput;
};

// The program to start and its arguments.
struct TExternCommand {
    QString Program;
    QStringList Arguments;
};

// Replaces the first occurrence of Placeholder inside Arguments by V2Value,
// else by V1Value when that is not empty, else by "."; nothing when no
// argument holds it. The value stays within its argument.
void ReplaceTagPlaceholder(QStringList &Arguments, const QString &Placeholder, const QString &V1Value,
                           const QString &V2Value);

// The command for the encoder of Settings: the options, the song information
// (none when both tags of Wav are empty), then the stereo or mono template
// with the two file names.
TExternCommand ExternalMp3EncoderCommand(const QString &InputFile, const QString &OutputFile, const TWav &Wav,
                                         const TCfgMP3Extern &Settings);

// Runs the encoder on InputFile. True only when it ran to its end with exit
// code 0, was not cancelled, and left an OutputFile that it wrote (not one
// from before) holding something. A program that cannot be started is
// reported in an error box. A cancelled run deletes what the encoder wrote.
bool RunExternalMp3Encoder(QObject *Owner, const QString &InputFile, const QString &OutputFile, const TWav &Wav,
                           const TCfgMP3Extern &Settings, bool ShowProgress, const QString &DisplayName,
                           const TExternEncoderProgress &Progress = {});
