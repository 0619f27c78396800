#include "editor/forms/views/WavTmpPeaksMan.h"

#include "SignalStore.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <vector>

#include <gtest/gtest.h>

using namespace signalstore;

namespace {

// Counts the manager's posted repaint requests as they are delivered.
class TRepaintCounter : public QObject {
public:
    explicit TRepaintCounter(QObject *Target) { Target->installEventFilter(this); }
    int Full = 0;
    int Cursor = 0;

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        Full += Event->type() == QEvent::User + 1;
        Cursor += Event->type() == QEvent::User + 2;
        return false;
    }
};

void Pump()
{
    QCoreApplication::sendPostedEvents();
}

TEST(WavTmpPeaksMan, ZoomTableAndSpans)
{
    TWavTmpPeaksMan man;
    struct {
        int level;
        double factor;
    } table[] = {{0, 1.0}, {1, 1.05}, {20, 2.0}, {40, 4.0}, {56, 8.0}, {59, 9.5}, {60, 10.0}, {120, 100.0},
                 {359, 950000.0}, {360, 1000000.0}};
    for (const auto &t : table)
        EXPECT_DOUBLE_EQ(man.ZoomTableValue(t.level), t.factor) << t.level;

    man.SetNumSamples(1000000);
    man.SetZoom(360);
    EXPECT_EQ(man.ZoomSpan(), 1);
    man.SetNumSamples(100); // 100 / 1,000,000 rounds to 0: one frame all the same
    EXPECT_EQ(man.ZoomSpan(), 1);
    EXPECT_EQ(man.ViewStop() - man.ViewStart() + 1, 1);
    man.SetZoom(-5);
    EXPECT_EQ(man.Zoom(), 0);
    man.SetZoom(500);
    EXPECT_EQ(man.Zoom(), 360);
}

TEST(WavTmpPeaksMan, ZoomKeepsTheCursorOrTheCentre)
{
    TWavTmpPeaksMan man;
    man.SetNumSamples(1000000);
    man.SetPositionMode(pomNone);
    man.SetPosition(250000); // a quarter in: stays a quarter in
    man.SetZoom(60);         // a tenth: 100,000 frames
    EXPECT_EQ(man.ZoomSpan(), 100000);
    EXPECT_EQ(man.ViewStart(), 225000);
    EXPECT_EQ(man.ViewStop(), 324999);
    // The cursor out of sight: the centre stays.
    man.SetPosition(900000);
    man.SetZoom(120);
    EXPECT_EQ(man.ViewStart(), (225000 + 324999) / 2 - 5000);
    // Near the end the view is pushed back inside the wave.
    man.SetViewStart(999000);
    EXPECT_EQ(man.ViewStart(), 990000);
    EXPECT_EQ(man.ViewStop(), 999999);
    // A new length applies the level again.
    man.SetNumSamples(2000000);
    EXPECT_EQ(man.ZoomSpan(), 20000);
}

TEST(WavTmpPeaksMan, ZoomToRange)
{
    TWavTmpPeaksMan man;
    man.SetNumSamples(1000000);
    // Taken as 5..6: the deepest level that shows two frames, the first
    // whose 1,000,000 / factor rounds to 2.
    man.ZoomToRange(5, 5);
    EXPECT_EQ(man.Zoom(), 350);
    EXPECT_DOUBLE_EQ(man.GetZoomFactor(), 650000.0);
    EXPECT_EQ(man.ZoomSpan(), 2);
    man.ZoomToRange(100000, 199999); // 100,000 frames: a tenth, centred
    EXPECT_EQ(man.Zoom(), 60);
    EXPECT_EQ(man.ViewStart(), 99999);
    EXPECT_EQ(man.ViewStop(), 199998);
    man.ZoomToRange(-50, 5000000); // clamped to the wave
    EXPECT_EQ(man.Zoom(), 0);
    EXPECT_EQ(man.ViewStart(), 0);
    EXPECT_EQ(man.ViewStop(), 999999);
}

