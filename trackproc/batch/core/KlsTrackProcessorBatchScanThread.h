#pragma once
// Finds the tracks of one batch file on a worker thread: reads the file
// through its shared loader, a short block per lock, and feeds the track
// processor's level scan. The scan keeps its levels, so a later re-split
// with other settings reads no audio (and runs on the caller's thread).
// Callbacks run on the worker: a window relays them by queued calls.

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TTrackProcessorBatchWaveFormData;
class TTrackProcessorScan;
struct TTrackProcessorScanParams;

class TTrackProcessorBatchScanThread : public QThread {
public:
    // Frames per read: the loader lock is held for no longer than this.
    static constexpr int ReadBlock = 4095;

    // Scan is the caller's and must outlive the thread.
    TTrackProcessorBatchScanThread(TTrackProcessorBatchWaveFormData *Data, TTrackProcessorScan *Scan,
                                   const TTrackProcessorScanParams &Params, QObject *Owner = nullptr);
    ~TTrackProcessorBatchScanThread() override;

    // Starts at normal priority.
    void Begin();
    // Asks the thread to end and waits for it: the scan then holds no levels.
    void Terminate();
    // Lowers the thread to idle priority (the window is hidden) or back.
    void SetBackground(bool Background);

    int Progress() const { return FProgress.load(); }
    bool Done() const { return FDone.load(); }
    // The whole file was read (not stopped).
    bool Completed() const { return FCompleted.load(); }

    // On the worker, when the whole percent read changes.
    std::function<void(int Percent)> OnProgress;
    // On the worker, for each track as the scan detects it while reading.
    std::function<void(int Index, int32_t Start, int32_t End)> OnTrack;

protected:
    void run() override;

private:
    TTrackProcessorBatchWaveFormData *const FData;
    TTrackProcessorScan *const FScan;
    const std::unique_ptr<TTrackProcessorScanParams> FParams;
    std::atomic<int> FProgress{0};
    std::atomic<bool> FDone{false};
    std::atomic<bool> FCompleted{false};
};
