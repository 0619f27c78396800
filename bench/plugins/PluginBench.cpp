// Host overhead: the lsp delay compensator (a stereo gain at delay 0) run
// over 60 s of stereo through TVstPluginFilter, frames in and out, beside the
// same plug-in's processing function called directly on planar buffers, in
// place (the host too writes its output back where the frames came from),
// and beside the direct call fed from the frames through buffers of its own.
// Transposer: 20 s of mono noise raised by 3 semitones by the library
// transposer beside `rubberband` with the same engine, window and mode.
#include "common/RatioReport.h"
#include "FilterBenchSupport.h"

#include "filters/core/plugins/VstEffect.h"
#include "filters/core/plugins/VstPluginFilter.h"
#include "filters/core/tools/WavTransposeRubberBand.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include <time.h>

namespace {

const char *const LspPlugin = "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so";
constexpr int Rate = 44100;
constexpr int HostSeconds = 60;
constexpr int Block = 2048;
// Rounds of the three host jobs: each job takes a few milliseconds, and the
// median of many pairs stands still on a loaded machine where thirty did not.
constexpr int HostPairs = 100;
constexpr int TransposeSeconds = 20;

std::vector<TStereoFrame> Frames;
std::vector<float> Mono;
QString MonoIn, MonoOut;

intptr_t MinimalHost(TAEffect *, int32_t Opcode, int32_t, intptr_t, void *, float)
{
    return Opcode == 1 ? 2400 : Opcode == 16 ? Rate : Opcode == 17 ? Block : 0;
}

// The plug-in opened without our host, as a minimal host would.
struct TDirectPlugin {
    TAEffect *Effect = nullptr;
    TDirectPlugin()
    {
        void *module = dlopen(LspPlugin, RTLD_NOW | RTLD_LOCAL);
        auto entry = module ? reinterpret_cast<TEntry>(dlsym(module, "VSTPluginMain")) : nullptr;
        Effect = entry ? entry(MinimalHost) : nullptr;
        if (!Effect || !Effect->ProcessReplacing) {
            Effect = nullptr;
            return;
        }
        Effect->Dispatcher(Effect, effOpen, 0, 0, nullptr, 0.0f);
        Effect->Dispatcher(Effect, effSetSampleRate, 0, 0, nullptr, float(Rate));
        Effect->Dispatcher(Effect, effSetBlockSize, 0, Block, nullptr, 0.0f);
        Effect->Dispatcher(Effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    ~TDirectPlugin()
    {
        if (!Effect)
            return;
        Effect->Dispatcher(Effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        Effect->Dispatcher(Effect, effClose, 0, 0, nullptr, 0.0f);
    }
};

double ProcessCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's CPU time, not the wall clock: on a shared machine the other
// processes' turns would count as ours.
double SecondsOf(const std::function<void()> &Job)
{
    const double start = ProcessCpuSeconds();
    Job();
    return ProcessCpuSeconds() - start;
}

// The references' times, measured in turns with ours so that all three see
// the same load of the machine (memory bandwidth above all: the minute is
// far larger than the caches); their benchmarks report them.
std::vector<double> OursTimes, DirectTimes, DirectFramesTimes;

// Ours: the frames through TVstPluginFilter, in place (at its default gain
// of 0 dB the plug-in keeps the frames). In turns with it:
//  - the plug-in's processing function called directly on planar buffers,
//    in place: the direct call needs no conversion. Both hand on what they
//    made (an output block that stays in the cache would leave out the
//    writing back that any caller pays).
//  - the same call fed from the frames as any caller holding stereo frames
//    must feed it: split into one buffer per input, joined back from one
//    buffer per output, in blocks. Ours against this is the host's own
//    overhead; against the planar call it is that plus the two conversions,
//    which for a plug-in as light as a gain cost about as much as the
//    plug-in itself.
// All three work on the same memory (the planar call reads its halves as
// the two channels: a gain cares not which samples it scales), so that none
// gets pages that sit better in the caches: with one copy each, the ratio
// against the planar call moved from 0.94 to 1.08 between runs while each
// run's pairs agreed.
void BM_HostOurs(benchmark::State &State)
{
    TVstPluginFilter f;
    TDirectPlugin direct, directFrames;
    if (!f.LoadPlugin(QString::fromLatin1(LspPlugin)) || !direct.Effect || !directFrames.Effect) {
        State.SkipWithError("the lsp plug-in does not load");
        return;
    }
    f.SetFrequency(Rate);
    f.BeginProcess();
    std::vector<TStereoFrame> work = Frames;
    float *const left = &work.front().Left;
    float *const right = left + work.size();
    std::vector<float> inL(Block), inR(Block), outL(Block), outR(Block);
    const std::function<void()> jobs[3] = {
        [&] {
            for (size_t p = 0; p + Block <= work.size(); p += Block) {
                f.ProcessBlock(work.data() + p, Block);
                benchmark::DoNotOptimize(work.data());
            }
        },
        [&] {
            TAEffect *e = direct.Effect;
            for (size_t p = 0; p + Block <= work.size(); p += Block) {
                float *in[2] = {left + p, right + p};
                e->ProcessReplacing(e, in, in, Block);
                benchmark::DoNotOptimize(left);
            }
        },
        [&] {
            TAEffect *e = directFrames.Effect;
            for (size_t p = 0; p + Block <= work.size(); p += Block) {
                TStereoFrame *frames = work.data() + p;
                for (int k = 0; k < Block; ++k) {
                    inL[size_t(k)] = frames[k].Left;
                    inR[size_t(k)] = frames[k].Right;
                }
                float *in[2] = {inL.data(), inR.data()};
                float *out[2] = {outL.data(), outR.data()};
                e->ProcessReplacing(e, in, out, Block);
                for (int k = 0; k < Block; ++k)
                    frames[k] = TStereoFrame {outL[size_t(k)], outR[size_t(k)]};
                benchmark::DoNotOptimize(work.data());
            }
        }};
    // The six orders in turn, so that each job follows each other one as
    // often and none always runs on what the same one left in the caches.
    int order[3] = {0, 1, 2};
    for (auto _ : State) {
        double seconds[3] = {};
        for (const int job : order)
            seconds[job] = SecondsOf(jobs[job]);
        std::next_permutation(std::begin(order), std::end(order));
        OursTimes.push_back(seconds[0]);
        DirectTimes.push_back(seconds[1]);
        DirectFramesTimes.push_back(seconds[2]);
        State.SetIterationTime(seconds[0]);
    }
    f.EndProcess();
}

void ReportTimes(benchmark::State &State, const std::vector<double> &Times)
{
    size_t next = 0;
    for (auto _ : State) {
        if (next >= Times.size()) {
            State.SkipWithError("measured only beside ours");
            return;
        }
        State.SetIterationTime(Times[next++]);
    }
}

void BM_HostDirect(benchmark::State &State)
{
    ReportTimes(State, DirectTimes);
}

void BM_HostDirectFrames(benchmark::State &State)
{
    ReportTimes(State, DirectFramesTimes);
}

void BM_TransposeOurs(benchmark::State &State)
{
    TWavTransposerRubberBand t;
    t.SetRatio(std::pow(2.0, 3.0 / 12.0));
    float sum = 0;
    for (auto _ : State) {
        t.Reset();
        // The input, then the delay's worth of silence that brings out its end.
        for (float x : Mono)
            sum += t.ProcessSample(x);
        for (int i = 0; i < t.GetSampleDelay(); ++i)
            sum += t.ProcessSample(0.0f);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_TransposeRubberband(benchmark::State &State)
{
    for (auto _ : State) {
        QProcess p;
        p.start(QStringLiteral("rubberband"), {QStringLiteral("-q"), QStringLiteral("--fine"), QStringLiteral("--realtime"),
                                               QStringLiteral("--window-short"), QStringLiteral("-p"),
                                               QStringLiteral("3"), MonoIn, MonoOut});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            State.SkipWithError("rubberband failed");
            return;
        }
    }
}

void PrintRatio(const klsbench::TTimes &Times, const char *What, const std::string &Ours, const std::string &Ref,
                const char *RefName, double AudioSeconds, const char *Goal)
{
    const double ours = klsbench::TimeOf(Times, Ours), ref = klsbench::TimeOf(Times, Ref);
    if (ours <= 0 || ref <= 0)
        return;
    std::printf("%-34s ours %8.1f ms (%6.0f x real)   %-10s %8.1f ms (%6.0f x real)   ratio ours/ref %.3f  (goal %s)\n",
                What, ours * 1e3, AudioSeconds / ours, RefName, ref * 1e3, AudioSeconds / ref, ours / ref, Goal);
}

// The median of the runs' ratios, each run's pair measured back to back: a
// swing of the machine's load moves both sides of a pair alike.
double PairedMedianRatio(const std::vector<double> &Ours, const std::vector<double> &Ref)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(Ours.size(), Ref.size()); ++i)
        if (Ref[i] > 0)
            ratios.push_back(Ours[i] / Ref[i]);
    if (ratios.empty())
        return -1;
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
    return ratios[ratios.size() / 2];
}

std::string HostName(const char *Job)
{
    return std::string("Host/") + Job + "/iterations:" + std::to_string(HostPairs) + "/manual_time";
}

void PrintHostRatio(const klsbench::TTimes &Times, const char *What, const char *Ref, const char *RefName,
                    const std::vector<double> &RefTimes, const char *Goal)
{
    const double ours = klsbench::TimeOf(Times, HostName("Ours")), ref = klsbench::TimeOf(Times, HostName(Ref));
    const double ratio = PairedMedianRatio(OursTimes, RefTimes);
    if (ours <= 0 || ref <= 0 || ratio <= 0)
        return;
    std::printf("%-34s ours %8.1f ms (%6.0f x real)   %-10s %8.1f ms (%6.0f x real)   ratio ours/ref %.3f  (median of "
                "%zu pairs; %s)\n",
                What, ours * 1e3, HostSeconds / ours, RefName, ref * 1e3, HostSeconds / ref, ratio, OursTimes.size(), Goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-plugins-XXXXXX"));
    if (!dir.isValid() || !filterbench::UseMemorySettings(dir.path()))
        return 1;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    Frames.resize(size_t(HostSeconds) * Rate);
    for (TStereoFrame &f : Frames)
        f = {noise(rng), noise(rng)};

    MonoIn = dir.filePath(QStringLiteral("mono.wav"));
    MonoOut = dir.filePath(QStringLiteral("out.wav"));
    if (!filterbench::RunSox({"-R", "-n", "-r", QString::number(Rate), "-c", "1", "-b", "16", MonoIn, "synth",
                              QString::number(TransposeSeconds), "pinknoise", "gain", "-12"})) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(MonoIn));
        return 1;
    }
    {
        TWavTmp store;
        const int32_t frames = filterbench::OpenOnWav(store, MonoIn);
        if (frames < 0)
            return 1;
        std::vector<TStereoFrame> f(static_cast<size_t>(frames));
        store.ReadFrames(0, frames, f.data());
        for (const TStereoFrame &x : f)
            Mono.push_back(x.Left);
    }

    benchmark::RegisterBenchmark("Host/Ours", BM_HostOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(HostPairs);
    benchmark::RegisterBenchmark("Host/Direct", BM_HostDirect)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(HostPairs);
    benchmark::RegisterBenchmark("Host/DirectFrames", BM_HostDirectFrames)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(HostPairs);
    benchmark::RegisterBenchmark("Transpose/Ours", BM_TransposeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("Transpose/Rubberband", BM_TransposeRubberband)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        // The host is handed interleaved frames and must split and join
        // them; the in-place call skips both, so its ratio is shown, not
        // held to the goal.
        PrintHostRatio(Times, "VST host, lsp gain, 60 s stereo", "Direct", "in place", DirectTimes,
                       "no goal: no split, no join");
        PrintHostRatio(Times, "VST host over the frames' own feed", "DirectFrames", "frames", DirectFramesTimes,
                       "goal <= 1.05");
        PrintRatio(Times, "Transposer +3 st, 20 s mono", "Transpose/Ours/iterations:3/real_time",
                   "Transpose/Rubberband/iterations:3/real_time", "rubberband", TransposeSeconds, "<= 1.2");
    });
}