TEST(WavTmpPeaksMan, StepModeTurnsThePageNearTheRightEdge)
{
    // 100,100 frames at a factor of 100: a span of 1,001 frames, view 0..1000.
    TWavTmpPeaksMan man;
    man.SetNumSamples(100100);
    man.SetZoom(120);
    man.SetViewStart(0);
    ASSERT_EQ(man.ViewStop(), 1000);
    for (int32_t p = 1; p <= 950; ++p) {
        man.SetPosition(p);
        ASSERT_EQ(man.ViewStart(), 0) << p;
    }
    man.SetPosition(951);
    EXPECT_EQ(man.ViewStart(), 851); // the cursor now about a tenth in
    EXPECT_EQ(man.ViewStop(), 1851);
    // Backwards past the left margin the view moves back by 90 %.
    man.SetPosition(910);
    EXPECT_EQ(man.ViewStart(), 851);
    man.SetPosition(890); // within 50 frames of the left edge
    EXPECT_EQ(man.ViewStart(), 0); // 890 - 900 raised to 0
    // Far away: centred.
    man.SetPosition(50000);
    EXPECT_EQ(man.ViewStart(), 50000 - 500);
    // Centre mode centres every move.
    man.SetPositionMode(pomCenter);
    man.SetPosition(60000);
    EXPECT_EQ(man.ViewStart(), 59500);
}

class WavTmpPeaksManPaint : public ::testing::Test {
protected:
    static constexpr int Frames = 441000;

    void SetUp() override
    {
        Store = MakeStore(Frames, [](int64_t i) { return TStereoFrame{Square(i, 1000), Sine(i, 441, 0.5)}; });
        Man.SetWav(Store.get());
        Man.SetNumSamples(Frames);
        for (QImage *image : {&Left, &Right, &Time})
            image->fill(QColor(255, 0, 255));
        TWavTmpPeaksPaintData &d = *Man.PaintData();
        d.Canvas[0] = &Left;
        d.Canvas[1] = &Right;
        d.Rect[0] = d.Rect[1] = Left.rect();
        d.RulerCanvas = &Time;
        d.RulerRect = Time.rect();
        d.RulerGrid = d.ScaleGrid = false;
        Man.SetPositionMode(pomNone);
        Man.SetCursorFrameSize(10);
        Man.SetCursorContrast(0.25f);
    }

    std::unique_ptr<TWavTmp> Store;
    TWavTmpPeaksMan Man;
    QImage Left{800, 101, QImage::Format_RGB32};
    QImage Right{800, 101, QImage::Format_RGB32};
    QImage Time{800, 24, QImage::Format_RGB32};
};

