// Cut and undo in the editor window on long documents, as the user does
// them: the editor records the undo entry, the clipboard takes the range, the
// rest of the document moves up; undo puts the range back. Ten minutes are
// cut from the middle of a 1-hour and of a 2-hour document; the goal is 50 ms
// at most for each, and the 2-hour figure within 1.2 times the 1-hour one
// (an edit must not cost more on a longer document).
//
// The reference beside each figure, from the same run: one plain memcpy of
// the ten minutes' frames into memory touched before, the least a store that
// copies the range even once would pay.
//
// The same cut and undo as the remote control runs them (and the window's
// menu, which calls the same editor commands): the real program, offscreen,
// with the document loaded; timed from sending EDIT CUT (EDIT UNDO) to the
// answer of the STATUS command sent after it, which the program gives once
// it has handled what the edit posted, its redraw among it. Once more with
// another process writing the disk all the while (files of 256 MiB, each
// synced, beside the documents).
//
// The documents are 44.1 kHz stereo 16-bit WAV files in $TMPDIR, opened into
// stores in memory over their files as the editor gets them; the program's
// settings live in a folder of their own, removed after.

#include "common/BenchWav.h"
#include "common/ProgramPlaying.h"
#include "common/RatioReport.h"

#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int32_t CutFrames = 600 * Rate;

struct TFiles {
    QString Hour, TwoHours, Work;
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
        InitWav(Wav, File, Rate, 16, true, TWavFileType::Riff, TWavFileFormat::PCM, true);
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
        Wav = TWav{};
    }
    bool Valid() const { return Editor != nullptr; }

    TCfg Cfg;
    QObject Owner;
    TWav Wav;
    TKlsClipBoard ClipBoard;
    TWavEditor *Editor = nullptr;
};

void SelectMiddle(TWavEditor &Editor, int32_t Length)
{
    const int32_t first = Length / 2 - CutFrames / 2;
    Editor.SetSelection(first, first + CutFrames - 1);
}

