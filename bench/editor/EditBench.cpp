// Cut and undo in the editor window on long documents, as the user does
// them: the editor records the undo entry, the clipboard takes the range, the
// rest of the document moves up; undo puts the range back. A sixth of the
// document is cut from its middle: 10 minutes of the hour beside 100 seconds
// of a 10-minute document, from the same run; the goal is under 1 s for each
// on the hour.
//
// Every frame a cut stores anew (the undo copy, the clipboard copy and the
// moved rest of a document read from its file) lands in memory the process
// has not touched before, and so does what an undo puts back behind the
// shortened end. The reference beside each figure is that floor: the same
// number of bytes copied into freshly mapped 512 KiB blocks.
//
// The documents are 44.1 kHz stereo 16-bit WAV files in $TMPDIR, opened into
// stores in memory over their files as the editor gets them; the program's
// settings live in a folder of their own, removed after.

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "editor/WavEditor.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgRecord.h"
#include "wavedata/formats/WavLoadRiff.h"
#include "wavedata/store/KlsClipBoardManager.h"
#include "wavedata/store/KlsUndoManager.h"
#include "wavedata/store/WavTmp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <memory>
#include <vector>

namespace {

constexpr int Rate = 44100;

struct TFiles {
    QString TenMinutes, Hour;
} Files;

bool MakeWav(const QString &Path, int Seconds)
{
    uint32_t s = 1;
    return klsbench::MakeBenchWav(Path, Seconds, Rate, [&s](int64_t, TStereoFrame *Block, int Count) {
        for (int i = 0; i < Count; ++i) {
            s = s * 1664525u + 1013904223u;
            Block[i].Left = float(int32_t(s) >> 16) / 40000.0f;
            s = s * 1664525u + 1013904223u;
            Block[i].Right = float(int32_t(s) >> 16) / 40000.0f;
        }
    });
}

// A document over its file in an editor window, as the main window binds it.
class TEditedDocument {
public:
    explicit TEditedDocument(const QString &File)
    {
        ReadCfg(Cfg);
        InitWav(&Owner, Wav, File, Rate, 16, true, 1, 1, true);
        auto *loader = new TWavLoadRiffPCM;
        if (!loader->Open(File)) {
            delete loader;
            return;
        }
        Wav.NumSamples = int32_t(loader->NumSamples());
        Wav.Tmp->Open(QString(), loader, true);
        Editor = new TWavEditor();
        Editor->Wav = &Wav;
        Editor->Cfg = &Cfg;
        Editor->ClipBoard = &ClipBoard;
        Editor->show();
        Editor->BindWav(false);
    }
    ~TEditedDocument()
    {
        delete Editor;
        FreeWav(Wav);
    }
    bool Valid() const { return Editor != nullptr; }

