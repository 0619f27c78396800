// The main window's free routines: new and recorded document names and the
// placement helpers.
#include "FlacTestPlugin.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/forms/KlsMainSupport.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

class Support : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdg.emplace("XDG_DATA_HOME", (folder.path() + "data/").toLocal8Bit().constData());
        InitKlsCfg(klstest::programFile());
        SetProgramLanguage(1);
    }
    void TearDown() override
    {
        xdg.reset();
        InitKlsCfg();
    }
    klstest::TempFolder folder;
    std::optional<klstest::ScopedEnv> xdg;
};

TEST_F(Support, NewDocumentNamesAreNumberedFromOne)
{
    QString name;
    MakeOutputFileName(0, false, FileTypeFromNumber(1), name, nullptr, QString());
    EXPECT_EQ(name, "New_File(01)");
    MakeOutputFileName(99, false, FileTypeFromNumber(0), name, nullptr, QString());
    EXPECT_EQ(name, "New_File(100)");
    SetProgramLanguage(0);
    MakeOutputFileName(4, false, FileTypeFromNumber(0), name, nullptr, QString());
    EXPECT_EQ(name, "Neue_Datei(05)");
}

TEST_F(Support, RecordedNamesTakeTheFirstFreeNumber)
{
    TCfg cfg;
    cfg.RecorderPath = folder.path();
    cfg.SavePath = folder.path() + "save/";
    cfg.EnumFiles = true;
    klstest::writeAll(folder.file("Recorder001.wav"), "x");
    klstest::writeAll(folder.file("Recorder002.wav"), "x");
    QString name;
    MakeOutputFileName(0, true, FileTypeFromNumber(1), name, &cfg, QString());
    EXPECT_EQ(name, folder.file("Recorder003.wav"));
    MakeOutputFileName(0, true, FileTypeFromNumber(2), name, &cfg, QString());
    EXPECT_EQ(name, folder.file("Recorder001.kls"));
    MakeOutputFileName(0, false, FileTypeFromNumber(3), name, &cfg, "Take");
    EXPECT_EQ(name, folder.path() + "save/Take001.mp3");
}

// A codec plug-in's file type takes the extension of the enabled plug-in that
// serves it; a type nobody serves, or whose plug-in is switched off, none.
TEST_F(Support, RecordedNamesOfCodecPlugInTypes)
{
    const QString program = folder.path() + "program/";
    ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
    InitKlsCfg(program + "klarisonic");
    FreePluginManager();
    TKlsPluginManager *plugins = GetPluginManager();
    const int flac = plugins->IndexOfExtension("flac");
    ASSERT_GE(flac, 0);
    const TWavFileType type = plugins->GetInfo(flac)->FileType;
    ASSERT_GE(FileTypeNumber(type), 8);

    TCfg cfg;
    cfg.RecorderPath = folder.path();
    QString name;
    MakeOutputFileName(0, true, type, name, &cfg, folder.path() + "other/Side A");
    EXPECT_EQ(name, folder.path() + "other/Side A.flac");
    cfg.EnumFiles = true;
    klstest::writeAll(folder.file("Recorder001.flac"), "x");
    MakeOutputFileName(0, true, type, name, &cfg, QString());
    EXPECT_EQ(name, folder.file("Recorder002.flac")) << "the numbering looks at files of the plug-in's extension";
    cfg.EnumFiles = false;
    MakeOutputFileName(0, true, FileTypeFromNumber(FileTypeNumber(type) + 1), name, &cfg, "Take");
    EXPECT_EQ(name, folder.file("Take")) << "a type no plug-in serves has no extension";
    plugins->GetInfo(flac)->SetEnabled(false);
    MakeOutputFileName(0, true, type, name, &cfg, "Take");
    EXPECT_EQ(name, folder.file("Take")) << "a switched-off plug-in serves nothing";
    plugins->GetInfo(flac)->SetEnabled(true);
    FreePluginManager();
}

TEST(SupportPlacement, RectanglesAndSizes)
{
    EXPECT_FALSE(IsUsableRect(TCfgRect{0, 0, 10, 50})) << "exactly 10 pixels wide";
    EXPECT_TRUE(IsUsableRect(TCfgRect{0, 0, 11, 11}));

    QWidget window;
    auto *panel = new QWidget(&window);
    panel->setGeometry(5, 6, 40, 20);
    window.show();
    TCfgRect r{1, 2, 3, 4};
    GetNormalRect(panel, r);
    EXPECT_EQ(r, (TCfgRect{5, 6, 44, 25})) << "inclusive right and bottom";
    ApplyRect(panel, TCfgRect{10, 10, 15, 15}, true);
    EXPECT_EQ(panel->geometry(), QRect(5, 6, 40, 20)) << "an unusable rectangle is ignored";
    ApplyRect(panel, TCfgRect{10, 12, 109, 41}, true);
    EXPECT_EQ(panel->geometry(), QRect(10, 12, 100, 30));
    EnsureMinimumSize(panel, TCfgRect{0, 0, 119, 19});
    EXPECT_EQ(panel->geometry(), QRect(10, 12, 120, 20)) << "grown to the designed size, keeping its place";

    window.showMaximized();
    TCfgRect kept{1, 2, 3, 4};
    GetNormalRect(panel, kept);
    EXPECT_EQ(kept, (TCfgRect{1, 2, 3, 4})) << "a maximised window leaves the rectangle as it was";
}

} // namespace
