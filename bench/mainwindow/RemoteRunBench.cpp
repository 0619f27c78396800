// A filter and a save as the running program's remote control runs them,
// beside the same engine run in this process and the outside tool that does
// the like job, over 10 minutes of 44.1 kHz stereo pink noise:
//  - EDIT PROCESS FILTER HIPASS beside the high-pass filter's offline run
//    from its stored settings, and sox highpass 20;
//  - EDIT PROCESS FILTER FFTNOISE beside the FFT noise filter's offline run
//    (profile learned from the range, then reduced), and sox noiseprof +
//    noisered;
//  - SAVE to an MP3 file beside the save driver writing the same document to
//    MP3 (the encoder's defaults: 192 kbit/s, stereo, quality 2), and lame
//    at those settings (-b 192 -q 2 -m s), at its own (-b 192: joint stereo,
//    quality 3) and with each of the two settings alone, so that what each
//    costs shows; the engine's save and lame at the same settings also run
//    in turns.
// Goal: the program's run costs at most 10 % more than the engine's
// (ratio <= 1.10), and the save at most 10 % more than lame at the same
// settings.
//
// Beside them, each filter's engine run with its output kept, as the
// program's undo keeps the frames each run replaced: every run then writes
// into memory the process never had, as each of the program's runs does,
// while the engine run proper reuses the memory its previous run gave back.
//
// The program runs offscreen with the document loaded, the whole range
// selected; a command is timed from its sending to the answer of the STATUS
// command sent after it, once the program has fallen quiet (its peaks worked
// out). The engine runs on a store opened over the same WAV file, in memory.
// Besides the times, the CPU time each side's process spent on a run: on a
// shared machine the wall times stretch with its load far more.

#include "common/ProgramPlaying.h"
#include "common/RatioReport.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterRegistry.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "saving/core/SaveDriver.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 600;
constexpr qint64 Frames = qint64(Seconds) * Rate;

struct TFiles {
    QString Work, In, Out, Mp3, Profile;
} Files;

// Seconds of CPU per run, by case ("Remote/HIPASS", ...).
std::map<std::string, double> CpuPerRun;

void NoteCpu(const benchmark::State &State, const std::string &Name, double Seconds)
{
    if (State.iterations() > 0 && !State.error_occurred())
        CpuPerRun[Name] = Seconds / double(State.iterations());
}

double OwnCpuSeconds()
{
    return klsbench::ProcessCpuSeconds(QCoreApplication::applicationPid());
}

