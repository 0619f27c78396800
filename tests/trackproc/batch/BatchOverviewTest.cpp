// The overview sampler and its painting: cells of a hand-built file with a
// known peak in each, the coarse-to-fine order, the drawn columns at every
// refinement step of a file that is tone in its left half and silence in
// its right.
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormPaint.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"

#include "BatchTestFiles.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

using batchtest::OpenFile;

// 8000 Hz: a 500 ms cell is 4000 frames, so a cell's 512-frame read stays in it.
constexpr int Rate = 8000;
constexpr int CellFrames = 4000;

// Cell i holds a constant level (i-th of Levels / 255), alternating sign.
QString CellsFile(const klstest::TempFolder &Folder, const std::vector<int> &Levels)
{
    std::vector<float> s;
    for (int level : Levels)
        for (int k = 0; k < CellFrames; ++k)
            s.push_back((k % 2 ? -1.0f : 1.0f) * float(level) / 255.0f);
    const QString file = Folder.file("cells.wav");
    EXPECT_TRUE(batchtest::WriteWav(file, Rate, 1, s));
    return file;
}

std::vector<uint8_t> Peaks(TTrackProcessorBatchWaveFormData &Data)
{
    std::lock_guard<std::mutex> lock(Data.PeaksMutex());
    return Data.Peaks;
}

TEST(BatchOverview, EachCellShowsThePeakOfItsOwnFrames)
{
    klstest::TempFolder folder;
    // Neighbours differ, so a cell written over by its neighbour shows.
    const std::vector<int> levels{10, 200, 40, 170, 70, 140, 100, 250};
    OpenFile file(CellsFile(folder, levels));
    ASSERT_TRUE(file.Ok());
    TTrackProcessorBatchWaveFormThread thread(&file.Data, 4);
    std::vector<int> order;
    int lastMeasured = -1;
    thread.OnPass = [&](int) {
        // The cells measured so far are those that already show their own level.
        const auto p = Peaks(file.Data);
        for (size_t i = 0; i < p.size(); ++i)
            if (p[i] == levels[i] && std::find(order.begin(), order.end(), int(i)) == order.end())
                order.push_back(int(i));
        lastMeasured = int(order.size());
    };
    thread.Begin();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_TRUE(thread.Done());
    EXPECT_EQ(thread.Progress(), 100);
    const auto p = Peaks(file.Data);
    ASSERT_EQ(p.size(), levels.size());
    for (size_t i = 0; i < p.size(); ++i)
        EXPECT_EQ(int(p[i]), levels[i]) << "cell " << i;
    // Middle first, then the middles of the halves, then the rest.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 4);
    EXPECT_EQ(lastMeasured, 8);
}

TEST(BatchOverview, CellLayoutAndEdgeCases)
{
    // 500 ms cells, at least MinCells.
    EXPECT_EQ(TTrackProcessorBatchWaveFormThread::CellCount(3600LL * 44100, 44100, 400), 7200);
    EXPECT_EQ(TTrackProcessorBatchWaveFormThread::CellCount(1000, 44100, 400), 400);
    EXPECT_EQ(TTrackProcessorBatchWaveFormThread::CellCount(0, 44100, 3), 3);

    // A file shorter than 500 ms still gets MinCells cells; cells past the
    // end read nothing and stay 0.
    klstest::TempFolder folder;
    std::vector<float> s(400, 0.5f);
    ASSERT_TRUE(batchtest::WriteWav(folder.file("short.wav"), Rate, 1, s));
    OpenFile file(folder.file("short.wav"));
    ASSERT_TRUE(file.Ok());
    TTrackProcessorBatchWaveFormThread thread(&file.Data, 400);
    thread.Begin();
    ASSERT_TRUE(thread.wait(60000));
    const auto p = Peaks(file.Data);
    ASSERT_EQ(p.size(), 400u);
    EXPECT_EQ(p[0], 128);
    EXPECT_EQ(p[399], 128);

    // One cell: nothing is drawn, not even the background.
    TTrackProcessorBatchWaveFormData one;
    one.Peaks = {255};
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        PaintWaveFormOverview(painter, 40, 20, one, Qt::red, Qt::darkRed, QColor(Qt::black));
    }
    EXPECT_EQ(img.pixelColor(20, 2), QColor(Qt::white));
}

TEST(BatchOverview, StoppedAfterTheFirstPassShowsOneValueAndIsDone)
{
    klstest::TempFolder folder;
    OpenFile file(CellsFile(folder, {10, 200, 40, 170, 70, 140, 100, 250}));
    ASSERT_TRUE(file.Ok());
    TTrackProcessorBatchWaveFormThread thread(&file.Data, 8);
    thread.OnPass = [&](int) { thread.requestInterruption(); };
    thread.Begin();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_TRUE(thread.Done());
    const auto p = Peaks(file.Data);
    ASSERT_EQ(p.size(), 8u);
    for (uint8_t v : p)
        EXPECT_EQ(v, 70);
}

// Tone in the left half, silence in the right: after each pass the painted
// columns show tone where the span's measured cell is tone.
TEST(BatchOverview, EveryRefinementStepDrawsTheKnownSignal)
{
    klstest::TempFolder folder;
    const QString file = folder.file("half.wav");
    ASSERT_TRUE(batchtest::Sox({"-n", "-r", QString::number(Rate), "-c", "1", "-b", "16", file, "synth", "4", "sine",
                                "440", "vol", "0.8", "pad", "0", "4"}));
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    constexpr int Cells = 16;
    constexpr int Width = 160, Height = 60;
    TTrackProcessorBatchWaveFormThread thread(&open.Data, Cells);
    std::vector<bool> measured(Cells, false);
    int steps = 0;
    std::vector<QString> failures;
    thread.OnPass = [&](int w) {
        ++steps;
        // The cells this pass measured are the middles of its spans.
        for (int c = w / 2; c < Cells; c += w)
            measured[size_t(c)] = true;
        QImage img(Width, Height, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter painter(&img);
            PaintWaveFormOverview(painter, Width, Height, open.Data, Qt::red, Qt::red, QColor(Qt::white));
        }
        img.save(klstest::artifactsFolder() + QStringLiteral("/trackproc-batch-overview-step%1.png").arg(steps));
        for (int x = 0; x < Width; ++x) {
            const int cell = x * Cells / Width;
            // A measured cell shows itself; any other its span's middle.
            const int shown = measured[size_t(cell)] ? cell : (cell / w) * w + w / 2;
            const bool tone = shown < Cells / 2;
            // Tone reaches well above the middle line; silence leaves it bare.
            const QColor probe = img.pixelColor(x, Height / 2 - 12);
            if ((probe == QColor(Qt::red)) != tone)
                failures.push_back(QStringLiteral("pass width %1 column %2").arg(w).arg(x));
        }
    };
    thread.Begin();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_EQ(steps, 5); // widths 16, 8, 4, 2, 1
    EXPECT_TRUE(failures.empty()) << failures.front().toStdString();
}

} // namespace
