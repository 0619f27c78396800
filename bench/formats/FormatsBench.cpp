// MP3 reading and writing beside the reference programs, on the same files in
// one run:
//  - decoding a 10-minute MP3 to float frames through the reader, against
//    mpg123 -s --no-gapless writing to /dev/null (goal: ratio <= 1.1);
//  - encoding 10 minutes at 128 kbit/s through the saver, against
//    lame -b 128 (goal: ratio <= 1.1);
//  - opening a 1-hour MP3 and reading its first frame, against a 1-minute
//    one (goal: at most 2; the frame index is built behind the opening);
//  - the whole frame index of the 1-hour file, against mpg123 scanning the
//    same file (-i) and decoding one frame of it.
// The material (44.1 kHz stereo) is made in $TMPDIR by sox and lame, and
// removed after; the 1-hour file is the 10-minute one six times over.
#include "common/RatioReport.h"

#include "wavedata/core/formats/MP3File.h"
#include "wavedata/core/formats/WavLoadMP3.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/WavSaveMP3.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Block = 65536; // frames, as the store reads them

struct TFiles {
    QString Wav, Mp3, Minute, Hour, Out;
} Files;

std::vector<TStereoFrame> Source; // the 10 minutes as float frames

bool Run(const QString &Program, const QStringList &Args, const QString &Output = {})
{
    QProcess p;
    p.setStandardOutputFile(Output.isEmpty() ? QProcess::nullDevice() : Output);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(Program, Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeFiles(const QTemporaryDir &Dir)
{
    Files.Wav = Dir.filePath("ten-minutes.wav");
    Files.Mp3 = Dir.filePath("ten-minutes.mp3");
    Files.Minute = Dir.filePath("one-minute.mp3");
    Files.Hour = Dir.filePath("one-hour.mp3");
    Files.Out = Dir.filePath("out.mp3");
    // A sweep under bursts of noise: the encoder has work in every band.
    if (!Run("sox", {"-R", "-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", Files.Wav, "synth", "600", "sine",
                     "100-8000", "synth", "600", "pinknoise", "amod", "0.3", "gain", "-6"})
        || !Run("lame", {"--quiet", "-t", "-b", "128", Files.Wav, Files.Mp3}))
        return false;
    // One minute: the first minute of the WAV, encoded alike.
    if (!Run("sox", {Files.Wav, Dir.filePath("one-minute.wav"), "trim", "0", "60"})
        || !Run("lame", {"--quiet", "-t", "-b", "128", Dir.filePath("one-minute.wav"), Files.Minute}))
        return false;
    QFile hour(Files.Hour), ten(Files.Mp3);
    if (!hour.open(QIODevice::WriteOnly) || !ten.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = ten.readAll();
    for (int i = 0; i < 6; ++i)
        hour.write(bytes);
    hour.close();

    TWavLoadRiffPCM wav;
    if (!wav.Open(Files.Wav))
        return false;
    Source.resize(size_t(wav.NumSamples()));
    for (size_t at = 0; at < Source.size(); at += Block)
        wav.ReadSamples(Source.data() + at, int(std::min<size_t>(Block, Source.size() - at)));
    return !bytes.isEmpty() && !Source.empty();
}

// ---- Decoding ----------------------------------------------------------------------

void BM_DecodeOurs(benchmark::State &State)
{
    std::vector<TStereoFrame> block(Block);
    for (auto _ : State) {
        TWavLoadMP3 load;
        if (!load.Open(Files.Mp3)) {
            State.SkipWithError("cannot open");
            break;
        }
        while (load.ReadSamples(block.data(), Block) > 0)
            benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DecodeMpg123(benchmark::State &State)
{
    for (auto _ : State)
        if (!Run("mpg123", {"-q", "-s", "--no-gapless", Files.Mp3}))
            State.SkipWithError("mpg123 failed");
}
BENCHMARK(BM_DecodeMpg123)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Encoding ----------------------------------------------------------------------

void BM_EncodeOurs(benchmark::State &State)
{
    for (auto _ : State) {
        TWavSaveMP3 save;
        // Through the system's write cache, as lame writes.
        save.SetWriteCache(true);
        save.SetFrequency(Rate);
        save.SetStereo(true);
        save.SetJointStereo(true);
        save.SetBitrate(128);
        if (!save.Open(Files.Out)) {
            State.SkipWithError("cannot open");
            break;
        }
        for (size_t at = 0; at < Source.size(); at += Block)
            save.WriteSamples(Source.data() + at, int(std::min<size_t>(Block, Source.size() - at)));
        save.Close();
    }
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_EncodeLame(benchmark::State &State)
{
    for (auto _ : State)
        if (!Run("lame", {"--quiet", "-b", "128", Files.Wav, Files.Out}))
            State.SkipWithError("lame failed");
}
BENCHMARK(BM_EncodeLame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- Opening -----------------------------------------------------------------------

void BM_OpenFirstFrame(benchmark::State &State)
{
    const QString &file = State.range(0) == 60 ? Files.Minute : Files.Hour;
    std::vector<TStereoFrame> frame(1152);
    for (auto _ : State) {
        TWavLoadMP3 load;
        if (!load.Open(file)) {
            State.SkipWithError("cannot open");
            break;
        }
        load.ReadSamples(frame.data(), 1152);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_OpenFirstFrame)->Arg(60)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan of the frame headers alone, to its end.
void BM_FrameIndex(benchmark::State &State)
{
    const QString &file = State.range(0) == 60 ? Files.Minute : Files.Hour;
    for (auto _ : State) {
        TMP3FileFrame index;
        if (!index.Open(file)) {
            State.SkipWithError("cannot index");
            break;
        }
        benchmark::DoNotOptimize(index.WaitComplete());
    }
}
BENCHMARK(BM_FrameIndex)->Arg(60)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();

// mpg123's own scan of every frame (-i), then one frame decoded without output.
void BM_FrameIndexMpg123(benchmark::State &State)
{
    for (auto _ : State)
        if (!Run("mpg123", {"-q", "-t", "-i", "-n", "1", Files.Hour}))
            State.SkipWithError("mpg123 failed");
}
BENCHMARK(BM_FrameIndexMpg123)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatio(const klsbench::TTimes &Times, const char *What, const std::string &Ours,
                const std::string &Reference, const char *RefName, const char *Goal)
{
    const double ours = klsbench::TimeOf(Times, Ours), reference = klsbench::TimeOf(Times, Reference);
    if (ours <= 0 || reference <= 0)
        return;
    std::printf("%-40s ours %8.1f ms   %-7s %8.1f ms   ratio %.2f  (goal %s)\n", What, ours * 1e3, RefName,
                reference * 1e3, ours / reference, Goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-formats-XXXXXX"));
    std::printf("Making the MP3 files in %s ...\n", qPrintable(dir.path()));
    if (!dir.isValid() || !MakeFiles(dir)) {
        std::fprintf(stderr, "cannot make the files in %s (sox and lame needed)\n", qPrintable(dir.path()));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        PrintRatio(t, "Decode 10 minutes of MP3 to float:", "BM_DecodeOurs/iterations:3/real_time",
                   "BM_DecodeMpg123/iterations:3/real_time", "mpg123", "<= 1.1");
        PrintRatio(t, "Encode 10 minutes at 128 kbit/s:", "BM_EncodeOurs/iterations:2/real_time",
                   "BM_EncodeLame/iterations:2/real_time", "lame", "<= 1.1");
        PrintRatio(t, "Open an MP3, read its first frame:", "BM_OpenFirstFrame/3600/real_time",
                   "BM_OpenFirstFrame/60/real_time", "1 min", "<= 2 (1 hour against 1 minute)");
        PrintRatio(t, "Frame index of the 1-hour MP3:", "BM_FrameIndex/3600/real_time",
                   "BM_FrameIndexMpg123/real_time", "mpg123", "mpg123 -i scanning the same file");
    });
}
