#include "foundation/forms/ui/KlsAppVisible.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(KlsAppVisible, HidesAndRestoresExactlyTheShownWindows)
{
    QWidget shown, alsoShown, hiddenBefore;
    shown.show();
    alsoShown.show();
    ASSERT_TRUE(IsAppVisible());
    SetAppVisible(false);
    EXPECT_FALSE(IsAppVisible());
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(alsoShown.isVisible());
    // A second hide must not forget the windows of the first.
    SetAppVisible(false);
    {
        QWidget goneMeanwhile; // freed while hidden: no trouble at restore
        goneMeanwhile.show();
    }
    SetAppVisible(true);
    EXPECT_TRUE(IsAppVisible());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(alsoShown.isVisible());
    EXPECT_FALSE(hiddenBefore.isVisible());
    SetAppVisible(true); // no effect
    EXPECT_TRUE(shown.isVisible());
}

} // namespace
