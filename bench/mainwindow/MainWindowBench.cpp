// The main window's costs that a user notices:
//  - start of the program to its main window's first drawing beside the
//    start of a plain Qt main window (a menu bar and a central widget) to
//    its first drawing, each a process of its own, in pairs (ours, then the
//    plain one), offscreen and on a private X server, the medians of each
//    side compared (goal: at most 1.5 times), and opening a 1-hour
//    44.1 kHz stereo WAV up to its first drawn status against a 1-minute
//    one (goal: ratio near 1);
//  - resident memory of the program (build/bin/klarisonic, its own
//    process) with a 2-hour document open against the empty program
//    (goal: less than 50 MB more);
//  - playing a 10-minute WAV in the program as a user runs it (its own
//    process with the default window, offscreen and on a private X server,
//    into a private PulseAudio server): the process's CPU over a stretch of
//    playing as a share of one core, beside paplay playing the same file and
//    beside the idle program (the same file open, stopped), all measured over
//    the same stretch (goal: at most 3 %);
//  - the longest gap heard while the GUI thread is held busy: the main
//    window in this process plays a tone through ALSA into the private
//    PulseAudio server, whose sink's monitor parec records, while the GUI
//    thread spins for 500 ms five times (goal: 0 ms; beside it the tone's
//    own longest quiet stretch in its file);
//  - from an effect switched on or off while a tone plays to its sound, the
//    same way: the limiter on and off again, each time found in what the
//    sink's monitor recorded, less the delay from Play to the first sound
//    in the same run (which holds the recording's own; goal: at most 50 ms).
// The WAV files are made by sox in the temporary folder.

#include "common/BenchPaths.h"
#include "common/ProgramPlaying.h"
#include "common/RatioReport.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "mainwindow/forms/KlsMain.h"

#include "filters/core/effects/EffectsChain.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/IniFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <memory>
#include <regex>
#include <vector>

namespace {

struct TFiles {
    QString Minute, TenMinutes, Hour, TwoHours, Data, Work;
} Files;

bool MakeWav(const QString &Path, int Seconds)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", Path, "synth",
                                      QString::number(Seconds), "sine", "440", "sine", "660"});
    return sox.waitForFinished(600000) && sox.exitCode() == 0;
}

// Sound whose level and spectrum move as music's do: noise under a beating
// tone, swelling and fading a few times a second.
bool MakeMovingWav(const QString &Path, int Seconds)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-c", "2", "-b", "16", Path, "synth",
                                      QString::number(Seconds), "pinknoise", "synth", QString::number(Seconds),
                                      "sine", "amod", "3", "tremolo", "1.3", "80", "vol", "0.6"});
    return sox.waitForFinished(600000) && sox.exitCode() == 0;
}

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<TMainForm> StartForm(const QStringList &Files)
{
    ParseCommandLine(QStringList{QStringLiteral("klarisonic")} + Files);
    auto form = std::make_unique<TMainForm>();
    while (!form->WindowShown)
        Settle();
    form->StatusBar->repaint();
    return form;
}

// ---- Start and opening -----------------------------------------------------

// The environment of a program run of its own: the prepared per-user
// folder, off screen, or on the X server Display when one is given.
QProcessEnvironment ProgramEnvironment(const QString &Display = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), Files.Data);
    if (Display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), Display);
    }
    return env;
}

// Nanoseconds from starting the probe to its main window's first drawing,
// in a process of its own (so library loading and Qt's own start count on
// both sides); negative when it failed.
double StartToDrawn(const QStringList &Arguments, const QString &Display = QString(),
                    const QString &Probe = QStringLiteral("bench_mainwindow_start_probe"))
{
    QProcess probe;
    probe.setProcessEnvironment(ProgramEnvironment(Display));
    probe.setWorkingDirectory(Files.Work);
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const double started = double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    probe.start(klsbench::BenchFile(Probe), Arguments);
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double drawn = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? drawn - started : -1;
}

// The starts measured in pairs, ours and then the plain window's, one pair
// after the other: drift of the machine during the run (this virtual
// machine's own starts move by half between runs) falls on both sides of a
// pair alike, and the summary sets the medians of each side beside each other.
struct TStartPair {
    double Ours, Plain; // nanoseconds
    double PlainProgram; // the plain window as a program of its own
};
std::vector<TStartPair> StartPairs, StartPairsX;

