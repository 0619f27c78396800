// The save driver against plain file tools, each figure beside its reference
// from the same run:
//  - a 1-hour document (44.1 kHz stereo, its store reading from a WAV file)
//    saved as RIFF PCM 16 through the driver with a progress receiver, once
//    through the system's write cache and once written through, against cp
//    of a file of the same size (goal >= 0.6), and against cp followed by a
//    sync of the copy, as the driver syncs its file before the rename (goal
//    >= 0.9). Each save and each copy replaces an existing file of the same
//    size that is on the disk before the timing starts, so both pay for
//    replacing one, and none pays for the disk writes of the one before;
//  - the tag-only update of a 100 MB MP3 file against rewriting the whole
//    file with the new tag (goal < 0.05).
// The files are made in $TMPDIR and removed after.

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "saving/core/FileTagCopy.h"
#include "saving/core/SaveDriver.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int64_t TagFileBytes = 100 * 1000 * 1000;

struct TFiles {
    QString Hour, Out, Mp3, Mp3Copy;
} Files;

class TCountingProgress : public TSaveProgressWindow {
public:
    void SetCaption(const QString &) override {}
    void SetProgress(int Percent) override { Last = Percent; }
    bool Canceled() const override { return false; }
    void ResetCanceled() override {}
    int Last = 0;
};

