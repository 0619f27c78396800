// The click filter at its default settings (goal >= 20 x real time) and the
// gap filter (goal >= 200 x real time) over 10 minutes of damaged 44.1 kHz
// stereo, each beside `sox in.wav out.wav highpass 20` on the same WAV file
// in the same run, as multiples of real time.
//
// The material is sox's music-like mixture with two clicks a second (1 to 50
// samples wide, peaks 0.1 to 0.6) and a drop-out (1 to 20 ms) every six
// seconds. Each engine runs the way its filter dialog runs it: over the range
// of a store freshly opened on the WAV file (unedited blocks are read from
// the file), on one thread. sox runs single-threaded.
//
// Then the click filter's result at its defaults beside ffmpeg's adeclick at
// its defaults (`ffmpeg -i in.wav -af adeclick out.wav`) on other material:
// the same music with two short clicks a second (1 to 8 samples wide, peaks
// 0.3 to 0.9). A click is left when the output still differs from the clean
// music by more than 0.05 (or 0.2) of full scale somewhere in its samples;
// the SNR compares the whole output with the clean music.

#include "common/RatioReport.h"
#include "FilterBenchSupport.h"
#include "filters/restoration/DeclickMaterial.h"

#include "filters/core/restoration/ClickFilterEngine.h"
#include "filters/core/restoration/GapFilterEngine.h"
#include "filters/core/restoration/WavTmpFrameRange.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 600;

struct TFiles {
    QString In, Out;
} Files;

using filterbench::RunSox;

// Writes Frames as a 16-bit WAV file through sox.
bool WriteWav(const std::vector<TStereoFrame> &Frames, const QString &Folder, const QString &Wav)
{
    const QString raw = Folder + "frames.raw";
    QFile file(raw);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 bytes = qint64(Frames.size() * sizeof(TStereoFrame));
    if (file.write(reinterpret_cast<const char *>(Frames.data()), bytes) != bytes)
        return false;
    file.close();
    // sox dithers down to 16 bits; -R seeds the dither the same way every
    // run, so that every run filters the same file.
    const bool made = RunSox({"-R", "-t", "raw", "-r", QString::number(Rate), "-c", "2", "-e", "floating-point", "-b", "32",
                              raw, "-b", "16", Wav});
    QFile::remove(raw);
    return made;
}

