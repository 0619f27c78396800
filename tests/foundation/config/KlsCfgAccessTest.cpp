/*
 * Drives the functions that read or write a few keys of the ini without going through the whole
 * record. A test typically writes ini text with the fixture's writeIni, calls a reader or writer,
 * and then checks both the returned value and what the file holds, through ini() or a TIniFile of
 * its own. Files and folders named in the ini are created for real, since several readers drop
 * names that do not exist. The flag that blocks writes is global, so tests clear it by hand.
 */
#include "CfgTestFixture.h"

#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsVersion.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <optional>

namespace {

using AccessTest = CfgTest;

// A rectangle that cannot be used becomes 0,0,10,10, while one that is merely misplaced is
// shifted. For -50,5,150,205 the width is 150 + 50 = 200, so Left goes to 0 and Right to 200.
TEST_F(AccessTest, RectanglesAreCheckedAndFitted)
{
    struct Case {
        const char *value;
        TCfgRect want;
    } cases[] = {
        {"10,10,15,300", {0, 0, 10, 10}},    // narrower than 20 pixels
        {"1,2,three,4", {0, 0, 10, 10}},     // malformed
        {"", {0, 0, 10, 10}},                // missing
        {"-50,5,150,205", {0, 5, 200, 205}}, // moved inside, size kept
        {"20,30,220,130", {20, 30, 220, 130}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        writeIni(QByteArray("[Window]\nPosition=") + c.value + "\n");
        TIniFile file(CfgIniFileName());
        // Starts at ones so that a reader leaving the rectangle untouched would fail the fallback
        // cases.
        TCfgRect r{1, 1, 1, 1};
        ReadIniRect(file, "Window", "Position", r);
        EXPECT_EQ(r, c.want);
    }
    // The width of 400 is kept and the right edge goes to 1600 - 1 = 1599, which puts Left at
    // 1199.
    TCfgRect wide{1900, 0, 2300, 400};
    FitRectToArea(wide, 1600, 1200);
    EXPECT_EQ(wide, (TCfgRect{1199, 0, 1599, 400}));
    // Reading fits to the work area the program set, not to a screen.
    writeIni("[Window]\nPosition=1900,0,2300,400\n");
    TCfgRect r;
    SetDesktopWorkArea(1600, 1200);
    ReadIniFileRect(CfgIniFileName(), "Window", "Position", r);
    EXPECT_EQ(r, (TCfgRect{1199, 0, 1599, 400}));
    // The same text now fits to 1024 - 1 = 1023, and 1023 - 400 = 623.
    SetDesktopWorkArea(1024, 768);
    ReadIniFileRect(CfgIniFileName(), "Window", "Position", r);
    EXPECT_EQ(r, (TCfgRect{623, 0, 1023, 400}));

    WriteIniFileRect(CfgIniFileName(), "Window", "Panel", {5, 6, 70, 80});
    EXPECT_TRUE(ini().contains("Panel=5,6,70,80"));
}

// Edges near the limits of 32 bits, where a plain subtraction overflows. Rows without a wanted
// rectangle may end up anywhere, as long as the top left corner is on the screen and both sides
// are at least 10.
TEST_F(AccessTest, ExtremeRectanglesNeitherOverflowNorLeaveTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const TCfgRect fallback{0, 0, 10, 10};
    struct Case {
        const char *value;
        std::optional<TCfgRect> want; // none: only the rules below
    } cases[] = {
        {"2147483647,0,2147483647,100", fallback},    // no width
        {"2147483630,0,2147483647,300", fallback},    // 17 wide
        {"-2147483648,5,-2147483640,300", fallback},  // 8 wide
        {"0,2147483647,100,-2147483648", fallback},   // bottom above top
        {"-2147483648,0,2147483647,100", {}},          // wider than any screen
        {"0,-2147483648,100,2147483647", {}},
        {"2147483000,2147483000,2147483647,2147483647", {}},
        {"-2147483648,-2147483648,-2147483000,-2147483000", {}},
        {"99999999999,0,100,100", fallback},          // beyond 32 bits: malformed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        writeIni(QByteArray("[Window]\nPosition=") + c.value + "\n");
        TIniFile file(CfgIniFileName());
        TCfgRect r;
        ReadIniRect(file, "Window", "Position", r);
        if (c.want) {
            EXPECT_EQ(r, *c.want);
        }
        EXPECT_GE(r.Left, 0);
        EXPECT_LT(r.Left, area.width());
        EXPECT_GE(r.Top, 0);
        EXPECT_LT(r.Top, area.height());
        // Subtracted in 64 bits: 2147483647 - (-2147483648) is 4294967295, which an int32_t cannot
        // hold.
        EXPECT_GE(int64_t(r.Right) - r.Left, 10);
        EXPECT_GE(int64_t(r.Bottom) - r.Top, 10);
    }
    const int32_t Min = INT32_MIN, Max = INT32_MAX;
    // Calls the fitting directly, without the reader's check for small sizes. The second rectangle
    // is 5 by 5 and must still come out at least 10 each way.
    for (TCfgRect r : {TCfgRect{Min, Min, Max, Max}, TCfgRect{Max - 5, Min, Max, Min + 5}}) {
        FitRectToArea(r, 1600, 1200);
        EXPECT_GE(r.Left, 0);
        EXPECT_LT(r.Left, 1600);
        EXPECT_GE(r.Top, 0);
        EXPECT_LT(r.Top, 1200);
        EXPECT_GE(int64_t(r.Right) - r.Left, 10);
        EXPECT_GE(int64_t(r.Bottom) - r.Top, 10);
    }
}

TEST_F(AccessTest, WindowPositions)
{
    writeIni("[MDI]\nEditor=5,5,9,100\nGood=1,2,300,200\nBad=1,x,3,4\n");
    TCfgWindowPos p{7, 7, 7, 7};
    // Editor is well formed but too narrow. A failed read also resets p, so the sevens must be
    // gone.
    EXPECT_FALSE(ReadMDIPosition("Editor", p));
    EXPECT_EQ(p, TCfgWindowPos{});
    EXPECT_FALSE(ReadMDIPosition("Bad", p));
    // The key is stored as Good: the lookup ignores case.
    EXPECT_TRUE(ReadMDIPosition("good", p));
    EXPECT_EQ(p, (TCfgWindowPos{1, 2, 300, 200}));
    WriteMDIPosition("Good", TCfgWindowPos{0, 0, 0, 50});
    EXPECT_FALSE(TIniFile(CfgIniFileName()).ValueExists("MDI", "Good")) << "no width: the key goes";

    TCfgWindowPos many[3] = {{1, 1, 100, 100}, {2, 2, 200, 200}, {3, 3, 300, 300}};
    // The 2 is the last index and not a count, so elements up to many[2] are written and the array
    // must hold three. Keys are the index in two digits, which puts many[1] under 01.
    WriteMDIPositions(many, 2);
    TCfgWindowPos back[3];
    ReadMDIPositions(back, 2);
    EXPECT_EQ(back[2], many[2]);
    EXPECT_TRUE(ini().contains("01=2,2,200,200"));
}

TEST_F(AccessTest, PathHistoryWritesThoseOfTheFirstTenThatStillExist)
{
    QStringList list;
    for (int i = 0; i < 12; ++i) {
        list << dir.file(QStringLiteral("folder%1/").arg(i));
        ASSERT_TRUE(QDir().mkpath(list.last()));
    }
    const QString old = dir.file(QStringLiteral("old/"));
    ASSERT_TRUE(QDir().mkpath(old));
    // Dialog9 is filled beforehand to show how far the write reaches: nine surviving folders take
    // Dialog0 to Dialog8.
    writeIni(QStringLiteral("[PathHistory]\nDialog9=%1\n").arg(old).toUtf8());
    // The fourth of twelve is gone: the other nine of the first ten move up,
    // the eleventh is not looked at, and Dialog9 keeps what it held.
    ASSERT_TRUE(QDir(list[3]).removeRecursively());
    WritePathHistory(list);
    QStringList read;
    ReadPathHistory(read);
    QStringList want = list.mid(0, 10);
    want.removeAt(3);
    want << old;
    EXPECT_EQ(read, want);

    // The dialog's own key holds the folder of the file it chose.
    WriteDialogPath(QStringLiteral("Load"), list[4] + QStringLiteral("song.wav"), nullptr);
    QString folder;
    // song.wav was never created; the read needs just its folder to exist.
    ReadDialogPath(QStringLiteral("Load"), nullptr, folder);
    EXPECT_EQ(QDir(folder).absolutePath(), QDir(list[4]).absolutePath());
    ASSERT_TRUE(QDir(list[4]).removeRecursively());
    ReadDialogPath(QStringLiteral("Load"), nullptr, folder);
    EXPECT_TRUE(folder.isEmpty()) << "a folder that no longer exists is no start";
}

TEST_F(AccessTest, FileHistory)
{
    QStringList files;
    for (int i = 1; i <= 9; ++i) {
        files << dir.file(QStringLiteral("f%1.wav").arg(i));
        // The files must exist, or reading the history would drop them.
        klstest::writeAll(files.last(), "x");
    }
    QByteArray text = "[FileHistory]\n";
    for (int i = 0; i < 9; ++i)
        text += QStringLiteral("File%1=%2\n").arg(i + 1).arg(files[i]).toUtf8();
    writeIni(text);

    // Moves f4 from fourth place to the top: f1, f2 and f3 slide down one, and f5 keeps index 4.
    AddFileHistory(files[3]);
    QString got[9];
    ReadFileHistory(got);
    EXPECT_EQ(got[0], files[3]);
    EXPECT_EQ(got[1], files[0]);
    EXPECT_EQ(got[3], files[2]);
    EXPECT_EQ(got[4], files[4]);

    // A new name pushes the oldest out; a deleted file is dropped on reading.
    const QString fresh = dir.file("new.wav");
    klstest::writeAll(fresh, "x");
    AddFileHistory(fresh);
    QFile::remove(files[0]);
    // The stored order is new, f4, f1, f2, f3, f5, f6, f7, f8, with f9 pushed out. Without the
    // deleted f1 eight remain, so index 8 is empty.
    ReadFileHistory(got);
    EXPECT_EQ(got[0], fresh);
    EXPECT_EQ(got[1], files[3]);
    EXPECT_TRUE(got[8].isEmpty()) << "nine entries at most, minus the deleted one";
    EXPECT_FALSE(ini().contains(files[0].toUtf8())) << "the section is rewritten without it";

    // While writes are blocked f6 must not reach the top.
    KlsCfgFlags.CfgWritesBlocked = true;
    AddFileHistory(files[5]);
    KlsCfgFlags.CfgWritesBlocked = false;
    ReadFileHistory(got);
    EXPECT_EQ(got[0], fresh);
}

TEST_F(AccessTest, FileHistoryComparesNamesAsTheFileSystemDoes)
{
    // Two files whose names differ only in case are two entries; the same
    // name added again stays one entry and moves to the top.
    const QString upper = dir.file("Take.wav"), lower = dir.file("take.wav");
    // Needs a file system that tells case apart, or both names would be one file.
    klstest::writeAll(upper, "upper");
    klstest::writeAll(lower, "lower");
    AddFileHistory(upper);
    AddFileHistory(lower);
    QString got[9];
    ReadFileHistory(got);
    EXPECT_EQ(got[0], lower);
    EXPECT_EQ(got[1], upper);
    EXPECT_TRUE(got[2].isEmpty());
    AddFileHistory(upper);
    ReadFileHistory(got);
    EXPECT_EQ(got[0], upper);
    EXPECT_EQ(got[1], lower);
    EXPECT_TRUE(got[2].isEmpty());
}

TEST_F(AccessTest, EditorHistoryAndLists)
{
    // An entry whose Left is -99999 is stored without its other numbers. Left itself comes back,
    // while Top and Height, having no key, read as -1. Keys count from 00, so Top01 belongs to the
    // second entry.
    TCfgEditorHistory h = {{"/a.wav", 10, 20, 300, 400}, {"/b.wav", -99999, 5, 6, 7}};
    WriteEditorHistory(h);
    EXPECT_FALSE(TIniFile(CfgIniFileName()).ValueExists("EditorHistory", "Top01"));
    TCfgEditorHistory back;
    ReadEditorHistory(back);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].Height, 400);
    EXPECT_EQ(back[1].Left, -99999);
    EXPECT_EQ(back[1].Top, -1);
    EXPECT_EQ(back[1].Height, -1);

