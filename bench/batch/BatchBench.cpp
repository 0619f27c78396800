// The batch track processor's threads against their references, measured
// in the same run:
//  - the overview of a 60-minute stereo file: the first coarse picture
//    (goal < 100 ms) and the complete overview (goal <= 2x reading the file
//    once from start to end through the same loader), at idle priority as
//    the program runs it and, for comparison, at normal priority;
//  - five 30-minute scans on worker threads while the main thread runs its
//    event loop with a 5 ms timer: the longest gap between two ticks
//    (goal < 50 ms; reference: the same loop with nothing in the
//    background) and the scans' speed (goal >= 300x real time).
// The five scans read one file through five loaders of their own. Files are
// made in $TMPDIR and removed after.

#include "common/BenchWav.h"

#include "devices/core/WavType.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanThread.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"
#include "trackproc/core/KlsTrackProcessorScan.h"
#include "wavedata/core/formats/WavLoadRiff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int Rate = 44100;

bool MakeFile(const QString &Path, int Seconds)
{
    // Four-minute pieces of a 1 kHz tone, each ending in a pause of 3 s.
    return klsbench::MakeBenchWav(Path, Seconds, Rate, [](int64_t First, TStereoFrame *Block, int Count) {
        for (int i = 0; i < Count; ++i) {
            const int64_t n = First + i;
            const bool pause = n % (240 * Rate) >= 237 * Rate;
            const float x = pause ? 0.0f : 0.3f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(n) / Rate));
            Block[i] = {x, 0.8f * x};
        }
    });
}

struct TFile {
    QObject Owner;
    TTrackProcessorBatchWaveFormData Data;
    bool Open(const QString &Path)
    {
        auto *loader = new TWavLoadRiffPCM(&Owner);
        if (!loader->Open(Path))
            return false;
        Data.Loader = loader;
        return true;
    }
};

double ReadOnce(const QString &Path)
{
    TFile f;
    if (!f.Open(Path))
        return -1;
    std::vector<TStereoFrame> frames(65536);
    QElapsedTimer t;
    t.start();
    float sum = 0;
    for (int64_t p = 0;;) {
        const int n = f.Data.ReadAt(p, frames.data(), int(frames.size()));
        if (n <= 0)
            break;
        sum += frames[0].Left;
        p += n;
    }
    volatile float keep = sum;
    (void)keep;
    return double(t.nsecsElapsed()) / 1e6;
}

void Overview(const QString &Path, int Seconds, QThread::Priority Priority, const char *Title)
{
    const double read = ReadOnce(Path);
    TFile f;
    if (read < 0 || !f.Open(Path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(Path));
        return;
    }
    TTrackProcessorBatchWaveFormThread thread(&f.Data, 600);
    QElapsedTimer t;
    std::atomic<qint64> first{-1};
    thread.OnPass = [&](int) {
        qint64 expected = -1;
        first.compare_exchange_strong(expected, t.nsecsElapsed());
    };
    t.start();
    thread.Begin(Priority);
    thread.wait();
    const double total = double(t.nsecsElapsed()) / 1e6;
    std::printf("%-34s first picture %8.2f ms (goal < 100)\n", Title, double(first.load()) / 1e6);
    std::printf("%-34s complete %8.1f ms   reading once %8.1f ms   ratio %.2f (goal <= 2)   %d cells\n",
                Title, total, read, total / read,
                TTrackProcessorBatchWaveFormThread::CellCount(int64_t(Seconds) * Rate, Rate, 600));
}

// The longest gap between ticks of a 5 ms timer while Work runs (until
// Work says it is done).
double LongestStall(const std::function<bool()> &Done, double &Elapsed)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (Done())
            QCoreApplication::quit();
    });
    tick.start();
    QCoreApplication::exec();
    Elapsed = double(clock.nsecsElapsed()) / 1e6;
    return double(longest) / 1e6;
}

void Scans(const QString &Path, int Seconds)
{
    constexpr int Files = 5;
    // Reference: the same loop idle for 1 s.
    double idleElapsed = 0;
    QElapsedTimer idle;
    idle.start();
    const double idleStall = LongestStall([&] { return idle.elapsed() >= 1000; }, idleElapsed);

    std::vector<std::unique_ptr<TFile>> files;
    std::vector<std::unique_ptr<TTrackProcessorScan>> scans;
    std::vector<std::unique_ptr<TTrackProcessorBatchScanThread>> threads;
    TTrackProcessorScanParams params;
    params.MinTrackLenS = 30;
    std::atomic<int> reports{0};
    for (int i = 0; i < Files; ++i) {
        files.push_back(std::make_unique<TFile>());
        if (!files.back()->Open(Path)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(Path));
            return;
        }
        scans.push_back(std::make_unique<TTrackProcessorScan>());
        threads.push_back(std::make_unique<TTrackProcessorBatchScanThread>(&files.back()->Data, scans.back().get(), params));
        // As a window gets them: queued to the main thread.
        threads.back()->OnProgress = [&reports](int) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&reports] { ++reports; }, Qt::QueuedConnection);
        };
    }
    for (auto &t : threads)
        t->Begin();
    double elapsed = 0;
    const double stall = LongestStall(
        [&] {
            for (auto &t : threads)
                if (!t->Done())
                    return false;
            return true;
        },
        elapsed);
    size_t tracks = 0;
    for (auto &t : threads)
        t->Terminate();
    for (auto &s : scans)
        tracks += s->Tracks().size();
    std::printf("%-34s longest stall %6.1f ms (goal < 50)   idle loop %6.1f ms\n", "Five 30-minute scans:", stall,
                idleStall);
    std::printf("%-34s %8.1f ms for %d x %d s   %6.0fx real time (goal >= 300)   %zu tracks, %d reports\n",
                "Five 30-minute scans:", elapsed, Files, Seconds, double(Files) * Seconds * 1000.0 / elapsed, tracks,
                reports.load());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString hour = dir.filePath("hour.wav");
    const QString half = dir.filePath("half.wav");
    std::printf("Making a 60- and a 30-minute WAV file in %s ...\n", qPrintable(dir.path()));
    if (!MakeFile(hour, 3600) || !MakeFile(half, 1800)) {
        std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    Overview(hour, 3600, QThread::IdlePriority, "60-minute overview:");
    // The same sampler at normal priority: on a busy machine the difference
    // is the time the idle-priority thread waited for a core.
    Overview(hour, 3600, QThread::NormalPriority, "60-minute overview, normal prio:");
    Scans(half, 1800);
    return 0;
}
