// Which backend of a platform layer is in use: the real system unless another
// that can work was selected.
#include "platform/core/BackendRegistry.h"

#include <gtest/gtest.h>

namespace {

struct Backend {
    const char *name;
};

Backend realSystem{"real"}, testDouble{"double"}, broken{"broken"};
// Globals rather than locals, because the captureless lambdas in makeRegistry read them at the
// moment of the call.
bool realWorks = false, doubleWorks = true;

kls::BackendRegistry<Backend> makeRegistry()
{
    // Order matters: the first entry is current from the start, and it can be selected even while
    // its own check returns false, as "real" does here.
    return {
        {"real", [] { return realWorks; }, [] { return &realSystem; }},
        {"double", [] { return doubleWorks; }, [] { return &testDouble; }},
        {"broken", [] { return false; }, [] { return &broken; }},
    };
}

TEST(BackendRegistry, SelectsWhatCanWorkAndAlwaysTheRealSystem)
{
    auto r = makeRegistry();
    EXPECT_EQ(&r.Current(), &realSystem) << "the first listed until another is selected";
    EXPECT_FALSE(r.Available("real"));
    EXPECT_TRUE(r.Available("double"));
    EXPECT_FALSE(r.Available("nonesuch"));

    // A refused selection, whether the backend cannot work or the name is unknown, leaves the
    // current one in place.
    EXPECT_FALSE(r.Select("broken"));
    EXPECT_FALSE(r.Select("nonesuch"));
    EXPECT_EQ(&r.Current(), &realSystem);
    EXPECT_TRUE(r.Select("double"));
    EXPECT_EQ(&r.Current(), &testDouble);
    EXPECT_TRUE(r.Select("real")) << "back to the real system, though it finds nothing now";
    EXPECT_EQ(&r.Current(), &realSystem);

    realWorks = true;
    EXPECT_TRUE(r.Available("real")) << "asked anew each time";
    // The flag outlives the test, and a repeated run in the same process expects "real" to start
    // out unavailable.
    realWorks = false;
}

} // namespace