    // Nothing is stored yet for these readers, so the first answers are their defaults.
    EXPECT_EQ(ReadRecorderFileName(), "Recorder");
    WriteRecorderFileName("Session");
    EXPECT_EQ(ReadRecorderFileName(), "Session");
    EXPECT_EQ(ReadLastURL(), "");
    WriteLastRadioURL("http://127.0.0.1/radio");
    EXPECT_EQ(ReadLastRadioURL(), "http://127.0.0.1/radio");
    EXPECT_EQ(ReadToolDockHeight(), 150);
    EXPECT_TRUE(ReadWarnMultipleInstance());
    EXPECT_FALSE(TempFileLimitStored());

    // Folders: only existing ones count.
    QDir().mkpath(dir.file("music"));
    const QStringList folders = {dir.file("music/"), dir.file("gone/")};
    // Stores the folder of the file, not the file. gone/ was never created and so drops out of the
    // history.
    WriteLoadPath(dir.file("music/song.wav"), &folders);
    QStringList history;
    EXPECT_EQ(ReadLoadPath(&history), dir.file("music/"));
    EXPECT_EQ(history, QStringList{dir.file("music/")});
    EXPECT_EQ(ReadSavePath(nullptr), "");
}

TEST_F(AccessTest, VstListSkipsMissingFiles)
{
    const QString a = dir.file("a.so"), c = dir.file("c.so");
    klstest::writeAll(a, "x");
    klstest::writeAll(c, "x");
    // Names and files pair up by position. b.so does not exist, so Beta must go with it, or the
    // names after it would slip onto the wrong files.
    WriteVSTPluginList("/plugins/", {"Alpha", "Beta", ""}, {a, dir.file("b.so"), c});
    QString path;
    QStringList names, files;
    ReadVSTPluginList(path, names, files);
    EXPECT_EQ(path, "/plugins/");
    EXPECT_EQ(files, (QStringList{a, c}));
    EXPECT_EQ(names, (QStringList{"Alpha", "c.so"})) << "a missing name becomes the file name";
    WriteVSTPluginList("", {}, {});
    EXPECT_TRUE(ini().contains("Count=0"));
}