// CPU seconds of the children this process has waited for.
double ChildrenCpuSeconds()
{
    rusage usage{};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool Run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A document in memory over the WAV file, as the program's LOAD opens it.
bool OpenDocument(TWav &Wav)
{
    auto *loader = new TWavLoadRiffPCM;
    if (!loader->Open(Files.In)) {
        delete loader;
        return false;
    }
    InitWav(Wav, Files.In, Rate, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, true);
    Wav.NumSamples = int32_t(loader->NumSamples());
    return Wav.Tmp->Open(QString(), loader, true);
}

// The filters by the remote control's word and their ids.
struct TFilterCase {
    const char *Word;
    const char *Id;
};
constexpr TFilterCase FilterCases[] = {{"HIPASS", "fiHiPass"}, {"FFTNOISE", "fiFFTNoise"}};

// One engine run of a filter over a document opened into Wav; the error's
// text, or nothing.
const char *EngineFilterOnce(TFilterSetup &Setup, TWav &Wav)
{
    if (!OpenDocument(Wav))
        return "cannot open the WAV file";
    TFilterFormat format;
    format.Frequency = Rate;
    format.Stereo = true;
    format.DocumentFrames = Wav.NumSamples;
    TFilterJobEvents events;
    bool modified = false;
    if (Setup.Run(*Wav.Tmp, 0, Wav.NumSamples - 1, format, events, modified) != TFilterRunResult::Done)
        return "the run failed";
    return nullptr;
}

void BM_EngineFilter(benchmark::State &State, const TFilterCase *Case, bool Kept, const std::string &Name)
{
    const TFilterDescriptor *descriptor = FindFilterDescriptor(QLatin1String(Case->Id));
    if (!descriptor) {
        State.SkipWithError("no such filter");
        return;
    }
    const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
    setup->LoadProfile(QString());
    std::vector<std::unique_ptr<TWav>> kept;
    const double cpu = OwnCpuSeconds();
    for (auto _ : State) {
        auto wav = std::make_unique<TWav>();
        if (const char *error = EngineFilterOnce(*setup, *wav)) {
            State.SkipWithError(error);
            break;
        }
        if (Kept)
            kept.push_back(std::move(wav));
    }
    NoteCpu(State, Name, OwnCpuSeconds() - cpu);
}

// One engine save of the document as MP3; the error's text, or nothing.
const char *EngineSaveMp3Once()
{
    TCfg cfg;
    TWav wav;
    if (!OpenDocument(wav))
        return "cannot open the WAV file";
    TSaveWaveFileOptions save;
    save.FileType = TWavFileType::MP3;
    save.FileFormat = TWavFileFormat::MP3;
    save.ForceMin16 = true;
    save.Loader = wav.Tmp->WavLoad();
    if (!SaveWaveFile(Files.Mp3, wav, 0, wav.NumSamples - 1, cfg, save))
        return "the save failed";
    return nullptr;
}

void BM_EngineSaveMp3(benchmark::State &State)
{
    const double cpu = OwnCpuSeconds();
    for (auto _ : State)
        if (const char *error = EngineSaveMp3Once()) {
            State.SkipWithError(error);
            break;
        }
    NoteCpu(State, "Engine/SAVEMP3", OwnCpuSeconds() - cpu);
}

// Waits until the program has used less than 2 % of a core over a quarter
// of a second: what it posted and its peaks are done.
bool WaitQuiet(const klsbench::TProgramInstance &Program)
{
    return klsbench::WaitUntil(
        [&] {
            const double before = klsbench::ProcessCpuSeconds(Program.Pid());
            QThread::msleep(250);
            const double after = klsbench::ProcessCpuSeconds(Program.Pid());
            return before >= 0 && after >= 0 && after - before < 0.005;
        },
        120000);
}

// The program started in a folder of Name's, the document loaded and all
// selected; the error's text, or nothing.
const char *StartLoaded(std::unique_ptr<klsbench::TProgramInstance> &Program, const char *Name)
{
    Program = std::make_unique<klsbench::TProgramInstance>(Files.Work + QLatin1Char('/') + QLatin1String(Name),
                                                           QString(), QByteArray(), QStringList{});
    klsbench::TProgramInstance &program = *Program;
    if (!program.Running() || !klsbench::WaitUntil([&] { return program.Send("STOP").value_or(0) == 100; }, 60000))
        return "the program does not take commands";
    if (program.Send("LOAD \"" + Files.In.toUtf8() + "\"").value_or(0) != 100
        || !klsbench::WaitUntil([&] { return program.Send("STATUS PLAY TOTALSAMPLES").value_or(-1) == Frames; },
                                300000))
        return "the document did not load";
    if (program.Send("EDIT SELECT ALL").value_or(0) != 100)
        return "the selection was refused";
    return nullptr;
}

// One command, sent once the program has fallen quiet and timed to the
// answer of the STATUS command after it: its seconds, and the program's CPU
// seconds added to Cpu; negative when it failed.
double RemoteOnce(klsbench::TProgramInstance &Program, const QByteArray &Command, double &Cpu)
{
    if (!WaitQuiet(Program))
        return -1;
    QElapsedTimer t;
    t.start();
    const double cpuBefore = klsbench::ProcessCpuSeconds(Program.Pid());
    const qint64 answer = Program.Send(Command, 600000).value_or(-1);
    const bool done = answer == 100 && Program.Send("STATUS PLAY TOTALSAMPLES").value_or(-1) == Frames;
    const double seconds = double(t.nsecsElapsed()) * 1e-9;
    Cpu += klsbench::ProcessCpuSeconds(Program.Pid()) - cpuBefore;
    return done ? seconds : -1;
}

// The program's command and, where Engine is given, the engine's run after
// each, in turns, so that a slow spell of the machine falls on both sides
// alike: each pair's times (program, engine) by case.
std::map<std::string, std::vector<std::pair<double, double>>> Pairs;

// Command sent to a program with the document loaded and all selected; with
// Engine, the engine's run after each command.
void RemoteRun(benchmark::State &State, const QByteArray &Command, const char *Name,
               const std::function<const char *()> &Engine = {})
{
    std::unique_ptr<klsbench::TProgramInstance> program;
    if (const char *error = StartLoaded(program, (std::string(Name) + (Engine ? "-turns" : "")).c_str())) {
        State.SkipWithError(error);
        return;
    }
    double cpu = 0;
    for (auto _ : State) {
        const double seconds = RemoteOnce(*program, Command, cpu);
        if (seconds < 0) {
            State.SkipWithError("the command failed or the program did not fall quiet");
            break;
        }
        State.SetIterationTime(seconds);
        if (!Engine)
            continue;
        QElapsedTimer t;
        t.start();
        if (const char *error = Engine()) {
            State.SkipWithError(error);
            break;
        }
        Pairs[Name].emplace_back(seconds, double(t.nsecsElapsed()) * 1e-9);
    }
    if (!Engine)
        NoteCpu(State, std::string("Remote/") + Name, cpu);
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n == 0 ? -1 : n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

QByteArray FilterCommand(const TFilterCase &Case) { return QByteArray("EDIT PROCESS FILTER ") + Case.Word; }

QByteArray SaveMp3Command() { return "SAVE \"" + Files.Mp3.toUtf8() + "\""; }

void BM_RemoteFilter(benchmark::State &State, const TFilterCase *Case)
{
    RemoteRun(State, FilterCommand(*Case), Case->Word);
}

void BM_RemoteSaveMp3(benchmark::State &State) { RemoteRun(State, SaveMp3Command(), "SAVEMP3"); }

// One run of a tool's commands; false when one failed.
bool ToolOnce(const std::vector<QStringList> &Commands)
{
    for (const QStringList &c : Commands)
        if (!Run(c.first(), c.mid(1)))
            return false;
    return true;
}

void BM_Tool(benchmark::State &State, const std::vector<QStringList> *Commands, const std::string &Name)
{
    const double cpu = ChildrenCpuSeconds();
    for (auto _ : State)
        if (!ToolOnce(*Commands)) {
            State.SkipWithError("the tool failed");
            return;
        }
    NoteCpu(State, Name, ChildrenCpuSeconds() - cpu);
}

// The engine's MP3 save, then the tool, in turns: each pair's times under
// Name in Pairs.
void BM_EngineSaveBesideTool(benchmark::State &State, const std::vector<QStringList> *Commands, const std::string &Name)
{
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        if (const char *error = EngineSaveMp3Once()) {
            State.SkipWithError(error);
            return;
        }
        const double engine = double(t.nsecsElapsed()) * 1e-9;
        t.restart();
        if (!ToolOnce(*Commands)) {
            State.SkipWithError("the tool failed");
            return;
        }
        Pairs[Name].emplace_back(engine, double(t.nsecsElapsed()) * 1e-9);
    }
}

// Three runs each unless told; the program's timed by hand (see RemoteRun).
void Register(benchmark::internal::Benchmark *B, bool Manual, int Iterations = 3)
{
    B->Unit(benchmark::kMillisecond)->Iterations(Iterations);
    if (Manual)
        B->UseManualTime();
    else
        B->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-remote-XXXXXX"));
    if (!dir.isValid())
        return 1;
    // Settings of the run's own for the engine runs (the stores in memory),
    // and the program instances' remote-control sockets in a folder of the
    // run's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    InitKlsCfg();
    QDir().mkpath(CfgFolder());
    QFile ini(CfgIniFileName());
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Flags]\nTempFiles=0\n") < 0)
        return 1;
    ini.close();
    const klsbench::TSocketFolder runtimeFolder(QStringLiteral("run"));
    klsbench::UseRuntimeFolder(runtimeFolder.Path());
    Files.Work = dir.filePath(QStringLiteral("programs"));
    Files.In = dir.filePath(QStringLiteral("in.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    Files.Mp3 = dir.filePath(QStringLiteral("out.mp3"));
    Files.Profile = dir.filePath(QStringLiteral("noise.prof"));
    std::printf("Making %d s of 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    if (!Run("sox", {"-R", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", Files.In, "synth",
                     QString::number(Seconds), "pinknoise", "gain", "-6"})) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(Files.In));
        return 1;
    }
    const QString sox = QStringLiteral("sox");
    static const std::vector<QStringList> tools[] = {
        {{sox, "--single-threaded", Files.In, Files.Out, "highpass", "20"}},
        {{sox, "--single-threaded", Files.In, "-n", "noiseprof", Files.Profile},
         {sox, "--single-threaded", Files.In, Files.Out, "noisered", Files.Profile, "0.21"}},
        {{"lame", "--quiet", "-b", "192", Files.In, Files.Mp3}},
    };
    // lame at the settings the save uses (192 kbit/s, stereo, quality 2),
    // with each of them alone, and at its own defaults.
    const QString lameOut = dir.filePath(QStringLiteral("lame.mp3"));
    static const struct {
        const char *Name, *Args;
        std::vector<QStringList> Commands;
    } lames[] = {
        {"Lame/same", "-b 192 -q 2 -m s", {{"lame", "--quiet", "-b", "192", "-q", "2", "-m", "s", Files.In, lameOut}}},
        {"Lame/q2", "-b 192 -q 2", {{"lame", "--quiet", "-b", "192", "-q", "2", Files.In, lameOut}}},
        {"Lame/stereo", "-b 192 -m s", {{"lame", "--quiet", "-b", "192", "-m", "s", Files.In, lameOut}}},
        {"Lame/defaults", "-b 192", {{"lame", "--quiet", "-b", "192", Files.In, lameOut}}},
    };
    for (size_t i = 0; i < std::size(FilterCases); ++i) {
        const TFilterCase *c = &FilterCases[i];
        const std::string word = c->Word;
        Register(benchmark::RegisterBenchmark(("Remote/" + word).c_str(), BM_RemoteFilter, c), true);
        for (const std::string side : {"Engine/", "EngineKept/"})
            Register(benchmark::RegisterBenchmark((side + word).c_str(), BM_EngineFilter, c, side == "EngineKept/",
                                                  side + word),
                     false);
        Register(benchmark::RegisterBenchmark(("Tool/" + word).c_str(), BM_Tool, &tools[i], "Tool/" + word), false);
    }
    Register(benchmark::RegisterBenchmark("Remote/SAVEMP3", BM_RemoteSaveMp3), true);
    Register(benchmark::RegisterBenchmark("Engine/SAVEMP3", BM_EngineSaveMp3), false);
    Register(benchmark::RegisterBenchmark("Tool/SAVEMP3", BM_Tool, &tools[2], std::string("Tool/SAVEMP3")), false);
    for (const auto &lame : lames)
        Register(benchmark::RegisterBenchmark(lame.Name, BM_Tool, &lame.Commands, std::string(lame.Name)), false);
    // The same in turns, five pairs each.
    for (size_t i = 0; i < std::size(FilterCases); ++i) {
        const TFilterDescriptor *descriptor = FindFilterDescriptor(QLatin1String(FilterCases[i].Id));
        if (!descriptor)
            continue;
        std::shared_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        Register(benchmark::RegisterBenchmark(("InTurns/" + std::string(FilterCases[i].Word)).c_str(), RemoteRun,
                                              FilterCommand(FilterCases[i]), FilterCases[i].Word,
                                              [setup] {
                                                  TWav wav;
                                                  return EngineFilterOnce(*setup, wav);
                                              }),
                 true, 5);
    }
    Register(benchmark::RegisterBenchmark("InTurns/SAVEMP3", RemoteRun, SaveMp3Command(), "SAVEMP3",
                                          [] { return EngineSaveMp3Once(); }),
             true, 5);
    Register(benchmark::RegisterBenchmark("InTurns/SAVEMP3-lame", BM_EngineSaveBesideTool, &lames[0].Commands,
                                          std::string("SAVEMP3-lame")),
             false, 5);
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        std::printf("Over %d s of 44.1 kHz stereo (ratio = the program's time / the engine's; kept: the engine's\n"
                    "with each run's output kept, as the undo keeps the frames of before, and the program's / it)\n",
                    Seconds);
        std::printf("%-34s %10s %10s %8s %8s %10s %8s %10s %12s\n", "job", "program", "engine", "ratio", "goal",
                    "kept", "ratio", "tool", "engine/tool");
        const struct {
            const char *Word, *What, *Tool;
        } rows[] = {{"HIPASS", "EDIT PROCESS FILTER HIPASS", "sox highpass 20"},
                    {"FFTNOISE", "EDIT PROCESS FILTER FFTNOISE", "sox noisered"},
                    {"SAVEMP3", "SAVE as MP3 (192 kbit/s)", "lame -b 192"}};
        for (const auto &row : rows) {
            const std::string w = row.Word;
            const double remote = klsbench::TimeOf(t, "Remote/" + w + "/iterations:3/manual_time");
            const double engine = klsbench::TimeOf(t, "Engine/" + w + "/iterations:3/real_time");
            const double kept = klsbench::TimeOf(t, "EngineKept/" + w + "/iterations:3/real_time");
            const double tool = klsbench::TimeOf(t, "Tool/" + w + "/iterations:3/real_time");
            if (remote <= 0 || engine <= 0)
                continue;
            std::printf("%-34s %8.0fms %8.0fms %8.2f %8s ", row.What, remote * 1e3, engine * 1e3, remote / engine,
                        "<= 1.10");
            if (kept > 0)
                std::printf("%8.0fms %8.2f ", kept * 1e3, remote / kept);
            else
                std::printf("%10s %8s ", "-", "-");
            std::printf("%8.0fms %12.2f  (%s)\n", tool * 1e3, tool > 0 ? engine / tool : 0.0, row.Tool);
        }
        const auto cpuOf = [](const std::string &Name) {
            const auto it = CpuPerRun.find(Name);
            return it == CpuPerRun.end() ? -1.0 : it->second;
        };
        std::printf("\nCPU time per run of each side's process\n");
        std::printf("%-34s %10s %10s %8s %10s %8s\n", "job", "program", "engine", "ratio", "kept", "ratio");
        for (const auto &row : rows) {
            const std::string w = row.Word;
            const double remote = cpuOf("Remote/" + w), engine = cpuOf("Engine/" + w), kept = cpuOf("EngineKept/" + w);
            if (remote <= 0 || engine <= 0)
                continue;
            std::printf("%-34s %8.0fms %8.0fms %8.2f ", row.What, remote * 1e3, engine * 1e3, remote / engine);
            if (kept > 0)
                std::printf("%8.0fms %8.2f\n", kept * 1e3, remote / kept);
            else
                std::printf("%10s %8s\n", "-", "-");
        }
        std::printf("\nThe MP3 save beside lame (wall time and CPU time per run; ratio = the engine's save / lame's)\n");
        const double engineSave = klsbench::TimeOf(t, "Engine/SAVEMP3/iterations:3/real_time"),
                     engineSaveCpu = cpuOf("Engine/SAVEMP3");
        // What a setting costs, in CPU time: a busy machine stretches the
        // wall times of the runs one after the other unevenly.
        const double lameDefaults = cpuOf("Lame/defaults");
        if (engineSave > 0)
            std::printf("%-44s %8.0fms %8.0fms cpu\n", "engine save (192 kbit/s, stereo, quality 2)", engineSave * 1e3,
                        engineSaveCpu * 1e3);
        for (const auto &lame : lames) {
            const double time = klsbench::TimeOf(t, std::string(lame.Name) + "/iterations:3/real_time");
            const double cpu = cpuOf(lame.Name);
            if (time <= 0)
                continue;
            std::printf("%-44s %8.0fms %8.0fms cpu", (std::string("lame ") + lame.Args).c_str(), time * 1e3, cpu * 1e3);
            if (engineSave > 0)
                std::printf("   ratio %.2f, cpu %.2f", engineSave / time, cpu > 0 ? engineSaveCpu / cpu : 0.0);
            if (lameDefaults > 0 && cpu > 0)
                std::printf("   cpu %.2f x lame's defaults", cpu / lameDefaults);
            std::printf("%s\n", lame.Name == std::string("Lame/same") ? "   (goal <= 1.10)" : "");
        }

        std::printf("\nIn turns (the program's command, then the engine's run, five times; ratio of the medians)\n");
        for (const auto &row : rows) {
            const auto it = Pairs.find(row.Word);
            if (it == Pairs.end() || it->second.empty())
                continue;
            std::vector<double> remote, engine;
            std::printf("%-34s pairs (program/engine ms):", row.What);
            for (const auto &[r, e] : it->second) {
                std::printf(" %.0f/%.0f", r * 1e3, e * 1e3);
                remote.push_back(r);
                engine.push_back(e);
            }
            const double r = Median(remote), e = Median(engine);
            std::printf("\n%-34s program %8.0fms   engine %8.0fms   ratio %.2f  (goal <= 1.10)\n", row.What, r * 1e3,
                        e * 1e3, r / e);
        }
        if (const auto it = Pairs.find("SAVEMP3-lame"); it != Pairs.end() && !it->second.empty()) {
            std::vector<double> engine, lame;
            std::printf("%-34s pairs (engine/lame ms):", "MP3 save beside lame -q 2 -m s");
            for (const auto &[e, l] : it->second) {
                std::printf(" %.0f/%.0f", e * 1e3, l * 1e3);
                engine.push_back(e);
                lame.push_back(l);
            }
            const double e = Median(engine), l = Median(lame);
            std::printf("\n%-34s engine %8.0fms   lame %8.0fms   ratio %.2f  (goal <= 1.10)\n",
                        "MP3 save beside lame -q 2 -m s", e * 1e3, l * 1e3, e / l);
        }
    });
}
