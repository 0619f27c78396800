#include "wavedata/forms/views/WavTmpPaint.h"

#include "SignalStore.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace signalstore;

namespace {

const QColor Untouched(255, 0, 255);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Grid(128, 128, 128);

// Ten seconds at 44.1 kHz: a full-scale square (period 1000) on the left, a
// sine of amplitude 0.5 (period 441) on the right; two channel canvases of
// 800 x 101 pixels, a ruler of 800 x 24 and two level scales of 40 x 101,
// all filled with a colour the painter never uses.
class WavTmpPaint : public ::testing::Test {
protected:
    static constexpr int Frames = 441000;

    static void SetUpTestSuite()
    {
        Store = MakeStore(Frames, [](int64_t i) { return TStereoFrame{Square(i, 1000), Sine(i, 441, 0.5)}; })
                    .release();
    }
    static void TearDownTestSuite()
    {
        delete Store;
        Store = nullptr;
    }

    void SetUp() override
    {
        Data = std::make_unique<TWavTmpPeaksPaintData>();
        for (QImage *image : {&Left, &Right, &Ruler, &ScaleL, &ScaleR})
            image->fill(Untouched);
        Data->Canvas[0] = &Left;
        Data->Canvas[1] = &Right;
        Data->Rect[0] = Data->Rect[1] = Left.rect();
        Data->RulerCanvas = &Ruler;
        Data->RulerRect = Ruler.rect();
        Data->ScaleCanvas[0] = &ScaleL;
        Data->ScaleCanvas[1] = &ScaleR;
        Data->ScaleRect[0] = Data->ScaleRect[1] = ScaleL.rect();
        Data->ViewStart = 0;
        Data->ViewEnd = Frames;
    }

    static QColor At(const QImage &Image, int X, int Y) { return Image.pixelColor(X, Y); }