TEST_F(AccessTest, SingleKeyWritersSetTheRecord)
{
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"Alpha", "Beta"}, {"Mic", "Line"});
    // Each writer takes the record and must change its field together with the ini key.
    TCfg c;
    WritePlaybackDevice(c, 1);
    WriteTransposerSettings(c, 0, 3);
    EXPECT_EQ(c.PlaybackDevice, 1);
    EXPECT_EQ(c.TransposerQuality, 3);
    TIniFile file(CfgIniFileName());
    EXPECT_EQ(file.ReadString("Playback", "DeviceStr", ""), "Beta");
    EXPECT_EQ(ReadPlaybackDevice(), 1);

    // Cleared again right after the two calls, because the writes further down have to get
    // through.
    KlsCfgFlags.CfgWritesBlocked = true;
    WriteStartupWarning(c, false);
    WriteRecorderDevice(c, 1);
    KlsCfgFlags.CfgWritesBlocked = false;
    EXPECT_TRUE(c.StartupWarning) << "a blocked writer does not set the field either";
    EXPECT_EQ(c.RecorderDevice, 0);
    EXPECT_TRUE(file.ReadBool("Flags", "StartupWarning", true)) << "blocked: nothing written";
    WriteStartupWarning(c, false);
    EXPECT_FALSE(c.StartupWarning);
    EXPECT_FALSE(TIniFile(CfgIniFileName()).ReadBool("Flags", "StartupWarning", true));
    WriteRecorderDevice(c, 1);
    EXPECT_EQ(c.RecorderDevice, 1);
    EXPECT_EQ(TIniFile(CfgIniFileName()).ReadString("Recorder", "DeviceStr", ""), "Line");
}

