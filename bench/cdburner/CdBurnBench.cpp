// Feeding a whole 74-minute disc, twenty WAV files of 222 s, disc-at-once
// through the burner's path into the simulated writer at unlimited speed
// (its buffer drains at once and it keeps no data): the cost of reading
// the files, converting and mapping the sectors and sending the WRITEs.
// Printed as a multiple of CD real time beside cat reading the same files
// (the page cache holds them for both). The burn's start pause and the
// drive's waits run on a virtual clock: only the data path is timed.
#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "cdengine/core/CDBurnThread.h"
#include "cdengine/core/CDROMIOCTL.h"
#include "cdengine/core/CdBurnTrack.h"
#include "platform/cdrom/SimulatedCdWriter.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace kls::cdrom;

namespace {

constexpr int Tracks = 20;
constexpr int TrackSeconds = 222; // 20 x 222 s = 74 minutes
constexpr double DiscSeconds = Tracks * TrackSeconds;
constexpr double DiscBytes = DiscSeconds * 176400.0;

const QStringList &Files()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cdburnbench-XXXXXX"));
    static const QStringList files = [] {
        QStringList f;
        for (int i = 0; i < Tracks; ++i) {
            const QString path = dir.filePath(QStringLiteral("track%1.wav").arg(i + 1, 2, 10, QLatin1Char('0')));
            if (!klsbench::MakeNoiseBenchWav(path, TrackSeconds, 44100))
                return QStringList();
            f << path;
        }
        return f;
    }();
    return files;
}

void BM_BurnDiscAtOnce(benchmark::State &State)
{
    if (Files().size() != Tracks) {
        State.SkipWithError("the WAV files could not be made");
        return;
    }
    kls::VirtualClock clock;
    kls::ScopedClock clockScope(clock);
    for (auto _ : State) {
        SimulatedCdBus bus;
        auto writer = std::make_shared<SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
        writer->InsertBlank(SimMedia::CdR, Sectors80Min);
        writer->SetUnlimitedSpeed(true);
        writer->SetKeepData(false);
        bus.Add("/dev/sr0", writer);
        ScopedCdBus busScope(bus);
        TCdRomEnumTable table;
        CdRomEnumDrives(table);
        TCDBurnerInfo drive;
        drive.DriveLetter = table.Drives.at(0).DriveLetter;
        TCDBurnAudioTracks tracks;
        for (const QString &f : Files())
            tracks.AddFile(f);
        TBurnSettings settings;
        settings.WriteType = TWriteType::SessionAtOnce;
        TScsiError result = TScsiError::Err_Unknown;
        TCDBurnThread thread(drive, nullptr, &tracks, settings);
        thread.Outputs.Result = [&result](TScsiError E) { result = E; };
        thread.start();
        thread.wait();
        QCoreApplication::processEvents(); // the reports, the result last
        if (result != TScsiError::Err_None || writer->DiscState() != SimulatedCdWriter::State::Closed ||
            writer->SectorsWritten() < int64_t(DiscSeconds) * 75) {
            State.SkipWithError("the burn did not complete");
            return;
        }
    }
}
BENCHMARK(BM_BurnDiscAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CatTheFiles(benchmark::State &State)
{
    if (Files().size() != Tracks) {
        State.SkipWithError("the WAV files could not be made");
        return;
    }
    for (auto _ : State) {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("cat"), Files());
        if (!cat.waitForFinished(-1) || cat.exitCode() != 0) {
            State.SkipWithError("cat failed");
            return;
        }
    }
}
BENCHMARK(BM_CatTheFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double burn = klsbench::TimeOf(t, "BM_BurnDiscAtOnce/iterations:3/real_time");
        if (burn > 0)
            std::printf("74-minute disc at once into the writer: %8.1f ms = %.0fx CD real time, %.1f MB/s "
                        "(goal: at least 100x, 17.6 MB/s)\n",
                        burn * 1e3, DiscSeconds / burn, DiscBytes / 1e6 / burn);
        klsbench::PrintThroughputRatio(t, "the same WAV files: burn path / cat", "BM_BurnDiscAtOnce/iterations:3/real_time",
                                       "BM_CatTheFiles/iterations:3/real_time", "cat", DiscBytes, "the burn path near cat");
    });
}
