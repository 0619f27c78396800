/*
 * Exercises a write-behind ini on real files in temporary folders. Changes are queued in the
 * object, answer reads at once, and reach the disk on UpdateFile, on a timer, on a whole-section
 * read or when the object is destroyed. The inner braces in many tests matter for that reason: the
 * closing brace is the flush, and the file is compared after it. Expected files are given byte for
 * byte, except where a plain TIniFile reads the result back. The last test runs several writers on
 * one file at once.
 */
#include "foundation/core/config/CacheIniFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using klstest::readAll;
using klstest::TempFolder;
using klstest::writeAll;

TEST(CacheIniFile, HoldsWritesUntilFreedThenRewritesOnce)
{
    TempFolder dir;
    const QString path = dir.file("k.ini");
    ASSERT_TRUE(writeAll(path, "; comment\n[Flags]\nUndo=10\nRedo=1\n\n[Window]\nMaximized=0\n"));
    const klstest::FileSnapshot before = klstest::snapshotOf(path);
    {
        TCacheIniFile ini(path);
        ini.WriteInteger("flags", "UNDO", 20);    // existing key, other case
        ini.WriteString("Flags", "New", "n");      // new key: end of its section
        ini.WriteBool("Extra", "On", true);        // new section: end of file
        ini.WriteString("Window", "Maximized", "0"); // same as stored: not queued
        // Undo, New and On make three; the Maximized write equals the stored value and adds
        // nothing.
        EXPECT_EQ(ini.PendingCount(), 3);
        EXPECT_EQ(ini.ReadInteger("Flags", "Undo", 0), 20);
        EXPECT_TRUE(ini.ReadBool("EXTRA", "on", false));
        EXPECT_EQ(before, klstest::snapshotOf(path)) << "written before the flush";
    }
    // The existing key keeps the file's spelling, Undo and not UNDO. The comment line above the
    // first section is not carried over, and a blank line follows each section.
    EXPECT_EQ(readAll(path), QByteArray("[Flags]\nUndo=20\nRedo=1\nNew=n\n\n[Window]\nMaximized=0\n\n[Extra]\nOn=1\n\n"));
}

TEST(CacheIniFile, EqualValuesLeaveTheFileUntouched)
{
    TempFolder dir;
    const QString path = dir.file("same.ini");
    ASSERT_TRUE(writeAll(path, "[A]\nx=1\ny=text\n"));
    const klstest::FileSnapshot before = klstest::snapshotOf(path);
    {
        TCacheIniFile ini(path);
        ini.WriteInteger("A", "x", 1);
        ini.WriteString("a", "Y", "text");
        // Removing what is not there counts as no change either, so the queue stays empty and the
        // rewrite is skipped.
        ini.DeleteKey("A", "missing");
        ini.EraseSection("Missing");
        EXPECT_EQ(ini.PendingCount(), 0);
    }
    EXPECT_EQ(before, klstest::snapshotOf(path));

    // A file that does not exist is not created by a writer with nothing to write.
    { TCacheIniFile ini(dir.file("none.ini")); }
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.ini")));
}

TEST(CacheIniFile, PendingChangesAnswerReads)
{
    TempFolder dir;
    const QString path = dir.file("p.ini");
    ASSERT_TRUE(writeAll(path, "[S]\nOld=1\nQ=?\nKeep=k\n[T]\nt=1\n"));
    {
        TCacheIniFile ini(path);
        // A key that is both added and deleted while pending must read as absent and leave no line
        // in the file.
        ini.WriteString("S", "A", "1");
        ini.DeleteKey("S", "A");
        EXPECT_EQ(ini.ReadString("S", "A", "x"), "x");
        ini.DeleteKey("S", "Q"); // holds "?" yet exists
        EXPECT_EQ(ini.ReadString("S", "Q", "d"), "d");
        ini.EraseSection("T");
        EXPECT_EQ(ini.ReadString("T", "t", "gone"), "gone");
        // The erase has to stay in force under the later write: the section comes back with u
        // alone, and the stored t=1 must not show through.
        ini.WriteString("T", "u", "2");
        EXPECT_EQ(ini.ReadString("T", "u", ""), "2");
        EXPECT_EQ(ini.ReadString("T", "t", "gone"), "gone");
        // Both names trim to nothing. Reading such a name gives an empty string, neither the
        // default nor the text written, and the file compared below has no line for it.
        ini.WriteString("S", "   ", "blank name");
        ini.WriteString("S", "\t", "control only");
        EXPECT_EQ(ini.ReadString("S", " ", "d"), "");
    }
    EXPECT_EQ(readAll(path), QByteArray("[S]\nOld=1\nKeep=k\n\n[T]\nu=2\n\n"));
}