    TCfg Cfg;
    QObject Owner;
    TWav Wav;
    TKlsClipBoard ClipBoard;
    TWavEditor *Editor = nullptr;
};

// A sixth of the document from its middle: what a cut removes.
int32_t CutLength(int32_t Length)
{
    return Length / 6;
}

void SelectMiddle(TWavEditor &Editor, int32_t Length)
{
    const int32_t cut = CutLength(Length);
    const int32_t first = Length / 2 - cut / 2;
    Editor.SetSelection(first, first + cut - 1);
}

// Bytes a cut stores anew (the range twice, and the rest after it), or an
// undo (the range's length behind the shortened end).
int64_t FreshBytes(int32_t Length, bool Undo)
{
    const int64_t cut = CutLength(Length);
    const int64_t tail = Length - (Length / 2 - cut / 2 + cut);
    return (Undo ? cut : 2 * cut + tail) * int64_t(sizeof(TStereoFrame));
}

const QString &FileOf(int64_t Seconds)
{
    return Seconds == 600 ? Files.TenMinutes : Files.Hour;
}

// Each iteration cuts and undoes; Timed says which of the two is measured.
void CutAndUndo(benchmark::State &State, bool TimeTheCut)
{
    TEditedDocument doc(FileOf(State.range(0)));
    if (!doc.Valid()) {
        State.SkipWithError("cannot open the document");
        return;
    }
    const int32_t length = doc.Wav.NumSamples;
    for (auto _ : State) {
        SelectMiddle(*doc.Editor, length);
        QElapsedTimer cut;
        cut.start();
        doc.Editor->EditCut();
        const double cutSeconds = double(cut.nsecsElapsed()) * 1e-9;
        if (doc.Wav.NumSamples != length - CutLength(length)) {
            State.SkipWithError("the cut did not happen");
            break;
        }
        QElapsedTimer undo;
        undo.start();
        doc.Editor->EditUndo();
        const double undoSeconds = double(undo.nsecsElapsed()) * 1e-9;
        if (doc.Wav.NumSamples != length) {
            State.SkipWithError("the undo did not happen");
            break;
        }
        State.SetIterationTime(TimeTheCut ? cutSeconds : undoSeconds);
        doc.Editor->ClearUndo();
    }
}

void BM_Cut(benchmark::State &State)
{
    CutAndUndo(State, true);
}
BENCHMARK(BM_Cut)->Arg(600)->Arg(3600)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UndoCut(benchmark::State &State)
{
    CutAndUndo(State, false);
}
BENCHMARK(BM_UndoCut)->Arg(600)->Arg(3600)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: the bytes of a cut (or an undo) copied into blocks mapped
// fresh for each run.
void FreshMemory(benchmark::State &State, bool Undo)
{
    const int64_t bytes = FreshBytes(int32_t(3600 * Rate), Undo);
    const size_t block = WavTmpBlockBytes;
    std::vector<char> source(block, 1);
    for (auto _ : State) {
        std::vector<void *> blocks;
        for (int64_t done = 0; done < bytes; done += int64_t(block)) {
            void *p = ::mmap(nullptr, block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                State.SkipWithError("mmap failed");
                break;
            }
            std::memcpy(p, source.data(), block);
            blocks.push_back(p);
        }
        benchmark::ClobberMemory();
        for (void *p : blocks)
            ::munmap(p, block);
    }
}

void BM_FreshMemoryOfCut(benchmark::State &State)
{
    FreshMemory(State, false);
}
BENCHMARK(BM_FreshMemoryOfCut)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreshMemoryOfUndo(benchmark::State &State)
{
    FreshMemory(State, true);
}
BENCHMARK(BM_FreshMemoryOfUndo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void Print(const klsbench::TTimes &T, const char *What, const char *Name, const char *Floor)
{
    const std::string base = std::string(Name) + "/";
    const double hour = klsbench::TimeOf(T, base + "3600/iterations:3/manual_time");
    const double ten = klsbench::TimeOf(T, base + "600/iterations:3/manual_time");
    const double floorHour = klsbench::TimeOf(T, std::string(Floor) + "/iterations:3/real_time");
    if (hour > 0 && ten > 0)
        std::printf("%-36s 1 hour %7.1f ms   10 minutes %7.1f ms   ratio %5.2f   fresh-memory floor on the hour "
                    "%7.1f ms (x%.2f)   goal: under 1000 ms\n",
                    What, hour * 1e3, ten * 1e3, hour / ten, floorHour * 1e3, floorHour > 0 ? hour / floorHour : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-editor-XXXXXX"));
    // The program's settings in a folder of the run's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    InitKlsCfg();
    if (!qEnvironmentVariableIsEmpty("KLS_BENCH_INI")) {
        QDir().mkpath(QFileInfo(CfgIniFileName()).path());
        QFile ini(CfgIniFileName());
        if (ini.open(QIODevice::WriteOnly))
            ini.write(qgetenv("KLS_BENCH_INI").replace("\\n", "\n"));
    }
    Files.TenMinutes = dir.filePath(QStringLiteral("ten-minutes.wav"));
    Files.Hour = dir.filePath(QStringLiteral("one-hour.wav"));
    std::printf("Making the 10-minute and 1-hour WAV files in %s ...\n", qPrintable(dir.path()));
    if (!dir.isValid() || !MakeWav(Files.TenMinutes, 600) || !MakeWav(Files.Hour, 3600)) {
        std::fprintf(stderr, "cannot make the WAV files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        Print(t, "Cut a sixth from the middle:", "BM_Cut", "BM_FreshMemoryOfCut");
        Print(t, "Undo that cut:", "BM_UndoCut", "BM_FreshMemoryOfUndo");
    });
}
