// The burners' command-line grammar: splitting with quotes and blanks, and
// switches, values and the list file as the main program builds them.
#include "cdburner/core/cdburncmdline.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, SplittingKeepsQuotedBlanksAndDropsRuns)
{
    // A quoted part is one argument even when empty, as "" between a and b shows. An unclosed
    // quote at the start takes the rest of the line, while the quote that ends trailing" stays an
    // ordinary character.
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
    // Joining quotes the arguments that hold blanks, so splitting the joined line must give back
    // the same list.
    EXPECT_EQ(TCDBurnCommandLine::SplitCommandLine(TCDBurnCommandLine::JoinCommandLine({"-device", "D: X Y", "/m/a b.kcd"})),
              (QStringList{"-device", "D: X Y", "/m/a b.kcd"}));
}

TEST(CommandLine, SwitchesValuesAndTheListFile)
{
    TCDBurnCommandLine c;
    // A switch never serves as the value of the one before it: device is present with an empty
    // value, and the path goes to time instead of becoming the list file.
    c.Parse({"-device", "-time", "/tmp/Answer.TXT"});
    EXPECT_EQ(c.Names, (QStringList{"device", "time"}));
    EXPECT_EQ(c.GetSwitchValue("device"), "");
    EXPECT_EQ(c.GetSwitchValue("time"), "/tmp/Answer.TXT");
    EXPECT_TRUE(c.device);
    EXPECT_TRUE(c.time);
    EXPECT_EQ(c.ListFile, "");

    // Here 16 is taken as the value of speed, and of the two loose paths the later one wins as
    // ListFile.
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
    // Names holds the known switches in lower case, whatever case they came in.
    EXPECT_EQ(c.Names, (QStringList{"dao", "time"}));
    EXPECT_EQ(c.GetSwitchValue("time"), "/home/u/a.txt");
    EXPECT_EQ(c.ListFile, "/nosuchswitch");

    c.Parse({"-simulation", "-simulation", "-nosplash"});
    // Names keeps repeats, so two simulation switches and one nosplash make 3.
    EXPECT_EQ(c.Names.size(), 3);
    EXPECT_TRUE(c.simulation);
    EXPECT_FALSE(c.autostart);
    // Parsing an empty list clears what the earlier calls left in the object.
    c.Parse({});
    EXPECT_FALSE(c.Any());
}

} // namespace