// One pair, offscreen or on the X server Display; false when a probe failed.
bool MeasureStartPair(std::vector<TStartPair> &Pairs, const QString &Display = QString())
{
    const double ours = StartToDrawn({}, Display);
    const double plain = StartToDrawn({QStringLiteral("--plain")}, Display);
    const double plainProgram = StartToDrawn({}, Display, QStringLiteral("bench_mainwindow_plain_probe"));
    if (ours < 0 || plain < 0 || plainProgram < 0)
        return false;
    Pairs.push_back({ours, plain, plainProgram});
    return true;
}

void BM_StartToShown(benchmark::State &State)
{
    for (auto _ : State) {
        if (!MeasureStartPair(StartPairs)) {
            State.SkipWithError("the start probe failed");
            return;
        }
        State.SetIterationTime(StartPairs.back().Ours * 1e-9);
    }
}
BENCHMARK(BM_StartToShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The reference: a plain Qt main window with a menu and a central widget,
// the second start of each pair (measured on its own only when ours did not
// run).
void BM_PlainMainWindowToShown(benchmark::State &State)
{
    size_t next = 0;
    for (auto _ : State) {
        const double ns =
            next < StartPairs.size() ? StartPairs[next++].Plain : StartToDrawn({QStringLiteral("--plain")});
        if (ns < 0) {
            State.SkipWithError("the start probe failed");
            return;
        }
        State.SetIterationTime(ns * 1e-9);
    }
}
BENCHMARK(BM_PlainMainWindowToShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same pairs on a private X server.
void BM_StartToShownX(benchmark::State &State)
{
    klsbench::TPrivateX x;
    if (x.Display().isEmpty()) {
        State.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : State) {
        if (!MeasureStartPair(StartPairsX, x.Display())) {
            State.SkipWithError("the start probe failed");
            return;
        }
        State.SetIterationTime(StartPairsX.back().Ours * 1e-9);
    }
}
BENCHMARK(BM_StartToShownX)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_PlainMainWindowToShownX(benchmark::State &State)
{
    size_t next = 0;
    for (auto _ : State) {
        if (next >= StartPairsX.size()) {
            State.SkipWithError("measured only beside ours");
            return;
        }
        State.SetIterationTime(StartPairsX[next++].Plain * 1e-9);
    }
}
BENCHMARK(BM_PlainMainWindowToShownX)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n == 0 ? -1 : n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// The pairs in the order measured, then the medians of each side and their
// ratio; beside them the plain window as a program of its own (Qt Widgets
// alone), whose ratio holds what loading the program's libraries costs.
void PrintStartPairs(const char *What, const std::vector<TStartPair> &Pairs)
{
    if (Pairs.empty())
        return;
    std::printf("%-40s pairs (ours/plain/plain program ms):", What);
    std::vector<double> ours, plain, plainProgram;
    for (const TStartPair &p : Pairs) {
        std::printf(" %.1f/%.1f/%.1f", p.Ours * 1e-6, p.Plain * 1e-6, p.PlainProgram * 1e-6);
        ours.push_back(p.Ours);
        plain.push_back(p.Plain);
        plainProgram.push_back(p.PlainProgram);
    }
    const double o = Median(ours), r = Median(plain), q = Median(plainProgram);
    std::printf("\n%-40s ours %7.1f ms   plain Qt main window %7.1f ms   ratio %.2f  (medians of %zu pairs; goal "
                "<= 1.5)\n",
                What, o * 1e-6, r * 1e-6, o / r, Pairs.size());
    std::printf("%-40s the plain window as a program of its own %7.1f ms   ratio %.2f  (the program's libraries "
                "loaded on top)\n",
                "", q * 1e-6, o / q);
}

// The first line of /proc/cpuinfo's "model name" and the number of cores.
std::string CpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    QString model;
    int cores = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("model name")) {
                ++cores;
                if (model.isEmpty())
                    model = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
            }
    return QStringLiteral("%1, %2 cores").arg(model.isEmpty() ? QStringLiteral("unknown CPU") : model).arg(cores)
        .toStdString();
}

// The 1-, 5- and 15-minute load averages.
std::string Load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ').toStdString() : "unknown";
}