// A companion program reads the language the main program shows: the one
// stored in the main program's ini, else the main program's own default.
TEST_F(AccessTest, CompanionsReadTheLanguageTheMainProgramShows)
{
    for (const char *stored : {"", "[Default]\nLanguage=0\n", "[Default]\nLanguage=1\n", "[Default]\nLanguage=7\n"}) {
        SCOPED_TRACE(stored);
        InitKlsCfg(dir.path() + "klarisonic"); // as the main program
        // Must follow the InitKlsCfg above: writeIni asks for the current ini name, and this text
        // belongs in the main program's file.
        writeIni(stored);
        TCfg main;
        ReadCfg(main);
        InitKlsCfg(dir.path() + "KlarisonicStreamer"); // as a companion in the same per-user folder
        EXPECT_NE(CfgIniFileName(), SuiteIniFileName());
        // The companion's answer is 0 or 1, so a stored 7 has to come out as 1.
        EXPECT_EQ(ReadSuiteLanguage(), main.Language == 0 ? 0 : 1);
    }
    InitKlsCfg(klstest::programFile());
}

// The driver model read on its own is the one the record reads: a number
// kept in a byte, the multimedia model when none is stored or readable.
TEST_F(AccessTest, TheDriverModeReadOnItsOwnIsTheRecords)
{
    // Taken modulo 256, 258 gives 2 and -255 gives 1. Both readers return the stored mode though
    // this system has no JACK driver; the fallback to 0 belongs to ReadCfg.
    const struct {
        const char *Stored;
        int Mode;
    } cases[] = {{"", 0}, {"[Audio]\nDriverMode=1\n", 1}, {"[audio]\ndrivermode=258\n", 2},
                 {"[Audio]\nDriverMode=JACK\n", 0}, {"[Audio]\nDriverMode=-255\n", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        writeIni(c.Stored);
        EXPECT_EQ(ReadDriverMode(), c.Mode);
        TIniFile ini(CfgIniFileName());
        EXPECT_EQ(ReadCfgKey(ini, &TCfg::DriverMode), c.Mode);
    }
}

TEST_F(AccessTest, VersionCheck)
{
    // A virtual clock records the waits of the check, so the test can examine them.
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    struct Case {
        // The number is major * 100 + minor, so 6.50 gives 650 but 6.5 gives 605. A text that does
        // not parse gives 0 and asks nothing. 99999999 * 100 + 50 is beyond a 32-bit int, hence no
        // exact result for that row.
        const char *version;
        int result;
        bool asks;
    } cases[] = {{"6.50", 650, false}, {"", 0, false}, {"6", 0, false}, {"6.100", 0, false}, {"x.5", 0, false},
                 {"6.5", 605, true}, {"99999999.50", 0, true}}; // result 0: only "not ours" is known
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        writeIni(QByteArray("[Install]\nVersion=") + c.version + "\n[Window]\nPosition=1,1,100,100\n[Mine]\nA=1\n");
        klstest::ScriptedDialogs dialogs;
        if (c.asks)
            dialogs.answer(kls::MsgResult::No);
        const int number = CheckCfgVersion();
        if (c.result == 0 && c.asks) {
            EXPECT_NE(number, KlsVersionNumber);
        } else {
            EXPECT_EQ(number, c.result);
        }
        EXPECT_EQ(dialogs.asked().size(), c.asks ? 1 : 0);
        TIniFile file(CfgIniFileName());
        // Even after No the Window section goes and the current version is stored; unrelated
        // sections survive.
        EXPECT_EQ(file.SectionExists("Window"), !c.asks);
        EXPECT_TRUE(file.SectionExists("Mine")) << "No keeps the other settings";
        if (c.asks) {
            EXPECT_EQ(file.ReadString("Install", "Version", ""), "6.50");
            EXPECT_EQ(dialogs.asked()[0].Buttons, kls::MsgButtons::YesNo);
            EXPECT_EQ(dialogs.asked()[0].DefaultButton, 1);
        }
    }

    // Yes after an update: sections of no record go, general settings stay.
    writeIni("[Install]\nVersion=6.40\nUpdated=1\n[Mine]\nA=1\n[Flags]\nUndo=20\nBkColor=5\n");
    // Updated=1 selects the wording about an update. The return value is the number found in the
    // file, 640, although the check clears Updated afterwards.
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Yes);
    EXPECT_EQ(CheckCfgVersion(), 640);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_TRUE(dialogs.asked()[0].Text.startsWith("The program has been updated."));
    EXPECT_EQ(dialogs.asked()[0].Caption, "Program updated");
    TIniFile file(CfgIniFileName());
    EXPECT_FALSE(file.SectionExists("Mine"));
    EXPECT_EQ(file.ReadInteger("Flags", "Undo", 0), 20);
    EXPECT_FALSE(file.ValueExists("Flags", "BkColor"));
    EXPECT_EQ(file.ReadInteger("Install", "Updated", 1), 0);
    // The clock also served the cases above, so entry 0 is the first wait of the whole test.
    // value(0) yields 0 on an empty list, which would fail here.
    EXPECT_EQ(clock.sleeps().value(0), 2000);
}

} // namespace
