// The live spectrum displays as the main window drives them while playing
// 44.1 kHz stereo: its pump hands them frames every 20 ms.
//  - Spectrum analyser (default settings: 4096 points, two channels,
//    logarithmic axis), 50 analyses a second, each drawn incrementally into
//    its picture and painted to the offscreen window.
//  - Waterfall (default settings: 256 points, a spectrum every 50 ms, 100
//    spectra), fed by the same pump, the whole scene drawn by its refresh
//    timer after each stored spectrum, and painted.
// One iteration is one second of playing, so its time is the share of a
// core. Beside each: the same second's bare transforms (the wave data's FFT
// alone), from the same run. Goal: under 3 % each.

#include "common/RatioReport.h"

#include "devices/core/WavType.h"
#include "displays/KlsFFTDisplay3D.h"
#include "displays/KlsFFTdisplay.h"
#include "foundation/config/KlsCfg.h"
#include "platform/core/Clock.h"
#include "wavedata/dsp/fft.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int PumpsPerSecond = 50;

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

void BM_SpectrumAnalyserSecond(benchmark::State &State)
{
    TFFTDisplayForm w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(500, 300);
    w.show();
    QApplication::processEvents();
    for (auto _ : State) {
        for (const auto &b : Blocks()) {
            w.FeedFrames(b.data(), int(b.size()) - 1, true);
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BM_SpectrumAnalyserSecond)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SpectrumTransformsSecond(benchmark::State &State)
{
    TFFT fft;
    fft.SetFilter(true);
    fft.SetSize(4096);
    for (auto _ : State) {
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
    }
}
BENCHMARK(BM_SpectrumTransformsSecond)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WaterfallSecond(benchmark::State &State)
{
    kls::VirtualClock clock;
    kls::ScopedClock scoped(clock);
    TFFTDisplay3DForm w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(500, 500);
    w.show();
    QApplication::processEvents();
    for (auto _ : State) {
        for (const auto &b : Blocks()) {
            clock.advance(1000 / PumpsPerSecond);
            w.FeedFrames(b.data(), int(b.size()) - 1, true, true);
            // The 10 ms refresh timer runs twice per pump.
            w.RefreshTimerTimer();
            w.RefreshTimerTimer();
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BM_WaterfallSecond)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WaterfallTransformsSecond(benchmark::State &State)
{
    TFFT fft;
    fft.SetFilter(true);
    fft.SetSize(256);
    for (auto _ : State) {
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
    }
}
BENCHMARK(BM_WaterfallTransformsSecond)->Unit(benchmark::kMillisecond)->MinTime(2);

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
        PrintShare(t, "Spectrum analyser, 50 analyses a second:", "BM_SpectrumAnalyserSecond/min_time:2.000",
                   "BM_SpectrumTransformsSecond/min_time:2.000");
        PrintShare(t, "Waterfall, a spectrum every 50 ms:", "BM_WaterfallSecond/min_time:2.000",
                   "BM_WaterfallTransformsSecond/min_time:2.000");
    });
}