// ALSA's list of PCM devices, read as the program's start reads it (the main
// window's constructor waits for it): how many and how long the first
// listing of this process took. Cards, their plug-ins and a sound server
// asked by ALSA's PulseAudio plug-in make it differ between machines.
std::string AlsaDeviceList()
{
    QElapsedTimer t;
    t.start();
    void **hints = nullptr;
    int count = 0;
    if (snd_device_name_hint(-1, "pcm", &hints) >= 0 && hints) {
        for (void **h = hints; *h; ++h)
            ++count;
        snd_device_name_free_hint(hints);
    }
    char text[96];
    std::snprintf(text, sizeof text, "%d PCM devices listed in %.1f ms", count, double(t.nsecsElapsed()) * 1e-6);
    return text;
}

// How much of fontconfig's cache files (the system's and the user's) lies in
// memory: a start after the caches fell out of memory (a cold cache) reads
// them from the disk; one whose fonts changed since has no valid file for
// them and scans the fonts themselves.
std::string FontCacheState()
{
    QStringList folders{QStringLiteral("/var/cache/fontconfig")};
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
    folders << cacheHome + QStringLiteral("/fontconfig");
    const long page = ::sysconf(_SC_PAGESIZE);
    qint64 pages = 0, resident = 0;
    int files = 0;
    for (const QString &folder : folders)
        for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.cache-*")}, QDir::Files)) {
            const int fd = ::open(QFile::encodeName(file.filePath()).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || file.size() <= 0) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            const size_t length = size_t(file.size());
            void *map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
            ::close(fd);
            if (map == MAP_FAILED)
                continue;
            std::vector<unsigned char> in((length + size_t(page) - 1) / size_t(page));
            if (::mincore(map, length, in.data()) == 0) {
                ++files;
                pages += qint64(in.size());
                for (unsigned char c : in)
                    resident += c & 1;
            }
            ::munmap(map, length);
        }
    if (files == 0)
        return "cold (no fontconfig cache files: each start scans the fonts)";
    const double share = double(resident) / double(pages);
    char text[160];
    std::snprintf(text, sizeof text, "%s (%.0f %% of %d cache files, %.1f MB, in memory)",
                  share >= 0.9 ? "warm" : "cold", share * 100, files, double(pages * page) / 1e6);
    return text;
}

void BM_OpenToStatus(benchmark::State &State)
{
    auto form = StartForm({});
    const QString &file = State.range(0) == 60 ? Files.Minute : Files.Hour;
    for (auto _ : State) {
        if (!form->OpenFileIntoSlot(file, true, false, 1.0f)) {
            State.SkipWithError("open failed");
            return;
        }
        form->StatusBar->repaint();
    }
}
BENCHMARK(BM_OpenToStatus)->Arg(60)->Arg(3600)->Unit(benchmark::kMillisecond);

// ---- Playing, as a user pays it --------------------------------------------

// Seconds of playing measured, after the instances settled.
double PlayingSeconds = 20;

// Percent of a core over the stretch: the playing program offscreen and on
// X, the idle one offscreen and on X, and paplay.
struct TPlayingShares {
    double Playing[2] = {-1, -1};
    double Idle[2] = {-1, -1};
    double Paplay = -1;
} PlayingShares;

