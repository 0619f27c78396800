#pragma once
// The save driver: the one road by which a range of a document becomes an
// audio file. A saver for the target type is made and opened, the frames are
// copied block by block from the document's store or from its file loader
// (through a rate converter when the chosen format has another rate), the
// saver is closed and, for the outside MP3 encoder, the encoder runs on the
// written WAV file. A failure is reported in an error box that names the
// file (a write that fails inside a block loop shows the loop's box first);
// the system's reason goes to the log. The file is
// written beside the target and replaces it only when complete, so a failed
// or cancelled save leaves the target as it was and the document modified.

#include "foundation/core/config/WavFileKind.h"
#include "saving/core/SaveProgress.h"

#include <QString>

#include <cstdint>
#include <functional>

class QObject;
class TTxtRsc;
class TWavLoad;
class TSaveTarget;
class TWavSave;
struct TCfg;
struct TWav;
struct TWaveSaveOptions;

// How a range is saved: every field but the file's type and format may stay
// as it is.
struct TSaveWaveFileOptions {
    TWavFileType FileType = TWavFileType::Riff;
    TWavFileFormat FileFormat = TWavFileFormat::PCM;
    // Never fewer than 16 bits per sample in the file.
    bool ForceMin16 = false;
    // The parent of the error box and the outside encoder's window.
    QObject *Owner = nullptr;
    // Delivers the frames from First on; none: they come from the store.
    TWavLoad *Loader = nullptr;
    // Names the file in texts; empty: the file name.
    QString DisplayName;
    TSaveProgressWindow *ProgressWindow = nullptr;
    TSaveProgressEvent OnProgress;
    // Called after every piece written (8,192 frames at most), so that the
    // caller's windows stay answerable within a block.
    std::function<void()> OnIdle;
    // The chosen codec's settings and rate; none: the saver's defaults.
    TWaveSaveOptions *Codec = nullptr;
    // False: no error box; the caller reports the failure in its own words.
    bool ShowErrors = true;
};

// Writes frames First..Last (inclusive) of Wav into FileName. True when the
// file was written completely; then Wav's Modified and TagsModified are
// cleared.
bool SaveWaveFile(const QString &FileName, TWav &Wav, int32_t First, int32_t Last, const TCfg &Cfg,
                  const TSaveWaveFileOptions &Options);

// Where the WAV for the outside MP3 encoder is written: [Path] Temp when it
// exists, else the system's temporary folder (ending in "/").
QString ExternalEncoderFolder(const TCfg &Cfg);

// Reserves Target and opens Saver on the file it writes: the target's own
// temporary file, or, for the outside encoder (External), a WAV in its
// folder, named in EncoderInput and noted as unfinished. False when either
// step fails, with the system's error number in Error.
bool OpenSaveTarget(TSaveTarget &Target, TWavSave &Saver, bool External, const TCfg &Cfg, QString &EncoderInput,
                    int &Error);
// Removes the outside encoder's WAV, if any, and takes it off the list of
// unfinished files.
void RemoveEncoderInput(QString &EncoderInput);

// The plain block loop into an opened Saver. A Loader that ends before Last
// is an error. A failed read or write shows the error box here, and the
// driver shows its own after it; the reason stays in the saver's
// LastSystemError.
bool SaveWaveBlocks(QObject *Owner, TWavLoad *Loader, TWav &Wav, TWavSave *Saver, int32_t First, int32_t Last,
                    TTxtRsc &Texts, const QString &DisplayName, TSaveProgressWindow *ProgressWindow,
                    const TSaveProgressEvent &OnProgress, const std::function<void()> &OnIdle = nullptr);

// The loop through a rate converter from SourceRate to TargetRate; the file
// holds TargetRate / SourceRate x (Last - First + 1) frames, rounded.
bool SaveWaveBlocksResampled(QObject *Owner, TWavLoad *Loader, TWav &Wav, TWavSave *Saver, int32_t First,
                             int32_t Last, TTxtRsc &Texts, const QString &DisplayName,
                             TSaveProgressWindow *ProgressWindow, const TSaveProgressEvent &OnProgress,
                             int32_t SourceRate, int32_t TargetRate);

// The save error box: "ErrorWhileSaving" and the name, and below it Reason
// (the system's words for what failed) when there is one.
void ShowSaveError(QObject *Owner, const QString &DisplayName, const QString &Reason = {});