bool Run(const QString &Program, const QStringList &Args)
{
    QProcess p;
    p.start(Program, Args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Reads the file once, so that it is in the system's cache.
void WarmUp(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    std::vector<char> buffer(1 << 20);
    while (f.read(buffer.data(), qint64(buffer.size())) > 0) {
    }
}

// Outside the timing: the output is an existing file on the disk, and the
// system has no writes of an earlier run left to do.
void PrepareTarget(benchmark::State &State)
{
    State.PauseTiming();
    if (!QFileInfo::exists(Files.Out))
        Run(QStringLiteral("cp"), {Files.Hour, Files.Out});
    Run(QStringLiteral("sync"), {});
    State.ResumeTiming();
}

void SaveHour(benchmark::State &State, bool WriteCache)
{
    QObject owner;
    TWav wav;
    InitWav(wav, Files.Hour, Rate, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, true);
    auto *loader = new TWavLoadRiffPCM(&owner);
    if (!loader->Open(Files.Hour) || !wav.Tmp->Open(QString(), loader, true)) {
        State.SkipWithError("cannot open the 1-hour file");
        wav = TWav{};
        return;
    }
    wav.NumSamples = int32_t(loader->NumSamples());
    TCfg cfg;
    cfg.WriteCache = WriteCache;
    for (auto _ : State) {
        PrepareTarget(State);
        TCountingProgress progress;
        wav.Modified = true;
        TSaveWaveFileOptions save;
        save.ProgressWindow = &progress;
        if (!SaveWaveFile(Files.Out, wav, 0, wav.NumSamples - 1, cfg, save)
            || progress.Last != 100)
            State.SkipWithError("the save failed");
    }
    wav = TWav{};
    QFile::remove(Files.Out);
}

void BM_SaveDriverWriteCache(benchmark::State &State)
{
    SaveHour(State, true);
}
BENCHMARK(BM_SaveDriverWriteCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SaveDriverWriteThrough(benchmark::State &State)
{
    SaveHour(State, false);
}
BENCHMARK(BM_SaveDriverWriteThrough)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Cp(benchmark::State &State)
{
    for (auto _ : State) {
        PrepareTarget(State);
        if (!Run(QStringLiteral("cp"), {Files.Hour, Files.Out}))
            State.SkipWithError("cp failed");
    }
    QFile::remove(Files.Out);
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// cp, then the copy synced to disk: what the driver does before its rename.
void BM_CpSync(benchmark::State &State)
{
    for (auto _ : State) {
        PrepareTarget(State);
        if (!Run(QStringLiteral("cp"), {Files.Hour, Files.Out}) || !Run(QStringLiteral("sync"), {Files.Out}))
            State.SkipWithError("cp or sync failed");
    }
    QFile::remove(Files.Out);
}
BENCHMARK(BM_CpSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- Tags: in place against a whole rewrite ----------------------------------------

bool MakeTagFile()
{
    TMP3ID3v2 tag;
    tag.SetEnabled(true);
    tag.SetTitle(QStringLiteral("Title"));
    QFile f(Files.Mp3);
    if (!f.open(QIODevice::WriteOnly) || f.write(RenderTagBytes(tag)) <= 0)
        return false;
    // Bytes that stand for MPEG frames: the tag code reads none of them.
    const QByteArray chunk(1 << 20, '\x55');
    for (int64_t done = 0; done < TagFileBytes; done += chunk.size())
        if (f.write(chunk) != chunk.size())
            return false;
    return true;
}

// Changes the title each time and writes it by Write, in place or by a rewrite.
void WriteTags(benchmark::State &State, const std::function<bool(const TWavTagGroup &)> &Write)
{
    TMP3ID3v2 tag;
    tag.SetEnabled(true);
    TWavTagGroup tags;
    tags.ID3v2 = &tag;
    int n = 0;
    for (auto _ : State) {
        tag.SetTitle(QStringLiteral("Title %1").arg(n++ % 10));
        if (!Write(tags))
            State.SkipWithError("writing the tag failed");
    }
}

void BM_TagUpdateInPlace(benchmark::State &State)
{
    WriteTags(State,
              [](const TWavTagGroup &Tags) { return UpdateFileTags(nullptr, Files.Mp3, TWavFileType::MP3, Tags); });
}
BENCHMARK(BM_TagUpdateInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TagRewriteWhole(benchmark::State &State)
{
    WriteTags(State, [](const TWavTagGroup &Tags) {
        return CopyFileWithTags(nullptr, Files.Mp3, Files.Mp3Copy, Tags, QString(), nullptr, {});
    });
    QFile::remove(Files.Mp3Copy);
}
BENCHMARK(BM_TagRewriteWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Files = {dir.filePath(QStringLiteral("hour.wav")), dir.filePath(QStringLiteral("out.wav")),
             dir.filePath(QStringLiteral("big.mp3")), dir.filePath(QStringLiteral("big-copy.mp3"))};
    std::printf("Making the 1-hour WAV file and the 100 MB MP3 file in %s ...\n", qPrintable(dir.path()));
    if (!klsbench::MakeNoiseBenchWav(Files.Hour, 3600, Rate)
        || !MakeTagFile()) {
        std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    // The new files are on the disk before the first timing starts, and the
    // source is in the system's cache as cp finds it after its first run.
    Run(QStringLiteral("sync"), {});
    WarmUp(Files.Hour);
    const double hourBytes = double(QFileInfo(Files.Hour).size());
    return klsbench::RunWithSummary(argc, argv, [hourBytes](const klsbench::TTimes &t) {
        // The driver syncs the new file before it replaces the target; cp does
        // not, so each save is set beside cp and beside cp with a sync.
        std::printf("Saves and copies both replace an existing file.\n");
        const char *cache = "BM_SaveDriverWriteCache/iterations:2/real_time";
        const char *through = "BM_SaveDriverWriteThrough/iterations:2/real_time";
        const char *cp = "BM_Cp/iterations:2/real_time";
        const char *cpSync = "BM_CpSync/iterations:2/real_time";
        klsbench::PrintThroughputRatio(t, "1-hour save (write cache):", cache, cp, "cp", hourBytes, ">= 0.6");
        klsbench::PrintThroughputRatio(t, "1-hour save (write cache):", cache, cpSync, "cp+sync", hourBytes, ">= 0.9");
        klsbench::PrintThroughputRatio(t, "1-hour save (written through):", through, cp, "cp", hourBytes, ">= 0.6");
        klsbench::PrintThroughputRatio(t, "1-hour save (written through):", through, cpSync, "cp+sync", hourBytes,
                                       ">= 0.9");
        const double update = klsbench::TimeOf(t, "BM_TagUpdateInPlace/real_time");
        const double rewrite = klsbench::TimeOf(t, "BM_TagRewriteWhole/iterations:3/real_time");
        if (update > 0 && rewrite > 0)
            std::printf("%-42s in place %8.2f ms   whole rewrite %8.2f ms   ratio %.4f  (goal < 0.05)\n",
                        "Tags of a 100 MB file:", update * 1e3, rewrite * 1e3, update / rewrite);
    });
}