// The frames of a stereo WAV file, read through sox; empty when it fails.
std::vector<TStereoFrame> ReadWav(const QString &Folder, const QString &Wav)
{
    std::vector<TStereoFrame> frames;
    const QString raw = Folder + "read.raw";
    if (!RunSox({Wav, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2", raw}))
        return frames;
    QFile file(raw);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        frames.resize(size_t(bytes.size()) / sizeof(TStereoFrame));
        std::memcpy(static_cast<void *>(frames.data()), bytes.constData(), frames.size() * sizeof(TStereoFrame));
    }
    QFile::remove(raw);
    return frames;
}

bool MakeInput(const QString &Folder)
{
    std::vector<TStereoFrame> frames = declicktest::Music(Folder, Rate, Seconds);
    if (frames.empty())
        return false;
    declicktest::AddClicks(frames, declicktest::MakeClicks(Rate, Seconds, 2 * Seconds, 11));
    declicktest::AddGaps(frames, declicktest::MakeGaps(Rate, Seconds, Seconds / 6, 12));
    return WriteWav(frames, Folder, Files.In);
}

// Runs Filter over the whole of a store opened on the WAV file.
void RunOverStore(benchmark::State &State, const std::function<void(TFrameRange &, const TFilterFormat &)> &Filter)
{
    for (auto _ : State) {
        TWavTmp store;
        const int32_t frames = filterbench::OpenOnWav(store, Files.In);
        if (frames < 0) {
            State.SkipWithError("cannot open the WAV file");
            break;
        }
        TWavTmpFrameRange range(&store, 0, frames - 1);
        TFilterFormat format;
        format.Frequency = Rate;
        Filter(range, format);
    }
}

void BM_ClickFilter(benchmark::State &State)
{
    RunOverStore(State, [&](TFrameRange &Range, const TFilterFormat &Format) {
        TClickFilterEngine engine;
        benchmark::DoNotOptimize(engine.Process(Range, Format, {}));
        State.counters["clicks"] = engine.ClickCount();
        State.counters["pops"] = engine.PopCount();
    });
}

void BM_GapFilter(benchmark::State &State)
{
    RunOverStore(State, [](TFrameRange &Range, const TFilterFormat &Format) {
        TGapFilterEngine engine;
        benchmark::DoNotOptimize(engine.Process(Range, Format, {}));
    });
}

void BM_SoxHighpass(benchmark::State &State)
{
    for (auto _ : State) {
        if (!RunSox({"--single-threaded", Files.In, Files.Out, "highpass", "20"})) {
            State.SkipWithError("sox failed");
            break;
        }
    }
}


// ------------------------------------------------------------- quality

struct TQuality {
    bool Valid = false;
    int Above005 = 0, Above02 = 0; // clicks left above 0.05 and 0.2 of full scale
    double SnrDb = 0.0;
};

TQuality Measure(const std::vector<TStereoFrame> &Out, const std::vector<TStereoFrame> &Clean,
                 const std::vector<declicktest::TClick> &Clicks)
{
    TQuality q;
    if (Out.size() < Clean.size())
        return q;
    for (const declicktest::TClick &c : Clicks) {
        float worst = 0.0f;
        for (int i = 0; i < c.Width; ++i) {
            const size_t f = size_t(c.Pos + i);
            worst = std::max(worst, std::fabs(declicktest::Sample(Out[f], c.Channel) -
                                              declicktest::Sample(Clean[f], c.Channel)));
        }
        q.Above005 += worst > 0.05f;
        q.Above02 += worst > 0.2f;
    }
    const int64_t last = int64_t(Clean.size()) - 1;
    double signal = 0.0, error = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        signal += declicktest::Energy(Clean, ch, 0, last);
        error += declicktest::ErrorEnergy(Out, Clean, ch, 0, last);
    }
    q.SnrDb = declicktest::Db(signal / std::max(error, 1e-30));
    q.Valid = true;
    return q;
}

// Our click filter at its defaults over a store opened on Wav; its frames.
std::vector<TStereoFrame> RunClickFilter(const QString &Wav, int &Clicks)
{
    std::vector<TStereoFrame> out;
    TWavTmp store;
    const int32_t frames = filterbench::OpenOnWav(store, Wav);
    if (frames < 0)
        return out;
    TWavTmpFrameRange range(&store, 0, frames - 1);
    TFilterFormat format;
    format.Frequency = Rate;
    TClickFilterEngine engine;
    engine.Process(range, format, {});
    Clicks = engine.ClickCount() + engine.PopCount();
    out.resize(size_t(frames));
    constexpr int Chunk = 65536;
    for (int32_t i = 0; i < frames; i += Chunk)
        range.Read(i, std::min(Chunk, frames - i), out.data() + i);
    return out;
}

bool RunFfmpegDeclick(const QString &In, const QString &Out)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-i", In, "-af", "adeclick", Out});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

void PrintRow(const char *Name, const TQuality &Q, double Seconds)
{
    if (!Q.Valid) {
        std::printf("%-22s failed\n", Name);
        return;
    }
    std::printf("%-22s %10d %10d %9.1f dB %8.1f s\n", Name, Q.Above005, Q.Above02, Q.SnrDb, Seconds);
}

// Short clicks on music: what each program leaves, at its defaults.
bool CompareQuality(const QString &Folder)
{
    constexpr int QualitySeconds = 600;
    const std::vector<TStereoFrame> &clean = declicktest::Music(Folder, Rate, QualitySeconds);
    if (clean.empty())
        return false;
    const std::vector<declicktest::TClick> clicks =
        declicktest::MakeClicks(Rate, QualitySeconds, 2 * QualitySeconds, 23, 0.3, 0.9, 0.15, 8);
    std::vector<TStereoFrame> damaged = clean;
    declicktest::AddClicks(damaged, clicks);
    const QString in = Folder + "short-clicks.wav", theirs = Folder + "adeclick.wav";
    if (!WriteWav(damaged, Folder, in))
        return false;
    damaged = ReadWav(Folder, in); // as both programs read it: 16 bits, clipped

    QElapsedTimer timer;
    timer.start();
    int found = 0;
    const std::vector<TStereoFrame> ours = RunClickFilter(in, found);
    const double oursSeconds = timer.elapsed() / 1000.0;
    timer.restart();
    const bool ran = RunFfmpegDeclick(in, theirs);
    const double theirSeconds = timer.elapsed() / 1000.0;
    const std::vector<TStereoFrame> ffmpegOut = ran ? ReadWav(Folder, theirs) : std::vector<TStereoFrame>();

    std::printf("\nShort clicks on %d s of 44.1 kHz stereo music: %zu clicks, 1 to 8 samples wide, peaks 0.3 to "
                "0.9 FS (left = still off the clean music by more than the level in some sample of the click)\n",
                QualitySeconds, clicks.size());
    std::printf("%-22s %10s %10s %12s %10s\n", "program (defaults)", "left >0.05", "left >0.2", "SNR", "run time");
    PrintRow("input, untouched", Measure(damaged, clean, clicks), 0.0);
    PrintRow("ours: click filter", Measure(ours, clean, clicks), oursSeconds);
    PrintRow("ffmpeg adeclick", Measure(ffmpegOut, clean, clicks), theirSeconds);
    std::printf("events repaired by ours: %d\n", found);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-declick-XXXXXX"));
    if (!dir.isValid())
        return 1;
    Files.In = dir.filePath(QStringLiteral("in.wav"));
    Files.Out = dir.filePath(QStringLiteral("out.wav"));
    std::printf("Making %d s of damaged 44.1 kHz stereo in %s ...\n", Seconds, qPrintable(dir.path()));
    if (!MakeInput(dir.path() + "/")) {
        std::fprintf(stderr, "sox cannot make %s\n", qPrintable(Files.In));
        return 1;
    }
    const QString folder = dir.path() + "/";
    benchmark::RegisterBenchmark("Engine/ClickFilter", BM_ClickFilter)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("Engine/GapFilter", BM_GapFilter)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("Sox/highpass", BM_SoxHighpass)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    return klsbench::RunWithSummary(argc, argv, [&folder](const klsbench::TTimes &Times) {
        std::printf("Filters over %d s of damaged 44.1 kHz stereo (x real = audio time / run time; ratio = our "
                    "speed / that of sox highpass 20)\n",
                    Seconds);
        std::printf("%-12s %12s %12s %12s %12s %8s %10s\n", "filter", "ours", "sox", "ours x real", "sox x real",
                    "ratio", "goal");
        const double sox = klsbench::TimeOf(Times, "Sox/highpass/iterations:3/real_time");
        const struct {
            const char *Name, *Run;
            double Goal;
        } rows[] = {{"ClickFilter", "Engine/ClickFilter/iterations:1/real_time", 20},
                    {"GapFilter", "Engine/GapFilter/iterations:3/real_time", 200}};
        for (const auto &row : rows) {
            const double ours = klsbench::TimeOf(Times, row.Run);
            if (ours <= 0 || sox <= 0)
                continue;
            std::printf("%-12s %10.0fms %10.0fms %12.0f %12.0f %8.2f %9s%.0f\n", row.Name, ours * 1e3, sox * 1e3,
                        Seconds / ours, Seconds / sox, sox / ours, ">= ", row.Goal);
        }
        if (!CompareQuality(folder))
            std::printf("sox cannot make the short-click material\n");
    });
}
