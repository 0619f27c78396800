#pragma once
// Cuts a recording into tracks by level and pause over the wave data's
// level splitter. The first scan reads the store once; the splitter keeps
// its levels, so every later scan of the same recording (other pause,
// minimum length or threshold) runs on those levels and reads no audio.

#include "wavedata/store/KlsTrackSplit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TWavTmp;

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

    TTrackProcessorScan();
    ~TTrackProcessorScan();

    // Scans Length frames of Store. With levels from an earlier scan the
    // store is not read (it may then be null). False when stopped: the
    // tracks and the levels are gone then.
    bool Scan(TWavTmp *Store, int32_t Length, int Frequency, bool Stereo, const TTrackProcessorScanParams &Params,
              const TProgress &OnProgress = {});
    // Levels of a scan are kept until the recording changes.
    bool HasLevels() const { return bool(FSplit); }
    void Forget();

    // The threshold the last scan used (found from the levels when automatic).
    int Threshold() const { return FThreshold; }
    // The tracks of the last scan, held inside 0 .. Length - 1.
    const std::vector<TTrackProcessorRange> &Tracks() const { return FTracks; }

    // Each track as the splitter detects it (index, first and last frame).
    TTrackSplit::TTrackEvent OnTrack;

private:
    void Apply(const TTrackProcessorScanParams &Params);
    bool ReadStore(TWavTmp *Store, int32_t Length, const TProgress &OnProgress);

    std::unique_ptr<TTrackSplit> FSplit;
    std::vector<TTrackProcessorRange> FTracks;
    int FThreshold = 0;
};