    // First and last row of column X that differ from the background.
    static std::pair<int, int> Extent(const QImage &Image, int X, const QColor &Background = White)
    {
        int first = -1, last = -1;
        for (int y = 0; y < Image.height(); ++y) {
            if (At(Image, X, y) != Background) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        return {first, last};
    }

    static int CountColor(const QImage &Image, const QRect &Area, const QColor &Color)
    {
        int n = 0;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                n += At(Image, x, y) == Color;
        return n;
    }

    static int CountOther(const QImage &Image, const QRect &Area, const QColor &Color)
    {
        return int(Area.width()) * Area.height() - CountColor(Image, Area, Color);
    }

    static inline TWavTmp *Store = nullptr;
    QImage Left{800, 101, QImage::Format_RGB32};
    QImage Right{800, 101, QImage::Format_RGB32};
    QImage Ruler{800, 24, QImage::Format_RGB32};
    QImage ScaleL{40, 101, QImage::Format_RGB32};
    QImage ScaleR{40, 101, QImage::Format_RGB32};
    std::unique_ptr<TWavTmpPeaksPaintData> Data;
};

TEST_F(WavTmpPaint, ColumnHeightsShowTheSignalsLevels)
{
    Data->RulerGrid = Data->ScaleGrid = false;
    PaintPeaks(*Store, *Data);
    // Half height 50: full scale reaches rows 0 and 100, a sine of 0.5 rows
    // 25 and 75 (its crest is stored as 16,383 or 16,384).
    for (int x : {3, 150, 401, 777}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Extent(Left, x), std::make_pair(0, 100));
        const auto [top, bottom] = Extent(Right, x);
        EXPECT_NEAR(top, 25, 1);
        EXPECT_NEAR(bottom, 75, 1);
        EXPECT_EQ(At(Left, x, 50), QColor(255, 0, 0));   // fill
        EXPECT_EQ(At(Right, x, 50), QColor(0, 191, 0));
        EXPECT_EQ(At(Right, x, top), QColor(0, 100, 0)); // edge
    }
}

TEST_F(WavTmpPaint, ZoomedInTheSamplesAreDrawn)
{
    // 2,000 frames (two square periods) over 800 pixels: the square's edges
    // fall at frames 500, 1000 and 1500, that is at x = 200, 400 and 600.
    Data->RulerGrid = Data->ScaleGrid = false;
    Data->ViewStart = 0;
    Data->ViewEnd = 2000;
    PaintPeaks(*Store, *Data);
    // A column of constant +1 is a line on the top row, of -1 on the bottom
    // row; the columns of the edges run from top to bottom.
    EXPECT_EQ(Extent(Left, 100), std::make_pair(0, 0));
    EXPECT_EQ(Extent(Left, 300), std::make_pair(100, 100));
    EXPECT_EQ(Extent(Left, 500), std::make_pair(0, 0));
    for (int edge : {200, 400, 600}) {
        int full = 0;
        for (int x = edge - 2; x <= edge + 2; ++x)
            full += Extent(Left, x) == std::make_pair(0, 100);
        EXPECT_GE(full, 1) << edge;
    }
    // The right channel crosses zero every 220.5 frames: near x = 88 it is
    // about 0, near x = 44 at its crest.
    EXPECT_NEAR(Extent(Right, 44).first, 25, 1);
    EXPECT_NEAR(Extent(Right, 88).first, 50, 2);
}

TEST_F(WavTmpPaint, SelectionAndTracksAreFilledBehindTheWave)
{
    Data->RulerGrid = Data->ScaleGrid = false;
    Data->SelStart = 300000; // x 544 .. 634
    Data->SelEnd = 350000;
    Data->Tracks = {{22050, 88200}, {110250, 176400}}; // x 40 .. 160 and 200 .. 320
    Data->TrackPrefix = QStringLiteral("Track ");
    PaintPeaks(*Store, *Data);

    // Above the sine (rows 0 .. 23) the backgrounds show.
    EXPECT_EQ(At(Right, 600, 10), QColor(0, 0, 255));
    EXPECT_EQ(At(Right, 543, 10), White);
    EXPECT_EQ(At(Right, 544, 10), QColor(0, 0, 255));
    EXPECT_EQ(At(Right, 634, 10), QColor(0, 0, 255));
    EXPECT_EQ(At(Right, 635, 10), White); // frame 350,000 begins here
    EXPECT_EQ(At(Right, 100, 10), QColor(160, 160, 255)); // track 0
    EXPECT_EQ(At(Right, 250, 10), QColor(216, 216, 255)); // track 1
    EXPECT_EQ(At(Right, 180, 10), White);
    // Boundary lines from top to bottom at both ends of both tracks.
    for (int x : {40, 160, 200, 320}) {
        EXPECT_EQ(At(Right, x, 0), Black) << x;
        EXPECT_EQ(At(Right, x, 50), Black) << x;
        EXPECT_EQ(At(Right, x, 100), Black) << x;
    }
    // Labels only on the left channel, in the label colour.
    const QColor label(255, 255, 192);
    EXPECT_GT(CountColor(Left, QRect(41, 0, 100, 20), label), 50);
    EXPECT_GT(CountColor(Left, QRect(41, 81, 100, 20), label), 50); // the start time below
    EXPECT_EQ(CountColor(Right, Right.rect(), label), 0);
}

TEST_F(WavTmpPaint, TrackCutByTheViewHasNoLineThere)
{
    Data->RulerGrid = Data->ScaleGrid = false;
    Data->ViewStart = 100000;
    Data->ViewEnd = 300000;
    Data->Tracks = {{50000, 200000}}; // starts left of the view, ends at x = 400
    PaintPeaks(*Store, *Data);
    EXPECT_NE(At(Right, 0, 10), Black);
    EXPECT_EQ(At(Right, 400, 10), Black);
    // Its label is drawn all the same, at the view's left edge.
    EXPECT_GT(CountColor(Left, QRect(0, 0, 40, 20), QColor(255, 255, 192)), 20);
}

TEST_F(WavTmpPaint, RulerTicksAndTheGridTheyThrow)
{
    PaintPeaks(*Store, *Data);
    // One second is 80 pixels: a 3-pixel mark from the top at each second,
    // 1-pixel marks every 200 ms from two pixels down.
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const int x = 80 * k;
        EXPECT_EQ(At(Ruler, x - 1, 0), Black);
        EXPECT_EQ(At(Ruler, x, 0), Black);
        EXPECT_EQ(At(Ruler, x + 1, 0), Black);
        EXPECT_EQ(At(Ruler, x + 2, 0), White);
        EXPECT_EQ(At(Ruler, x - 2, 0), White);
    }
    EXPECT_EQ(At(Ruler, 16, 1), White);
    EXPECT_EQ(At(Ruler, 16, 4), Black);
    EXPECT_EQ(At(Ruler, 17, 4), White);
    // Labels in the bottom rows, centred on their ticks.
    EXPECT_GT(CountOther(Ruler, QRect(65, 14, 30, 10), White), 10);
    EXPECT_EQ(CountOther(Ruler, QRect(100, 14, 40, 10), White), 0);
    // Dotted grid lines in the channels at the labelled ticks, above the sine.
    const int dots = CountColor(Right, QRect(240, 0, 1, 24), Grid);
    EXPECT_GE(dots, 8);
    EXPECT_LE(dots, 16);
    EXPECT_EQ(CountColor(Right, QRect(241, 0, 1, 24), Grid), 0);
}