const QString &FileOf(int64_t Seconds)
{
    return Seconds == 3600 ? Files.Hour : Files.TwoHours;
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
        if (doc.Wav.NumSamples != length - CutFrames) {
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
BENCHMARK(BM_Cut)->Arg(3600)->Arg(7200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UndoCut(benchmark::State &State)
{
    CutAndUndo(State, false);
}
BENCHMARK(BM_UndoCut)->Arg(3600)->Arg(7200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first cut of a program run, in seconds, by document length and disk
// load (it opens the editor's undo store).
double FirstRemoteCut[2][2] = {{-1, -1}, {-1, -1}};

// Cut and undo sent to the running program; TimeTheCut as above. Args: the
// document's seconds, and 1 to keep another process writing the disk.
void RemoteCutAndUndo(benchmark::State &State, bool TimeTheCut)
{
    const int64_t seconds = State.range(0);
    const bool diskBusy = State.range(1) != 0;
    const QString folder = Files.Work + QStringLiteral("/remote-%1-%2-%3").arg(seconds).arg(int(diskBusy)).arg(int(TimeTheCut));
    klsbench::TProgramInstance program(folder, QString(), QByteArray(), {});
    if (!program.Running() || !klsbench::WaitUntil([&] { return program.Send("STOP").value_or(0) == 100; }, 60000)) {
        State.SkipWithError("the program does not take commands");
        return;
    }
    const qint64 frames = seconds * Rate;
    auto total = [&] { return program.Send("STATUS PLAY TOTALSAMPLES").value_or(-1); };
    if (program.Send("LOAD \"" + FileOf(seconds).toUtf8() + "\"").value_or(0) != 100
        || !klsbench::WaitUntil([&] { return total() == frames; }, 300000)) {
        State.SkipWithError("the document did not load");
        return;
    }
    std::unique_ptr<QProcess> writer;
    if (diskBusy) {
        writer = klsbench::StartChild(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("while :; do dd if=/dev/zero of=\"$0\" bs=1M count=256 conv=fsync status=none; done"),
             folder + QStringLiteral("/busy.bin")});
        if (!writer) {
            State.SkipWithError("the disk writer did not start");
            return;
        }
    }
    const qint64 first = frames / 2 - CutFrames / 2;
    const QByteArray select = QStringLiteral("EDIT SELECT %1 %2").arg(first).arg(first + CutFrames - 1).toUtf8();
    bool firstCut = true;
    for (auto _ : State) {
        if (program.Send(select).value_or(0) != 100) {
            State.SkipWithError("the selection was refused");
            break;
        }
        QElapsedTimer cut;
        cut.start();
        const bool cutDone = program.Send("EDIT CUT").value_or(0) == 100 && total() == frames - CutFrames;
        const double cutSeconds = double(cut.nsecsElapsed()) * 1e-9;
        QElapsedTimer undo;
        undo.start();
        const bool undoDone = program.Send("EDIT UNDO").value_or(0) == 100 && total() == frames;
        const double undoSeconds = double(undo.nsecsElapsed()) * 1e-9;
        if (!cutDone || !undoDone) {
            State.SkipWithError(cutDone ? "the undo did not happen" : "the cut did not happen");
            break;
        }
        if (firstCut && TimeTheCut)
            FirstRemoteCut[seconds == 3600 ? 0 : 1][int(diskBusy)] = cutSeconds;
        firstCut = false;
        State.SetIterationTime(TimeTheCut ? cutSeconds : undoSeconds);
    }
    klsbench::StopChild(writer.get());
    QFile::remove(folder + QStringLiteral("/busy.bin"));
}

// One hour, two hours, and one hour with the disk busy; five edits each.
void RemoteCases(benchmark::internal::Benchmark *B)
{
    B->Args({3600, 0})->Args({7200, 0})->Args({3600, 1})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BM_RemoteCut(benchmark::State &State)
{
    RemoteCutAndUndo(State, true);
}
BENCHMARK(BM_RemoteCut)->Apply(RemoteCases);

void BM_RemoteUndoCut(benchmark::State &State)
{
    RemoteCutAndUndo(State, false);
}
BENCHMARK(BM_RemoteUndoCut)->Apply(RemoteCases);

// The reference: the cut range's bytes copied once into memory that was
// touched before.
void BM_MemcpyOfRange(benchmark::State &State)
{
    const size_t bytes = size_t(CutFrames) * sizeof(TStereoFrame);
    std::vector<char> from(bytes, 1), to(bytes, 2);
    for (auto _ : State) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfRange)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void Print(const klsbench::TTimes &T, const char *What, const char *Name)
{
    const std::string base = std::string(Name) + "/";
    const double hour = klsbench::TimeOf(T, base + "3600/iterations:5/manual_time");
    const double two = klsbench::TimeOf(T, base + "7200/iterations:5/manual_time");
    const double copy = klsbench::TimeOf(T, "BM_MemcpyOfRange/iterations:5/real_time");
    if (hour > 0 && two > 0 && copy > 0)
        std::printf("%-30s 1 hour %8.2f ms   2 hours %8.2f ms (x%.2f of 1 hour)   memcpy of the range %7.1f ms "
                    "(ours x%.3f)   goal: <= 50 ms, 2 hours <= x1.2\n",
                    What, hour * 1e3, two * 1e3, two / hour, copy * 1e3, hour / copy);
}

// The remote path's figures beside the engine's from the same run.
void PrintRemote(const klsbench::TTimes &T, const char *What, const char *Name, const char *Engine)
{
    const std::string base = std::string(Name) + "/";
    const double hour = klsbench::TimeOf(T, base + "3600/0/iterations:5/manual_time");
    const double two = klsbench::TimeOf(T, base + "7200/0/iterations:5/manual_time");
    const double busy = klsbench::TimeOf(T, base + "3600/1/iterations:5/manual_time");
    const double engine = klsbench::TimeOf(T, std::string(Engine) + "/3600/iterations:5/manual_time");
    if (hour > 0 && two > 0 && engine > 0)
        std::printf("%-30s 1 hour %8.2f ms   2 hours %8.2f ms   1 hour, disk busy %8.2f ms   engine, 1 hour %7.2f ms   "
                    "goal: <= 50 ms\n",
                    What, hour * 1e3, two * 1e3, busy * 1e3, engine * 1e3);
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
    // The program instances' remote-control sockets in a folder of the run's own.
    const klsbench::TSocketFolder runtimeFolder(QStringLiteral("run"));
    klsbench::UseRuntimeFolder(runtimeFolder.Path());
    Files.Work = dir.filePath(QStringLiteral("programs"));
    Files.Hour = dir.filePath(QStringLiteral("one-hour.wav"));
    Files.TwoHours = dir.filePath(QStringLiteral("two-hours.wav"));
    std::printf("Making the 1-hour and 2-hour WAV files in %s ...\n", qPrintable(dir.path()));
    if (!dir.isValid() || !MakeWav(Files.Hour, 3600) || !MakeWav(Files.TwoHours, 7200)) {
        std::fprintf(stderr, "cannot make the WAV files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    return klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        Print(t, "Cut 10 minutes from the middle:", "BM_Cut");
        Print(t, "Undo that cut:", "BM_UndoCut");
        PrintRemote(t, "The cut by remote command:", "BM_RemoteCut", "BM_Cut");
        PrintRemote(t, "Its undo by remote command:", "BM_RemoteUndoCut", "BM_UndoCut");
        if (FirstRemoteCut[0][0] > 0)
            std::printf("%-30s 1 hour %8.2f ms   2 hours %8.2f ms   1 hour, disk busy %8.2f ms\n",
                        "The first cut of a run:", FirstRemoteCut[0][0] * 1e3, FirstRemoteCut[1][0] * 1e3,
                        FirstRemoteCut[0][1] * 1e3);
    });
}
