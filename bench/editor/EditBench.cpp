// Cut, undo, delete and paste in the editor window on long documents, as the
// user does them: the editor records the undo entry, the clipboard takes the
// range, the rest of the document moves up; undo puts the range back; delete
// removes it without the clipboard; paste puts the clipboard's ten minutes
// in at the cursor. Ten minutes are cut from the middle of a 1-hour and of a
// 2-hour document; the goal is 50 ms at most for each, and the 2-hour figure
// within 1.2 times the 1-hour one (an edit must not cost more on a longer
// document).
//
// The reference beside each figure, from the same run: one plain memcpy of
// the ten minutes' frames into memory touched before, the least a store that
// copies the range even once would pay.
//
// The same edits as the remote control runs them (and the window's menu,
// which calls the same editor commands): the real program with the document
// loaded, its window offscreen and on a private X server (Xvfb, no TCP);
// timed from sending EDIT CUT (UNDO, DELETE, PASTE) to the answer of the
// STATUS command sent after it, which the program gives once it has handled
// what the edit posted, its redraw among it. Once more offscreen with another
// process writing the disk all the while (files of 256 MiB, each synced,
// beside the documents).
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

// The edits of one iteration, in their order: cut and its undo, delete and
// its undo, paste of the cut range at the cursor (and its undo, not timed).
enum class TEdit { Cut, Undo, Delete, Paste };

// Each iteration makes every edit; Timed says which of them is measured.
void EditInTurn(benchmark::State &State, TEdit Timed)
{
    TEditedDocument doc(FileOf(State.range(0)));
    if (!doc.Valid()) {
        State.SkipWithError("cannot open the document");
        return;
    }
    const int32_t length = doc.Wav.NumSamples;
    double seconds[4] = {};
    auto timed = [&](TEdit Edit, void (TWavEditor::*Command)(), int32_t Expected) {
        QElapsedTimer t;
        t.start();
        (doc.Editor->*Command)();
        seconds[int(Edit)] = double(t.nsecsElapsed()) * 1e-9;
        return doc.Wav.NumSamples == Expected;
    };
    for (auto _ : State) {
        SelectMiddle(*doc.Editor, length);
        if (!timed(TEdit::Cut, &TWavEditor::EditCut, length - CutFrames)
            || !timed(TEdit::Undo, &TWavEditor::EditUndo, length)) {
            State.SkipWithError("the cut or its undo did not happen");
            break;
        }
        SelectMiddle(*doc.Editor, length);
        if (!timed(TEdit::Delete, &TWavEditor::EditDelete, length - CutFrames)) {
            State.SkipWithError("the delete did not happen");
            break;
        }
        doc.Editor->EditUndo();
        SelectMiddle(*doc.Editor, length);
        doc.Editor->SetPosition(length / 2 - CutFrames / 2);
        if (!timed(TEdit::Paste, &TWavEditor::EditPaste, length + CutFrames)) {
            State.SkipWithError("the paste did not happen");
            break;
        }
        doc.Editor->EditUndo();
        if (doc.Wav.NumSamples != length) {
            State.SkipWithError("the undo of the paste did not happen");
            break;
        }
        State.SetIterationTime(seconds[int(Timed)]);
        doc.Editor->ClearUndo();
    }
}

