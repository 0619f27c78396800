#pragma once
// The state of one batch file that belongs to the file, not to its page:
// its name and whether it opened, its audio format as its loader reads it,
// how its tracks are found (the scan state), each track's song information
// (range, tags, output name), the lookup's numbering, the speed
// correction's ratio and where a batch run stands with it. The page and its
// track panels show and edit it; the run's job and the session entry read it.

#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QObject;
class TTrackProcessorTrackData;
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
    // The character a track's output name has in place of one a file name
    // cannot hold.
    QChar NameReplaceChar = QLatin1Char('-');
    // The tracks' song information in their order.
    std::vector<std::unique_ptr<TTrackProcessorBatchSongInfo>> Tracks;

    int NumTracks() const { return int(Tracks.size()); }
    // nullptr out of range.
    TTrackProcessorBatchSongInfo *Track(int Index) const;
    // Drops tracks from the end or adds empty ones until there are N. A new
    // track belongs to the entry's section ElementNumber, is numbered on
    // from FirstTrack by its place and named after the recording until it
    // has song information.
    void SetNumTracks(int N, int ElementNumber, int FirstTrack);
    void DeleteTrack(int Index);
    // Numbers the tracks in their order from First (tags and names follow).
    void RenumberTracks(int First);
    void SetNameReplaceChar(QChar Char);
    // What a run cuts and tags: each track's output name, range and tags.
    std::vector<const TTrackProcessorTrackData *> TrackData() const;

    // Opens FileName for reading (a loader owned by Owner) and takes its
    // format; the format keeps its defaults (rate 44100, no frames) when it
    // cannot be opened. The result of OpenAudioFileByExtension; Loader is
    // nullptr unless the file was opened.
    int Open(QObject *Owner, TWavLoad *&Loader);
};
