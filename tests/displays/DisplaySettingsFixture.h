#pragma once
// A display window test with a per-user folder of its own, so that settings
// the windows save never meet those of tests running beside it.

#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <memory>

#include <gtest/gtest.h>

namespace displaytest {

class OwnSettings : public testing::Test {
protected:
    void SetUp() override
    {
        FEnv = std::make_unique<klstest::ScopedEnv>("XDG_DATA_HOME", FFolder.path().toLocal8Bit().constData());
        InitKlsCfg(klstest::programFile());
        SetProgramLanguage(1);
    }
    void TearDown() override
    {
        FEnv.reset();
        InitKlsCfg(klstest::programFile());
    }

private:
    klstest::TempFolder FFolder;
    std::unique_ptr<klstest::ScopedEnv> FEnv;
};

} // namespace displaytest
