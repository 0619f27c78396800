// From Play to the first sound: the program (its own process, a 30-second
// WAV open, offscreen, into a private PulseAudio server) told to play by its
// remote control (again and again, and first after its start), beside paplay started on the same file into the same
// server; each until its first loud sample comes out of the sink's monitor
// (recorded by parec with a short buffer, the same for both). Every start
// begins from silence: the one before is stopped and its sound has ended.
// The WAV is made by sox in the temporary folder.

#include "common/ProgramPlaying.h"
#include "common/RatioReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QString File;
QString Work;

// What the sink plays, read as it comes: 16-bit stereo at 44.1 kHz.
class TMonitor {
public:
    TMonitor()
    {
        m_parec = klsbench::StartChild(QStringLiteral("parec"),
                                       {"-d", "klarisonic_bench.monitor", "--raw", "--format=s16le", "--rate=44100",
                                        "--channels=2", "--latency-msec=5"});
    }
    ~TMonitor() { klsbench::StopChild(m_parec.get()); }
    bool Running() const { return m_parec && m_parec->state() == QProcess::Running; }

    // Reads until a loud sample comes (true) or TimeoutMs passed.
    bool WaitForSound(int TimeoutMs) { return Wait(TimeoutMs, true); }
    // Reads until 300 ms in a row were silent.
    bool WaitForSilence(int TimeoutMs) { return Wait(TimeoutMs, false); }

private:
    bool Wait(int TimeoutMs, bool Sound)
    {
        QElapsedTimer t;
        t.start();
        int quiet = 0;
        while (t.elapsed() < TimeoutMs && Running()) {
            m_parec->waitForReadyRead(5);
            m_pending += m_parec->readAllStandardOutput();
            qsizetype i = 0;
            for (; i + 3 < m_pending.size(); i += 4) {
                int16_t v;
                std::memcpy(&v, m_pending.constData() + i, 2);
                const bool loud = std::abs(int(v)) > 1000;
                if (Sound && loud) {
                    m_pending.clear();
                    return true;
                }
                quiet = loud ? 0 : quiet + 1;
                if (!Sound && quiet >= 44100 * 3 / 10) {
                    m_pending.clear();
                    return true;
                }
            }
            m_pending.remove(0, i);
        }
        return false;
    }

    std::unique_ptr<QProcess> m_parec;
    QByteArray m_pending;
};

// The program's settings for a sound driver: 0 the multimedia devices (ALSA's
// default device), 1 the sound-device library (PulseAudio itself).
QByteArray Driver(int64_t Mode)
{
    return "[Audio]\nDriverMode=" + QByteArray::number(qint64(Mode)) + "\n";
}

void BM_PaplayToSound(benchmark::State &State)
{
    TMonitor monitor;
    if (!monitor.Running()) {
        State.SkipWithError("parec did not start");
        return;
    }
    for (auto _ : State) {
        if (!monitor.WaitForSilence(10000)) {
            State.SkipWithError("the sink does not fall silent");
            return;
        }
        QElapsedTimer t;
        t.start();
        auto paplay = klsbench::StartChild(QStringLiteral("paplay"), {File});
        const bool heard = paplay && monitor.WaitForSound(10000);
        const double seconds = double(t.nsecsElapsed()) * 1e-9;
        klsbench::StopChild(paplay.get());
        if (!heard) {
            State.SkipWithError("no sound within 10 s");
            return;
        }
        State.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PaplayToSound)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The program with the file, taking commands; nothing when it did not start.
std::unique_ptr<klsbench::TProgramInstance> ReadyProgram(const QString &Folder, int64_t Mode)
{
    auto program = std::make_unique<klsbench::TProgramInstance>(Folder, QString(), Driver(Mode), QStringList{File});
    if (!program->Running() || !klsbench::WaitUntil([&] { return program->Send("STOP").value_or(0) == 100; }, 60000))
        return nullptr;
    return program;
}

// Seconds from the program's Play to its first sound out of the sink, once
// the sink is silent; negative when it does not fall silent or no sound comes.
double PlayToSound(const klsbench::TProgramInstance &Program, TMonitor &Monitor)
{
    if (!Monitor.WaitForSilence(10000))
        return -1;
    QElapsedTimer t;
    t.start();
    Program.Send("PLAY");
    return Monitor.WaitForSound(10000) ? double(t.nsecsElapsed()) * 1e-9 : -1;
}

// The first Play of a program just started with the file, as a user meets it.
void BM_ProgramFirstPlayToSound(benchmark::State &State)
{
    TMonitor monitor;
    int run = 0;
    for (auto _ : State) {
        const auto program =
            ReadyProgram(Work + QStringLiteral("/first%1-%2").arg(State.range(0)).arg(run++), State.range(0));
        const double seconds = program && monitor.Running() ? PlayToSound(*program, monitor) : -1;
        if (seconds < 0) {
            State.SkipWithError("no sound from the program within 10 s");
            return;
        }
        State.SetIterationTime(seconds);
        program->Send("STOP");
    }
}
BENCHMARK(BM_ProgramFirstPlayToSound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Play again and again from the start, the program kept running.
void BM_ProgramPlayToSound(benchmark::State &State)
{
    TMonitor monitor;
    const auto program = ReadyProgram(Work + QStringLiteral("/program%1").arg(State.range(0)), State.range(0));
    for (auto _ : State) {
        if (program) {
            program->Send("STOP");
            program->Send("REWIND");
        }
        const double seconds = program && monitor.Running() ? PlayToSound(*program, monitor) : -1;
        if (seconds < 0) {
            State.SkipWithError("no sound from the program within 10 s");
            return;
        }
        State.SetIterationTime(seconds);
    }
    program->Send("STOP");
}
BENCHMARK(BM_ProgramPlayToSound)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-playstart-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make the temporary folder\n");
        return 1;
    }
    File = dir.filePath(QStringLiteral("tone.wav"));
    Work = dir.filePath(QStringLiteral("work"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", File, "synth", "30", "sine", "440"});
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0) {
        std::fprintf(stderr, "sox did not make the WAV\n");
        return 1;
    }
    // The remote-control sockets and the sound server: folders of the benchmark's own.
    const klsbench::TSocketFolder runtimeFolder(QStringLiteral("run"));
    klsbench::UseRuntimeFolder(runtimeFolder.Path());
    const klsbench::TSocketFolder pulseFolder(QStringLiteral("pulse"));
    klsbench::TPrivatePulse pulse(pulseFolder.Path());
    if (pulse.Address().isEmpty()) {
        std::fprintf(stderr, "PulseAudio did not start\n");
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double paplay = klsbench::TimeOf(t, "BM_PaplayToSound/iterations:8/manual_time");
        const char *const driver[2] = {"ALSA", "PulseAudio"};
        for (int mode = 0; mode < 2; ++mode) {
            const std::string arg = "/" + std::to_string(mode);
            const double again = klsbench::TimeOf(t, "BM_ProgramPlayToSound" + arg + "/iterations:8/manual_time");
            const double first = klsbench::TimeOf(t, "BM_ProgramFirstPlayToSound" + arg + "/iterations:5/manual_time");
            if (paplay <= 0)
                continue;
            if (first > 0)
                std::printf("First Play after the start, %-11s ours %7.1f ms   paplay %7.1f ms   ratio %.2f  (goal near 1)\n",
                            driver[mode], first * 1e3, paplay * 1e3, first / paplay);
            if (again > 0)
                std::printf("Play again, %-27s ours %7.1f ms   paplay %7.1f ms   ratio %.2f  (goal near 1)\n",
                            driver[mode], again * 1e3, paplay * 1e3, again / paplay);
        }
    });
}