void BM_PlayingProgram(benchmark::State &State)
{
    for (auto _ : State) {
        klsbench::TPrivateX x;
        if (x.Display().isEmpty()) {
            State.SkipWithError("Xvfb did not start");
            return;
        }
        const QStringList file{Files.TenMinutes};
        // Two playing and two idle instances, offscreen and on X, and the
        // plain player, all at once: every figure sees the same load.
        std::vector<std::unique_ptr<klsbench::TProgramInstance>> programs;
        for (int i = 0; i < 4; ++i)
            programs.push_back(std::make_unique<klsbench::TProgramInstance>(
                Files.Work + QStringLiteral("/instance%1").arg(i), i % 2 ? x.Display() : QString(), QByteArray(),
                file));
        for (auto &p : programs)
            if (!p->Running()) {
                State.SkipWithError("the program did not start");
                return;
            }
        // A program still starting refuses commands: asked again until it
        // takes them.
        for (int i = 2; i < 4; ++i)
            if (!klsbench::WaitUntil([&] { return programs[size_t(i)]->Send("STOP").value_or(0) == 100; }, 30000)) {
                State.SkipWithError("the program does not stop");
                return;
            }
        auto paplay = klsbench::StartChild(QStringLiteral("paplay"), file);
        if (!paplay || !klsbench::WaitUntil([&] { return programs[0]->Playing() && programs[1]->Playing(); }, 30000)) {
            State.SkipWithError("not playing");
            return;
        }
        // The windows drawn, the start behind them.
        QThread::msleep(3000);
        const std::vector<double> shares = klsbench::CpuShares(
            {programs[0]->Pid(), programs[1]->Pid(), programs[2]->Pid(), programs[3]->Pid(), paplay->processId()},
            PlayingSeconds);
        if (!programs[0]->Playing() || !programs[1]->Playing() || paplay->state() != QProcess::Running) {
            State.SkipWithError("playing stopped before the stretch ended");
            return;
        }
        PlayingShares = {{shares[0], shares[1]}, {shares[2], shares[3]}, shares[4]};
        klsbench::StopChild(paplay.get());
        State.SetIterationTime(shares[0] / 100 * PlayingSeconds);
    }
}
BENCHMARK(BM_PlayingProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- Playing while the GUI thread is busy --------------------------------

// The longest stretch without a loud sample (above 3000 of 32767) from the
// first loud one on, in ms, of 16-bit stereo PCM (the left channel).
double LongestQuietMs(const QByteArray &Pcm, int Rate)
{
    qsizetype quiet = 0, longest = 0;
    bool sounding = false;
    for (qsizetype i = 0; i + 3 < Pcm.size(); i += 4) {
        int16_t v;
        std::memcpy(&v, Pcm.constData() + i, 2);
        const bool loud = std::abs(int(v)) > 3000;
        sounding = sounding || loud;
        if (!sounding)
            continue;
        quiet = loud ? 0 : quiet + 1;
        longest = std::max(longest, quiet);
    }
    return double(longest) * 1000.0 / Rate;
}

// A 44.1 kHz stereo tone made by sox from Synth (after "synth").
bool SoxTone(const QString &File, const QStringList &Synth)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              QStringList{"-n", "-r", "44100", "-c", "2", "-b", "16", File, "synth"} + Synth);
    return sox.waitForFinished(60000) && sox.exitCode() == 0;
}

// parec records the bench sink's monitor into File.
bool StartMonitorCapture(QProcess &Capture, const QString &File)
{
    Capture.setStandardOutputFile(File);
    Capture.start(QStringLiteral("parec"), {"-d", "klarisonic_bench.monitor", "--raw", "--format=s16le",
                                            "--rate=44100", "--channels=2", "--latency-msec=20"});
    return Capture.waitForStarted(30000);
}

struct TBusyGap {
    double HeardMs = -1; // the longest gap heard
    double OwnMs = -1;   // the tone's own, in its file
} BusyGap;

