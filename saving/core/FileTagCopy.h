#pragma once
// Saving when only the song information changed: the audio is not decoded
// and encoded again. CopyFileWithTags writes a byte copy of the file under a
// new name with a new ID3v2 tag in front and a new ID3v1 tag at the end;
// UpdateFileTags writes the tags into the .kls or MP3 file itself.

#include "foundation/core/config/WavFileKind.h"
#include "saving/core/SaveProgress.h"

#include <QString>

#include <cstdint>

class QObject;
class TMP3ID3v1;
class TMP3ID3v2;

// The tag part of a document: a tag given as none is not written.
struct TWavTagGroup {
    TMP3ID3v1 *ID3v1 = nullptr;
    TMP3ID3v2 *ID3v2 = nullptr;
    bool TagsSupported = false;
    bool TagsModified = false;
};

// True when the whole file and every tag asked for were written. The copy is
// made beside TargetFile and replaces it only when complete: on any failure
// or an abort TargetFile is as it was. Shows no error of its own; Reason,
// when given, receives the system's words for what failed (empty after an
// abort or when there are none).
bool CopyFileWithTags(QObject *Owner, const QString &SourceFile, const QString &TargetFile, const TWavTagGroup &Tags,
                      const QString &DisplayName, TSaveProgressWindow *ProgressWindow,
                      const TSaveProgressEvent &OnProgress, QString *Reason = nullptr);

// Writes the enabled tags into a .kls (Kls) or MP3 (MP3) file; other
// types give false without touching the file. A failed ID3v2 write leaves
// the ID3v1 tag untouched; a tag that is not enabled is neither written nor
// removed.
bool UpdateFileTags(QObject *Owner, const QString &FileName, TWavFileType FileType, const TWavTagGroup &Tags);
