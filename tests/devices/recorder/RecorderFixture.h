#pragma once
// A program folder of the test's own (the built program's files linked in,
// the FLAC test codec plug-in below "plugins/codecs/"), a fresh per-user
// folder and scripted dialog answers.

#include "foundation/core/config/KlsCfgRecord.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

class QComboBox;

namespace rectest {

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The configuration as the program reads it from the ini now.
    static TCfg readCfg();
    // The user picks entry Index of a drop-down list.
    static void choose(QComboBox *Box, int Index);
    static void choose(QComboBox *Box, const QString &Text);

    klstest::TempFolder folder;
    QString program;    // the program folder, ending in "/"
    QString recordings; // [Path] Recorder, ending in "/"
    std::optional<klstest::ScopedEnv> xdg;
    std::optional<klstest::ScriptedDialogs> dialogs;
};

} // namespace rectest
