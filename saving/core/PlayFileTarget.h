#pragma once
// The file that playing into a file writes: a saver of the chosen type and
// format, opened beside the target (for the outside MP3 encoder, on a WAV
// for it) and put in place when the playback ends. An older file of that
// name stays as it was until the new one is complete, and a run that fails
// leaves nothing half written behind.

#include "foundation/core/config/WavFileKind.h"
#include "wavedata/core/formats/Mp3Extern.h"

#include <QString>

#include <cstdint>
#include <memory>

class QObject;
class TSaveTarget;
class TWavSave;
struct TCfg;
struct TWav;
struct TWaveSaveOptions;

class TPlayFileTarget {
public:
    TPlayFileTarget(const QString &FileName, TWavFileType FileType, TWavFileFormat FileFormat);
    // Removes what was not put in place.
    ~TPlayFileTarget();
    TPlayFileTarget(const TPlayFileTarget &) = delete;
    TPlayFileTarget &operator=(const TPlayFileTarget &) = delete;

    // Makes the saver for the type and format (Wav: whose tags it writes,
    // and its format where Options carry none) and opens it; false, after
    // an error box, when the type has no saver or the file cannot be written.
    bool Open(QObject *Owner, const TCfg &Cfg, const TWav &Wav, TWaveSaveOptions *Options);
    // The opened saver, nullptr before Open and after Finish.
    TWavSave *Saver() const { return FSaver.get(); }
    // Closes the saver, runs the outside encoder for MP3Extern and puts the
    // file in place; false, after an error box, when any step failed (the
    // target then is as it was before). Progress receives the outside
    // encoder's run (its window, its Cancel).
    bool Finish(QObject *Owner, const TCfg &Cfg, const TWav &Wav, const TExternEncoderProgress &Progress = {});
    const QString &FileName() const { return FFileName; }

private:
    QString FFileName;
    TWavFileType FFileType;
    TWavFileFormat FFileFormat;
    std::unique_ptr<TSaveTarget> FTarget;
    std::unique_ptr<TWavSave> FSaver;
    QString FEncoderInput; // the WAV the outside encoder reads (MP3Extern)
};
