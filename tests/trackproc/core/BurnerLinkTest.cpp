// The main program's link to the real burner programs: a query starts the
// chosen burner, whose answer file is read and deleted; a burner that does
// not answer within the wait gives no answer.
#include "trackproc/core/KlsCDBurnerLink.h"

#include "foundation/core/config/KlsCfg.h"
#include "support/TestPaths.h"
#include "support/OwnProcessFolders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class BurnerLink : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic")); }
    static int Answers() { return int(QDir(QDir::tempPath()).entryList({QStringLiteral("klsanswer-*")}).size()); }
    klstest::OwnProcessFolders m_folders;
    klstest::ScopedEnv m_writers{"KLARISONIC_SIMULATED_CD_WRITERS", "cdr74"};
};

TEST_F(BurnerLink, QueriesComeBackFromEitherBurnerAndTheirFilesGo)
{
    EXPECT_EQ(CDBurnerProgramFile(0), ProgramFolder() + QStringLiteral("KlarisonicCDBurner"));
    EXPECT_EQ(CDBurnerProgramFile(1), ProgramFolder() + QStringLiteral("KlarisonicCDBurn"));

    const auto devices = QueryCDBurner(0, QStringLiteral("devicelist"));
    ASSERT_TRUE(devices.has_value());
    EXPECT_EQ(*devices, QStringList{QStringLiteral("D: KLSVEND SIM-RW 52X")});
    const auto time = QueryCDBurner(0, QStringLiteral("time"), {QStringLiteral("-device"), QStringLiteral("D")});
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(*time, QStringList{QStringLiteral("74:00.00")});
    const auto empty = QueryCDBurner(1, QStringLiteral("empty"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, QStringList{QStringLiteral("1")});
    EXPECT_EQ(Answers(), 0);
}

TEST_F(BurnerLink, ABurnerThatDoesNotAnswerGivesNothingAfterTheWait)
{
    // No drive: the burner writes no disc answer and ends.
    klstest::ScopedEnv none("KLARISONIC_SIMULATED_CD_WRITERS", "");
    EXPECT_FALSE(QueryCDBurner(0, QStringLiteral("disk"), {}, 5000).has_value());
    EXPECT_EQ(Answers(), 0);
}

} // namespace
