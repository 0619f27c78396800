// The X pixel route is set only for the application's own start: a user's
// choice stands, and what the program starts afterwards inherits nothing.
#include "foundation/forms/ui/KlsXPixels.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

constexpr const char *Name = "QT_XCB_NO_MITSHM";

TEST(XPixelsOverConnection, SetForTheStartOnlyAndAUsersChoiceStands)
{
    struct TCase {
        const char *User; // nullptr: the user set nothing
        const char *DuringStart;
    };
    for (const TCase &c : {TCase{nullptr, "1"}, TCase{"", ""}, TCase{"0", "0"}, TCase{"1", "1"}}) {
        SCOPED_TRACE(c.User ? c.User : "(unset)");
        if (c.User)
            qputenv(Name, c.User);
        else
            qunsetenv(Name);
        {
            TXPixelsOverConnection pixels;
            EXPECT_TRUE(qEnvironmentVariableIsSet(Name));
            EXPECT_EQ(qgetenv(Name), QByteArray(c.DuringStart));
            pixels.ApplicationMade();
            EXPECT_EQ(qEnvironmentVariableIsSet(Name), c.User != nullptr) << "after the start";
            if (c.User) {
                EXPECT_EQ(qgetenv(Name), QByteArray(c.User));
            }
        }
        EXPECT_EQ(qEnvironmentVariableIsSet(Name), c.User != nullptr) << "after the guard";
    }
    qunsetenv(Name);
}

TEST(XPixelsOverConnection, AGuardLeftWithoutTheCallTakesTheVariableAway)
{
    qunsetenv(Name);
    {
        TXPixelsOverConnection pixels;
        EXPECT_TRUE(qEnvironmentVariableIsSet(Name));
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet(Name));
}

} // namespace
