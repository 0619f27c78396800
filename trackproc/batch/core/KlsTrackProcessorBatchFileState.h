#pragma once
// The state of one batch file that belongs to the file, not to its page:
// its name and whether it opened, its audio format as its loader reads it,
// how its tracks are found (the scan state), the lookup's numbering, the
// speed correction's ratio and where a batch run stands with it. The page
// shows and edits it; the run's job and the session entry read it.

#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"

#include <QString>

#include <cstdint>

class QObject;
class TWavLoad;

struct TTrackProcessorBatchFileState {
    QString FileName;
    bool LoadOk = false;
    int32_t SampleRate = 44100;
    int32_t FrameCount = 0;
    int Bits = 16;
    int Channels = 2;
    TBatchScanState Scan;
    // The first track number the next lookup asks for, and whether one was used.
    int NextLookupTrack = 1;
    bool LookupUsed = false;
    // File rate / speed target rate.
    double SpeedRatio = 1.0;
    // A batch run's scan is running (no questions then).
    bool BatchScan = false;
    bool CancelFlag = false;
    // The frames the last processing cut the tracks from.
    int32_t ProcessFrames = 0;

    // Opens FileName for reading (a loader owned by Owner) and takes its
    // format; the format keeps its defaults (rate 44100, no frames) when it
    // cannot be opened. The result of OpenAudioFileByExtension; Loader is
    // nullptr unless the file was opened.
    int Open(QObject *Owner, TWavLoad *&Loader);
};
