#include "foundation/forms/controls/VclxButtonUtils.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxVTrackBar.h"

#include "ControlTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ctltest;

namespace {

class VclxTrackBarTest : public ::testing::Test {
protected:
    void SetUp() override { host = makeHost(); }

    template <class Bar> Bar *bar(int w, int h)
    {
        auto *b = new Bar(host.get());
        b->setGeometry(20, 20, w, h);
        b->show();
        changes = 0;
        b->OnChange = [this](QObject *) { ++changes; };
        return b;
    }
    TVclxHTrackBar *hbar() { return bar<TVclxHTrackBar>(65, 17); }
    TVclxVTrackBar *vbar() { return bar<TVclxVTrackBar>(17, 65); }

    // Fires the one-shot timer of a deferred track click, as the clock would.
    static bool fireDeferredClick(QWidget *b)
    {
        auto *t = b->findChild<QTimer *>("DeferredClickTimer");
        if (!t)
            return false;
        EXPECT_EQ(t->interval(), QApplication::doubleClickInterval() + 20);
        EXPECT_TRUE(t->isActive());
        QMetaObject::invokeMethod(t, "timeout");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

    std::unique_ptr<QWidget> host;
    int changes = 0;
};

TEST_F(VclxTrackBarTest, ValueToThumbOffset)
{
    struct Case {
        bool vertical;
        int min, max, pos, offset;
    };
    // 65 pixels long, thumb 16: the offset runs 0..48.
    const Case cases[] = {
        {false, 0, 100, 0, 0},    {false, 0, 100, 50, 24},   {false, 0, 100, 100, 48},
        {false, 0, 100, -10, 0},  {false, 0, 100, 250, 48},  {false, -50, 50, 0, 24},
        {false, 5, 5, 5, 0},      {false, 9, 3, 4, 0},       {true, 0, 100, 100, 0},
        {true, 0, 100, 0, 48},    {true, 0, 100, 25, 36},    {true, 7, 7, 7, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.min << ".." << c.max << " @" << c.pos);
        TVclxHTrackBar *b = c.vertical ? static_cast<TVclxHTrackBar *>(vbar()) : hbar();
        b->SetMin(c.min);
        b->SetMax(c.max);
        b->SetPos(c.pos);
        EXPECT_EQ(b->Pos(), c.pos); // stored as given
        EXPECT_EQ(b->ThumbOffset(), c.offset);
        // The grip's black line sits at offset + ThumbSize/2.
        const QImage img = shot(b);
        if (c.vertical)
            EXPECT_EQ(at(img, 8, c.offset + 8), QColor(Qt::black));
        else
            EXPECT_EQ(at(img, c.offset + 8, 8), QColor(Qt::black));
        delete b;
    }
}

TEST_F(VclxTrackBarTest, ScaleGrooveAndThumbColours)
{
    TVclxHTrackBar *b = hbar();
    const QColor silver(192, 192, 192);
    b->SetAxis(4);
    QImage img = shot(b);
    // Ticks at offset(0, 25, 50, 75, 100) + 8: 8, 20, 32, 44, 56; a dark pass
    // and a bright one a pixel to the right, above and below the groove.
    for (int x : {20, 32, 44, 56}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(img, x, 2), ShadeColor(silver, 0.5));
        EXPECT_EQ(at(img, x + 1, 2), ShadeColor(silver, 1.5));
        EXPECT_EQ(at(img, x, 14), ShadeColor(silver, 0.5));
        EXPECT_EQ(at(img, x, 6), ShadeColor(silver, (0.25) * 1.33)); // groove, darkest line
    }
    EXPECT_EQ(at(img, 40, 10), ShadeColor(silver, 1.33)); // groove, brightest line
    EXPECT_EQ(at(img, 38, 2), silver);
    // Thumb with the scale: inset 2, face ThumbColor, bright top edge.
    EXPECT_EQ(at(img, 5, 1), silver);
    EXPECT_EQ(at(img, 5, 2), ShadeColor(QColor(74, 156, 222), 1.25));
    EXPECT_EQ(at(img, 2, 10), QColor(74, 156, 222));
    saveArtifact(b, "VclxHTrackBar-axis");

