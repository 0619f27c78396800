// The burners' command-line grammar: splitting with quotes and blanks, and
// switches, values and the list file as the main program builds them.
#include "cdengine/core/CdBurnCmdLine.h"
#include "support/TestSupport.h"

#include <QByteArray>

#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, SplittingKeepsQuotedBlanksAndDropsRuns)
{
    const std::pair<const char *, QStringList> cases[] = {
        {"-device \"D: KLSVEND SIM-RW 52X\" -dao", {"-device", "D: KLSVEND SIM-RW 52X", "-dao"}},
        {"a   b", {"a", "b"}},
        {"'x y' z", {"x y", "z"}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"trailing\"", {"trailing\""}},
        {"/Time \"/tmp/my answers/t.txt\"", {"/Time", "/tmp/my answers/t.txt"}},
    };
    for (const auto &[text, args] : cases)
        EXPECT_EQ(TCDBurnCommandLine::SplitCommandLine(QString::fromUtf8(text)), args) << text;
    EXPECT_EQ(TCDBurnCommandLine::JoinCommandLine({"-device", "D: X Y", "list.kcd"}), "-device \"D: X Y\" list.kcd");
    EXPECT_EQ(TCDBurnCommandLine::SplitCommandLine(TCDBurnCommandLine::JoinCommandLine({"-device", "D: X Y", "/m/a b.kcd"})),
              (QStringList{"-device", "D: X Y", "/m/a b.kcd"}));
}

