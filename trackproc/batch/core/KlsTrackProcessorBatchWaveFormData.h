#pragma once
// One input file of the batch as its threads share it: the open loader with
// the lock every seek-and-read holds (the overview, the scan, the player and
// the zoom view all move the same loader), and the overview's cells with the
// lock the sampler and the painter hold. The loader belongs to the file's
// page; this object only guards it.

#include <QPoint>

#include <cstdint>
#include <mutex>
#include <vector>

class TWavLoad;
struct TStereoFrame;

class TTrackProcessorBatchWaveFormData {
public:
    TTrackProcessorBatchWaveFormData() = default;
    TTrackProcessorBatchWaveFormData(const TTrackProcessorBatchWaveFormData &) = delete;
    TTrackProcessorBatchWaveFormData &operator=(const TTrackProcessorBatchWaveFormData &) = delete;

    void LockLoader() { FLoaderLock.lock(); }
    void UnlockLoader() { FLoaderLock.unlock(); }
    void LockPeaks() { FPeaksLock.lock(); }
    void UnlockPeaks() { FPeaksLock.unlock(); }
    std::mutex &LoaderMutex() { return FLoaderLock; }
    std::mutex &PeaksMutex() { return FPeaksLock; }

    // Seeks to Position and reads up to Count frames under the loader lock:
    // the frames read, 0 at the end or without a loader.
    int ReadAt(int64_t Position, TStereoFrame *Frames, int Count);
    // The loader's frame count, rate and channels under its lock (0 without one).
    int64_t FrameCount();

    // Nil until the page has opened the file. Set it only while no thread
    // of this file runs.
    TWavLoad *Loader = nullptr;
    // Cell values 0..255 of the overview (under the peaks lock).
    std::vector<uint8_t> Peaks;
    // Outline buffer of the painter (under the peaks lock), 2 x width + 1.
    std::vector<QPoint> Points;

private:
    std::mutex FLoaderLock;
    std::mutex FPeaksLock;
};
