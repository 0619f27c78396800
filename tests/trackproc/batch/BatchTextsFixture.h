#pragma once
// A fixture for the batch windows' tests: the program's configuration from
// the test program folder and the batch wizard's texts in a chosen language.
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

class BatchTextsFixture : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
    void TearDown() override { InitKlsCfg(); }

    // 0 German, 1 English.
    static std::unique_ptr<TTxtRsc> BatchTexts(int Language)
    {
        auto texts = std::make_unique<TTxtRsc>();
        texts->SetLanguage(Language);
        texts->SetFileName(ProgramFolder() + "klstrackprocessorbatchwizard.txr");
        texts->Load();
        return texts;
    }
    static void process()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
};
