// The processing run against its parts, each figure beside its reference
// from the same run, over a 60-minute stereo recording cut into 12 tracks:
//  - the whole run (click filter + FFT noise filter + WAV output per track)
//    against the same two filters and a plain WAV write run alone over the
//    same audio, the two in turns track by track (goal: the run's overhead
//    <= 10 %);
//  - the run with MP3 output against the filters alone plus `lame -b 192`
//    over the same tracks (goal <= 1.1x).
// KLS_BENCH_MINUTES shortens the recording for a quick look. Files are made
// in $TMPDIR and removed after.

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterJob.h"
#include "filters/core/framework/FilterRegistry.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "saving/core/SaveDriver.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Rate = 44100;
constexpr int Tracks = 12;
int Seconds = 3600;
QString Folder, Recording;
const char *const Chain[] = {"fiClickPop", "fiFFTNoise"};

// The recording as a document holds it: a store over the file.
struct TRecordingDoc {
    QObject Owner;
    TWav Wav;
    bool Open()
    {
        auto *loader = new TWavLoadRiffPCM(&Owner);
        if (!loader->Open(Recording))
            return false;
        InitWav(Wav, QString(), Rate, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
        Wav.NumSamples = int32_t(loader->NumSamples());
        return OpenWaveTempBuffer(Wav.Tmp.get(), loader);
    }
    ~TRecordingDoc() { Wav = TWav{}; }
};

int32_t TrackLength()
{
    return int32_t(int64_t(Seconds) * Rate / Tracks);
}

TTrackProcessorSession MakeSession(const QString &Out, int Format, int Count = Tracks)
{
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    s.TargetDir = Out;
    s.TrackFormat = TTrackFormat(Format);
    for (int i = 0; i < Count; ++i) {
        TTrackProcessorTrack t;
        t.Start = i * TrackLength();
        t.Stop = t.Start + TrackLength() - 1;
        t.Filters.clear();
        for (const char *id : Chain)
            t.Filters.push_back({QLatin1String(id), QString(), 1});
        s.Tracks.push_back(t);
    }
    return s;
}

QString CleanFolder(const char *Name)
{
    const QString path = Folder + QLatin1Char('/') + QLatin1String(Name) + QLatin1Char('/');
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Before each side: what the run before it wrote (the hour's recording
// itself, before the first) goes to the disk now, not while this side runs.
void SettleDisk()
{
    ::sync();
}

void RunSession(benchmark::State &State, int Format)
{
    TRecordingDoc doc;
    if (!doc.Open()) {
        State.SkipWithError("cannot open the recording");
        return;
    }
    TCfg cfg;
    // The encoder as `lame -b 192` sets it (the program's own default is the
    // slower high quality in plain stereo): the figure compares the run's
    // work around the encoder, not two encoder settings.
    cfg.MP3Encoder.kbps = 192;
    cfg.MP3Encoder.Quality = 0;
    cfg.MP3Encoder.JointStereo = true;
    TTrackProcessorRunEvents events;
    // Untimed, the first track once: the memory the stores take is then
    // the process's already, as it is for the side measured second.
    {
        TTrackProcessorSession warm = MakeSession(CleanFolder("warm-up"), Format, 1);
        TTrackProcessorRun run(warm, cfg, events);
        run.Recording = &doc.Wav;
        run.Unattended = true;
        run.Run();
    }
    SettleDisk();
    for (auto _ : State) {
        const QString out = CleanFolder(Format == 0 ? "run-wav" : "run-mp3");
        TTrackProcessorSession session = MakeSession(out, Format);
        TTrackProcessorRun run(session, cfg, events);
        run.Recording = &doc.Wav;
        run.Unattended = true;
        if (run.Run() != TTrackProcessorRunResult::Finished)
            State.SkipWithError("the run did not finish");
    }
}

bool FilterTrack(TRecordingDoc &Doc, int Index, TWav &Job);

// A 16-bit WAV, as the run writes one.
TSaveWaveFileOptions WavFileOptions()
{
    TSaveWaveFileOptions o;
    o.FileType = TWavFileType::Riff;
    o.FileFormat = TWavFileFormat::PCM;
    o.ForceMin16 = true;
    return o;
}

void BM_RunMp3(benchmark::State &State)
{
    RunSession(State, 1);
}
BENCHMARK(BM_RunMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The two filters over each track in a store of its own, as they run alone.
bool FilterTrack(TRecordingDoc &Doc, int Index, TWav &Job)
{
    const int32_t length = TrackLength();
    std::vector<TStereoFrame> frames(WavTmpBlockFrames);
    for (int32_t at = 0; at < length; at += WavTmpBlockFrames) {
        const int n = std::min<int32_t>(WavTmpBlockFrames, length - at);
        Doc.Wav.Tmp->ReadFrames(Index * length + at, n, frames.data());
        Job.Tmp->WriteFrames(at, n, frames.data());
    }
    Job.NumSamples = length;
    for (const char *id : Chain) {
        const TFilterDescriptor *d = FindFilterDescriptor(QLatin1String(id));
        if (!d)
            return false;
        auto setup = d->NewSetup();
        setup->LoadProfile(QString());
        TFilterFormat format;
        format.Frequency = Rate;
        format.Stereo = true;
        bool modified = false;
        if (setup->Run(*Job.Tmp, 0, length - 1, format, TFilterJobEvents(), modified) != TFilterRunResult::Done)
            return false;
    }
    return true;
}

// Filters and a plain WAV write per track; with Lame, the WAV is not timed
// and lame encodes it at 192 kbit/s instead.
void FiltersAlone(benchmark::State &State, bool Lame)
{
    TRecordingDoc doc;
    if (!doc.Open()) {
        State.SkipWithError("cannot open the recording");
        return;
    }
    TCfg cfg;
    // Untimed, the first track once, as for the run.
    bool warm = true;
    SettleDisk();
    for (auto _ : State) {
        if (warm) {
            State.PauseTiming();
            QObject owner;
            TWav job;
            InitWav(job, QString(), Rate, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
            if (OpenWaveTempBuffer(job.Tmp.get(), nullptr) && FilterTrack(doc, 0, job))
                SaveWaveFile(CleanFolder("warm-up") + QStringLiteral("t0.wav"), job, 0, job.NumSamples - 1, cfg,
                             WavFileOptions());
            job = TWav{};
            SettleDisk();
            warm = false;
            State.ResumeTiming();
        }
        const QString out = CleanFolder(Lame ? "alone-mp3" : "alone-wav");
        for (int i = 0; i < Tracks; ++i) {
            QObject owner;
            TWav job;
            InitWav(job, QString(), Rate, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
            if (!OpenWaveTempBuffer(job.Tmp.get(), nullptr) || !FilterTrack(doc, i, job)) {
                State.SkipWithError("a filter failed");
                job = TWav{};
                return;
            }
            const QString wav = out + QStringLiteral("t%1.wav").arg(i);
            if (Lame)
                State.PauseTiming();
            TSaveWaveFileOptions save;
            save.ForceMin16 = true;
            const bool saved = SaveWaveFile(wav, job, 0, job.NumSamples - 1, cfg, save);
            if (Lame)
                State.ResumeTiming();
            job = TWav{};
            if (!saved) {
                State.SkipWithError("the WAV write failed");
                return;
            }
            if (Lame && QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                                   QStringLiteral("192"), wav,
                                                                   out + QStringLiteral("t%1.mp3").arg(i)}) != 0) {
                State.SkipWithError("lame failed");
                return;
            }
        }
    }
}

// The filters and the plain WAV write of the WAV pair, measured in turns
// with the run track by track (BM_RunWav), so that both see the same load of
// a shared machine: its swings over a minute are larger than the goal.
std::vector<double> AloneWavSeconds;

double SecondsOf(const std::function<bool()> &Job, bool &Ok)
{
    const auto start = std::chrono::steady_clock::now();
    Ok = Job() && Ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Track by track, in turns: a run over the one track (its own session run,
// as the run does each track) and the two filters with a plain WAV write
// over the same frames; which goes first alternates.
void BM_RunWav(benchmark::State &State)
{
    TRecordingDoc doc;
    if (!doc.Open()) {
        State.SkipWithError("cannot open the recording");
        return;
    }
    TCfg cfg;
    TTrackProcessorRunEvents events;
    SettleDisk();
    for (auto _ : State) {
        const QString runOut = CleanFolder("run-wav");
        const QString aloneOut = CleanFolder("alone-wav");
        TTrackProcessorSession session = MakeSession(runOut, 0);
        double ours = 0, alone = 0;
        bool ok = true;
        for (int i = 0; i < Tracks && ok; ++i) {
            auto runTrack = [&] {
                TTrackProcessorRun run(session, cfg, events);
                run.Recording = &doc.Wav;
                run.Unattended = true;
                run.FromTrack = run.ToTrack = i;
                return run.Run() == TTrackProcessorRunResult::Finished;
            };
            auto aloneTrack = [&] {
                QObject owner;
                TWav job;
                InitWav(job, QString(), Rate, 16, true, TWavFileType::None, TWavFileFormat::PCM, true);
                const bool done =
                    OpenWaveTempBuffer(job.Tmp.get(), nullptr) && FilterTrack(doc, i, job) &&
                    SaveWaveFile(aloneOut + QStringLiteral("t%1.wav").arg(i), job, 0, job.NumSamples - 1, cfg,
                                 WavFileOptions());
                job = TWav{};
                return done;
            };
            if (i % 2 == 0) {
                ours += SecondsOf(runTrack, ok);
                alone += SecondsOf(aloneTrack, ok);
            } else {
                alone += SecondsOf(aloneTrack, ok);
                ours += SecondsOf(runTrack, ok);
            }
        }
        if (!ok) {
            State.SkipWithError("the run or the filters failed");
            return;
        }
        AloneWavSeconds.push_back(alone);
        State.SetIterationTime(ours);
    }
}
BENCHMARK(BM_RunWav)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FiltersAndWav(benchmark::State &State)
{
    size_t next = 0;
    for (auto _ : State) {
        if (next >= AloneWavSeconds.size()) {
            State.SkipWithError("measured only beside the run (BM_RunWav)");
            return;
        }
        State.SetIterationTime(AloneWavSeconds[next++]);
    }
}
BENCHMARK(BM_FiltersAndWav)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FiltersAndLame(benchmark::State &State)
{
    FiltersAlone(State, true);
}
BENCHMARK(BM_FiltersAndLame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitKlsCfg(QCoreApplication::applicationFilePath());
    if (const char *minutes = std::getenv("KLS_BENCH_MINUTES"))
        Seconds = std::max(1, std::atoi(minutes)) * 60;
    QTemporaryDir dir;
    Folder = dir.path();
    Recording = dir.filePath(QStringLiteral("hour.wav"));
    std::printf("Making the %d-minute WAV file in %s ...\n", Seconds / 60, qPrintable(Folder));
    // A tone with faint noise and a click every second, so both filters work.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.003f, 0.003f);
    const bool made = klsbench::MakeBenchWav(Recording, Seconds, Rate, [&](int64_t First, TStereoFrame *Block, int Count) {
        for (int i = 0; i < Count; ++i) {
            const int64_t n = First + i;
            float x = 0.25f * float(std::sin(2 * std::numbers::pi * 440.0 * double(n) / Rate)) + noise(random);
            if (n % Rate == Rate / 2)
                x += 0.5f;
            Block[i] = {x, 0.9f * x};
        }
    });
    if (!made) {
        std::fprintf(stderr, "cannot make the file in %s\n", qPrintable(Folder));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double runWav = klsbench::TimeOf(t, "BM_RunWav/iterations:1/manual_time");
        const double alone = klsbench::TimeOf(t, "BM_FiltersAndWav/iterations:1/manual_time");
        const double runMp3 = klsbench::TimeOf(t, "BM_RunMp3/iterations:1/real_time");
        const double lame = klsbench::TimeOf(t, "BM_FiltersAndLame/iterations:1/real_time");
        if (runWav > 0 && alone > 0)
            std::printf("%-40s run %8.1f s   filters + WAV write alone %8.1f s   overhead %+.1f %%  (in turns, track by "
                        "track; goal <= 10 %%)\n",
                        "12 tracks, WAV output:", runWav, alone, 100.0 * (runWav / alone - 1));
        if (runMp3 > 0 && lame > 0)
            std::printf("%-40s run %8.1f s   filters + lame -b 192 %8.1f s   ratio %.2f  (goal <= 1.1)\n",
                        "12 tracks, MP3 output:", runMp3, lame, runMp3 / lame);
    });
}
