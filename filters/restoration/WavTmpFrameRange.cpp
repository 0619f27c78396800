/*
 * Carries the block reads and writes of a frame range straight to a temporary wave store, passing
 * index, count and frames on unchanged.
 */
#include "filters/restoration/WavTmpFrameRange.h"

#include "wavedata/store/WavTmp.h"

TWavTmpFrameRange::TWavTmpFrameRange(TWavTmp *Tmp, int32_t Start, int32_t End) : TFrameRange(Start, End), FTmp(Tmp) {}

void TWavTmpFrameRange::ReadSource(int32_t Index, int Count, TStereoFrame *Frames)
{
    FTmp->ReadFrames(Index, Count, Frames);
}

void TWavTmpFrameRange::WriteSource(int32_t Index, int Count, const TStereoFrame *Frames)
{
    FTmp->WriteFrames(Index, Count, Frames);
}
