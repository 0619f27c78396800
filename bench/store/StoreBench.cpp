// The wave store against plain file tools on the same files, each figure
// beside its reference from the same run:
//  - opening a WAV into a store and reading its first block, 1 hour against
//    1 minute (the time must not grow with the length: ratio near 1);
//  - reading a whole WAV through the store, against cat (goal >= 0.8);
//  - computing peaks over cached blocks, against memcpy of the same bytes
//    (goal >= 0.5);
//  - writing a store out as RIFF PCM 16, against cp of a file of that size;
//  - writing 128 MiB of blocks into the store's temporary files, against dd
//    writing the same number of blocks of that size.
// The WAV files (44.1 kHz stereo 16-bit) are made in $TMPDIR and removed after.

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frames in one store block. Every block buffer below holds this many, and block n starts at frame
// n * B.
constexpr int B = WavTmpBlockFrames;
constexpr int Rate = 44100;

struct TFiles {
    QString Minute, Hour, Out;
} Files;


// Only 60 picks the one-minute file; any other value gives the hour, so a third length would need
// a case of its own here.
const QString &FileOf(int64_t Seconds)
{
    return Seconds == 60 ? Files.Minute : Files.Hour;
}

// Runs a program to its end, with no time limit. True only if it started, was not ended by a crash
// and returned 0. With Output set the child writes straight to that file; left empty, what it
// prints is collected in this process instead, which is why cat is given /dev/null.
bool Run(const QString &Program, const QStringList &Args, const QString &Output = {})
{
    QProcess p;
    if (!Output.isEmpty())
        p.setStandardOutputFile(Output);
    p.start(Program, Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A store over the WAV file (memory mode, the store owns the loader).
std::unique_ptr<TWavTmp> OpenStore(const QString &File, int64_t &Frames)
{
    // The loader is a bare pointer until the store takes it over, so a failed open has to delete
    // it here.
    auto *loader = new TWavLoadRiffPCM;
    if (!loader->Open(File)) {
        delete loader;
        return nullptr;
    }
    // Set only once the file is open: after a failure the caller's Frames keeps its old value, 0
    // in the callers below.
    Frames = loader->NumSamples();
    auto store = std::make_unique<TWavTmp>();
    store->Open({}, loader, true);
    return store;
}

// ---- Opening: the cost must not depend on the length --------------------------

void BM_OpenFirstBlock(benchmark::State &State)
{
    const QString &file = FileOf(State.range(0));
    std::vector<TStereoFrame> block(B);
    for (auto _ : State) {
        // The store is made and destroyed within the iteration, so the time covers opening the
        // file, reading one block and tearing the store down. Only the block buffer is made
        // outside the timing.
        int64_t frames = 0;
        auto store = OpenStore(file, frames);
        if (!store) {
            State.SkipWithError("cannot open");
            break;
        }
        store->ReadBlock(0, block.data());
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_OpenFirstBlock)->Arg(60)->Arg(3600)->Unit(benchmark::kMicrosecond);

// ---- Sequential reading against cat ---------------------------------------------

void BM_StoreRead(benchmark::State &State)
{
    std::vector<TStereoFrame> block(B);
    for (auto _ : State) {
        int64_t frames = 0;
        auto store = OpenStore(Files.Hour, frames);
        // Rounds up, so that a last, partly filled block is read too: 10 frames in blocks of 4
        // would give (10 + 3) / 4 = 3. If the store did not open, frames is still 0, the count
        // comes to 0 and the null store is not touched.
        const int blocks = int((frames + B - 1) / B);
        for (int b = 0; b < blocks; ++b) {
            store->ReadBlock(b, block.data());
            benchmark::DoNotOptimize(block.data());
        }
    }
    State.SetBytesProcessed(State.iterations() * QFileInfo(Files.Hour).size());
}
BENCHMARK(BM_StoreRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration also pays for starting the process, as do the cp and dd references.
void BM_Cat(benchmark::State &State)
{
    for (auto _ : State)
        if (!Run(QStringLiteral("cat"), {Files.Hour}, QStringLiteral("/dev/null")))
            State.SkipWithError("cat failed");
    State.SetBytesProcessed(State.iterations() * QFileInfo(Files.Hour).size());
}
// The work is done in a child process, whose CPU time is not counted for this thread, so only the
// wall clock can measure it. UseRealTime also adds /real_time to the name, and the summary in main
// looks the result up by that full name.
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Peaks over cached blocks against memcpy --------------------------------------

struct TCachedBlocks {
    // Buffers points at the cache buffers of Store and owns nothing, so the pointers are good only
    // while Store lives and its blocks stay where they are.
    TWavTmp Store;
    std::vector<TWavTmpCacheBuffer *> Buffers;
    TCachedBlocks()
    {
        Store.SetPeaks(2);
        Store.Open({}, nullptr, false);
        std::vector<TStereoFrame> noise(B);
        // Repeatable noise, so the peaks and the memcpy run see the same samples. The remainder
        // lies in 0..2000, which gives -1.0 to 1.0: for i = 1, 7919 % 2001 = 1916 makes 0.916 on
        // the left, and 104729 % 2001 = 677 makes -0.323 on the right. The products are taken in
        // 64 bits because the right one passes the int range from i = 20506 on.
        for (int i = 0; i < B; ++i)
            noise[size_t(i)] = {float((int64_t(i) * 7919) % 2001 - 1000) / 1000.0f,
                                float((int64_t(i) * 104729) % 2001 - 1000) / 1000.0f};
        // Writes just as many blocks as the cache has buffers, and notes the buffer of each right
        // after its write.
        for (int b = 0; b < Store.Cache()->NumBuffers(); ++b) {
            Store.WriteBlock(b, noise.data());
            Buffers.push_back(Store.Cache()->GetCacheBlock(b));
        }
    }
    int64_t Bytes() const { return int64_t(Buffers.size()) * WavTmpBlockBytes; }
};

void BM_PeaksOverCachedBlocks(benchmark::State &State)
{
    TCachedBlocks cached;
    for (auto _ : State) {
        for (TWavTmpCacheBuffer *buffer : cached.Buffers)
            cached.Store.Cache()->ComputePeaks(buffer->BlockNr, buffer->Frames, 1);
        // Makes the compiler treat the computed peaks as read, so that it cannot drop the work of
        // a pass.
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * cached.Bytes());
}
BENCHMARK(BM_PeaksOverCachedBlocks)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Memcpy(benchmark::State &State)
{
    // A set of its own, built like that of the peaks run and before the timing starts.
    TCachedBlocks cached;
    // One destination block takes every copy in turn, so the copies read from all the buffers but
    // write to the same memory again and again.
    std::vector<TStereoFrame> dest(B);
    for (auto _ : State) {
        for (TWavTmpCacheBuffer *buffer : cached.Buffers) {
            std::memcpy(static_cast<void *>(dest.data()), buffer->Frames, WavTmpBlockBytes);
            benchmark::DoNotOptimize(dest.data());
        }
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(State.iterations() * cached.Bytes());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Writing RIFF PCM 16 against cp ----------------------------------------------

void WriteOut(benchmark::State &State, bool WriteCache)
{
    std::vector<TStereoFrame> block(B);
    for (auto _ : State) {
        int64_t frames = 0;
        // Opening the source and reading it are part of the time, as cp too must read what it
        // writes.
        auto store = OpenStore(Files.Hour, frames);
        TWavSaveRiffPcm save;
        save.SetWriteCache(WriteCache);
        // The same rate, channels and sample size as the source file, so that the output is about
        // as large as the one cp makes.
        save.SetFrequency(Rate);
        save.SetStereo(true);
        save.SetBitsPerSample(16);
        // The store is checked first, so the output is not opened when the source is missing.
        if (!store || !save.Open(Files.Out)) {
            State.SkipWithError("cannot open");
            break;
        }
        // first moves in whole blocks, so first / B is the exact block number. The last write is
        // cut to what remains: 10 frames in blocks of 4 would be written as 4, 4 and 2.
        for (int64_t first = 0; first < frames; first += B) {
            store->ReadBlock(int(first / B), block.data());
            if (!save.WriteSamples(block.data(), int(std::min<int64_t>(B, frames - first)))) {
                State.SkipWithError("write failed");
                // Leaves only the block loop, so the file is still closed below.
                break;
            }
        }
        save.Close();
    }
    State.SetBytesProcessed(State.iterations() * QFileInfo(Files.Hour).size());
}

// Through the system's write cache, as cp writes.
void BM_WriteRiff16(benchmark::State &State)
{
    WriteOut(State, true);
}
BENCHMARK(BM_WriteRiff16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cp(benchmark::State &State)
{
    for (auto _ : State)
        if (!Run(QStringLiteral("cp"), {Files.Hour, Files.Out}))
            State.SkipWithError("cp failed");
    State.SetBytesProcessed(State.iterations() * QFileInfo(Files.Hour).size());
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Writing the temporary files against dd ---------------------------------------

constexpr int TmpBlocks = WavTmpBlocksPerFile; // one whole temporary file, 128 MiB

void BM_StoreWriteTmpFiles(benchmark::State &State)
{
    std::vector<TStereoFrame> block(B, TStereoFrame{0.25f, -0.25f});
    for (auto _ : State) {
        TWavTmpStream stream;
        // A new name for each iteration, in the same temporary directory under which the output of
        // dd lies, so both write to the same place.
        stream.Open(MakeTempFileName(QDir::tempPath(), QStringLiteral(".tmp")));
        for (int b = 0; b < TmpBlocks; ++b)
            if (!stream.WriteTmpBlock(b, block.data())) {
                State.SkipWithError("write failed");
                break;
            }
        stream.Close();
    }
    State.SetBytesProcessed(State.iterations() * int64_t(TmpBlocks) * WavTmpBlockBytes);
}
BENCHMARK(BM_StoreWriteTmpFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// bs and count make dd write as many blocks, of the same size, as the stream above.
void BM_Dd(benchmark::State &State)
{
    for (auto _ : State)
        if (!Run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + Files.Out,
                                        QStringLiteral("bs=%1").arg(WavTmpBlockBytes),
                                        QStringLiteral("count=%1").arg(TmpBlocks), QStringLiteral("status=none")}))
            State.SkipWithError("dd failed");
    State.SetBytesProcessed(State.iterations() * int64_t(TmpBlocks) * WavTmpBlockBytes);
}
BENCHMARK(BM_Dd)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Summary ----------------------------------------------------------------------

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-store-XXXXXX"));
    // The benchmarks read these paths when RunWithSummary runs them, so they must be set and the
    // files made before that call. The directory goes away with dir when main returns.
    Files.Minute = dir.filePath(QStringLiteral("one-minute.wav"));
    Files.Hour = dir.filePath(QStringLiteral("one-hour.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    std::printf("Making the 1-minute and 1-hour WAV files in %s ...\n", qPrintable(dir.path()));
    if (!dir.isValid() || !klsbench::MakeNoiseBenchWav(Files.Minute, 60, Rate) || !klsbench::MakeNoiseBenchWav(Files.Hour, 3600, Rate)) {
        std::fprintf(stderr, "cannot make the WAV files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        // The argument is part of the name, and there is no /real_time here because this benchmark
        // is registered without UseRealTime. A changed registration needs its name changed here as
        // well.
        const double minute = klsbench::TimeOf(t, "BM_OpenFirstBlock/60");
        const double hour = klsbench::TimeOf(t, "BM_OpenFirstBlock/3600");
        if (minute > 0 && hour > 0)
            std::printf("%-34s 1 hour %8.1f us   1 minute %8.1f us   ratio %.2f  (goal near 1)\n",
                        "Open and read the first block:", hour * 1e6, minute * 1e6, hour / minute);
        const double hourBytes = double(QFileInfo(Files.Hour).size());
        klsbench::PrintThroughputRatio(t, "Sequential read through the store:", "BM_StoreRead/real_time", "BM_Cat/real_time", "cat",
                   hourBytes, ">= 0.8");
        // Three blocks are what one pass covers when the cache has three buffers; Bytes() above
        // follows the real number of buffers.
        klsbench::PrintThroughputRatio(t, "Peaks over cached blocks:", "BM_PeaksOverCachedBlocks/real_time", "BM_Memcpy/real_time",
                   "memcpy", 3.0 * WavTmpBlockBytes, ">= 0.5");
        klsbench::PrintThroughputRatio(t, "Store written as RIFF PCM 16:", "BM_WriteRiff16/real_time", "BM_Cp/real_time", "cp", hourBytes,
                   "as near 1 as may be");
        klsbench::PrintThroughputRatio(t, "Store temporary files written:", "BM_StoreWriteTmpFiles/real_time", "BM_Dd/real_time", "dd",
                   double(TmpBlocks) * WavTmpBlockBytes, "as near 1 as may be");
    });
}
