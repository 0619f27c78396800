// The CD audio loader's own cost: a whole 74-minute disc (333,000 sectors,
// 20 tracks) read from the simulated drive through the loader into float
// frames, in the pieces the wave store asks for (65,536 frames). Printed as
// a multiple of real time (goal: at least 200x) and beside the same sectors
// read from the drive by READ CD alone, without the loader.
#include "common/RatioReport.h"

#include "platform/cdrom/SimulatedCdDrive.h"
#include "wavedata/core/cd/ScsiCDAudio.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace kls::cdrom;

namespace {

constexpr int DiscSectors = 333000;
constexpr int Tracks = 20;
constexpr double DiscSeconds = DiscSectors / 75.0;

// Bytes the tracks repeat: 1 MiB of noise, so no two sectors look alike
// within it.
const std::vector<uint8_t> &Noise()
{
    static const std::vector<uint8_t> noise = [] {
        std::mt19937 gen(1);
        std::vector<uint8_t> n(1 << 20);
        for (auto &b : n)
            b = uint8_t(gen());
        return n;
    }();
    return noise;
}

SimDisc Disc()
{
    SimDisc disc;
    for (int t = 0; t < Tracks; ++t) {
        SimTrack track;
        track.ByteLength = int64_t(DiscSectors / Tracks) * RawSectorBytes;
        track.Fill = [](int64_t Offset, uint8_t *Dest, int Count) {
            const auto &n = Noise();
            while (Count > 0) {
                const size_t at = size_t(Offset % int64_t(n.size()));
                const int take = int(std::min<size_t>(size_t(Count), n.size() - at));
                std::memcpy(Dest, n.data() + at, size_t(take));
                Dest += take;
                Offset += take;
                Count -= take;
            }
        };
        disc.Tracks.push_back(track);
    }
    return disc;
}

struct TSetup {
    SimulatedCdBus Bus;
    std::shared_ptr<SimulatedCdDrive> Drive = std::make_shared<SimulatedCdDrive>("KLSVEND", "SIM-CD");
    TSetup()
    {
        Drive->InsertDisc(Disc());
        Bus.Add("/dev/sr0", Drive);
    }
};

void BM_LoaderWholeDisc(benchmark::State &State)
{
    TSetup setup;
    ScopedCdBus scope(setup.Bus);
    std::vector<TStereoFrame> frames(65536);
    double sum = 0;
    for (auto _ : State) {
        TWavLoadScsiCD::ForgetDrives();
        TWavLoadScsiCD cd;
        if (!cd.Open(QStringLiteral("CD0 1")) || cd.NumSamples() != int64_t(DiscSectors) * 588) {
            State.SkipWithError("the disc does not open");
            return;
        }
        int got;
        while ((got = cd.ReadSamples(frames.data(), int(frames.size()))) > 0)
            sum += frames[size_t(got - 1)].Left;
        if (got < 0 || cd.Position() != cd.NumSamples()) {
            State.SkipWithError("the disc does not read to its end");
            return;
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LoaderWholeDisc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same sectors, one READ CD each as the loader sends them, straight from
// the drive layer.
void BM_DriveOnly(benchmark::State &State)
{
    TSetup setup;
    ScopedCdBus scope(setup.Bus);
    std::vector<uint8_t> sector(RawSectorBytes);
    for (auto _ : State) {
        TScsiCDDrive drive("/dev/sr0", 0);
        for (int s = 0; s < DiscSectors; ++s)
            if (!drive.ReadCD(s, 1, RawSectorBytes, sector.data())) {
                State.SkipWithError("READ CD failed");
                return;
            }
        benchmark::DoNotOptimize(sector.data());
    }
}
BENCHMARK(BM_DriveOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double loader = klsbench::TimeOf(t, "BM_LoaderWholeDisc/iterations:3/real_time");
        const double drive = klsbench::TimeOf(t, "BM_DriveOnly/iterations:3/real_time");
        if (loader > 0)
            std::printf("74-minute disc through the loader: %8.1f ms = %.0fx real time (goal: at least 200x)\n",
                        loader * 1e3, DiscSeconds / loader);
        if (loader > 0 && drive > 0)
            std::printf("the same sectors by READ CD alone:  %8.1f ms   loader / drive alone: %.2f\n", drive * 1e3,
                        loader / drive);
    });
}