// What the main program sends a running burner is joined here and split
// there: every argument must arrive as it left, whatever quotes, blanks or
// backslashes its name holds.
TEST(CommandLine, JoiningAndSplittingGiveBackEveryArgument)
{
    const QStringList names{
        QStringLiteral("/tmp/Rock'n'Roll.kcd"),
        QStringLiteral("/tmp/12\" Mix.kcd"),
        QStringLiteral("/tmp/12\"Mix.kcd"),
        QStringLiteral("/tmp/It's a \"Hit\".kcd"),
        QStringLiteral("'quoted'"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("\""),
        QStringLiteral("'"),
        QStringLiteral("\"\""),
        QStringLiteral("a\"\"b"),
        QStringLiteral("/tmp/back\\slash\\"),
        QStringLiteral("/tmp/with blank\\"),
        QStringLiteral("/tmp/with blank\\\\"),
        QStringLiteral("\\\"x y\\\""),
        QStringLiteral("/tmp/My CDs/two  blanks.kcd"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("tab\there"),
        QStringLiteral("\ttab first"),
        QStringLiteral("ends with tab\t"),
        QStringLiteral("/tmp/Über ÿ.kcd"),
        QStringLiteral("-device"),
        QStringLiteral("D: KLSVEND SIM-RW 52X"),
        QString(),
    };
    for (const QString &name : names) {
        for (const QStringList &arguments : {QStringList{name}, QStringList{QStringLiteral("-dao"), name},
                                             QStringList{name, QStringLiteral("-autostart"), name}}) {
            const QString text = TCDBurnCommandLine::JoinCommandLine(arguments);
            // The receiver trims what it gets; the joined text survives that.
            EXPECT_EQ(TCDBurnCommandLine::SplitCommandLine(text.trimmed()), arguments)
                << "[" << name.toStdString() << "] joined as [" << text.toStdString() << "]";
        }
    }
    // What the main program sends today still reads as it did.
    EXPECT_EQ(TCDBurnCommandLine::JoinCommandLine({"-device", "D: X Y", "list.kcd"}), "-device \"D: X Y\" list.kcd");
    TCDBurnCommandLine line;
    line.Parse(TCDBurnCommandLine::SplitCommandLine(TCDBurnCommandLine::JoinCommandLine(
        {QStringLiteral("-autostart"), QStringLiteral("/tmp/Rock'n'Roll.kcd")})));
    EXPECT_EQ(line.ListFile, "/tmp/Rock'n'Roll.kcd");
    line.Parse(TCDBurnCommandLine::SplitCommandLine(
        TCDBurnCommandLine::JoinCommandLine({QStringLiteral("-device"), QString(), QStringLiteral("a.kcd")})));
    EXPECT_EQ(line.GetSwitchValue(QStringLiteral("device")), "") << "an empty value stays empty";
    EXPECT_EQ(line.ListFile, "a.kcd");
}

TEST(CommandLine, SwitchesValuesAndTheListFile)
{
    TCDBurnCommandLine c;
    c.Parse({"-device", "-time", "/tmp/Answer.TXT"});
    EXPECT_EQ(c.Names, (QStringList{"device", "time"}));
    EXPECT_EQ(c.GetSwitchValue("device"), "");
    EXPECT_EQ(c.GetSwitchValue("time"), "/tmp/Answer.TXT");
    EXPECT_TRUE(c.device);
    EXPECT_TRUE(c.time);
    EXPECT_EQ(c.ListFile, "");

    c.Parse({"/AUTOSTART", "-Dao", "first.kcd", "-speed", "16", "/tmp/Second.KCD", "-time"});
    EXPECT_TRUE(c.autostart);
    EXPECT_TRUE(c.dao);
    EXPECT_FALSE(c.simulation);
    EXPECT_EQ(c.GetSwitchValue("speed"), "16");
    EXPECT_EQ(c.ListFile, "/tmp/Second.KCD"); // a path keeps its letter case
    EXPECT_TRUE(c.HasSwitch("time"));
    EXPECT_EQ(c.GetSwitchValue("time"), "");
    EXPECT_TRUE(c.Any());

    // "/" before a switch's name is a switch, before anything else a path.
    c.Parse({"/Dao", "/nosuchswitch", "/time", "/home/u/a.txt"});
    EXPECT_EQ(c.Names, (QStringList{"dao", "time"}));
    EXPECT_EQ(c.GetSwitchValue("time"), "/home/u/a.txt");
    EXPECT_EQ(c.ListFile, "/nosuchswitch");

    c.Parse({"-simulation", "-simulation", "-nosplash"});
    EXPECT_EQ(c.Names.size(), 3);
    EXPECT_TRUE(c.simulation);
    EXPECT_FALSE(c.autostart);
    c.Parse({});
    EXPECT_FALSE(c.Any());
}

} // namespace

namespace {

// What the main program may put on a burner's command line, and what the
// burner makes of it: every switch, quoting, missing values, unknown
// switches, a very long line and characters outside ASCII.
TEST(CommandLine, TableOfLinesAsTheBurnersReadThem)
{
    const QString longPath = QStringLiteral("/tmp/") + QString(5000, QLatin1Char('x')) + QStringLiteral(".kcd");
    const struct {
        QString Line;
        QStringList Names;
        QStringList Values;
        QString ListFile;
        bool AnswersOnly; // a query of the main program: answered, then the program ends
    } cases[] = {
        {"-devicelist /tmp/d.txt", {"devicelist"}, {"/tmp/d.txt"}, "", true},
        {"-speedlist /tmp/s.txt -device \"D: KLSVEND SIM-RW 52X\"", {"speedlist", "device"},
         {"/tmp/s.txt", "D: KLSVEND SIM-RW 52X"}, "", true},
        {"-time /tmp/t.txt -empty /tmp/e.txt -disk /tmp/k.txt", {"time", "empty", "disk"},
         {"/tmp/t.txt", "/tmp/e.txt", "/tmp/k.txt"}, "", true},
        {"-speed 16 -dao -nopause -simulation -autostart -shutdown -nosplash /tmp/List.kcd",
         {"speed", "dao", "nopause", "simulation", "autostart", "shutdown", "nosplash"},
         {"16", "", "", "", "", "", ""}, "/tmp/List.kcd", false},
        // A value switch at the end, or before another switch, has no value.
        {"-speedlist", {"speedlist"}, {""}, "", true},
        {"-device -time /tmp/t.txt", {"device", "time"}, {"", "/tmp/t.txt"}, "", true},
        // Unknown switches are recorded and take no value.
        {"-frobnicate /tmp/a.kcd", {"frobnicate"}, {""}, "/tmp/a.kcd", false},
        // Paths keep their case, and every character (ÿ too) stays as given.
        {"\"/home/Me/My CDs/Über ÿ.kcd\"", {}, {}, "/home/Me/My CDs/Über ÿ.kcd", false},
        {"-time \"/tmp/a ÿ b.txt\"", {"time"}, {"/tmp/a ÿ b.txt"}, "", true},
        // A quoted empty value is no value; the later list file wins.
        {"-device \"\" a.kcd b.kcd", {"device"}, {""}, "b.kcd", false},
        {QStringLiteral("-dao ") + longPath, {"dao"}, {""}, longPath, false},
    };
    for (const auto &c : cases) {
        TCDBurnCommandLine line;
        line.Parse(TCDBurnCommandLine::SplitCommandLine(c.Line.trimmed()));
        EXPECT_EQ(line.Names, c.Names) << c.Line.left(80).toStdString();
        EXPECT_EQ(line.Values, c.Values) << c.Line.left(80).toStdString();
        EXPECT_EQ(line.ListFile, c.ListFile) << c.Line.left(80).toStdString();
        EXPECT_EQ(line.AnswersOnly(), c.AnswersOnly) << c.Line.left(80).toStdString();
    }
}

TEST(CommandLine, SpeedValuesAnswerFilesAndFreeTime)
{
    for (const auto &[text, speed] : std::initializer_list<std::pair<const char *, int>>{
             {"16", 16}, {"16x", 0}, {"0", 0}, {"-4", 0}, {"", 0}, {"abc", 0}, {"48", 48}})
        EXPECT_EQ(TCDBurnCommandLine::SpeedValue(QString::fromLatin1(text)), speed) << text;

    // 80 minutes of CD audio are 360,000 sectors; 74 minutes 333,000; a
    // sector is 1/75 s.
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(360000), "80:00.00");
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(333000), "74:00.00");
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(0), "00:00.00");
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(75 * 61 + 15), "01:01.20");
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(450000), "100:00.00"); // minutes beyond 59
    // Rooms whose bytes pass 4 GiB (a DVD's blocks) are told whole.
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(4500000), "1000:00.00");
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(2295104), "510:01.38");
    EXPECT_EQ(TCDBurnCommandLine::FreeTimeText(0xFFFFFFFFu), "954437:10.60");

    klstest::TempFolder dir;
    const QString file = dir.file(QStringLiteral("answer.txt"));
    ASSERT_TRUE(TCDBurnCommandLine::WriteAnswer(file, {"16 x", "24 x"}));
    EXPECT_EQ(klstest::readAll(file), QByteArray("16 x\r\n24 x\r\n"));
    ASSERT_TRUE(TCDBurnCommandLine::WriteAnswer(file, {}));
    EXPECT_EQ(klstest::readAll(file), QByteArray());
    EXPECT_FALSE(TCDBurnCommandLine::WriteAnswer(dir.file(QStringLiteral("no/such/folder.txt")), {"1"}));

    // Each line stays one line: a drive that names itself with a line break
    // must not add a drive to the main program's list.
    ASSERT_TRUE(TCDBurnCommandLine::WriteAnswer(file, {"D: VEND\r\nE: FAKE", "a\nb", "c\rd", "16 x"}));
    EXPECT_EQ(klstest::readAll(file), QByteArray("D: VEND  E: FAKE\r\na b\r\nc d\r\n16 x\r\n"));

    EXPECT_EQ(TCDBurnCommandLine::RemoteText(QByteArray(" -time /tmp/t.txt \0\0\0", 21)), "-time /tmp/t.txt");
    EXPECT_EQ(TCDBurnCommandLine::RemoteListFile(QByteArray("/tmp/A.kcd\0garbage", 18)), "/tmp/A.kcd");
}

} // namespace