void BM_GapWhileGuiBusy(benchmark::State &State)
{
    for (auto _ : State) {
        const QString tone = Files.Work + QStringLiteral("/busy-tone.wav");
        const QString heard = Files.Work + QStringLiteral("/busy-heard.raw");
        QFile file(tone);
        if (!SoxTone(tone, {"20", "sine", "997", "vol", "0.5"}) || !file.open(QIODevice::ReadOnly)) {
            State.SkipWithError("sox made no tone");
            return;
        }
        const double own = LongestQuietMs(file.readAll().mid(44), 44100);
        QProcess capture;
        if (!StartMonitorCapture(capture, heard)) {
            State.SkipWithError("parec did not start");
            return;
        }
        kls::mm::SelectPcmBackend("alsa");
        {
            std::unique_ptr<TMainForm> form = StartForm({tone});
            const bool playing = klsbench::WaitUntil(
                [&] {
                    Settle();
                    return QFileInfo(heard).size() > 4 * 44100;
                },
                30000);
            if (playing) {
                // Five handlers that keep the GUI thread for 500 ms, the
                // event loop running in between.
                for (int i = 0; i < 5; ++i) {
                    QElapsedTimer busy;
                    busy.start();
                    while (busy.elapsed() < 500) {
                    }
                    busy.restart();
                    while (busy.elapsed() < 300)
                        Settle();
                }
            }
            form.reset();
            kls::mm::SelectPcmBackend("virtual");
            klsbench::StopChild(&capture);
            if (!playing) {
                State.SkipWithError("nothing was heard");
                return;
            }
        }
        QFile pcm(heard);
        if (!pcm.open(QIODevice::ReadOnly)) {
            State.SkipWithError("nothing was recorded");
            return;
        }
        // Up to the stop: the last 0.1 s before it was recorded may hold its fade.
        QByteArray recorded = pcm.readAll();
        recorded.chop(4 * 4410);
        BusyGap = {LongestQuietMs(recorded, 44100), own};
        State.SetIterationTime(BusyGap.HeardMs / 1000.0);
    }
}
BENCHMARK(BM_GapWhileGuiBusy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- An effect switched while playing ------------------------------------

// The left channel of 16-bit stereo PCM.
std::vector<int> LeftChannel(const QByteArray &Pcm)
{
    std::vector<int> left;
    for (qsizetype i = 0; i + 3 < Pcm.size(); i += 4) {
        int16_t v;
        std::memcpy(&v, Pcm.constData() + i, 2);
        left.push_back(v);
    }
    return left;
}

// Where the tone's peak over one of its periods (45 frames at 44.1 kHz)
// first falls below Level (Falling) or rises above it, from From on; -1 when
// it never does.
qsizetype LevelChange(const std::vector<int> &Left, size_t From, int Level, bool Falling)
{
    constexpr size_t Period = 45;
    for (size_t at = From; at + Period <= Left.size(); ++at) {
        int peak = 0;
        for (size_t i = at; i < at + Period; ++i)
            peak = std::max(peak, std::abs(Left[i]));
        if (Falling ? peak < Level : peak > Level)
            return qsizetype(at);
    }
    return -1;
}

struct TSwitchDelay {
    double OnMs = 0, OffMs = 0;
    bool Measured = false;
} SwitchDelay;

void BM_EffectSwitchToHeard(benchmark::State &State)
{
    for (auto _ : State) {
        // Near full scale: the limiter's defaults bend it to 75 %.
        const QString tone = Files.Work + QStringLiteral("/switch-tone.wav");
        const QString heard = Files.Work + QStringLiteral("/switch-heard.raw");
        if (!SoxTone(tone, {"30", "sine", "997.25", "gain", "-n", "-0.05"})) {
            State.SkipWithError("sox made no tone");
            return;
        }
        kls::mm::SelectPcmBackend("alsa");
        QProcess capture;
        qint64 onAt = 0, offAt = 0;
        bool measured = false;
        {
            std::unique_ptr<TMainForm> form = StartForm({tone});
            form->BtnEffects->SetDown(true);
            form->BtnEffects->Click();
            measured = form->EffectsForm && klsbench::WaitUntil(
                                                [&] {
                                                    Settle();
                                                    return form->Session->Playing();
                                                },
                                                30000);
            if (measured) {
                // Played again from the start by Play while parec listens.
                form->Session->StopPlayback();
                form->Session->Seek(0);
                measured = StartMonitorCapture(capture, heard) &&
                           klsbench::WaitUntil([&] { return QFileInfo(heard).size() > 4 * 44100 / 5; }, 30000);
            }
            QElapsedTimer clock;
            clock.start();
            auto limiter = [&](bool On) {
                const qint64 at = clock.elapsed();
                form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)
                    ->setCheckState(On ? Qt::Checked : Qt::Unchecked);
                return at;
            };
            auto playFor = [&](int Ms) {
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < Ms)
                    Settle();
            };
            if (measured) {
                form->Session->Play();
                playFor(1000);
                onAt = limiter(true);
                playFor(1000);
                offAt = limiter(false);
                playFor(1500);
            }
            form.reset();
            kls::mm::SelectPcmBackend("virtual");
            klsbench::StopChild(&capture);
        }
        QFile pcm(heard);
        if (!measured || !pcm.open(QIODevice::ReadOnly)) {
            State.SkipWithError("nothing was recorded");
            return;
        }
        const std::vector<int> left = LeftChannel(pcm.readAll());
        const auto first = std::find_if(left.begin(), left.end(), [](int v) { return std::abs(v) > 3000; });
        const qsizetype from = first == left.end() ? -1 : qsizetype(first - left.begin());
        const qsizetype on = from < 0 ? -1 : LevelChange(left, size_t(from) + 882, 28672, true);
        const qsizetype off = on < 0 ? -1 : LevelChange(left, size_t(on), 28672, false);
        if (off < 0) {
            State.SkipWithError("the limiter was not heard");
            return;
        }
        auto delayMs = [&](qsizetype Heard, qint64 SwitchedAt) {
            return double(Heard - from) * 1000.0 / 44100 - double(SwitchedAt);
        };
        SwitchDelay = {delayMs(on, onAt), delayMs(off, offAt), true};
        State.SetIterationTime(std::max(0.0, std::max(SwitchDelay.OnMs, SwitchDelay.OffMs)) / 1000.0);
    }
}
BENCHMARK(BM_EffectSwitchToHeard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- Memory of the program in its own process --------------------------------

// Resident kB of the program a few seconds after it started with Arguments.
long ProgramResidentKB(const QStringList &Arguments)
{
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment());
    program.start(klsbench::ProgramFile(QStringLiteral("klarisonic")), Arguments);
    if (!program.waitForStarted(10000))
        return -1;
    long kb = -1;
    for (int i = 0; i < 40 && program.state() == QProcess::Running; ++i) {
        QThread::msleep(100);
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly))
            break;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                kb = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    program.kill();
    program.waitForFinished(5000);
    return kb;
}