    b->setEnabled(false);
    img = shot(b);
    EXPECT_EQ(at(img, 2, 10), QColor(176, 176, 176));
    EXPECT_EQ(at(img, 44, 2), ShadeColor(silver, 0.5)); // the scale stays
    saveArtifact(b, "VclxHTrackBar-disabled");

    TVclxVTrackBar *v = vbar();
    v->SetAxis(2);
    v->SetPos(60);
    saveArtifact(v, "VclxVTrackBar");
}

TEST_F(VclxTrackBarTest, ClickBesideThumbStepsAfterDoubleClickTime)
{
    TVclxHTrackBar *b = hbar();
    b->SetStep(10);
    b->SetPos(20); // offset 10, thumb 10..26
    changes = 0;
    press(b, {50, 8});
    release(b, {50, 8});
    EXPECT_EQ(b->Pos(), 20);
    ASSERT_TRUE(fireDeferredClick(b));
    EXPECT_EQ(b->Pos(), 30);
    EXPECT_EQ(changes, 1);
    // Before the thumb: one step down, snapped towards zero.
    b->SetPos(25);
    press(b, {2, 8});
    release(b, {2, 8});
    ASSERT_TRUE(fireDeferredClick(b));
    EXPECT_EQ(b->Pos(), 10);
    // A double click moves nothing by itself and raises OnDblClick.
    int dbl = 0;
    b->OnDblClick = [&](QObject *) { ++dbl; };
    press(b, {60, 8});
    release(b, {60, 8});
    doubleClick(b, {60, 8});
    release(b, {60, 8});
    ASSERT_TRUE(fireDeferredClick(b));
    EXPECT_FALSE(fireDeferredClick(b)); // only the first release asked
    EXPECT_EQ(b->Pos(), 10);
    EXPECT_EQ(dbl, 1);
    // At the end of the range the step is clamped.
    b->SetPos(95);
    press(b, {64, 8});
    release(b, {64, 8});
    ASSERT_TRUE(fireDeferredClick(b));
    EXPECT_EQ(b->Pos(), 100);
}

TEST_F(VclxTrackBarTest, AutoRepeatAfter550msThenEveryTick)
{
    TVclxHTrackBar *b = hbar();
    b->SetStep(5);
    b->SetPos(7);
    press(b, {60, 8});
    auto *timer = b->findChild<QTimer *>("AutoRepeatTimer");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    for (int i = 0; i < 10; ++i)
        b->AutoRepeatTimerTimer();
    EXPECT_EQ(b->Pos(), 7);
    b->AutoRepeatTimerTimer();
    EXPECT_EQ(b->Pos(), 10); // 12 snapped down to a multiple of 5
    b->AutoRepeatTimerTimer();
    EXPECT_EQ(b->Pos(), 15);
    release(b, {60, 8});
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(fireDeferredClick(b)); // no extra step after auto-repeat
    EXPECT_EQ(b->Pos(), 15);
}

TEST_F(VclxTrackBarTest, DraggingTheThumb)
{
    TVclxHTrackBar *b = hbar();
    press(b, {5, 8}); // on the thumb at offset 0
    move(b, {17, 8});
    EXPECT_EQ(b->Pos(), 25); // 12 of 48 pixels
    EXPECT_EQ(changes, 1);
    move(b, {300, 8}); // past the end: clamped, anchor kept
    EXPECT_EQ(b->Pos(), 100);
    EXPECT_EQ(b->ThumbOffset(), 48);
    move(b, {290, 8});
    EXPECT_EQ(b->Pos(), 100); // still beyond the anchor's reach
    release(b, {290, 8});
    EXPECT_FALSE(fireDeferredClick(b));
    move(b, {0, 8}, Qt::NoButton); // no longer dragging
    EXPECT_EQ(b->Pos(), 100);

    // With Min = Max dragging never changes the value.
    b->SetMin(3);
    b->SetMax(3);
    b->SetPos(3);
    changes = 0;
    press(b, {5, 8});
    move(b, {30, 8});
    release(b, {30, 8});
    EXPECT_EQ(b->Pos(), 3);
    EXPECT_EQ(changes, 0);

    // Vertical: dragging up raises the value.
    TVclxVTrackBar *v = vbar();
    press(v, {8, 52}); // thumb at the bottom, offset 48
    move(v, {8, 40});
    EXPECT_EQ(v->Pos(), 25);
}

TEST_F(VclxTrackBarTest, VerticalClickAboveThumbIncreases)
{
    TVclxVTrackBar *v = vbar();
    v->SetPos(50); // offset 24
    press(v, {8, 2});
    release(v, {8, 2});
    ASSERT_TRUE(fireDeferredClick(v));
    EXPECT_EQ(v->Pos(), 51);
    press(v, {8, 63});
    release(v, {8, 63});
    ASSERT_TRUE(fireDeferredClick(v));
    EXPECT_EQ(v->Pos(), 50);
}

TEST_F(VclxTrackBarTest, Keyboard)
{
    TVclxHTrackBar *b = hbar();
    b->SetStep(5);
    b->setFocus();
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {7, Qt::Key_PageUp, 10},   {10, Qt::Key_PageDown, 5}, {7, Qt::Key_PageDown, 5},
        {98, Qt::Key_PageUp, 100}, {3, Qt::Key_PageDown, 0},  {7, Qt::Key_Right, 8},
        {7, Qt::Key_Up, 8},        {7, Qt::Key_Left, 6},      {7, Qt::Key_Down, 6},
        {100, Qt::Key_Right, 100}, {0, Qt::Key_Left, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        b->SetPos(c.from);
        QTest::keyClick(b, c.key);
        EXPECT_EQ(b->Pos(), c.to);
    }
    // Without a step the page keys do nothing.
    b->SetStep(0);
    b->SetPos(40);
    QTest::keyClick(b, Qt::Key_PageUp);
    QTest::keyClick(b, Qt::Key_PageDown);
    EXPECT_EQ(b->Pos(), 40);
}

TEST_F(VclxTrackBarTest, PositionHintWindow)
{
    TVclxHTrackBar *b = hbar();
    b->SetShowPosHint(true);
    EXPECT_EQ(b->PosHintWindow(), nullptr); // not before the first paint
    shot(b);
    b->SetPos(50);
    TVclxTrackBarHint *hint = b->PosHintWindow();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->Text(), "50");
    const QPoint anchor = b->mapToGlobal(QPoint(b->ThumbOffset(), 0));
    EXPECT_EQ(hint->geometry().left(), anchor.x());
    EXPECT_EQ(hint->geometry().bottom() + 1, anchor.y());
    auto *timer = b->findChild<QTimer *>("PosHintTimer");
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 2000);
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(b->PosHintWindow(), nullptr);
    // A resize removes it; an empty range shows none.
    b->SetPos(51);
    ASSERT_TRUE(b->PosHintWindow());
    b->resize(80, 17);
    EXPECT_EQ(b->PosHintWindow(), nullptr);
    b->SetMax(0);
    b->SetPos(0);
    EXPECT_EQ(b->PosHintWindow(), nullptr);
}