TEST_F(WavTmpPeaksManPaint, FullRepaintDrawsTheWaveAndTheCursorBand)
{
    Man.SetPosition(220500); // half way: x = 400
    Man.Invalidate();
    Pump();
    EXPECT_EQ(Man.CursorX(0), 400);
    // Right channel, row 10 lies above the sine on white: the line inverted,
    // the inner half of the band untouched, the outer columns darkened by up
    // to the full contrast.
    EXPECT_EQ(Right.pixelColor(400, 10), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(395, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(392, 10), QColor(217, 217, 217)); // 255 x (2/5 x 0.25 + 0.75)
    EXPECT_EQ(Right.pixelColor(390, 10), QColor(191, 191, 191)); // 255 x 0.75
    EXPECT_EQ(Right.pixelColor(410, 10), QColor(191, 191, 191));
    EXPECT_EQ(Right.pixelColor(389, 10), QColor(255, 255, 255));
    // Inside the wave the line shows the inverse of the fill.
    EXPECT_EQ(Left.pixelColor(400, 50), QColor(0, 255, 255));
    EXPECT_EQ(Left.pixelColor(300, 50), QColor(255, 0, 0));
    // The time axis came along.
    EXPECT_EQ(Time.pixelColor(5, 2), QColor(255, 255, 255));
}

TEST_F(WavTmpPeaksManPaint, SolidCursorTakesTheBackgroundsComplement)
{
    Man.PaintData()->BackColor[1] = QColor(10, 20, 30);
    Man.SetCursorDrawMode(cdmSolid);
    Man.SetPosition(220500);
    Pump();
    // Complemented and, as the bitmap's bytes are written, red and blue swapped.
    EXPECT_EQ(Right.pixelColor(400, 10), QColor(225, 235, 245));
    EXPECT_EQ(Right.pixelColor(400, 50), QColor(225, 235, 245));
}

TEST_F(WavTmpPeaksManPaint, MovingTheCursorRepaintsOnlyTheBands)
{
    TRepaintCounter counter(&Man);
    Man.SetPosition(220500);
    Man.Invalidate();
    Pump();
    ASSERT_EQ(counter.Full, 1);
    counter.Full = counter.Cursor = 0;
    // Marks where no band will be: they must survive the cursor moves.
    Right.setPixelColor(100, 10, QColor(1, 2, 3));
    Right.setPixelColor(700, 10, QColor(1, 2, 3));
    for (int32_t p = 220500; p <= 275500; p += 1000) // many moves, one pass
        Man.SetPosition(p);
    Man.SetPosition(275625);
    Pump();
    EXPECT_EQ(counter.Full, 0);
    EXPECT_EQ(counter.Cursor, 1);
    EXPECT_EQ(Man.CursorX(1), 500); // frame 275,625 of 441,000 on 800 pixels
    EXPECT_EQ(Right.pixelColor(500, 10), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(400, 10), QColor(255, 255, 255)); // the old band put back
    EXPECT_EQ(Right.pixelColor(390, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(100, 10), QColor(1, 2, 3));
    EXPECT_EQ(Right.pixelColor(700, 10), QColor(1, 2, 3));
    // A move within the same pixel column asks for nothing.
    Man.SetPosition(275626);
    Pump();
    EXPECT_EQ(counter.Cursor, 1);
}

TEST_F(WavTmpPeaksManPaint, CursorOutOfViewInNoneModeLeavesTheView)
{
    Man.SetZoom(60);
    Man.SetViewStart(0);
    Man.SetPosition(1000);
    Pump();
    ASSERT_GE(Man.CursorX(0), 0);
    TRepaintCounter counter(&Man);
    Man.SetPosition(300000);
    Pump();
    Pump();
    EXPECT_EQ(Man.ViewStart(), 0);
    EXPECT_EQ(Man.CursorX(0), -1);
    EXPECT_EQ(counter.Cursor, 1);
    EXPECT_EQ(counter.Full, 1); // the band was taken away: one full repaint follows
    for (int x = 0; x < 30; ++x)
        ASSERT_NE(Right.pixelColor(x, 10), QColor(0, 0, 0)) << x;
}

TEST_F(WavTmpPeaksManPaint, RequestsAreCoalescedAndNeedAWaveOrTimeCanvas)
{
    TRepaintCounter counter(&Man);
    for (int i = 0; i < 50; ++i)
        Man.Invalidate();
    Man.SetZoom(30);
    Man.SetZoom(30); // the same level again
    Pump();
    EXPECT_EQ(counter.Full, 1);
    // With only level axes bound nothing is requested.
    TWavTmpPeaksPaintData &d = *Man.PaintData();
    QImage axis(40, 101, QImage::Format_RGB32);
    d.Canvas[0] = d.Canvas[1] = d.RulerCanvas = nullptr;
    d.ScaleCanvas[0] = &axis;
    Man.Invalidate();
    Pump();
    EXPECT_EQ(counter.Full, 1);
}

TEST_F(WavTmpPeaksManPaint, QueryPoint)
{
    Man.SetZoom(60); // 44,100 frames
    Man.SetViewStart(0);
    Man.SetPosition(22050);
    Pump();
    const int32_t none = TWavTmpPeaksMan::NoPoint;
    EXPECT_EQ(Man.QueryPoint(0, 10, 10, 0), 0);
    EXPECT_EQ(Man.QueryPoint(0, 799, 100, 0), 0);
    EXPECT_EQ(Man.QueryPoint(0, 800, 10, 0), none);
    EXPECT_EQ(Man.QueryPoint(0, 0, 0, 2), 0);
    EXPECT_EQ(Man.QueryPoint(1, 799, 0, 2), 44099);
    EXPECT_EQ(Man.QueryPoint(2, 400, 0, 2), 22077); // 44,099 x 400 / 799
    EXPECT_EQ(Man.QueryPoint(0, -1, 0, 2), none);
    // Kind 3: inside the band the cursor's frame, outside none.
    const int x = Man.CursorX(0);
    EXPECT_EQ(Man.QueryPoint(0, x + 10, 5, 3), Man.QueryPoint(0, x, 5, 2));
    EXPECT_EQ(Man.QueryPoint(0, x + 11, 5, 3), none);
    for (int kind : {1, 4, 5, 9})
        EXPECT_EQ(Man.QueryPoint(0, x, 5, kind), none) << kind;
    // A pane one pixel wide has no frames.
    Man.PaintData()->Rect[0] = QRect(0, 0, 1, 101);
    EXPECT_EQ(Man.QueryPoint(0, 0, 5, 2), none);
}

TEST_F(WavTmpPeaksManPaint, IdleStepBuildsPeaksAndRedrawsTwiceASecond)
{
    // A store whose peak records were all dropped.
    Store->SetPeaks(0);
    Store->SetPeaks(2);
    TRepaintCounter counter(&Man);
    int calls = 0;
    quint32 now = 1000;
    while (!Man.ProcessPeaksAt(now) && calls < 100) {
        ++calls;
        now += 50;
        Pump();
    }
    // Seven blocks, one per step; the picture redrawn at most every 500 ms.
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(counter.Full, 1);
    Pump();
    // Complete: the levels of the square and of the sine.
    EXPECT_FLOAT_EQ(Man.WaveLevel().Left, 1.0f);
    EXPECT_NEAR(Man.WaveLevel().Right, 0.5, 0.001);
    EXPECT_FLOAT_EQ(Man.ViewLevel().Left, 1.0f);
    EXPECT_FLOAT_EQ(Man.SelectionLevel().Left, 0.0f); // no selection
    // Less than 500 ms after a completed check the store is not asked.
    Store->SetPeaks(0);
    Store->SetPeaks(2);
    EXPECT_TRUE(Man.ProcessPeaksAt(now + 100));
    EXPECT_FALSE(Man.ProcessPeaksAt(now + 600));
}

TEST_F(WavTmpPeaksManPaint, TimerBuildsWithinNinetyPercentOfItsInterval)
{
    // Every reading of the clock moves it on by 25 ms: a tick may take
    // about four readings.
    struct TSteppingClock : kls::Clock {
        qint64 now() override { return Now += 25; }
        void sleep(qint64 ms) override { Now += ms; }
        qint64 Now = 100000;
    } clock;
    kls::ScopedClock scoped(clock);
    Store->SetPeaks(0);
    Store->SetPeaks(2);
    Man.SetToggleTimer(true);
    ASSERT_TRUE(Man.ToggleTimer());
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    Man.SetToggleTimer(false);
    int records = 0;
    for (const auto &record : *Store->Cache()->PeakList())
        records += record && record->State == 2;
    EXPECT_GE(records, 1);
    EXPECT_LE(records, 4);
}


TEST_F(WavTmpPeaksManPaint, AClockThatWentBackRedrawsAtOnce)
{
    Store->SetPeaks(0);
    Store->SetPeaks(2);
    TRepaintCounter counter(&Man);
    ASSERT_FALSE(Man.ProcessPeaksAt(10000));
    Pump();
    EXPECT_EQ(counter.Full, 1);
    // 100 ms later: still building, no redraw yet.
    ASSERT_FALSE(Man.ProcessPeaksAt(10100));
    Pump();
    EXPECT_EQ(counter.Full, 1);
    // A time before the last redraw (the millisecond clock wrapped): the
    // grown picture is drawn at once.
    ASSERT_FALSE(Man.ProcessPeaksAt(9000));
    Pump();
    EXPECT_EQ(counter.Full, 2);
}

TEST_F(WavTmpPeaksManPaint, BandIsClippedAtTheEdgesAndFollowsSizeAndContrast)
{
    // Full contrast: the outermost columns go black, the others scale down
    // linearly; row 10 of the right channel lies on white above the sine.
    Man.SetCursorContrast(7.0f); // clamped to 1
    EXPECT_FLOAT_EQ(Man.CursorContrast(), 1.0f);
    Man.SetPosition(0);
    Man.Invalidate();
    Pump();
    ASSERT_EQ(Man.CursorX(1), 0);
    EXPECT_EQ(Right.pixelColor(0, 10), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(5, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(6, 10), QColor(204, 204, 204)); // 255 x 4/5
    EXPECT_EQ(Right.pixelColor(10, 10), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(11, 10), QColor(255, 255, 255));
    // The last frame of the view lands one column past the bitmap: no line,
    // only the left half of the band.
    Man.SetPosition(Frames - 1);
    Pump();
    ASSERT_EQ(Man.CursorX(1), 800);
    EXPECT_EQ(Right.pixelColor(799, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(794, 10), QColor(204, 204, 204));
    EXPECT_EQ(Right.pixelColor(790, 10), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(789, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(0, 10), QColor(255, 255, 255)); // the old band put back
    // No band at all: the line alone.
    Man.SetCursorFrameSize(-3);
    EXPECT_EQ(Man.CursorFrameSize(), 0);
    Man.SetPosition(220500);
    Pump();
    EXPECT_EQ(Right.pixelColor(400, 10), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(399, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(401, 10), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(790, 10), QColor(255, 255, 255));
}

TEST_F(WavTmpPeaksManPaint, PanesAwayFromTheCornerAndSeparateBandCopies)
{
    // The right channel's pane starts at (50, 5) and is 700 x 91 pixels.
    Man.PaintData()->Rect[1] = QRect(50, 5, 700, 91);
    Man.SetPosition(220500); // 700 / 2: column 350 of the pane
    Man.Invalidate();
    Pump();
    ASSERT_EQ(Man.CursorX(1), 350);
    EXPECT_EQ(Right.pixelColor(400, 15), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(390, 15), QColor(191, 191, 191));
    EXPECT_EQ(Right.pixelColor(401, 15), QColor(255, 255, 255));
    // Outside the pane the canvas is left as it was.
    for (QPoint p : {QPoint(49, 50), QPoint(750, 50), QPoint(400, 4), QPoint(400, 96), QPoint(0, 0)})
        EXPECT_EQ(Right.pixelColor(p), QColor(255, 0, 255)) << p.x() << "," << p.y();
    // A move of 175 columns: the old and the new band reach the screen as
    // two copies, so what lies between them is not touched.
    Right.setPixelColor(480, 15, QColor(1, 2, 3));
    Man.SetPosition(330750); // column 525
    Pump();
    ASSERT_EQ(Man.CursorX(1), 525);
    EXPECT_EQ(Right.pixelColor(575, 15), QColor(0, 0, 0));
    EXPECT_EQ(Right.pixelColor(400, 15), QColor(255, 255, 255));
    EXPECT_EQ(Right.pixelColor(480, 15), QColor(1, 2, 3));
}

// A canvas that notes, by its channel, each time something is painted on it.
class TNotingImage : public QImage {
public:
    TNotingImage(int Channel, std::vector<int> &Log)
        : QImage(800, 101, QImage::Format_RGB32)
        , FChannel(Channel)
        , FLog(Log)
    {
    }
    QPaintEngine *paintEngine() const override
    {
        FLog.push_back(FChannel);
        return QImage::paintEngine();
    }

private:
    int FChannel;
    std::vector<int> &FLog;
};

TEST_F(WavTmpPeaksManPaint, ChannelsTakeTurnsAtReachingTheScreenFirst)
{
    std::vector<int> log;
    TNotingImage left(0, log), right(1, log);
    TWavTmpPeaksPaintData &d = *Man.PaintData();
    d.Canvas[0] = &left;
    d.Canvas[1] = &right;
    Man.SetPosition(220500);
    Man.Invalidate();
    Pump();
    ASSERT_EQ(Man.CursorX(0), 400);
    // Moves of one column: the old and the new band overlap, one copy per
    // channel and pass.
    std::vector<std::vector<int>> orders;
    for (int step = 1; step <= 4; ++step) {
        log.clear();
        Man.SetPosition(220500 + step * 552); // 551.25 frames a column
        Pump();
        ASSERT_EQ(Man.CursorX(0), 400 + step);
        orders.push_back(log);
    }
    const int first = orders[0].empty() ? -1 : orders[0][0];
    ASSERT_TRUE(first == 0 || first == 1);
    for (size_t i = 0; i < orders.size(); ++i) {
        const int c = i % 2 == 0 ? first : 1 - first;
        EXPECT_EQ(orders[i], (std::vector<int>{c, 1 - c})) << "pass " << i;
    }
    // A far move: each channel puts back its old band and shows its new one
    // as two copies, both before the other channel's.
    log.clear();
    Man.SetPosition(330750);
    Pump();
    EXPECT_EQ(log, (std::vector<int>{first, first, 1 - first, 1 - first}));
}

TEST(WavTmpPeaksManLevels, WaveViewAndSelectionLevels)
{
    // Left: 0.25 in the first half, 0.75 in the second; right: silence. The
    // peaks hold 16-bit values.
    constexpr int frames = 200000;
    auto store = MakeStore(frames, [](int64_t i) {
        return TStereoFrame{i < frames / 2 ? 0.25f : -0.75f, 0.0f};
    });
    TWavTmpPeaksMan man;
    man.SetWav(store.get());
    man.SetNumSamples(frames);
    man.SetZoom(60); // 20,000 frames
    man.SetViewStart(0);
    TWavTmpPeaksPaintData &d = *man.PaintData();
    d.SelStart = 150000;
    d.SelEnd = 160000;
    quint32 now = 1000;
    ASSERT_TRUE(man.ProcessPeaksAt(now));
    EXPECT_NEAR(man.WaveLevel().Left, 0.75, 1e-4);
    EXPECT_NEAR(man.ViewLevel().Left, 0.25, 1e-4);
    EXPECT_NEAR(man.SelectionLevel().Left, 0.75, 1e-4);
    EXPECT_EQ(man.WaveLevel().Right, 0.0f);
    // A selection moved into the first half counts at the next check.
    d.SelStart = 1000;
    d.SelEnd = 2000;
    now += 600;
    ASSERT_TRUE(man.ProcessPeaksAt(now));
    EXPECT_NEAR(man.SelectionLevel().Left, 0.25, 1e-4);
    // The view moved to the second half.
    man.SetViewStart(180000);
    now += 600;
    ASSERT_TRUE(man.ProcessPeaksAt(now));
    EXPECT_NEAR(man.ViewLevel().Left, 0.75, 1e-4);
    // A selection that runs past the wave, or none, counts as zero.
    for (auto [first, last] : {std::pair{100, frames}, std::pair{-1, -1}, std::pair{500, 400}}) {
        d.SelStart = first;
        d.SelEnd = last;
        now += 600;
        ASSERT_TRUE(man.ProcessPeaksAt(now));
        EXPECT_EQ(man.SelectionLevel().Left, 0.0f) << first << ".." << last;
    }
}

} // namespace
