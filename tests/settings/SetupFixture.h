#pragma once
// A fresh per-user folder (XDG data, $HOME and $TMPDIR in the test's
// folder) whose ini holds existing folders for every path of the record,
// and scripted dialog answers.

#include "settings/forms/KlsSetup.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class QComboBox;
class QTabWidget;

namespace setuptest {

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The record as the program reads it from the ini now.
    static TCfg readCfg();
    // The dialog on Cfg, shown (not modally) as an opener shows it.
    std::unique_ptr<TDlgSetup> open(const TCfg &Cfg, int InitialPage = 0, bool AllowMain = true,
                                    bool AllowAudio = true);
    // The user picks an entry of a drop-down list.
    static void choose(QComboBox *Box, int Index);
    // The user clicks a page tab.
    static void clickTab(QTabWidget *Control, int Index);
    // Runs the event loop for Ms milliseconds.
    static void settle(int Ms = 0);
    // The program language of the dialogs opened afterwards (0 German).
    static void setLanguage(int Index);
    // A folder below the test's folder, made, ending in "/".
    QString makeFolder(const QString &Name);

    klstest::TempFolder folder;
    QString home; // $HOME, ending in "/"
    std::optional<klstest::ScopedEnv> xdg, tmp, homeEnv;
    std::optional<klstest::ScriptedDialogs> dialogs;
};

} // namespace setuptest