TEST_F(VclxTrackBarTest, FocusBlinksAndShowsHint)
{
    TVclxHTrackBar *b = hbar();
    b->SetHint("Volume");
    b->SetShowFocusHint(true);
    shot(b);
    const QImage before = shot(b);
    b->setFocus();
    ASSERT_TRUE(b->Focused());
    ASSERT_TRUE(b->FocusHintWindow());
    EXPECT_EQ(b->FocusHintWindow()->Text(), "Volume");
    EXPECT_EQ(b->FocusHintWindow()->pos(), b->mapToGlobal(QPoint(0, 17)));
    auto *blink = b->findChild<QTimer *>("BlinkTimer");
    ASSERT_TRUE(blink);
    EXPECT_EQ(blink->interval(), 330);
    // Bright phase first: the thumb face stays, its edges brighten.
    const QColor thumb(74, 156, 222);
    EXPECT_EQ(at(shot(b), 2, 10), thumb);
    EXPECT_EQ(at(shot(b), 1, 10), ShadeColor(thumb, 1.25 * 1.66));
    b->BlinkTimerTimer();
    EXPECT_EQ(at(shot(b), 1, 10), ShadeColor(thumb, 1.25));
    saveArtifact(b, "VclxHTrackBar-focused");
    b->ReleaseFocus();
    EXPECT_FALSE(b->Focused());
    EXPECT_EQ(b->FocusHintWindow(), nullptr);
    EXPECT_EQ(b->findChild<QTimer *>("BlinkTimer"), nullptr);
    EXPECT_EQ(shot(b), before);
}

} // namespace