// Whether the "--benchmark_filter" of the command line (a regular
// expression, "-" in front negates it) selects a benchmark of this name;
// without a filter every one runs.
bool Selected(int argc, char **argv, const char *Name)
{
    static const char option[] = "--benchmark_filter=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, sizeof option - 1) != 0)
            continue;
        std::string filter = argv[i] + sizeof option - 1;
        const bool negated = !filter.empty() && filter[0] == '-';
        if (negated)
            filter.erase(0, 1);
        try {
            return std::regex_search(Name, std::regex(filter)) != negated;
        } catch (const std::regex_error &) {
            return true;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-mainwindow-XXXXXX"));
    Files.Minute = dir.filePath(QStringLiteral("one-minute.wav"));
    Files.Hour = dir.filePath(QStringLiteral("one-hour.wav"));
    Files.TwoHours = dir.filePath(QStringLiteral("two-hours.wav"));
    Files.TenMinutes = dir.filePath(QStringLiteral("ten-minutes.wav"));
    Files.Data = dir.filePath(QStringLiteral("data"));
    Files.Work = dir.filePath(QStringLiteral("work"));
    // A run of the start figures alone ("--benchmark_filter=Shown") makes
    // no files and measures no memory: both take far longer than the starts.
    const bool withFiles = Selected(argc, argv, "BM_OpenToStatus");
    const bool playing = Selected(argc, argv, "BM_PlayingProgram") || Selected(argc, argv, "BM_GapWhileGuiBusy") ||
                         Selected(argc, argv, "BM_EffectSwitchToHeard");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make the temporary folder\n");
        return 1;
    }
    // The remote-control sockets of the program instances and the sound
    // server: in folders of the benchmark's own.
    const klsbench::TSocketFolder runtimeFolder(QStringLiteral("run"));
    klsbench::UseRuntimeFolder(runtimeFolder.Path());
    const klsbench::TSocketFolder pulseFolder(QStringLiteral("pulse"));
    std::unique_ptr<klsbench::TPrivatePulse> pulse;
    if (playing) {
        if (const QByteArray seconds = qgetenv("KLS_BENCH_PLAY_SECONDS"); seconds.toDouble() > 0)
            PlayingSeconds = seconds.toDouble();
        std::printf("Making the 10-minute WAV file in %s with sox, starting PulseAudio ...\n", qPrintable(dir.path()));
        std::fflush(stdout);
        pulse = std::make_unique<klsbench::TPrivatePulse>(pulseFolder.Path());
        if (!MakeMovingWav(Files.TenMinutes, 600) || pulse->Address().isEmpty()) {
            std::fprintf(stderr, "cannot make the 10-minute file or start PulseAudio in %s\n", qPrintable(dir.path()));
            return 1;
        }
    }
    if (withFiles) {
        std::printf("Making the 1-minute, 1-hour and 2-hour WAV files in %s with sox ...\n", qPrintable(dir.path()));
        std::fflush(stdout);
        if (!MakeWav(Files.Minute, 60) || !MakeWav(Files.Hour, 3600) || !MakeWav(Files.TwoHours, 7200)) {
            std::fprintf(stderr, "cannot make the WAV files in %s\n", qPrintable(dir.path()));
            return 1;
        }
    }
    // A per-user folder of the benchmark's own, set up as after a first
    // start: work folders chosen, the start warning's "do not show again"
    // ticked, the audio set up; no splash, sound or wizard to wait for.
    // The settings file is the program's: the start probe and the program
    // read it, and so do the main windows made here.
    qputenv("XDG_DATA_HOME", Files.Data.toLocal8Bit());
    InitKlsCfg(klsbench::ProgramFile(QStringLiteral("klarisonic")));
    {
        const QString &work = Files.Work;
        QDir().mkpath(work);
        TIniFile ini(CfgIniFileName());
        for (const char *key : {"Load", "Save", "Recorder", "Temp", "Peak"})
            ini.WriteString(QStringLiteral("Path"), QString::fromLatin1(key), work);
        const char *const settings[][3] = {{"Flags", "StartupWarning", "0"},    {"Flags", "DeviceWizardOk", "1"},
                                           {"Flags", "Wizard", "0"},            {"Window", "WelcomeScreen", "0"},
                                           {"Window", "WelcomeSound", "0"},     {"MainForm", "SkipCheckTempFile", "1"},
                                           {"Flags", "ReloadLastFile", "0"},    {"Flags", "ReloadLastEditors", "0"}};
        for (const auto &s : settings)
            ini.WriteString(QString::fromLatin1(s[0]), QString::fromLatin1(s[1]), QString::fromLatin1(s[2]));
    }
    InitKlsCfg(klsbench::ProgramFile(QStringLiteral("klarisonic")));
    const long empty = withFiles ? ProgramResidentKB({}) : -1;
    const long twoHours = withFiles ? ProgramResidentKB({Files.TwoHours}) : -1;

    kls::mm::SelectPcmBackend("virtual");
    kls::mm::VirtualPcmBackend::Instance().Reset();
    const std::string fontsBefore = FontCacheState(), loadBefore = Load(), alsa = AlsaDeviceList();
    return klsbench::RunWithSummary(argc, argv, [&](const klsbench::TTimes &t) {
        if (!StartPairs.empty() || !StartPairsX.empty()) {
            std::printf("%-40s %s\n", "Runs on:", CpuModel().c_str());
            std::printf("%-40s offscreen (QT_QPA_PLATFORM=offscreen) and xcb on Xvfb\n", "Qt platforms:");
            std::printf("%-40s before the starts %s; after them %s\n", "Font cache:", fontsBefore.c_str(),
                        FontCacheState().c_str());
            std::printf("%-40s before %s, after %s (1, 5, 15 minutes)\n", "Load of the machine:", loadBefore.c_str(),
                        Load().c_str());
            std::printf("%-40s %s (the start waits for this list)\n", "Sound devices:", alsa.c_str());
        }
        PrintStartPairs("Start to the main window drawn:", StartPairs);
        PrintStartPairs("Start to the main window drawn, under X:", StartPairsX);
        const double minute = klsbench::TimeOf(t, "BM_OpenToStatus/60");
        const double hour = klsbench::TimeOf(t, "BM_OpenToStatus/3600");
        if (minute > 0 && hour > 0)
            std::printf("%-40s 1 hour %7.2f ms   1 minute %7.2f ms   ratio %.2f  (goal near 1)\n",
                        "Open to the first drawn status:", hour * 1e3, minute * 1e3, hour / minute);
        if (empty > 0 && twoHours > 0)
            std::printf("%-40s 2-hour document %6.1f MB   empty %6.1f MB   more %6.1f MB  (goal < 50 MB more)\n",
                        "Resident memory of the program:", twoHours / 1024.0, empty / 1024.0,
                        (twoHours - empty) / 1024.0);
        const TPlayingShares &p = PlayingShares;
        const char *const where[2] = {"Playing a 10-minute WAV, offscreen:", "Playing a 10-minute WAV, under X:"};
        for (int i = 0; i < 2; ++i)
            if (p.Playing[i] >= 0 && p.Paplay > 0)
                std::printf("%-40s ours %5.2f %% of a core   paplay %5.2f %%   idle program %5.2f %%   ratio to paplay "
                            "%.1f  (goal <= 1 %%)\n",
                            where[i], p.Playing[i], p.Paplay, p.Idle[i], p.Playing[i] / p.Paplay);
        if (BusyGap.HeardMs >= 0)
            std::printf("%-40s heard %6.1f ms   the tone's own %5.2f ms  (goal 0 ms more than its own)\n",
                        "Longest gap, GUI thread busy 5 x 500 ms:", BusyGap.HeardMs, BusyGap.OwnMs);
        if (SwitchDelay.Measured)
            std::printf("%-40s on %6.1f ms   off %6.1f ms  less Play to the first sound, same run  (goal <= 50 ms)\n",
                        "Effect switched to heard:", SwitchDelay.OnMs, SwitchDelay.OffMs);
    });
}
