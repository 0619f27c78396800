/*
 * Measures peak values for a file's overview on a worker thread, in passes of ever narrower spans.
 * run takes the length and rate under the loader lock, sizes the cells under the peaks lock, then
 * reads one short piece per cell through ReadAt. ReadAt has released the loader lock before the
 * peaks lock is taken, so the worker never holds both. Progress, pass count and the done flag are
 * atomics that other threads can poll.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "wavedata/core/formats/WavFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

TTrackProcessorBatchWaveFormThread::TTrackProcessorBatchWaveFormThread(TTrackProcessorBatchWaveFormData *Data,
                                                                       int MinCells, QObject *Owner)
    : QThread(Owner), Data(Data), MinCells(MinCells)
{
}

TTrackProcessorBatchWaveFormThread::~TTrackProcessorBatchWaveFormThread()
{
    // The worker uses this object's members and Data, so it must have ended before they go; Data
    // must live at least until then.
    Terminate();
}

void TTrackProcessorBatchWaveFormThread::Begin(QThread::Priority Priority)
{
    start(Priority);
}

void TTrackProcessorBatchWaveFormThread::Terminate()
{
    // run checks the request between cells, so the wait can last as long as the read in progress.
    requestInterruption();
    wait();
}

int TTrackProcessorBatchWaveFormThread::CellCount(int64_t Frames, int Rate, int MinCells)
{
    // Half a second in frames: 22050 at 44100, so ten seconds make 20 cells. The outer max keeps a
    // rate of 0 from giving a zero divisor.
    const int64_t cell = std::max<int64_t>(1, std::llrint(double(Rate) / 1000.0 * 500.0));
    const int64_t n = std::llrint(double(Frames) / double(cell));
    return int(std::max<int64_t>(n, MinCells));
}

void TTrackProcessorBatchWaveFormThread::run()
{
    // Without a loader the length stays 0, so MinCells alone sets the count and the cells keep the
    // value 0.
    int64_t frames = 0;
    int rate = 44100;
    {
        std::lock_guard<std::mutex> lock(Data->LoaderMutex());
        if (Data->Loader) {
            frames = Data->Loader->NumSamples();
            rate = Data->Loader->Frequency();
        }
    }
    const int n = CellCount(frames, rate, MinCells);
    {
        std::lock_guard<std::mutex> lock(Data->PeaksMutex());
        Data->Peaks.assign(size_t(std::max(n, 0)), 0);
    }
    std::vector<TStereoFrame> buffer(CellRead);
    std::vector<bool> measured(size_t(std::max(n, 0)), false);
    int m = 0;
    // w is the span width and d the number of whole spans. For n = 10 the passes are 10x1, 5x2,
    // 2x5 and 1x10; then w reaches 0 and the conditional avoids dividing by it.
    for (int w = n, d = 1; w > 0 && !isInterruptionRequested(); w /= 2, d = w > 0 ? n / w : 0) {
        ++FPasses;
        // c is the middle of the span that starts at s: with n = 10 and w = 5 the cells are 2 and
        // 7.
        for (int k = 0, c = w / 2, s = 0; k < d && c < n; ++k, c += w, s += w) {
            QThread::yieldCurrentThread();
            if (isInterruptionRequested())
                break;
            // Narrower passes meet cells read earlier; skipping them keeps it to one read per
            // cell.
            if (measured[size_t(c)])
                continue;
            measured[size_t(c)] = true;
            m = std::min(m + 1, n);
            FProgress = int(std::lrint(double(m) * 100.0 / double(n)));
            // Maps the cell to its first frame: cell 5 of 10 in 441000 frames starts at 220500.
            const int64_t at = std::llrint(double(c) / double(n) * double(frames));
            const int got = Data->ReadAt(at, buffer.data(), CellRead);
            float peak = 0;
            for (int i = 0; i < got; ++i)
                peak = std::max({peak, std::fabs(buffer[size_t(i)].Left), std::fabs(buffer[size_t(i)].Right)});
            // Samples may exceed full scale; without the limit to 1.0 the value would not fit into
            // a byte.
            const auto v = uint8_t(std::lrint(std::min(peak, 1.0f) * 255.0f));
            // The span shows this cell's value until its own cells are read;
            // a cell read before keeps its own value.
            std::lock_guard<std::mutex> lock(Data->PeaksMutex());
            const int end = std::min(s + w, n);
            for (int i = s; i < end; ++i)
                if (i == c || !measured[size_t(i)])
                    Data->Peaks[size_t(i)] = v;
        }
        // An interrupted pass may have unread spans, so it is not announced.
        if (OnPass && !isInterruptionRequested())
            OnPass(w);
    }
    FDone = true;
}
