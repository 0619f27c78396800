#include "foundation/core/config/KlsCfg.h"

#include "platform/core/IniFile.h"
#include "platform/core/MemoryStatus.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using klstest::ScopedEnv;
using klstest::TempFolder;

// A fresh per-user data folder (with a mixed-case name) for each test.
class KlsCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dataHome = dir.path() + "Data Home/";
        xdg.emplace("XDG_DATA_HOME", dataHome.toLocal8Bit().constData());
        InitKlsCfg(dir.path() + "Program Files/KLARISONIC.EXE");
    }
    void TearDown() override
    {
        xdg.reset();
        InitKlsCfg();
    }

    TempFolder dir;
    QString dataHome;
    std::optional<ScopedEnv> xdg;
};

TEST_F(KlsCfgTest, FoldersAndNames)
{
    EXPECT_EQ(CfgFolder(), dataHome + "Klarisonic/");
    EXPECT_EQ(LocalDataFolder(), CfgFolder());
    EXPECT_TRUE(FolderExists(CfgFolder()));
    EXPECT_EQ(ProgramFileName(), dir.path() + "Program Files/KLARISONIC.EXE");
    EXPECT_EQ(ProgramFolder(), dir.path() + "Program Files/");
    // Only the names the program forms are lower-cased, never a folder.
    EXPECT_EQ(CfgIniFileName(), dataHome + "Klarisonic/klarisonic.ini");
    EXPECT_EQ(CfgListFileName(), dataHome + "Klarisonic/klarisonic.lst");
    EXPECT_EQ(ProductName(), "Klarisonic");
}

TEST_F(KlsCfgTest, HomeFolderWhenNoDataFolderIsSet)
{
    ScopedEnv relativeIsIgnored("XDG_DATA_HOME", "relative/folder");
    ScopedEnv home("HOME", (dir.path() + "home").toLocal8Bit().constData());
    InitKlsCfg(dir.path() + "bin/klarisonic");
    EXPECT_EQ(CfgFolder(), dir.path() + "home/.local/share/Klarisonic/");
    EXPECT_TRUE(FolderExists(CfgFolder()));
    EXPECT_EQ(CfgIniFileName(), CfgFolder() + "klarisonic.ini");
}

TEST_F(KlsCfgTest, RunningProgramByDefault)
{
    InitKlsCfg();
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(QFileInfo(CfgIniFileName()).fileName(),
              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toLower() + ".ini");
}

TEST_F(KlsCfgTest, PluginUserFileName)
{
    const QString program = ProgramFolder();
    struct Case {
        QString plugin, extension, expected;
    } cases[] = {
        {program + "Plugins/codecs/Uac.plu.so", ".cfg", "Plugins/codecs/Uac.plu.cfg"},
        {program + "Plugins/Echo.so", ".ini", "Plugins/Echo.ini"},
        {program + "Reverb", ".ini", "Reverb.ini"},
        {"/usr/lib/vst/Other.so", ".fxp", "Plugins/Other.fxp"},
        {program + "../outside/Evil.so", ".ini", "Plugins/Evil.ini"},
        {program.toLower() + "plugins/Case.so", ".ini", "Plugins/Case.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PluginUserFileName(c.plugin, c.extension), CfgFolder() + c.expected) << c.plugin.toStdString();
}

TEST_F(KlsCfgTest, LanguageAndNewFileNames)
{
    EXPECT_EQ(GetProgramLanguage(), 0);
    EXPECT_EQ(NewFileName(-1), "Neue_Datei");
    EXPECT_EQ(NewFileName(7), "Neue_Datei(07)");

    KlsCfgFlags.CfgWritesBlocked = true; // this writer does not look at it
    SetProgramLanguage(1);
    EXPECT_EQ(GetProgramLanguage(), 1);
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadInteger("Default", "Language", -1), 1);
    struct Case {
        int number;
        const char *name;
    } cases[] = {{-1, "New_File"}, {0, "New_File(00)"}, {7, "New_File(07)"}, {42, "New_File(42)"},
                 {123, "New_File(123)"}};
    for (const Case &c : cases)
        EXPECT_EQ(NewFileName(c.number).toStdString(), c.name);
}

TEST_F(KlsCfgTest, InitialisationResetsTheFlags)
{
    KlsCfgFlags = {1, true, true, 7, true, true, 2, 1};
    InitKlsCfg(ProgramFileName());
    EXPECT_EQ(KlsCfgFlags.LanguageIndex, 0);
    EXPECT_FALSE(KlsCfgFlags.DebugMode);
    EXPECT_FALSE(KlsCfgFlags.HelpDebugMode);
    EXPECT_EQ(KlsCfgFlags.ViewDivisor, 1);
    EXPECT_FALSE(KlsCfgFlags.CfgWritesBlocked);
    EXPECT_FALSE(KlsCfgFlags.DeviceListsEnumerated);
    EXPECT_EQ(KlsCfgFlags.DeviceListsDriverMode, 0);
    EXPECT_EQ(KlsCfgFlags.CachedToolWindows, 0);
}

TEST_F(KlsCfgTest, DefaultTempFileLimitFollowsPhysicalMemory)
{
    struct Case {
        quint64 bytes;
        int limit;
    } cases[] = {
        {3950ull << 20, 1024},
        {(3951ull << 20) - 1, 1024}, // 3950.99 MB count as 3950
        {3951ull << 20, 1536},
        {64ull << 30, 1536},
        {0, 1024},
    };
    for (const Case &c : cases) {
        kls::setMemoryStatusSource([&](TMemoryStatusEx &s) {
            s.ullTotalPhys = c.bytes;
            return true;
        });
        InitKlsCfg(ProgramFileName());
        EXPECT_EQ(DefaultTempFileLimit(), c.limit) << c.bytes;
    }
    kls::setMemoryStatusSource(nullptr);
}

TEST(KlsCfgHelpers, FolderExistsAndTrailingSlash)
{
    TempFolder dir;
    ASSERT_TRUE(klstest::writeAll(dir.file("file.txt"), "x"));
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path().chopped(1)));
    EXPECT_FALSE(FolderExists(dir.file("file.txt")));
    EXPECT_FALSE(FolderExists(dir.file("missing")));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(AddTrailingBackslash("/a/b"), "/a/b/");
    EXPECT_EQ(AddTrailingBackslash("/a/b/"), "/a/b/");
}

} // namespace
