// The effects rack with all eleven effects on over 10 minutes of 44.1 kHz
// stereo in 1024-frame blocks (the way the player feeds it), as a multiple
// of real time, beside the sum of the eleven engines each run alone over
// the same frames in the same run. Goal: the rack at least 10x real time
// (under a tenth of one core while playing). The material is a tone over
// noise made in memory; the effects run with their default settings.

#include "common/RatioReport.h"

#include "filters/core/dynamics/DeEsser.h"
#include "filters/core/dynamics/Limiter.h"
#include "filters/core/effects/EffectsChain.h"
#include "filters/core/effects/EffectsRackEngines.h"
#include "platform/core/MemIniFile.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 600;
constexpr int Block = 1024;

std::vector<TStereoFrame> Input;

std::unique_ptr<TRealTimeProcessor> MakeEngine(int Index)
{
    // The limiter and the de-esser read their settings in their windows.
    if (Index == TEffectsChain::Limiter)
        return std::make_unique<TLimiter>();
    if (Index == TEffectsChain::DeEsser)
        return std::make_unique<TDeEsserStereo>();
    TMemIniFile defaults(QStringLiteral("defaults.ini"));
    return CreateEffectsRackEngine(Index, defaults, Rate);
}

// Input through Process in device blocks, copied in first as the player's
// buffer would be.
template <class F> void Stream(F Process)
{
    std::vector<TStereoFrame> work(Block);
    for (size_t done = 0; done < Input.size(); done += work.size()) {
        const int n = int(std::min(work.size(), Input.size() - done));
        std::copy(Input.begin() + long(done), Input.begin() + long(done) + n, work.begin());
        Process(work.data(), n);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_Rack(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        std::vector<std::unique_ptr<TRealTimeProcessor>> engines;
        TEffectsChain chain;
        for (int i = 0; i < TEffectsChain::ItemCount; ++i) {
            engines.push_back(MakeEngine(i));
            chain.SetItem(i, engines.back().get());
        }
        chain.ResetState();
        State.ResumeTiming();
        Stream([&](TStereoFrame *F, int N) { chain.ProcessStereo(F, N); });
    }
}

void BM_Alone(benchmark::State &State)
{
    const int index = int(State.range(0));
    for (auto _ : State) {
        State.PauseTiming();
        std::unique_ptr<TRealTimeProcessor> engine = MakeEngine(index);
        engine->SetStereo(true);
        engine->ResetState();
        State.ResumeTiming();
        Stream([&](TStereoFrame *F, int N) { engine->ProcessStereo(F, N); });
    }
    State.SetLabel(TEffectsChain::Key(index));
}

} // namespace

int main(int argc, char **argv)
{
    std::printf("Making %d s of 44.1 kHz stereo in memory ...\n", Seconds);
    Input.resize(size_t(Seconds) * Rate);
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    for (size_t i = 0; i < Input.size(); ++i) {
        const float tone = 0.3f * float(std::sin(2 * M_PI * 440.0 * double(i) / Rate));
        Input[i] = {tone + noise(random), 0.8f * tone + noise(random)};
    }
    benchmark::RegisterBenchmark("Rack/AllEleven", BM_Rack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    benchmark::RegisterBenchmark("Alone", BM_Alone)
        ->DenseRange(0, TEffectsChain::ItemCount - 1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &Times) {
        const double rack = klsbench::TimeOf(Times, "Rack/AllEleven/iterations:2/real_time");
        double sum = 0;
        for (int i = 0; i < TEffectsChain::ItemCount; ++i) {
            const double t =
                klsbench::TimeOf(Times, "Alone/" + std::to_string(i) + "/iterations:2/real_time");
            if (t <= 0)
                return;
            sum += t;
        }
        if (rack <= 0)
            return;
        std::printf("Effects rack, all eleven on, %d s of 44.1 kHz stereo in %d-frame blocks\n", Seconds, Block);
        std::printf("%-34s %9.2f s  %8.1f x real time  (goal >= 10)\n", "rack", rack, Seconds / rack);
        std::printf("%-34s %9.2f s  %8.1f x real time  (rack / sum %.2f)\n", "sum of the engines alone", sum,
                    Seconds / sum, rack / sum);
    });
}
