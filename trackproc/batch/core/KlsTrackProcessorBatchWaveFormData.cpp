/*
 * Reads frames and the length from a loader shared by several threads, holding its lock for the
 * whole call.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"

#include "wavedata/core/formats/WavFile.h"

// The lock is not recursive: a caller already holding it through LockLoader must not call this.
int TTrackProcessorBatchWaveFormData::ReadAt(int64_t Position, TStereoFrame *Frames, int Count)
{
    std::lock_guard<std::mutex> lock(FLoaderLock);
    if (!Loader || Position < 0 || Position >= Loader->NumSamples())
        return 0;
    // Consecutive reads continue without a seek.
    if (Loader->Position() != Position)
        Loader->SetPosition(Position);
    return std::max(0, Loader->ReadSamples(Frames, Count));
}

int64_t TTrackProcessorBatchWaveFormData::FrameCount()
{
    std::lock_guard<std::mutex> lock(FLoaderLock);
    return Loader ? Loader->NumSamples() : 0;
}
