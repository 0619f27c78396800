#include "RecorderFixture.h"

#include "foundation/config/KlsCfg.h"
#include "wavedata/formats/KlsPluginManager.h"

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
    const QString codecs = program + "plugins/codecs/flac/";
    QDir().mkpath(codecs);
    for (const QFileInfo &entry : QDir(QStringLiteral(KLS_BIN_DIR)).entryInfoList(QDir::Files))
        QFile::link(entry.absoluteFilePath(), program + entry.fileName());
    for (const char *lib : {"libklsflacdec.so", "libklsflacenc.so"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KLS_TEST_CODEC_PLUGIN_DIR) + lib, codecs + lib));
    ASSERT_TRUE(klstest::writeAll(codecs + "flac.plu",
                                  "[Info]\nDescription=FLAC plug-in\nFileDescription=FLAC audio\n"
                                  "FileExtension=FLAC\n[DLL]\nDecoder=libklsflacdec.so\n"
                                  "Encoder=libklsflacenc.so\n"));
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
    emit Box->activated(Index);
}

void RecorderTest::choose(QComboBox *Box, const QString &Text)
{
    const int index = Box->findText(Text);
    ASSERT_GE(index, 0) << Text.toStdString();
    choose(Box, index);
}

} // namespace rectest
