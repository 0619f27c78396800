// What both burners share: an answer is written only for a query the
// command line names (a drive is asked only then), and the save question
// before a changed project is dropped.
#include "cdengine/core/CdBurnCmdLine.h"
#include "cdengine/core/CdBurnCommands.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(SharedBurnerCommands, AnswersOnlyWhatTheCommandLineAsks)
{
    klstest::TempFolder dir;
    TCDBurnCommandLine line;
    line.Parse({QStringLiteral("-empty"), dir.file(QStringLiteral("e.txt")), QStringLiteral("-time"),
                dir.file(QStringLiteral("t.txt"))});
    int asked = 0;
    const auto list = [&]() -> std::optional<QStringList> {
        ++asked;
        return QStringList{QStringLiteral("D: A B"), QStringLiteral("E: C D")};
    };
    EXPECT_FALSE(WriteCDBurnSwitchAnswer(line, QStringLiteral("devicelist"), list));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(WriteCDBurnSwitchAnswer(line, QStringLiteral("empty"), [] { return CDBurnFlagAnswer(false); }));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("e.txt"))), QByteArray("0\r\n"));
    // No drive to ask: no answer file at all, not an empty one.
    EXPECT_FALSE(WriteCDBurnSwitchAnswer(line, QStringLiteral("time"), [] { return std::optional<QStringList>(); }));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("t.txt"))));
}

TEST(SharedBurnerCommands, ChangedProjectIsDroppedOnlyWhenAllowed)
{
    struct Case {
        bool modified;
        std::optional<kls::MsgResult> answer; // none: nobody is asked
        bool saveWorks;
        bool dropped;
        int saves;
    };
    const Case cases[] = {
        {false, std::nullopt, true, true, 0},
        {true, kls::MsgResult::No, true, true, 0},
        {true, kls::MsgResult::Yes, true, true, 1},
        {true, kls::MsgResult::Yes, false, false, 1},
        {true, kls::MsgResult::Cancel, true, false, 0},
    };
    for (const Case &c : cases) {
        klstest::ScriptedDialogs dialogs;
        if (c.answer)
            dialogs.answer(*c.answer);
        int saves = 0, clears = 0;
        const auto query = [&] {
            return CDBurnQuerySaveChanges(c.modified, QStringLiteral("Save?"), QStringLiteral("Burner"), nullptr, [&] {
                ++saves;
                return c.saveWorks;
            });
        };
        EXPECT_EQ(CDBurnNewProject(query, [&] { ++clears; }), c.dropped);
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(clears, c.dropped ? 1 : 0);
    }
}

} // namespace
