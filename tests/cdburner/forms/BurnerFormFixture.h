#pragma once
// The ground of the window tests: the program folder of the burner (its
// texts in English), a simulated writer with a blank CD-R, scripted
// dialog answers, and tracks made by sox.

#include "CdBurnRig.h"
#include "support/ScriptedDialogs.h"
#include "foundation/core/text/Txtrsc.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class TCDBurnAudioTracks;

class BurnerForms : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A text of the program's text file.
    QString T(const char *Key) const;
    // Five tracks of a few seconds; the pause of each after the first.
    QStringList MakeFiles(int Count = 5);
    void FillTracks(TCDBurnAudioTracks &Tracks, int Count = 5);
    QString ReadLog() const;

    klstest::TempFolder Dir;
    // Each test's own data folder: its ini and the burn log are not shared
    // with tests running beside it.
    std::optional<klstest::ScopedEnv> DataHome;
    std::unique_ptr<cdbtest::WriterRig> Rig;
    std::unique_ptr<klstest::ScriptedDialogs> Dialogs;
    TTxtRsc Texts;
};
