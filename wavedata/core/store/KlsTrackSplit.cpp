/*
 * Finds track boundaries in a stream of audio frames by looking for quiet gaps. ProcessFrames
 * reduces the frames to one level in dB per tenth of a second, EndBlock stores that level and
 * passes it to DetectStep, and AddTrack turns the block numbers found there into frame positions
 * on a grid. Finish closes the last track once the frames have ended. Since the levels are kept,
 * Rescan can repeat the detection with other settings without the audio. Frequency and grid must
 * be set before the frames arrive, because positions are computed with the values current at that
 * moment.
 */
#include "wavedata/core/store/KlsTrackSplit.h"

#include "devices/core/WavType.h"

#include <algorithm>
#include <cmath>

TTrackSplit::TTrackSplit(QObject *AOwner)
    : QObject(AOwner)
{
    Clear();
}

int TTrackSplit::GapBlocks() const
{
    // Times are in milliseconds and a block lasts 100 of them, so 1960 gives 20 blocks.
    return int(std::lrint(FGapTime * 0.01));
}

int TTrackSplit::MinTrackBlocks() const
{
    return int(std::lrint(FMinTrackTime * 0.01));
}

// Leaves FLevels and the filter state alone, which is what lets Rescan replay the stored levels.
void TTrackSplit::ResetDetector()
{
    FTrackStarts.clear();
    FTrackEnds.clear();
    FState = 0;
    FBlockCounter = 0;
    FTrackStartBlock = 0;
    FFirstLoudBlock = 0;
    FLastLoudBlock = -GapBlocks();
}

void TTrackSplit::Clear()
{
    FLevels.clear();
    ResetDetector();
    FFrameCounter = 0;
    FAccumulator = 0;
    FFast = 0;
    FSlow = 0;
}

void TTrackSplit::SetFrequency(int Hz)
{
    FFrequency = Hz;
    FBlockLength = Hz / 10;
}

void TTrackSplit::SetThreshold(int dB)
{
    // Stored levels lie in -90..0, so a threshold of -90 or less makes every block loud.
    FThreshold = std::max(dB, -140);
}

void TTrackSplit::SetGrid(int Numerator, int Denominator)
{
    FGridNumerator = Numerator;
    FGridDenominator = Denominator;
}

int32_t TTrackSplit::SnapToGrid(int32_t Frame) const
{
    if (FGridNumerator <= 0 || FGridDenominator <= 0)
        return Frame;
    const double step = double(FGridNumerator) / double(FGridDenominator) * double(FFrequency);
    if (step <= 0)
        return Frame;
    // Rounds down to a grid point: with 1/75 at 44100 Hz the step is 588 frames, and frame 1000
    // becomes 588.
    return int32_t(std::nearbyint(step * std::trunc(double(Frame) / step)));
}

void TTrackSplit::ProcessFrames(const TStereoFrame *Frames, int Count)
{
    if (FBlockLength <= 0 || !Frames)
        return;
    // The filter state lives in locals for the loop: the frames could alias
    // the members, which would make every frame store and reload them.
    float fast = FFast, slow = FSlow, accumulator = FAccumulator;
    int counter = FFrameCounter;
    const bool stereo = FStereo;
    const int blockLength = FBlockLength;
    for (int i = 0; i < Count; ++i) {
        const float x = stereo ? (Frames[i].Left + Frames[i].Right) * 0.5f : Frames[i].Left;
        // The difference of a fast and a slow running mean cancels a constant offset, so DC does
        // not count as sound.
        fast = (fast * 9.0f + x) / 10.0f;
        slow = (slow * 49.0f + x) / 50.0f;
        accumulator += std::fabs(fast - slow);
        if (++counter < blockLength)
            continue;
        // The track event may change the splitter: state goes through the
        // members around the end of a block.
        FFrameCounter = 0;
        FFast = fast;
        FSlow = slow;
        FAccumulator = accumulator;
        EndBlock();
        fast = FFast;
        slow = FSlow;
        accumulator = FAccumulator;
        counter = FFrameCounter;
        // The frames left in this call belong to the old block length and are dropped; the members
        // already hold the state.
        if (FBlockLength != blockLength)
            return;
    }
    FFast = fast;
    FSlow = slow;
    FAccumulator = accumulator;
    FFrameCounter = counter;
}

