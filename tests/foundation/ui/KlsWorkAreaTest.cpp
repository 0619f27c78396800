// A window the program places lies in the work area with its frame: asked
// for by its frame's corner, and moved inside once when it was left partly
// off the work area; a window the user moves off the work area stays there.
#include "foundation/forms/ui/KlsWorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Until the keeper of Window has stopped looking (five seconds at most).
bool KeeperDone(QWidget &Window)
{
    return QTest::qWaitFor([&] {
        const auto *looks = Window.findChild<QTimer *>(QStringLiteral("FrameKeeperLooks"));
        return looks && !looks->isActive();
    }, 20000);
}

TEST(KlsWorkArea, KeptInsideMovesBackOnlyAsFarAsNeeded)
{
    const QRect area(0, 24, 1280, 1000); // a panel above
    const struct {
        QPoint At;
        QSize Size;
        QPoint Want;
    } cases[] = {
        {{100, 100}, {300, 200}, {100, 100}},      // inside: unchanged
        {{1100, 900}, {300, 200}, {980, 824}},     // off right and bottom: its edges on the area's
        {{-50, 0}, {300, 200}, {0, 24}},           // off left and top
        {{10, 10}, {1400, 1100}, {0, 24}},         // larger than the area: its top left corner
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeptInside(c.At, c.Size, area), c.Want) << c.At.x() << "," << c.At.y();
}

TEST(KlsWorkArea, AFrameAskedForByItsCornerLiesThere)
{
    const QRect area = Area();
    QWidget window;
    window.resize(300, 200);
    const QPoint corner(area.left() + 40, area.top() + 30);
    PlaceFrame(&window, corner);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.frameGeometry().topLeft(), corner);
    // Shown: asked again, the frame's corner goes there too.
    const QPoint again(area.left() + 90, area.top() + 70);
    PlaceFrame(&window, again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().topLeft() == again; }, 10000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
}

TEST(KlsWorkArea, AWindowShownPartlyOffTheWorkAreaComesInsideOnce)
{
    const QRect area = Area();
    QWidget window;
    window.resize(300, 200);
    PlaceFrame(&window, QPoint(area.right() - 100, area.bottom() - 50));
    KeepFrameInWorkArea(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 10000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    // Moved back just as far as needed: its frame's edges on the area's.
    EXPECT_EQ(window.frameGeometry().bottomRight(), area.bottomRight());

    // The user moves it partly off: it stays there.
    const QPoint user(area.right() - 120, area.top() + 10);
    window.move(user);
    ASSERT_TRUE(KeeperDone(window));
    EXPECT_EQ(window.frameGeometry().topLeft(), user);
}

TEST(KlsWorkArea, AWindowShownAgainIsLookedAtAgain)
{
    const QRect area = Area();
    QWidget window;
    window.resize(300, 200);
    KeepFrameInWorkArea(&window);
    KeepFrameInWorkArea(&window); // one keeper however often asked
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.hide();
    PlaceFrame(&window, QPoint(area.left() + 20, area.bottom() - 20));
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 10000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    EXPECT_EQ(window.frameGeometry().left(), area.left() + 20) << "moved only up";
}

} // namespace
