/*
 * Gives a recorder test its own folders, plug-in and stored configuration, then offers helpers
 * that act like a user on a drop-down list. The order in SetUp matters: the environment and
 * program folder are in place before InitKlsCfg, and the record is read, changed and written
 * before a window opens.
 */
#include "RecorderFixture.h"

#include "FlacTestPlugin.h"

#include "foundation/core/config/KlsCfg.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rectest {

void RecorderTest::SetUp()
{
    xdg.emplace("XDG_DATA_HOME", folder.file("home").toUtf8().constData());
    program = folder.file("program/");
    recordings = folder.file("takes/");
    QDir().mkpath(recordings);
    ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
    InitKlsCfg(program + "klarisonic");
    FreePluginManager();
    TCfg cfg;
    ReadCfg(cfg);
    cfg.Language = 1;
    cfg.RecorderPath = recordings;
    WriteCfg(cfg);
    SetProgramLanguage(1);
    dialogs.emplace();
}

void RecorderTest::TearDown()
{
    dialogs.reset();
    FreePluginManager();
}

TCfg RecorderTest::readCfg()
{
    TCfg cfg;
    ReadCfg(cfg);
    return cfg;
}

void RecorderTest::choose(QComboBox *Box, int Index)
{
    Box->setCurrentIndex(Index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by hand.
    emit Box->activated(Index);
}

void RecorderTest::choose(QComboBox *Box, const QString &Text)
{
    const int index = Box->findText(Text);
    ASSERT_GE(index, 0) << Text.toStdString();
    choose(Box, index);
}

} // namespace rectest
