/*
 * Runs a track scan on its own thread, feeding it blocks from the loader that other threads share.
 * The scan pulls audio through a read callback, which also reports progress and notices a request
 * to stop. Detected tracks are passed on through a temporary hook on the scan object, and the
 * final flags are set once the scan has returned.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchScanThread.h"

#include "devices/core/WavType.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

TTrackProcessorBatchScanThread::TTrackProcessorBatchScanThread(TTrackProcessorBatchWaveFormData *Data,
                                                               TTrackProcessorScan *Scan,
                                                               const TTrackProcessorScanParams &Params,
                                                               QObject *Owner)
    : QThread(Owner), FData(Data), FScan(Scan), FParams(std::make_unique<TTrackProcessorScanParams>(Params))
{
}

TTrackProcessorBatchScanThread::~TTrackProcessorBatchScanThread()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    Terminate();
}

void TTrackProcessorBatchScanThread::Begin()
{
    start(QThread::NormalPriority);
}

void TTrackProcessorBatchScanThread::Terminate()
{
    requestInterruption();
    wait();
}

void TTrackProcessorBatchScanThread::SetBackground(bool Background)
{
    // Priority can only be changed on a running thread; a call made before the start has no
    // effect.
    if (isRunning())
        setPriority(Background ? QThread::IdlePriority : QThread::NormalPriority);
}

void TTrackProcessorBatchScanThread::run()
{
    int64_t total = 0;
    int rate = 44100;
    bool stereo = true;
    {
        // Length and format are read under one lock, so they belong to the same loader. Without a
        // loader the total stays 0.
        std::lock_guard<std::mutex> lock(FData->LoaderMutex());
        if (FData->Loader) {
            total = FData->Loader->NumSamples();
            rate = FData->Loader->Frequency();
            stereo = FData->Loader->Stereo();
        }
    }
    // Scan positions are 32-bit, so a longer file is scanned only up to that limit.
    total = std::min<int64_t>(total, std::numeric_limits<int32_t>::max());
    const auto read = [this, total](int32_t Position, TStereoFrame *Frames, int Count) {
        QThread::yieldCurrentThread();
        // Checked before every block, so a stop request does not have to wait for the rest of the
        // file.
        if (isInterruptionRequested())
            return -1;
        // Another thread may have moved the loader: every read seeks first.
        const int n = FData->ReadAt(Position, Frames, std::min(Count, ReadBlock));
        // 4095 frames read out of 8190 give 50. Comparing with the last value keeps the callback
        // to one call per changed percent.
        const int percent = total > 0 ? int(std::lrint(double(Position + n) / double(total) * 100.0)) : 100;
        if (percent != FProgress.load()) {
            FProgress = percent;
            if (OnProgress)
                OnProgress(percent);
        }
        return n;
    };
    const auto relay = [this](TTrackSplit *, int Index, int32_t Start, int32_t End) {
        if (OnTrack)
            OnTrack(Index, Start, End);
    };
    // The scan object outlives this thread, so its own handler is put back afterwards; the relay
    // captures this and must not stay behind.
    auto previous = FScan->OnTrack;
    FScan->OnTrack = relay;
    FScan->Forget();
    const bool completed = FScan->Scan(read, int32_t(total), rate, stereo, *FParams);
    FScan->OnTrack = previous;
    // Set before FDone, so whoever sees Done() true also reads the final Completed().
    FCompleted = completed;
    FDone = true;
}