TEST_F(WavTmpPaint, LevelScalesInPercentAndDecibels)
{
    struct Case {
        uint8_t db;
        std::vector<int> rows; // grid rows: centre minus and plus the marks
    } cases[] = {
        // Percent: 25 % steps (12.5 pixels, 12 rounded): 0, 25, 50, 75 %.
        {0, {12, 25, 38, 50, 62, 75, 88}},
        // dB: -3 (35), -9 (18), -20 (5); -6 and -12 lie too close.
        {1, {15, 32, 45, 55, 68, 85}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.db));
        SetUp();
        Data->RulerGrid = false;
        Data->LevelScaleDB = c.db;
        PaintPeaks(*Store, *Data);
        // Grid lines are drawn over the wave, every other pixel on.
        std::vector<int> rows;
        for (int y = 0; y < Right.height(); ++y)
            if (CountColor(Right, QRect(0, y, 20, 1), Grid) >= 8)
                rows.push_back(y);
        EXPECT_EQ(rows, c.rows);
        // Labels: text of the scale's font colour near each mark, right-aligned.
        EXPECT_GT(CountOther(ScaleL, QRect(10, c.rows[0] - 5, 29, 10), White), 5);
        EXPECT_EQ(CountColor(ScaleL, QRect(0, 0, 40, 101), Untouched), 0);
    }
}

// However low a channel is drawn, its scale keeps its marks: in dB the
// -3 dB mark always, in percent every step (here 50 %, the rows 5 pixels
// from the centre), with their labels.
TEST_F(WavTmpPaint, LowChannelsKeepTheirScaleMarks)
{
    struct Case {
        uint8_t db;
        std::vector<int> rows; // grid rows of a channel 21 pixels high
    } cases[] = {
        {0, {5, 10, 15}}, // 0 % and 50 % (5 pixels)
        {1, {3, 17}},     // -3 dB: 10 x 0.7079 = 7 pixels
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.db));
        SetUp();
        Data->RulerGrid = false;
        Data->LevelScaleDB = c.db;
        Data->Rect[1] = QRect(0, 0, 800, 21);
        Data->ScaleRect[1] = QRect(0, 0, 40, 21);
        PaintPeaks(*Store, *Data);
        std::vector<int> rows;
        for (int y = 0; y < 21; ++y)
            if (CountColor(Right, QRect(0, y, 20, 1), Grid) >= 8)
                rows.push_back(y);
        EXPECT_EQ(rows, c.rows);
        // A label beside the uppermost mark, right-aligned in the scale.
        EXPECT_GT(CountOther(ScaleR, QRect(10, 0, 29, c.rows[0] + 3), White), 3);
    }
}

TEST_F(WavTmpPaint, WhatIsLeftOut)
{
    // An empty view draws nothing.
    Data->ViewEnd = Data->ViewStart = 1000;
    PaintPeaks(*Store, *Data);
    EXPECT_EQ(CountColor(Left, Left.rect(), Untouched), 800 * 101);
    EXPECT_EQ(CountColor(Ruler, Ruler.rect(), Untouched), 800 * 24);

    // Too few points for an outline: only the axes (and their grid lines).
    SetUp();
    Data->PointCount = 5;
    PaintPeaks(*Store, *Data);
    EXPECT_EQ(At(Left, 5, 5), Untouched);
    EXPECT_EQ(CountColor(Ruler, Ruler.rect(), Untouched), 0);

    // A hidden wave leaves its background, tracks and selection.
    SetUp();
    Data->ShowWave[0] = false;
    Data->SelStart = 0;
    Data->SelEnd = 44100;
    PaintPeaks(*Store, *Data);
    EXPECT_EQ(CountColor(Left, Left.rect(), QColor(255, 0, 0)), 0);
    EXPECT_EQ(At(Left, 40, 45), QColor(0, 0, 255));
    EXPECT_GT(CountColor(Right, Right.rect(), QColor(0, 191, 0)), 1000);
}

TEST_F(WavTmpPaint, WithoutPeaksOnlyTheBackgrounds)
{
    auto store = MakeStore(Frames, [](int64_t i) { return TStereoFrame{Square(i, 1000), 0}; }, 0);
    PaintPeaks(*store, *Data);
    EXPECT_EQ(CountColor(Left, Left.rect(), White), 800 * 101);
    EXPECT_EQ(CountColor(Ruler, Ruler.rect(), White), 800 * 24);
    EXPECT_EQ(CountColor(ScaleL, ScaleL.rect(), Untouched), 40 * 101);
    // A closed store draws nothing at all.
    SetUp();
    store->Close();
    PaintPeaks(*store, *Data);
    EXPECT_EQ(CountColor(Left, Left.rect(), Untouched), 800 * 101);
}

} // namespace
