// The waveform views as the editor shows them: a view manager bound to five
// paint boxes (two channels of 1920 x 200 pixels, their level axes, the
// time axis), in the white colour scheme, with grids on.
//  - a full repaint of the whole document from its peaks, 1 hour against
//    1 minute (the time must not grow with the length: ratio near 1), and
//    against the 16 ms of one frame at 60 Hz;
//  - scrolling a 1-hour document by one screen at one frame per pixel, a full
//    repaint from the samples each time, against the same 16 ms and beside
//    the 1-minute whole-view repaint of the same run.
// The WAV files (44.1 kHz stereo 16-bit, noise under a slow swell) are made in
// $TMPDIR and removed after; their peaks are built before the measuring.

#include "common/BenchWav.h"
#include "common/RatioReport.h"

#include "editor/forms/views/WavEditorColors.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int ViewWidth = 1920;
constexpr int ChannelHeight = 200;
constexpr double FrameBudgetMs = 16.0;

// Noise under a swell of 7.3 seconds, quieter on the right.
bool MakeWav(const QString &Path, int Seconds)
{
    uint32_t s = 1;
    return klsbench::MakeBenchWav(Path, Seconds, Rate, [&s](int64_t First, TStereoFrame *Block, int Count) {
        for (int i = 0; i < Count; ++i) {
            const double t = double(First + i) / (7.3 * Rate);
            const double swell = 0.25 + 0.65 * std::abs(std::sin(2 * std::numbers::pi * t));
            s = s * 1664525u + 1013904223u;
            const float left = float(int32_t(s) >> 16) / 32768.0f;
            s = s * 1664525u + 1013904223u;
            const float right = float(int32_t(s) >> 16) / 32768.0f;
            Block[i] = {float(swell * left), float(swell * right * 0.7)};
        }
    });
}

struct TDocument {
    std::unique_ptr<TWavTmp> Store;
    int32_t Frames = 0;
};

// A store over the WAV file (the store owns the loader) with stereo peaks
// built over the whole document, as the idle pass leaves them.
bool OpenDocument(const QString &File, TDocument &Doc)
{
    auto *loader = new TWavLoadRiffPCM;
    if (!loader->Open(File)) {
        delete loader;
        return false;
    }
    Doc.Frames = int32_t(loader->NumSamples());
    Doc.Store = std::make_unique<TWavTmp>();
    Doc.Store->SetPeaks(2);
    if (!Doc.Store->Open(QString(), loader, true))
        return false;
    while (!Doc.Store->UpdatePeaks(0, Doc.Frames - 1)) {
    }
    return true;
}

TDocument Minute, Hour;

// The editor's five panes, bound to one manager.
struct TView {
    TView()
    {
        for (TWavPaintBox *wave : {&Left, &Right})
            wave->resize(ViewWidth, ChannelHeight);
        for (TWavPaintBox *axis : {&LeftAxis, &RightAxis})
            axis->resize(44, ChannelHeight);
        Time.resize(ViewWidth, 26);
        ApplyEditorColors(DefaultEditorColors(ecsWhite), &Man, &Left, &Right, &LeftAxis, &RightAxis, &Time);
        Man.PaintData()->Frequency = Rate;
        Man.PaintData()->TrackPrefix = QStringLiteral("Track ");
    }
    void Show(TDocument &Doc)
    {
        Man.SetWav(Doc.Store.get());
        Man.SetNumSamples(Doc.Frames);
        Man.SetZoom(0);
        Man.SetPosition(Doc.Frames / 3);
    }
    TWavTmpPeaksMan Man;
    TWavPaintBox Left, Right, LeftAxis, RightAxis, Time;
};

void BM_WholeViewRepaint(benchmark::State &State)
{
    TDocument &doc = State.range(0) == 60 ? Minute : Hour;
    TView view;
    view.Show(doc);
    // Two tracks and a selection, as an edited document has them.
    TWavTmpPeaksPaintData &d = *view.Man.PaintData();
    d.Tracks = {{0, doc.Frames / 4}, {doc.Frames / 4 + 1000, doc.Frames / 2}};
    d.SelStart = doc.Frames / 2 + doc.Frames / 10;
    d.SelEnd = doc.Frames / 2 + doc.Frames / 5;
    for (auto _ : State)
        view.Man.FullRepaint();
}
BENCHMARK(BM_WholeViewRepaint)->Arg(60)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollOneScreen(benchmark::State &State)
{
    TView view;
    view.Show(Hour);
    TWavTmpPeaksPaintData &d = *view.Man.PaintData();
    int32_t start = 0;
    for (auto _ : State) {
        // One screen on, wrapping at the end of the document.
        start += ViewWidth;
        if (start + ViewWidth >= Hour.Frames)
            start = 0;
        d.ViewStart = start;
        d.ViewEnd = start + ViewWidth - 1;
        view.Man.FullRepaint();
    }
}
BENCHMARK(BM_ScrollOneScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kls-bench-editor-XXXXXX"));
    const QString minute = dir.filePath(QStringLiteral("one-minute.wav"));
    const QString hour = dir.filePath(QStringLiteral("one-hour.wav"));
    std::printf("Making the 1-minute and 1-hour WAV files in %s and their peaks ...\n", qPrintable(dir.path()));
    if (!dir.isValid() || !MakeWav(minute, 60) || !MakeWav(hour, 3600) || !OpenDocument(minute, Minute)
        || !OpenDocument(hour, Hour)) {
        std::fprintf(stderr, "cannot make the documents in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const int status = klsbench::RunWithSummary(argc, argv, [](const klsbench::TTimes &t) {
        const double minute = klsbench::TimeOf(t, "BM_WholeViewRepaint/60/real_time") * 1e3;
        const double hour = klsbench::TimeOf(t, "BM_WholeViewRepaint/3600/real_time") * 1e3;
        const double scroll = klsbench::TimeOf(t, "BM_ScrollOneScreen/real_time") * 1e3;
        if (minute > 0 && hour > 0)
            std::printf("%-40s 1 hour %7.2f ms   1 minute %7.2f ms   ratio %.2f  (goal near 1; budget %.0f ms)\n",
                        "Whole view, full repaint from peaks:", hour, minute, hour / minute, FrameBudgetMs);
        if (scroll > 0 && minute > 0)
            std::printf("%-40s %7.2f ms per screen   whole 1-minute view %7.2f ms   ratio %.2f  (budget %.0f ms)\n",
                        "Scrolling at 1 frame per pixel, 1 hour:", scroll, minute, scroll / minute, FrameBudgetMs);
    });
    Minute.Store.reset();
    Hour.Store.reset();
    return status;
}
