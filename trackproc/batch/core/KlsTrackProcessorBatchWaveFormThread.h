#pragma once
// Samples a batch file's overview coarse to fine on a thread of idle
// priority: the first pass measures the middle cell and fills the whole
// overview with it, every further pass halves the spans, and the last pass
// has read every cell once (one short read per cell, not the whole file).
// A painter may draw the cells at any moment; each cell shows its own peak
// once measured, its nearest measured neighbour's until then.

#include <QThread>

#include <atomic>
#include <functional>

class TTrackProcessorBatchWaveFormData;

class TTrackProcessorBatchWaveFormThread : public QThread {
public:
    // Frames read per cell.
    static constexpr int CellRead = 512;

    TTrackProcessorBatchWaveFormThread(TTrackProcessorBatchWaveFormData *Data, int MinCells,
                                       QObject *Owner = nullptr);
    ~TTrackProcessorBatchWaveFormThread() override;

    // Starts at idle priority (another only for measurements).
    void Begin(QThread::Priority Priority = QThread::IdlePriority);
    // Asks the thread to end and waits for it.
    void Terminate();

    // Percent of the cells measured.
    int Progress() const { return FProgress.load(); }
    // The last step; also set when the thread was stopped.
    bool Done() const { return FDone.load(); }
    // Passes begun (1 = the single middle cell); for observers that wait on a stage.
    int Passes() const { return FPasses.load(); }

    // The cell count and cell length of a file: cells of 500 ms, at least MinCells.
    static int CellCount(int64_t Frames, int Rate, int MinCells);

    // On the worker after each pass with the span width it measured (1 =
    // the last); the cells are complete for that width then.
    std::function<void(int SpanWidth)> OnPass;

    TTrackProcessorBatchWaveFormData *const Data;
    const int MinCells;

protected:
    void run() override;

private:
    std::atomic<int> FProgress{0};
    std::atomic<bool> FDone{false};
    std::atomic<int> FPasses{0};
};
