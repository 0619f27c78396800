// The display windows find their text resources in the build's bin folder.

#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class DisplayEnvironment : public testing::Environment {
public:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
};

[[maybe_unused]] testing::Environment *const Registered = testing::AddGlobalTestEnvironment(new DisplayEnvironment);

} // namespace
