#pragma once
// Cuts a recording into tracks by level and pause over the wave data's
// level splitter. The first scan reads the store once; the splitter keeps
// its levels, so every later scan of the same recording (other pause,
// minimum length or threshold) runs on those levels and reads no audio.

#include "wavedata/core/store/KlsTrackSplit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TWavTmp;
struct TStereoFrame;

struct TTrackProcessorScanParams {
    int PauseMs = 2000;
    int MinTrackLenS = 90;
    int TriggerDB = -50;
    bool TriggerAuto = true;
    // Boundaries fall on 1/TimeGrid s ([Audio] TimeGrid).
    int TimeGrid = 75;
};

struct TTrackProcessorRange {
    int32_t Start = 0;
    int32_t Stop = 0;
};

class TTrackProcessorScan {
public:
    // Percent read so far; false stops the scan. Called at most every 20 ms.
    using TProgress = std::function<bool(int Percent)>;
    // Reads up to Count frames from Position into Frames: the number read
    // (fewer is fine), 0 at the end of the audio, below 0 to stop the scan.
    using TReader = std::function<int(int32_t Position, TStereoFrame *Frames, int Count)>;

    TTrackProcessorScan();
    ~TTrackProcessorScan();

    // Scans Length frames of Store. With levels from an earlier scan the
    // store is not read (it may then be null). False when stopped: the
    // tracks and the levels are gone then.
    bool Scan(TWavTmp *Store, int32_t Length, int Frequency, bool Stereo, const TTrackProcessorScanParams &Params,
              const TProgress &OnProgress = {});
    // The same over any source of frames (a loader other threads share).
    // The audio ends where Read first returns 0, at the latest at Length.
    bool Scan(const TReader &Read, int32_t Length, int Frequency, bool Stereo, const TTrackProcessorScanParams &Params,
              const TProgress &OnProgress = {});
    // Levels of a scan are kept until the recording changes.
    bool HasLevels() const { return bool(FSplit); }
    void Forget();

    // The threshold the last scan used (found from the levels when automatic).
    int Threshold() const { return FThreshold; }
    // The tracks of the last scan, held inside 0 .. Length - 1; a track
    // still open where the audio ends reaches its last frame.
    const std::vector<TTrackProcessorRange> &Tracks() const { return FTracks; }
    // The frames the first scan read (the audio's real length).
    int32_t AudioLength() const { return FAudioLength; }

    // Each track as the splitter detects it (index, first and last frame).
    TTrackSplit::TTrackEvent OnTrack;

private:
    void Apply(const TTrackProcessorScanParams &Params);
    // The frames read, or -1 when stopped.
    int64_t ReadAll(const TReader &Read, int32_t Length, const TProgress &OnProgress);

    std::unique_ptr<TTrackSplit> FSplit;
    std::vector<TTrackProcessorRange> FTracks;
    int FThreshold = 0;
    int32_t FAudioLength = 0;
};
