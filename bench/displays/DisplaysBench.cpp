// The live spectrum displays as the main window drives them while playing
// 44.1 kHz stereo: its play timer (every 20 ms) hands each open display the
// playing device, whose clock and live frames it reads.
//  - Spectrum analyser (default settings: 4096 points, two channels,
//    logarithmic axis), shown offscreen and painted.
//  - Waterfall (default settings: 256 points, a spectrum every 50 ms, 100
//    spectra), the same feed, its 10 ms refresh timer drawing the scene, and
//    painted.
// One iteration is one second of playing, so its time is the share of a
// core: the process's own CPU time, so that other work on a busy machine
// does not count as ours. Beside each: the same second's bare transforms (the wave data's FFT
// alone), from the same run. Goal: under 3 % each.

#include "common/RatioReport.h"

#include "devices/core/WavIO.h"
#include "devices/core/WavType.h"
#include "displays/forms/KlsFFTDisplay3D.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "wavedata/core/dsp/Fft.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int PumpsPerSecond = 50;

double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Two tones and a little noise, different in each channel.
std::vector<TStereoFrame> Signal(int Count, int Offset)
{
    std::vector<TStereoFrame> v(Count);
    std::mt19937 gen{unsigned(Offset)};
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    for (int i = 0; i < Count; ++i) {
        const double t = double(i + Offset) / 44100;
        v[i] = {float(0.3 * std::sin(2 * std::numbers::pi * 440 * t)) + noise(gen),
                float(0.2 * std::sin(2 * std::numbers::pi * 3000 * t)) + noise(gen)};
    }
    return v;
}

// The pump's blocks of one second, made once.
const std::vector<std::vector<TStereoFrame>> &Blocks()
{
    static const auto blocks = [] {
        std::vector<std::vector<TStereoFrame>> b;
        for (int i = 0; i < PumpsPerSecond; ++i)
            b.push_back(Signal(4096, i * 882));
        return b;
    }();
    return blocks;
}

// The playing device as the displays see it: its clock, and the frames it
// plays now (the pump's block of that moment).
class TPlayingDevice : public TWavIO {
public:
    TPlayingDevice()
    {
        SetFrequency(44100);
        SetBitsPerSample(16);
        SetChannels(2);
    }
    void SetBufferSize(int) override {}
    int64_t GetByteCount() override { return Bytes; }
    int64_t GetBufferByteCount() override { return Bytes; }
    void SetOpen(bool) override {}
    void DoSetStart(bool) override {}
    bool LiveFloat(TStereoFrame *Frames, int Count) override
    {
        const std::vector<TStereoFrame> &b = Blocks()[size_t(Block)];
        for (int i = 0; i < Count; ++i)
            Frames[i] = b[size_t(i) % b.size()];
        return true;
    }
    // The next play timer tick: 20 ms on.
    void Tick()
    {
        Block = (Block + 1) % PumpsPerSecond;
        Bytes += 44100 * 4 / PumpsPerSecond;
    }

    int64_t Bytes = 0;
    int Block = 0;
};

void BM_SpectrumAnalyserSecond(benchmark::State &State)
{
    TFFTDisplayForm w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(500, 300);
    w.show();
    QApplication::processEvents();
    TPlayingDevice device;
    for (auto _ : State) {
        const double started = ProcessCpuSeconds();
        for (int i = 0; i < PumpsPerSecond; ++i) {
            device.Tick();
            w.FeedFromDevice(&device);
            QApplication::processEvents();
        }
        State.SetIterationTime(ProcessCpuSeconds() - started);
    }
}
BENCHMARK(BM_SpectrumAnalyserSecond)->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime();

void BM_SpectrumTransformsSecond(benchmark::State &State)
{
    TFFT fft;
    fft.SetFilter(true);
    fft.SetSize(4096);
    for (auto _ : State) {
        const double started = ProcessCpuSeconds();
        for (const auto &b : Blocks())
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < 4096; ++i)
                    fft.Time()[i] = c ? b[i].Right : b[i].Left;
                fft.Forward(false);
                float sum = 0;
                for (int k = 0; k < 2048; ++k)
                    sum += fft.GetMagnitude(k);
                benchmark::DoNotOptimize(sum);
            }
        State.SetIterationTime(ProcessCpuSeconds() - started);
    }
}
BENCHMARK(BM_SpectrumTransformsSecond)->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime();

void BM_WaterfallSecond(benchmark::State &State)
{
    kls::VirtualClock clock;
    kls::ScopedClock scoped(clock);
    TFFTDisplay3DForm w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(500, 500);
    w.show();
    QApplication::processEvents();
    TPlayingDevice device;
    for (auto _ : State) {
        const double started = ProcessCpuSeconds();
        for (int i = 0; i < PumpsPerSecond; ++i) {
            clock.advance(1000 / PumpsPerSecond);
            device.Tick();
            w.FeedFromDevice(&device);
            // The 10 ms refresh timer runs twice per pump.
            w.RefreshTimerTimer();
            w.RefreshTimerTimer();
            QApplication::processEvents();
        }
        State.SetIterationTime(ProcessCpuSeconds() - started);
    }
}
BENCHMARK(BM_WaterfallSecond)->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime();

void BM_WaterfallTransformsSecond(benchmark::State &State)
{
    TFFT fft;
    fft.SetFilter(true);
    fft.SetSize(256);
    for (auto _ : State) {
        const double started = ProcessCpuSeconds();
        for (int s = 0; s < 1000 / 50; ++s) {
            const auto &b = Blocks()[s];
            for (int i = 0; i < 256; ++i)
                fft.Time()[i] = (b[i].Left + b[i].Right) * 0.5f;
            fft.Forward(false);
            float sum = 0;
            for (int k = 0; k < 128; ++k)
                sum += fft.GetMagnitude(k);
            benchmark::DoNotOptimize(sum);
        }
        State.SetIterationTime(ProcessCpuSeconds() - started);
    }
}
BENCHMARK(BM_WaterfallTransformsSecond)->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime();

void PrintShare(const klsbench::TTimes &T, const char *What, const char *Ours, const char *Reference)
{
    const double ours = klsbench::TimeOf(T, Ours), reference = klsbench::TimeOf(T, Reference);
    if (ours > 0 && reference > 0)
        std::printf("%-44s ours %6.2f %% of a core   transforms alone %6.3f %%  (goal < 3 %%)\n", What, ours * 100,
                    reference * 100);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The displays' settings in a folder of the benchmark's own.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-displays-XXXXXX"));
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    InitKlsCfg();
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        PrintShare(t, "Spectrum analyser, fed every 20 ms:", "BM_SpectrumAnalyserSecond/min_time:2.000/manual_time",
                   "BM_SpectrumTransformsSecond/min_time:2.000/manual_time");
        PrintShare(t, "Waterfall, a spectrum every 50 ms:", "BM_WaterfallSecond/min_time:2.000/manual_time",
                   "BM_WaterfallTransformsSecond/min_time:2.000/manual_time");
    });
}
