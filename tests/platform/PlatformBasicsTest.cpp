// Clock, folders and memory status of the platform layer.
#include "platform/core/Clock.h"
#include "platform/core/DynLib.h"
#include "platform/core/Folders.h"
#include "platform/core/MemoryStatus.h"
#include "platform/core/TextUtil.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(Clock, VirtualClockMovesOnlyWhenTold)
{
    // Declared outside the scope so that it is still alive when its address is compared after the
    // scope has ended.
    kls::VirtualClock virtualClock(5000);
    {
        kls::ScopedClock scope(virtualClock);
        EXPECT_EQ(kls::clock().now(), 5000);
        kls::clock().sleep(30);
        virtualClock.advance(7);
        kls::clock().sleep(0);
        EXPECT_EQ(kls::clock().now(), 5037);
        // The time is 5000 + 30 + 7 = 5037. Sleeps are recorded, even one of zero length, while
        // advance moves the time without leaving a record.
        EXPECT_EQ(virtualClock.sleeps(), QList<qint64>({30, 0}));
    }
    EXPECT_NE(&kls::clock(), &virtualClock);
}

TEST(Clock, SystemClockIsMonotonicAndSleeps)
{
    const qint64 before = kls::clock().now();
    kls::clock().sleep(2);
    // A lower bound alone, since a sleep may last longer than asked on a busy system.
    EXPECT_GE(kls::clock().now() - before, 2);
}

TEST(Clock, MultimediaTimeWrapsAt32Bits)
{
    // The clock starts 4 ms below the 32-bit limit. Ten more give 0x100000005, of which
    // timeGetTime keeps the low 32 bits, 5, while the clock itself counts on in 64 bits.
    kls::VirtualClock virtualClock(0xFFFFFFFFll - 4);
    kls::ScopedClock scope(virtualClock);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu - 4);
    virtualClock.advance(10);
    EXPECT_EQ(timeGetTime(), 5u);
}

TEST(Folders, FollowTheXdgRules)
{
    // Folders come back with exactly one slash at the end, whether or not the variable had one. A
    // relative XDG_DATA_HOME is passed over in favour of .local/share under HOME, and an empty
    // TMPDIR falls back to /tmp/ like a null one.
    struct Case {
        const char *xdg, *home, *tmpdir;
        const char *data, *docs, *temp;
    } cases[] = {
        {"/x/data", "/h/me", "/t", "/x/data/", "/h/me/", "/t/"},
        {"/x/data/", "/h/me/", "/t/", "/x/data/", "/h/me/", "/t/"},
        {"relative/data", "/h/me", nullptr, "/h/me/.local/share/", "/h/me/", "/tmp/"},
        {nullptr, "/h/me", "", "/h/me/.local/share/", "/h/me/", "/tmp/"},
    };
    for (const Case &c : cases) {
        // The three guards live for one round of the loop, so no case sees the variables of the
        // one before.
        klstest::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        klstest::ScopedEnv home("HOME", c.home);
        klstest::ScopedEnv tmp("TMPDIR", c.tmpdir);
        EXPECT_EQ(kls::userDataFolder().toStdString(), c.data);
        EXPECT_EQ(kls::documentsFolder().toStdString(), c.docs);
        EXPECT_EQ(kls::tempFolder().toStdString(), c.temp);
    }
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder)
{
    const QString folder = kls::programFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_EQ(QFileInfo(kls::programFilePath()).absolutePath() + "/", folder);
    EXPECT_EQ(kls::currentFolder(), QDir::currentPath() + "/");
    // An empty path stays empty; adding a slash would turn it into the root folder.
    EXPECT_EQ(kls::withTrailingSlash(""), "");
    EXPECT_EQ(kls::withTrailingSlash("/a"), "/a/");
}