void BM_Cut(benchmark::State &State)
{
    EditInTurn(State, TEdit::Cut);
}
BENCHMARK(BM_Cut)->Arg(3600)->Arg(7200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UndoCut(benchmark::State &State)
{
    EditInTurn(State, TEdit::Undo);
}
BENCHMARK(BM_UndoCut)->Arg(3600)->Arg(7200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Delete(benchmark::State &State)
{
    EditInTurn(State, TEdit::Delete);
}
BENCHMARK(BM_Delete)->Arg(3600)->Arg(7200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Paste(benchmark::State &State)
{
    EditInTurn(State, TEdit::Paste);
}
BENCHMARK(BM_Paste)->Arg(3600)->Arg(7200)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first cut of a program run, in seconds, by document length and disk
// load (it opens the editor's undo store).
double FirstRemoteCut[2][2] = {{-1, -1}, {-1, -1}};

// The X server of the runs on X, started with the first of them.
klsbench::TPrivateX *XServer()
{
    static klsbench::TPrivateX x;
    return x.Display().isEmpty() ? nullptr : &x;
}

// The edits sent to the running program; Timed as above. Args: the
// document's seconds, 1 to keep another process writing the disk, 1 to show
// the window on the X server.
void RemoteEdits(benchmark::State &State, TEdit Timed)
{
    const int64_t seconds = State.range(0);
    const bool diskBusy = State.range(1) != 0;
    const bool onX = State.range(2) != 0;
    if (onX && !XServer()) {
        State.SkipWithError("Xvfb did not start");
        return;
    }
    const QString folder = Files.Work + QStringLiteral("/remote-%1-%2-%3-%4")
                                            .arg(seconds)
                                            .arg(int(diskBusy))
                                            .arg(int(onX))
                                            .arg(int(Timed));
    klsbench::TProgramInstance program(folder, onX ? XServer()->Display() : QString(), QByteArray(), {});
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
    double took[4] = {};
    // An edit and the STATUS after it; false when the length is not Expected.
    auto edit = [&](TEdit Edit, const QByteArray &Command, qint64 Expected) {
        QElapsedTimer t;
        t.start();
        const bool done = program.Send(Command).value_or(0) == 100 && total() == Expected;
        took[int(Edit)] = double(t.nsecsElapsed()) * 1e-9;
        return done;
    };
    bool firstCut = true;
    for (auto _ : State) {
        const char *failed = nullptr;
        if (program.Send(select).value_or(0) != 100)
            failed = "the selection was refused";
        else if (!edit(TEdit::Cut, "EDIT CUT", frames - CutFrames))
            failed = "the cut did not happen";
        else if (!edit(TEdit::Undo, "EDIT UNDO", frames))
            failed = "the undo did not happen";
        else if (program.Send(select).value_or(0) != 100 || !edit(TEdit::Delete, "EDIT DELETE", frames - CutFrames))
            failed = "the delete did not happen";
        else if (program.Send("EDIT UNDO").value_or(0) != 100 || total() != frames)
            failed = "the undo of the delete did not happen";
        // The selection puts the cursor at its start: the paste goes there.
        else if (program.Send(select).value_or(0) != 100 || !edit(TEdit::Paste, "EDIT PASTE", frames + CutFrames))
            failed = "the paste did not happen";
        else if (program.Send("EDIT UNDO").value_or(0) != 100 || total() != frames)
            failed = "the undo of the paste did not happen";
        if (failed) {
            State.SkipWithError(failed);
            break;
        }
        if (firstCut && Timed == TEdit::Cut && !onX)
            FirstRemoteCut[seconds == 3600 ? 0 : 1][int(diskBusy)] = took[int(TEdit::Cut)];
        firstCut = false;
        State.SetIterationTime(took[int(Timed)]);
    }
    klsbench::StopChild(writer.get());
    QFile::remove(folder + QStringLiteral("/busy.bin"));
}

// One hour, two hours, and one hour with the disk busy, offscreen; one and
// two hours on X; five iterations each.
void RemoteCases(benchmark::internal::Benchmark *B)
{
    B->Args({3600, 0, 0})
        ->Args({7200, 0, 0})
        ->Args({3600, 1, 0})
        ->Args({3600, 0, 1})
        ->Args({7200, 0, 1})
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void BM_RemoteCut(benchmark::State &State)
{
    RemoteEdits(State, TEdit::Cut);
}
BENCHMARK(BM_RemoteCut)->Apply(RemoteCases);

void BM_RemoteUndoCut(benchmark::State &State)
{
    RemoteEdits(State, TEdit::Undo);
}
BENCHMARK(BM_RemoteUndoCut)->Apply(RemoteCases);

void BM_RemoteDelete(benchmark::State &State)
{
    RemoteEdits(State, TEdit::Delete);
}
BENCHMARK(BM_RemoteDelete)->Apply(RemoteCases);

void BM_RemotePaste(benchmark::State &State)
{
    RemoteEdits(State, TEdit::Paste);
}
BENCHMARK(BM_RemotePaste)->Apply(RemoteCases);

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
    auto figure = [&](const char *Args) { return klsbench::TimeOf(T, base + Args + "/iterations:5/manual_time"); };
    const double hour = figure("3600/0/0"), two = figure("7200/0/0"), busy = figure("3600/1/0");
    const double hourX = figure("3600/0/1"), twoX = figure("7200/0/1");
    const double engine = klsbench::TimeOf(T, std::string(Engine) + "/3600/iterations:5/manual_time");
    if (hour > 0 && two > 0 && engine > 0)
        std::printf("%-30s offscreen 1 hour %7.2f ms  2 hours %7.2f ms  1 hour, disk busy %7.2f ms   "
                    "engine, 1 hour %7.2f ms   goal: <= 50 ms\n",
                    What, hour * 1e3, two * 1e3, busy * 1e3, engine * 1e3);
    if (hourX > 0 && twoX > 0)
        std::printf("%-30s under X   1 hour %7.2f ms  2 hours %7.2f ms (x%.2f of 1 hour)   goal: <= 50 ms\n", "",
                    hourX * 1e3, twoX * 1e3, twoX / hourX);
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
        Print(t, "Delete 10 minutes:", "BM_Delete");
        Print(t, "Paste 10 minutes:", "BM_Paste");
        PrintRemote(t, "The cut by remote command:", "BM_RemoteCut", "BM_Cut");
        PrintRemote(t, "Its undo by remote command:", "BM_RemoteUndoCut", "BM_UndoCut");
        PrintRemote(t, "Delete by remote command:", "BM_RemoteDelete", "BM_Delete");
        PrintRemote(t, "Paste by remote command:", "BM_RemotePaste", "BM_Paste");
        if (FirstRemoteCut[0][0] > 0)
            std::printf("%-30s 1 hour %8.2f ms   2 hours %8.2f ms   1 hour, disk busy %8.2f ms\n",
                        "The first cut of a run:", FirstRemoteCut[0][0] * 1e3, FirstRemoteCut[1][0] * 1e3,
                        FirstRemoteCut[0][1] * 1e3);
    });
}