TEST(CacheIniFile, KeysOfEveryShapeAreReadWrittenAndDeleted)
{
    struct Case {
        const char *key, *inFile;
    } cases[] = {
        {"Undo", "Undo"},
        {"File[1]", "File[1]"}, // ends in "]" like the section part of the entry
        {"]", "]"},
        {"a]b", "a]b"},
        {"List[", "List["},
        {" Padded\t", "Padded"},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString path = dir.file("keys.ini");
        // The path is the same for each case, so the file is reset here; otherwise the previous
        // key's leftovers would enter the comparison.
        ASSERT_TRUE(writeAll(path, "[S]\nother=1\n"));
        {
            TCacheIniFile ini(path);
            EXPECT_EQ(ini.ReadString("S", c.key, "dflt"), "dflt");
            ini.WriteString("S", c.key, "v");
            EXPECT_EQ(ini.ReadString("s", c.key, "dflt"), "v");
        }
        // The new key lands after other=1 under its trimmed name, so " Padded\t" is stored as
        // Padded, while lookups with the untrimmed name still find it.
        EXPECT_EQ(readAll(path), QByteArray("[S]\nother=1\n") + c.inFile + "=v\n\n");
        {
            TCacheIniFile ini(path);
            EXPECT_EQ(ini.ReadString("S", c.key, "dflt"), "v");
            ini.DeleteKey("S", c.key);
            EXPECT_EQ(ini.ReadString("S", c.key, "dflt"), "dflt");
        }
        EXPECT_EQ(TIniFile(path).ReadString("S", c.inFile, "gone"), "gone");
        EXPECT_EQ(TIniFile(path).ReadString("S", "other", ""), "1");
    }
}

// No empty [A] heading may remain once its one key is gone, and the delete matches section and key
// in another case.
TEST(CacheIniFile, DeletingTheLastKeyRemovesTheSection)
{
    TempFolder dir;
    const QString path = dir.file("d.ini");
    ASSERT_TRUE(writeAll(path, "[A]\nk=1\n[B]\nb=2\n"));
    {
        TCacheIniFile ini(path);
        ini.DeleteKey("a", "K");
    }
    EXPECT_EQ(readAll(path), QByteArray("[B]\nb=2\n\n"));
}

TEST(CacheIniFile, WholeSectionReadsFlushFirst)
{
    TempFolder dir;
    const QString path = dir.file("r.ini");
    TCacheIniFile ini(path);
    ini.WriteString("Fresh", "k", "v");
    ini.WriteString("Fresh", "j", "w");
    QStringList sections;
    // Listing sections is answered from the file, so pending changes are written first; the zero
    // count and the file content below show the flush happened inside this call.
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList({"Fresh"}));
    EXPECT_EQ(ini.PendingCount(), 0);
    EXPECT_EQ(readAll(path), QByteArray("[Fresh]\nk=v\nj=w\n\n"));
    ini.WriteString("Fresh", "k", "changed");
    QStringList values;
    ini.ReadSectionValues("fresh", values);
    // The changed key keeps its place ahead of j instead of moving to the end.
    EXPECT_EQ(values, QStringList({"k=changed", "j=w"}));
    EXPECT_TRUE(ini.SectionExists("FRESH"));
    EXPECT_TRUE(ini.ValueExists("Fresh", "J"));
}

