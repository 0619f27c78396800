// Host overhead: the lsp delay compensator (a stereo gain at delay 0) run
// over 60 s of stereo through TVstPluginFilter, frames in and out, beside the
// same plug-in's processing function called directly on planar buffers, in
// place (the host too writes its output back where the frames came from).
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

#include <cmath>
#include <random>

namespace {

const char *const LspPlugin = "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so";
constexpr int Rate = 44100;
constexpr int HostSeconds = 60;
constexpr int Block = 2048;
constexpr int TransposeSeconds = 20;

std::vector<TStereoFrame> Frames;
std::vector<float> Mono;
QString MonoIn, MonoOut;

intptr_t MinimalHost(TAEffect *, int32_t Opcode, int32_t, intptr_t, void *, float)
{
    return Opcode == 1 ? 2400 : Opcode == 16 ? Rate : Opcode == 17 ? Block : 0;
}

void BM_HostDirect(benchmark::State &State)
{
    void *module = dlopen(LspPlugin, RTLD_NOW | RTLD_LOCAL);
    auto entry = module ? reinterpret_cast<TEntry>(dlsym(module, "VSTPluginMain")) : nullptr;
    TAEffect *e = entry ? entry(MinimalHost) : nullptr;
    if (!e || !e->ProcessReplacing) {
        State.SkipWithError("the lsp plug-in does not load");
        return;
    }
    e->Dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->Dispatcher(e, effSetSampleRate, 0, 0, nullptr, float(Rate));
    e->Dispatcher(e, effSetBlockSize, 0, Block, nullptr, 0.0f);
    e->Dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    // Planar copies made before timing: the direct call needs no conversion.
    // It works in place, as the host does on the frames: both hand on what
    // they made (an output block that stays in the cache would leave out
    // the writing back that any caller pays).
    std::vector<float> left(Frames.size()), right(Frames.size());
    for (size_t i = 0; i < Frames.size(); ++i) {
        left[i] = Frames[i].Left;
        right[i] = Frames[i].Right;
    }
    for (auto _ : State) {
        for (size_t p = 0; p + Block <= Frames.size(); p += Block) {
            float *in[2] = {left.data() + p, right.data() + p};
            e->ProcessReplacing(e, in, in, Block);
            benchmark::DoNotOptimize(left.data());
        }
    }
    e->Dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->Dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

void BM_HostOurs(benchmark::State &State)
{
    TVstPluginFilter f;
    if (!f.LoadPlugin(QString::fromLatin1(LspPlugin))) {
        State.SkipWithError("the lsp plug-in does not load");
        return;
    }
    f.SetFrequency(Rate);
    f.BeginProcess();
    // In place: at its default gain of 0 dB the plug-in keeps the frames.
    std::vector<TStereoFrame> work = Frames;
    for (auto _ : State) {
        for (size_t p = 0; p + Block <= work.size(); p += Block) {
            f.ProcessBlock(work.data() + p, Block);
            benchmark::DoNotOptimize(work.data());
        }
    }
    f.EndProcess();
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

    benchmark::RegisterBenchmark("Host/Direct", BM_HostDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
    benchmark::RegisterBenchmark("Host/Ours", BM_HostOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
    benchmark::RegisterBenchmark("Transpose/Ours", BM_TransposeOurs)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("Transpose/Rubberband", BM_TransposeRubberband)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        PrintRatio(Times, "VST host, lsp gain, 60 s stereo", "Host/Ours/iterations:30/real_time",
                   "Host/Direct/iterations:30/real_time", "direct", HostSeconds, "<= 1.05");
        PrintRatio(Times, "Transposer +3 st, 20 s mono", "Transpose/Ours/iterations:3/real_time",
                   "Transpose/Rubberband/iterations:3/real_time", "rubberband", TransposeSeconds, "<= 1.2");
    });
}
