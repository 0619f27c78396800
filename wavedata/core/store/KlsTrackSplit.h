#pragma once
// Level-based track boundary detection: a smoothed level every 100 ms, a
// stretch below the threshold long enough counts as a gap, the split goes
// half-way back into the gap, and every boundary snaps to a grid (by default
// the 1/75 s frames of an audio CD). The levels are kept so that detection can
// run again with another threshold without reading the audio again.

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

struct TStereoFrame;

class TTrackSplit : public QObject {
public:
    // Sender, index of the new track, first frame, last frame.
    using TTrackEvent = std::function<void(TTrackSplit *Sender, int Index, int32_t StartFrame, int32_t EndFrame)>;

    explicit TTrackSplit(QObject *AOwner = nullptr);

    void Clear();

    void SetFrequency(int Hz);
    int Frequency() const { return FFrequency; }
    void SetStereo(bool Value) { FStereo = Value; }
    bool Stereo() const { return FStereo; }
    void SetThreshold(int dB);
    int Threshold() const { return FThreshold; }
    void SetGapTime(int Ms) { FGapTime = Ms; }
    int GapTime() const { return FGapTime; }
    void SetMinTrackTime(int Ms) { FMinTrackTime = Ms; }
    int MinTrackTime() const { return FMinTrackTime; }
    // Grid step in seconds = Numerator / Denominator; a value <= 0 turns snapping off.
    void SetGrid(int Numerator, int Denominator);

    void ProcessFrames(const TStereoFrame *Frames, int Count);
    // End of input: an open track is reported, whatever its length.
    void Finish();
    // Runs the detection again over the stored levels; AutoThreshold first sets
    // the threshold half-way between the lowest and the highest level.
    void Rescan(bool AutoThreshold);

    int GetTrackCount() const { return int(FTrackStarts.size()); }
    int32_t GetTrackStart(int Index) const;
    int32_t GetTrackEnd(int Index) const;
    void SetTrack(int Index, int32_t StartFrame, int32_t EndFrame);

    // One level in dB (-90..0) per 100 ms of input.
    const std::vector<int> &Levels() const { return FLevels; }
    // Frames per level (100 ms).
    int BlockLength() const { return FBlockLength; }

    int32_t SnapToGrid(int32_t Frame) const;

    TTrackEvent OnTrack;

private:
    // A block of frames is complete: its level is stored and detected on.
    void EndBlock();
    void DetectStep(int dB);
    void AddTrack(int StartBlock, int EndBlock);
    void ResetDetector();
    int GapBlocks() const;
    int MinTrackBlocks() const;

    std::vector<int> FLevels;
    std::vector<int32_t> FTrackStarts;
    std::vector<int32_t> FTrackEnds;
    uint8_t FState = 0; // 0 waiting for sound, 1 in sound, 2 gap confirmed
    int FFrequency = 0;
    bool FStereo = true;
    int FBlockLength = 1;
    int FFrameCounter = 0;
    int FGapTime = 2000;
    int FTrackStartBlock = 0;
    int FMinTrackTime = 20000;
    int FThreshold = -50;
    int FLastLoudBlock = 0;
    int FFirstLoudBlock = 0;
    int FBlockCounter = 0;
    float FAccumulator = 0;
    float FFast = 0;
    float FSlow = 0;
    int FGridNumerator = 1;
    int FGridDenominator = 75;
};
