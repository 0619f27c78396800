/*
 * Drives the panel's animation by hand: a virtual clock stands in for real time and each tick
 * calls the timer handler directly, so no event loop is needed. One test follows the phase,
 * direction and reel frame through a swing and a reset; the other reads pixels of the drawn bitmap
 * at known phases.
 */
#include "foundation/forms/controls/Handman.h"

#include "platform/core/Clock.h"

#include "ControlTestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace ctltest;

namespace {

class HandmanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = makeHost();
        man = new THandleManPanel(host.get());
        man->move(10, 10);
        man->SetFigurePicture(THandleManPanel::DefaultFigurePicture());
        for (int i = 0; i < 4; ++i)
            man->SetReelPicture(i, THandleManPanel::DefaultReelPicture(i));
        man->show();
    }
    // One timer tick after `ms` milliseconds.
    void tick(int ms = 55)
    {
        // Time must move before the handler runs, since ticks too close to the last drawing do
        // nothing; the default 55 ms clears that limit.
        clock.advance(ms);
        man->TimerTimer();
    }

    // Declared before scope and host, so it is destroyed after both.
    kls::VirtualClock clock;
    kls::ScopedClock scope{clock};
    std::unique_ptr<QWidget> host;
    THandleManPanel *man = nullptr;
};

TEST_F(HandmanTest, PhaseSwingsBetweenZeroAndFifteen)
{
    EXPECT_EQ(man->size(), QSize(89, 41));
    EXPECT_EQ(man->Phase(), 12);
    man->SetActive(true);
    auto *timer = man->findChild<QTimer *>("Timer");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 55);

    QList<int> phases, frames;
    for (int i = 0; i < 20; ++i) {
        tick();
        phases << man->Phase();
        frames << man->ReelFrame();
    }
    // Starting from 12, the phase turns at 15 and at 0, and each end value appears once per swing.
    EXPECT_EQ(phases, QList<int>({13, 14, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}));
    // The reel steps on at every odd phase.
    EXPECT_EQ(frames, QList<int>({1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(man->Direction(), 1);

    // Ticks within 30 ms of the last drawing are skipped.
    tick(30);
    EXPECT_EQ(man->Phase(), 2);
    // The skipped tick did not restart the wait: 30 + 1 = 31 ms have now passed.
    tick(1);
    EXPECT_EQ(man->Phase(), 3);
    saveArtifact(man, "Handman");

    // Switching off puts the phase back from 3 to 12.
    man->SetActive(false);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(man->Phase(), 12);
    EXPECT_EQ(man->Direction(), 1);
    EXPECT_EQ(man->ReelFrame(), 0);
}

TEST_F(HandmanTest, CrankFollowsPhase)
{
    // Null images replace the pictures from SetUp, leaving the drawn lines to be checked.
    man->SetFigurePicture(QImage());
    for (int i = 0; i < 4; ++i)
        man->SetReelPicture(i, QImage());
    man->SetActive(true);
    for (int i = 0; i < 12; ++i) // 13, 14, 15, 14, … down to 6
        tick();
    ASSERT_EQ(man->Phase(), 6);
    ASSERT_EQ(man->Direction(), -1);
    QImage img = man->Bitmap();
    const int a = 6;
    for (QPoint pt : {QPoint(35, 17), QPoint(39, 17), QPoint(39, a + 10), QPoint(46, a + 9), QPoint(51, a / 3 + 15)})
        EXPECT_EQ(at(img, pt.x(), pt.y()), QColor(Qt::black)) << pt.x() << "," << pt.y();
    EXPECT_EQ(at(img, 51 - a, a * a / 6 - a + 3), QColor(255, 255, 0)); // no motion marks going back
    for (int i = 0; i < 8; ++i) // down to 0, then up to 2
        tick();
    ASSERT_EQ(man->Phase(), 2);
    ASSERT_EQ(man->Direction(), 1);
    img = man->Bitmap();
    // Integer division at phase 2 gives x = 49 and 61, y = 1, 2 and 4.
    for (int x : {51 - 2, 2 + 59})
        for (int y : {4 / 6 - 2 + 3, 4 / 5 - 2 + 4, 4 / 4 - 2 + 5})
            EXPECT_EQ(at(img, x, y), QColor(Qt::black)) << x << "," << y;
}

} // namespace
