// The share of one core that recording takes: each iteration records one
// second of 44.1 kHz stereo from the virtual-clock capture device in 20 ms
// ticks, as the main window's timer does, so its time per iteration is the
// share of a core. With nothing on, the blocks only go into the document's
// store; with the level meter and one real-time filter on, each block also
// passes the limiter and each tick feeds the meter one feed of frames, as the
// main window does at 50 feeds per second. Goal: < 5 % of a core with both on.

#include "common/RatioReport.h"

#include "devices/core/WavInpAlsa.h"
#include "filters/core/dynamics/Limiter.h"
#include "foundation/forms/controls/VclxAudioLevelVolumePanel.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>

#include <cmath>
#include <cstdio>

namespace {

constexpr int Rate = 44100;
constexpr int Tick = 20;

void BM_RecordOneSecond(benchmark::State &State)
{
    const bool on = State.range(0) == 1;
    auto &vb = kls::mm::VirtualPcmBackend::Instance();
    vb.Reset();
    // A 440 Hz tone at half scale, so the limiter and the meter have work.
    vb.SetInputGenerator([](uint8_t *Dest, int Bytes, int64_t Offset) {
        for (int i = 0; i < Bytes; ++i) {
            const int64_t pos = Offset + i;
            const int64_t frame = pos / 4;
            const auto v = uint16_t(int16_t(std::lrint(16384.0 * std::sin(frame * 2.0 * M_PI * 440.0 / Rate))));
            Dest[i] = uint8_t(pos % 2 == 0 ? v & 0xFF : v >> 8);
        }
    });
    TWavInpAlsa in;
    in.SetFrequency(Rate);
    in.SetBufferSize(5 * Rate * 4);
    in.SetOpen(true);
    in.SetStart(true);
    TWavTmp tmp;
    tmp.Open(QString(), nullptr, false);
    TLimiter limiter;
    TVclxAudioLevelVolumePanel meter;
    meter.resize(200, 20);
    TKlsRecordPump pump;
    pump.Input = &in;
    pump.Tmp = &tmp;
    if (on) {
        limiter.SetFrequency(Rate);
        limiter.ResetState();
        pump.Filters.push_back(&limiter);
        pump.OnBlock = [&](const TStereoFrame *Frames, int Count, bool) {
            // One feed per tick covers a tick of audio: 882 frames.
            for (int i = 0; i < Count; ++i)
                meter.SetLevels(Frames[i].Left, Frames[i].Right);
        };
    }
    for (auto _ : State) {
        for (int t = 0; t < 1000 / Tick; ++t) {
            vb.Advance(Tick);
            QCoreApplication::processEvents();
            if (pump.Pump() != TRecordStop::None)
                State.SkipWithError("the store refused a block");
        }
        if (pump.Length > int64_t(Rate) * 120) {
            State.PauseTiming();
            pump.Length = 0;
            State.ResumeTiming();
        }
    }
    in.SetStart(false);
}
// 0: nothing on; 1: the level meter and the limiter.
BENCHMARK(BM_RecordOneSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kls::mm::SelectPcmBackend("virtual");
    return klsbench::RunWithSummary(argc, argv, [&](const klsbench::TTimes &t) {
        const double plain = klsbench::TimeOf(t, "BM_RecordOneSecond/0/iterations:60");
        const double on = klsbench::TimeOf(t, "BM_RecordOneSecond/1/iterations:60");
        if (plain > 0 && on > 0)
            std::printf("%-40s meters and limiter on %.3f %% of a core   nothing on %.3f %%  (goal < 5 %%)\n",
                        "Recording 44.1 kHz stereo:", on * 100, plain * 100);
    });
}
