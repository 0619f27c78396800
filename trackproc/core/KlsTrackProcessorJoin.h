#pragma once
// Several recordings joined one behind the other into one store, as one
// recording to be cut into tracks. The store is the caller's scratch store:
// nothing the caller holds changes unless the join succeeds.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TWavTmp;

struct TTrackProcessorJoinEvents {
    enum class TOpenChoice { Retry, Skip, Abort };
    // A file could not be opened (a result of OpenAudioFileByExtension).
    std::function<TOpenChoice(const QString &File, int Code)> OnOpenError;
    // A later file has another rate than the first: true skips it, false
    // ends the join.
    std::function<bool(const QString &File)> OnOtherRate;
    // Before each file (Percent of all files) and every 65,536 frames; false
    // ends the join.
    std::function<bool(int Percent, const QString &File)> OnProgress;
};

struct TTrackProcessorJoinResult {
    bool Ok = false;
    QStringList Joined;
    // The file whose audio could not be read to its end (the join fails then).
    QString FailedFile;
    int32_t Frames = 0;
    int32_t Frequency = 0;
    int32_t BitsPerSample = 0;
    bool Stereo = false;
};

// Appends the files' frames to Store (opened empty by the caller) from frame
// 0 on. Ok needs at least one joined file and no cancel.
TTrackProcessorJoinResult JoinRecordingFiles(const QStringList &Files, TWavTmp &Store,
                                             const TTrackProcessorJoinEvents &Events);