TEST(CacheIniFile, TimerWritesPendingChanges)
{
    TempFolder dir;
    const QString path = dir.file("t.ini");
    TCacheIniFile ini(path, 10);
    ini.WriteString("S", "k", "v");
    // Nothing here calls UpdateFile. The macro runs the event loop while it polls, for up to 5
    // seconds, which is what lets a timer fire.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(path) == QByteArray("[S]\nk=v\n\n"), 5000);
    EXPECT_EQ(ini.PendingCount(), 0);
}

TEST(CacheIniFile, FailedRewriteKeepsTheChanges)
{
    TempFolder dir;
    const QString path = dir.file("blocked.ini");
    ASSERT_TRUE(QDir().mkpath(path)); // a folder stands where the file goes
    TCacheIniFile ini(path);
    ini.WriteString("S", "k", "v");
    ini.UpdateFile();
    // A rewrite that fails must not empty the queue: the change still answers reads and goes out
    // with the next UpdateFile, once the folder is gone.
    EXPECT_EQ(ini.PendingCount(), 1);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
    ASSERT_TRUE(QDir(path).removeRecursively());
    ini.UpdateFile();
    EXPECT_EQ(ini.PendingCount(), 0);
    EXPECT_EQ(readAll(path), QByteArray("[S]\nk=v\n\n"));
}

TEST(CacheIniFile, RewriteLosesNoStoredValueOfAMalformedFile)
{
    TempFolder dir;
    const QString path = dir.file("m.ini");
    // The length is given because the first byte is zero, where a plain C string would end: 4 raw
    // bytes, 19 characters of text and the newline make 24.
    const QByteArray junk("\x00\x01\xFF\xFEjunk without equals\n", 24);
    ASSERT_TRUE(writeAll(path, junk + "[A]\nk=1\nk=hidden\nname=M\xFC" "ller\n[B]\nb=2\n[a]\nx=second block\n"));
    TIniFile plain(path);
    // The name holds a byte that is not valid UTF-8, so the test compares with what the reader
    // made of it before the rewrite, not with a fixed text.
    const QString nameBefore = plain.ReadString("A", "name", "");
    {
        TCacheIniFile ini(path);
        ini.WriteString("B", "b", "3");
    }
    EXPECT_EQ(plain.ReadString("A", "k", ""), "1");
    EXPECT_EQ(plain.ReadString("A", "name", ""), nameBefore);
    // A lookup stops at the first block of a section, so x in the later [a] stays out of reach
    // before and after; the rewrite must not merge the two blocks.
    EXPECT_EQ(plain.ReadString("A", "x", "hidden still"), "hidden still");
    EXPECT_EQ(plain.ReadString("B", "b", ""), "3");
    const QList<TIniSection> all = plain.ReadAll();
    ASSERT_EQ(all.size(), 3);
    // The three are k, its hidden duplicate and name: values a lookup cannot reach are kept too.
    EXPECT_EQ(all[0].Keys.size(), 3);
    EXPECT_EQ(all[2].Keys.value(0).second, "second block");
}

// One writer of the race: Rounds read-modify-write cycles on the file, each
// adding a key of its own and raising its own counter.
void raceWriter(const QString &Path, int Id, bool WriteBehind, int Rounds)
{
    const QString counter = QStringLiteral("w%1").arg(Id);
    for (int i = 0; i < Rounds; ++i) {
        const QString key = QStringLiteral("w%1_%2").arg(Id).arg(i);
        if (WriteBehind) {
            // A new object each round, so both changes are flushed at the end of this block and
            // the next round starts from whatever the other writers left.
            TCacheIniFile ini(Path);
            ini.WriteString("Keys", key, "v");
            ini.WriteInteger("Counts", counter, i + 1);
        } else {
            TIniFile ini(Path);
            ini.WriteString("Keys", key, "v");
            ini.WriteInteger("Counts", counter, i + 1);
        }
    }
}