TEST(MemoryStatus, ComesFromTheSystem)
{
    TMemoryStatusEx proc;
    ASSERT_TRUE(kls::readProcMemoryStatus(proc));
    TMemoryStatusEx sys;
    ASSERT_TRUE(kls::readSysinfoMemoryStatus(sys));
    for (const TMemoryStatusEx *s : {&proc, &sys}) {
        // 64 shifted left by 20 is 64 MiB, a floor that catches a figure given in the wrong unit,
        // such as kilobytes taken for bytes.
        EXPECT_GT(s->ullTotalPhys, 64ull << 20);
        EXPECT_LE(s->ullAvailPhys, s->ullTotalPhys);
        EXPECT_LE(s->dwMemoryLoad, 100u);
        // The page file total includes the physical memory, so it cannot be the smaller one even
        // without swap.
        EXPECT_GE(s->ullTotalPageFile, s->ullTotalPhys);
        EXPECT_LE(s->ullAvailVirtual, s->ullTotalVirtual);
        EXPECT_EQ(s->ullAvailExtendedVirtual, 0u);
    }
    // Both read the same kernel figure for the installed memory.
    EXPECT_NEAR(double(proc.ullTotalPhys), double(sys.ullTotalPhys), 1024.0 * 1024);
}

TEST(MemoryStatus, SourceCanBeReplaced)
{
    // The replacement fills one field with a value no real machine would report, so 123 can come
    // from nowhere else.
    kls::setMemoryStatusSource([](TMemoryStatusEx &s) {
        s.ullTotalPhys = 123;
        return true;
    });
    TMemoryStatusEx status;
    EXPECT_TRUE(kls::readMemoryStatusFromSource(status));
    EXPECT_EQ(status.ullTotalPhys, 123u);
    // Null brings back the system's source. The replacement holds for the whole process, so
    // without this later tests would read 123 as well.
    kls::setMemoryStatusSource(nullptr);
    EXPECT_TRUE(kls::readMemoryStatusFromSource(status));
    EXPECT_GT(status.ullTotalPhys, 123u);
}

// Eight-bit text is read as UTF-8 when it is valid UTF-8, else as Latin-1;
// plain ASCII reads the same either way.
TEST(TextUtil, Decode8BitReadsUtf8ElseLatin1)
{
    // The choice is made for the text as a whole: in the last case the valid pair C3 A9 becomes
    // two Latin-1 characters because the lone E9 bytes later on are not UTF-8. Literals are split
    // before "e", which would otherwise extend the hex escape.
    const struct {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("Help=Hilfe\t#1"), QStringLiteral("Help=Hilfe\t#1")},
        {QByteArray("Gr\xc3\xbc\xc3\x9f" "e"), QString::fromUtf8("Gr\u00fc\u00dfe")},
        {QByteArray("Gr\xfc\xdf" "e"), QString::fromUtf8("Gr\u00fc\u00dfe")},
        {QByteArray("caf\xc3\xa9 \xe9t\xe9"), QString::fromUtf8("caf\u00c3\u00a9 \u00e9t\u00e9")},
    };
    for (const auto &c : cases) {
        // Shown as hex because the bytes may not be printable.
        SCOPED_TRACE(c.Bytes.toHex().constData());
        EXPECT_EQ(kls::decode8Bit(c.Bytes), c.Text);
    }
}

} // namespace

// Programs known by their Windows names: the map, the executable's folder
// first, then the search path.
TEST(ProgramPath, FindsTheProgramOfAWindowsName)
{
    EXPECT_EQ(kls::ProgramPath("LAME.EXE"), QStandardPaths::findExecutable("lame"));
    EXPECT_EQ(kls::ProgramPath("lame.exe"), QStandardPaths::findExecutable("lame"));
    EXPECT_EQ(kls::ProgramPath("sox"), QStandardPaths::findExecutable("sox"));
    // A name with a folder is returned unchanged, its letter case and .EXE included.
    EXPECT_EQ(kls::ProgramPath("/opt/encoders/LAME.EXE"), "/opt/encoders/LAME.EXE");
    // A name found nowhere also comes back as given, not as an empty string.
    EXPECT_EQ(kls::ProgramPath("klarisonic-no-such-program"), "klarisonic-no-such-program");
    // The test program itself lies in the executable's folder.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The two are joined without a separator, so ExecutableFolder must end in a slash.
    EXPECT_EQ(kls::ProgramPath(self), kls::ExecutableFolder() + self);
}