void TTrackSplit::EndBlock()
{
    float level = FAccumulator / float(FBlockLength);
    // The lower bound keeps log10 away from zero and sets the floor at -90 dB; a mean of 0.01
    // gives -40.
    level = std::clamp(level, 1.0f / 32768.0f, 1.0f);
    const int dB = int(std::lrint(20.0 * std::log10(double(level))));
    FAccumulator = 0;
    FLevels.push_back(dB);
    DetectStep(dB);
}

// State 0 waits for sound, 1 is inside it, 2 has seen a full gap and waits for sound to return.
// The split is made only on that return, so silence at the end starts no new track.
void TTrackSplit::DetectStep(int dB)
{
    const int gap = GapBlocks();
    const bool loud = dB >= FThreshold;
    switch (FState) {
    case 0:
        if (loud) {
            FFirstLoudBlock = FBlockCounter;
            FLastLoudBlock = FBlockCounter;
            FState = 1;
        }
        break;
    case 1:
        if (loud)
            FLastLoudBlock = FBlockCounter;
        if (FBlockCounter - FLastLoudBlock >= gap)
            FState = 2;
        break;
    default:
        if (loud) {
            // Half-way back into the gap, but never further than the gap length.
            const int split = FBlockCounter - std::min(gap, (FBlockCounter - FLastLoudBlock) / 2);
            // A track that is too short is not closed: its start stays, and it merges with what
            // follows.
            if (split - FTrackStartBlock > MinTrackBlocks()) {
                AddTrack(FTrackStartBlock, split);
                FTrackStartBlock = split;
            }
            FLastLoudBlock = FBlockCounter - gap;
            FState = 0;
        }
        break;
    }
    ++FBlockCounter;
}

// EndBlock is exclusive. With 4410-frame blocks and a 588-frame grid, a split at block 115 (frame
// 507150) ends one track at 506855 and starts the next at 506856.
void TTrackSplit::AddTrack(int StartBlock, int EndBlock)
{
    const int32_t start = SnapToGrid(int32_t(int64_t(StartBlock) * FBlockLength));
    // The frame before the next grid point, so consecutive tracks touch.
    const int32_t end = SnapToGrid(int32_t(int64_t(EndBlock) * FBlockLength + 1)) - 1;
    FTrackStarts.push_back(start);
    FTrackEnds.push_back(end);
    if (OnTrack)
        OnTrack(this, GetTrackCount() - 1, start, end);
}

void TTrackSplit::Finish()
{
    // The last track runs to the last whole block, trailing silence included, and is not held to
    // the minimum length. In state 0 no sound has begun since the last split, so nothing is added.
    if (FState != 0)
        AddTrack(FTrackStartBlock, FBlockCounter);
    FState = 0;
}

// Replaces all tracks, those from SetTrack included, and raises OnTrack again for the new ones.
// The handler must not change the levels meanwhile, as the loop is walking them.
void TTrackSplit::Rescan(bool AutoThreshold)
{
    if (AutoThreshold) {
        int lowest = 0;
        int highest = -90;
        for (int level : FLevels) {
            level = std::clamp(level, -90, 0);
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        // Halfway between quietest and loudest: -80 and -12 give -46. Without levels the starting
        // values give -45.
        SetThreshold((lowest + highest) / 2);
    }
    ResetDetector();
    for (int level : FLevels)
        DetectStep(level);
    Finish();
}

int32_t TTrackSplit::GetTrackStart(int Index) const
{
    return Index >= 0 && Index < GetTrackCount() ? FTrackStarts[size_t(Index)] : 0;
}

int32_t TTrackSplit::GetTrackEnd(int Index) const
{
    return Index >= 0 && Index < GetTrackCount() ? FTrackEnds[size_t(Index)] : 0;
}

void TTrackSplit::SetTrack(int Index, int32_t StartFrame, int32_t EndFrame)
{
    if (Index < 0)
        return;
    while (Index >= GetTrackCount())
        AddTrack(0, 0);
    FTrackStarts[size_t(Index)] = SnapToGrid(StartFrame);
    // EndFrame is inclusive, so the frame after it is snapped: on a 588-frame grid 1175 stays
    // 1175, where snapping it directly would lose a whole step.
    FTrackEnds[size_t(Index)] = SnapToGrid(EndFrame + 1) - 1;
}