TEST(CacheIniFile, RacingWritersInOtherProcessesAndThreadsLoseNothing)
{
    struct Case {
        const char *name;
        std::vector<bool> writeBehind; // one writer each
        bool threads;                  // else processes
    } cases[] = {
        {"two processes writing behind", {true, true}, false},
        {"three processes, write-behind and plain", {true, false, true}, false},
        {"two threads of one process", {true, true}, true},
    };
    constexpr int Rounds = 40;
    // What a whole file of this race may hold, line by line: anything else
    // is a torn or mixed file.
    const std::regex line(R"(\[Keys\]|\[Counts\]|first=1|w\d+_\d+=v|w\d+=\d+|)");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const QString path = dir.file("race.ini");
        ASSERT_TRUE(writeAll(path, "[Keys]\nfirst=1\n"));
        const int writers = int(c.writeBehind.size());

        std::vector<pid_t> children;
        std::vector<std::thread> threads;
        std::atomic<int> threadsDone{0};
        for (int id = 0; id < writers; ++id) {
            if (c.threads) {
                // The id is copied because the loop goes on changing it; the rest is captured by
                // reference and outlives the threads, which are joined below.
                threads.emplace_back([&, id] {
                    raceWriter(path, id, c.writeBehind[size_t(id)], Rounds);
                    ++threadsDone;
                });
                continue;
            }
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child must leave through _exit, or it would carry on in its own copy of the test
            // and run the checks as well.
            if (pid == 0) {
                raceWriter(path, id, c.writeBehind[size_t(id)], Rounds);
                ::_exit(0);
            }
            children.push_back(pid);
        }

        // Meanwhile every version of the file is whole, and none holds fewer
        // keys than an earlier one.
        int running = writers, lastKeys = 0, snapshots = 0, badLines = 0, shrinks = 0;
        while (running > 0) {
            const QByteArray bytes = readAll(path);
            int keys = 0;
            for (const QByteArray &l : bytes.split('\n')) {
                // The whole line has to match. The pattern's empty last alternative admits blank
                // lines and the empty piece after the final newline.
                if (!std::regex_match(l.toStdString(), line))
                    ++badLines;
                // Adds 1 for a line such as w0_3=v; the counter line w0=4 has no underscore and
                // first=1 no leading w.
                keys += l.startsWith('w') && l.contains('_');
            }
            shrinks += keys < lastKeys;
            lastKeys = keys;
            ++snapshots;
            ::usleep(2000);
            if (c.threads) {
                running = writers - threadsDone;
            } else {
                for (pid_t &pid : children) {
                    int status = 0;
                    // A reaped child is set to 0 and must be skipped: waitpid on 0 means any child
                    // of the group, and with WNOHANG it returns 0 while others still run, which
                    // would equal pid and lower the count again.
                    if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                        pid = 0;
                        --running;
                    }
                }
            }
        }
        // Needed even though each thread has reported itself done, since destroying a joinable
        // std::thread ends the program.
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(badLines, 0);
        EXPECT_EQ(shrinks, 0) << "in " << snapshots << " snapshots";

        TIniFile ini(path);
        int missing = 0;
        for (int id = 0; id < writers; ++id) {
            for (int i = 0; i < Rounds; ++i)
                missing += ini.ReadString("Keys", QStringLiteral("w%1_%2").arg(id).arg(i), "") != "v";
            // Each writer raises its counter to i + 1, so the last of 40 rounds leaves 40; a
            // smaller number would mean that an older copy of the file overwrote a newer one.
            EXPECT_EQ(ini.ReadInteger("Counts", QStringLiteral("w%1").arg(id), 0), Rounds) << id;
        }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(ini.ReadString("Keys", "first", ""), "1");
        // Nothing but the file itself is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"race.ini"});
    }
}

} // namespace
