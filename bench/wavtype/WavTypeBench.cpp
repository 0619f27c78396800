// CPU cost of the sample conversions for every width against a plain memcpy
// of the same PCM bytes, and each vector path (the processor's widest and the
// SSE2 ones every x86-64 has) against the plain per-sample loop measured in
// the same run: a vector path must not be slower than the loop it replaces.
#include "devices/core/WavType.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kFrames = 65536; // one store block

std::vector<TStereoFrame> frames()
{
    std::vector<TStereoFrame> f(kFrames);
    for (int i = 0; i < kFrames; ++i)
        f[size_t(i)] = MakeStereo(float(std::sin(i * 0.01)), float(std::cos(i * 0.013)));
    return f;
}

// Seconds per call of Fn, measured over enough calls to be steady.
template <class Fn> double secondsPerCall(Fn fn)
{
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < 20; ++i)
        fn();
    int calls = 0;
    const auto start = clock::now();
    auto now = start;
    while (now - start < std::chrono::milliseconds(200)) {
        for (int i = 0; i < 20; ++i)
            fn();
        calls += 20;
        now = clock::now();
    }
    return std::chrono::duration<double>(now - start).count() / calls;
}

const char *PathName(TConversionPath Path)
{
    switch (Path) {
    case TConversionPath::Sse2: return "SSE2 ";
    case TConversionPath::Plain: return "plain";
    default: return "AVX2 ";
    }
}

void Conversion(benchmark::State &state, bool toPcm)
{
    const int bits = int(state.range(0));
    const auto path = static_cast<TConversionPath>(state.range(1));
    const int bytes = kFrames * 2 * bits / 8;
    const auto in = frames();
    std::vector<uint8_t> pcm(static_cast<size_t>(bytes)), copy(static_cast<size_t>(bytes));
    StereoToPcm(in.data(), kFrames, bytes, pcm.data(), 2, bits);
    std::vector<TStereoFrame> out(kFrames);

    auto convert = [&] {
        if (toPcm)
            benchmark::DoNotOptimize(StereoToPcm(in.data(), kFrames, bytes, pcm.data(), 2, bits));
        else
            benchmark::DoNotOptimize(PcmToStereo(pcm.data(), bytes, bits, out.data(), 2));
        benchmark::ClobberMemory();
    };
    auto memcpyRef = [&] {
        std::memcpy(copy.data(), pcm.data(), size_t(bytes));
        benchmark::ClobberMemory();
    };
    ConversionsForcePath(path);
    for (auto _ : state)
        convert();
    const double ours = secondsPerCall(convert);
    ConversionsForcePath(TConversionPath::Plain);
    const double plain = secondsPerCall(convert);
    ConversionsForcePath(TConversionPath::Widest);
    const double reference = secondsPerCall(memcpyRef);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["memcpy_ns"] = reference * 1e9;
    state.counters["ratio_to_memcpy"] = ours / reference;
    state.counters["ratio_to_plain"] = ours / plain;
    static std::set<std::tuple<bool, int, int>> printed;
    if (printed.insert({toPcm, bits, int(path)}).second)
        std::printf("%s %2d bit %s: %7.1f us per 65536 frames, plain loop %7.1f us (ratio %.2f), memcpy %6.1f us\n",
                    toPcm ? "StereoToPcm" : "PcmToStereo", bits, PathName(path), ours * 1e6, plain * 1e6,
                    ours / plain, reference * 1e6);
}

void BM_StereoToPcm(benchmark::State &state) { Conversion(state, true); }
void BM_PcmToStereo(benchmark::State &state) { Conversion(state, false); }

// The second argument is the path: 0 the widest, 1 SSE2 (TConversionPath's order).
BENCHMARK(BM_StereoToPcm)->ArgsProduct({{8, 16, 24, 32}, {0, 1}});
// 16-bit samples have no SSE2 read of their own (the plain loop, which the
// compiler vectorises, runs there), so that row would set the loop beside itself.
BENCHMARK(BM_PcmToStereo)->Apply([](benchmark::internal::Benchmark *B) {
    for (const int bits : {8, 16, 24, 32})
        for (const int path : {0, 1})
            if (bits != 16 || path != 1)
                B->Args({bits, path});
});

} // namespace

BENCHMARK_MAIN();
