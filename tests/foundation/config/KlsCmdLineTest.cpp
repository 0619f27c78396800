#include "foundation/core/config/KlsCmdLine.h"

#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Time-to-value conversion of the test: records its calls and returns the
// milliseconds divided by ten, so converted values are told from plain ones.
struct Converter {
    QList<qint32> calls;
    void *owner = nullptr;
};

qint32 convert(void *owner, qint32 ms)
{
    auto *c = static_cast<Converter *>(owner);
    c->calls.append(ms);
    c->owner = owner;
    return ms / 10;
}

constexpr qint32 No = RemoteNoValue;

TEST(RemoteCommand, Tokens)
{
    struct Case {
        QByteArray text;
        int count;
        QStringList texts;     // command word and parameters, up to the last non-empty
        QList<qint32> values;  // values of the parameters given in texts
    } cases[] = {
        {"seek 1:30.250", 1, {"SEEK", "1:30.250"}, {9025}},
        {"LOAD \"C:/My Music/Mixed Case.wav\" 2", 2, {"LOAD", "C:/My Music/Mixed Case.wav", "2"}, {No, 2}},
        {"PLAY", 0, {"PLAY"}, {}},
        {"   play   ", 0, {"PLAY"}, {}},
        {"", 0, {""}, {}},
        {"SAVE \"x.wav\" ", 2, {"SAVE", "x.wav", ""}, {No, No}},
        {"A 1 2 3 4 5 6 7 8 9 10 11", 10, {"A", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"A 1 2 3 4 5 6 7 8 9", 9, {"A", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"LOAD \"unterminated Name", 1, {"LOAD", "unterminated Name"}, {No}},
        {"LOAD \"", 1, {"LOAD", ""}, {No}},
        {"x a\"b\" -5 +7 1:75 100:05 1:05.5 12abc", 7,
         {"X", "A\"B\"", "-5", "+7", "1:75", "100:05", "1:05.5", "12ABC"}, {No, -5, 7, No, 600500, 6500, No}},
        {"edit\tselect\r\n0:01\x01" "2147483648", 3, {"EDIT", "SELECT", "0:01", "2147483648"}, {No, 100, No}},
        {"\"quoted\"next word", 2, {"quoted", "NEXT", "WORD"}, {No, No}},
        {QByteArray("stop\0 ignored 1", 15), 0, {"STOP"}, {}},
        {"load \"M\xFC" "ller.wav\" \xC3\xA4x", 2, {"LOAD", QString::fromLatin1("M\xFCller.wav"),
                                                       QString::fromUtf8("\xC3\xA4X")}, {No, No}},
    };
    for (const Case &c : cases) {
        Converter converter;
        TKlsRemoteStruct rec;
        rec.Count = 99;
        rec.Items[5].Text = "stale";
        ParseRemoteCommand(c.text, rec, convert, &converter);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(rec.Count, c.count);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(rec.Items[i].Text, c.texts.value(i)) << "item " << i;
        EXPECT_EQ(rec.Items[0].Value, 0);
        for (int i = 1; i < 10; ++i)
            EXPECT_EQ(rec.Items[i].Value, i <= c.values.size() ? c.values[i - 1] : No) << "item " << i;
        for (const qint32 ms : converter.calls)
            EXPECT_GE(ms, 0);
        if (!converter.calls.isEmpty()) {
            EXPECT_EQ(converter.owner, &converter);
        }
    }
}

TEST(RemoteCommand, TimeGoesThroughTheCallersConversion)
{
    Converter converter;
    TKlsRemoteStruct rec;
    ParseRemoteCommand("SEEK 1:30.250", rec, convert, &converter);
    EXPECT_EQ(converter.calls, QList<qint32>({90250}));
    EXPECT_EQ(rec.Items[1].Value, 9025);
    ParseRemoteCommand("SEEK 1:30.250", rec, nullptr, nullptr);
    EXPECT_EQ(rec.Items[1].Value, 90250);
}

TEST(RemoteCommand, IntegerAndTimeTexts)
{
    struct Case {
        const char *text;
        qint32 integer, time;
    } cases[] = {
        {"0", 0, No},           {"-12", -12, No},      {"+3", 3, No},        {"2147483647", No, No},
        {"-2147483648", -2147483647 - 1, No},          {"2147483648", No, No}, {" 1", No, No},
        {"1:30", No, 90000},    {"1:30.250", No, 90250}, {"1:05.5", No, 65005}, {"0:59.999", No, 59999},
        {"1:60", No, No},       {"1:05.1000", No, No}, {"-1:05", No, No},     {"1:05.", No, No},
        {"", No, No},           {"abc", No, No},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ParseRemoteInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(ParseRemoteTime(c.text), c.time) << c.text;
    }
}

TEST(RemoteCommand, AtSignShowsTheDebugBox)
{
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    TKlsRemoteStruct rec;
    ParseRemoteCommand("@play \"a b\" 3", rec, nullptr, nullptr);
    EXPECT_EQ(rec.Items[0].Text, "PLAY");
    EXPECT_EQ(rec.Count, 2);
    const auto asked = dialogs.asked();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Caption, "Klarisonic Remote - Debug - Command");
    EXPECT_EQ(asked[0].Text, "PLAY\na b\n3\n\n\n\n\n\n\n");
    EXPECT_EQ(asked[0].Buttons, kls::MsgButtons::Ok);
    EXPECT_EQ(asked[0].Icon, kls::MsgIcon::None);

    // Without "@" no box is shown (an unexpected one would fail the test).
    ParseRemoteCommand("PLAY @x", rec, nullptr, nullptr);
}

TEST(CommandLine, SwitchesAndFiles)
{
    klstest::TempFolder dir;
    ASSERT_TRUE(klstest::writeAll(dir.file("Song One.WAV"), "x"));
    ParseCommandLine({"klarisonic", "/h", "-nocheckmulti", dir.file("Song One.WAV"), "", "-z5", "relative/File.mp3",
                      "/Q", "/no/such/file.wav", "-L1", "/tmp"});
    EXPECT_EQ(CmdLineSwitches(), QStringList({"-H", "-NOCHECKMULTI", "-Z5", "-Q", "-L1"}));
    EXPECT_EQ(CmdLineFiles(), QStringList({dir.file("Song One.WAV"), "relative/File.mp3", "/no/such/file.wav",
                                           "/tmp"})); // an existing path is no switch
    EXPECT_TRUE(CmdLineSwitchPresent("-H"));
    EXPECT_FALSE(CmdLineSwitchPresent("-h"));
    EXPECT_FALSE(CmdLineSwitchPresent("-E"));

    ParseCommandLine({"klarisonic"}); // a second parse starts afresh
    EXPECT_TRUE(CmdLineSwitches().isEmpty());
    EXPECT_TRUE(CmdLineFiles().isEmpty());
}

TEST(CommandLine, AtMost999Arguments)
{
    QStringList args{"klarisonic"};
    for (int i = 1; i <= 1200; ++i)
        args.append(QStringLiteral("f%1").arg(i));
    ParseCommandLine(args);
    EXPECT_EQ(CmdLineFiles().size(), 999);
    EXPECT_EQ(CmdLineFiles().last(), "f999");
}

TEST(CommandLine, ApplicationArguments)
{
    ParseCommandLine();
    QStringList expected;
    for (const QString &a : QCoreApplication::arguments().mid(1))
        if (!a.isEmpty() && !a.startsWith('-'))
            expected.append(a);
    EXPECT_EQ(CmdLineFiles(), expected);
}

} // namespace

// Settings that name a program and its options are split as that system's C
// runtime splits them; each case worked out from its documented rules.
TEST(SplitCommandLine, FollowsTheQuotingRulesOfWindowsCommandLines)
{
    struct Case {
        const char *Line;
        QStringList Args;
    } cases[] = {
        {R"(-b 128 "in file.wav" out.mp3)", {"-b", "128", "in file.wav", "out.mp3"}},
        {"  a \t  b  ", {"a", "b"}},
        {"", {}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"("a""b" c)", {"a\"b", "c"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"(C:\dir\file c\\d)", {R"(C:\dir\file)", R"(c\\d)"}},
        {R"(a\"b)", {"a\"b"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("open to the end)", {"open to the end"}},
        {"--tt <title> <inputfile>", {"--tt", "<title>", "<inputfile>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(c.Line)), c.Args);
    }
}
