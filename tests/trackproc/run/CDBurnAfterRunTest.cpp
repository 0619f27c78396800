// The automatic burn at the end of a run: the real burner program is
// started with the run's switches and a temporary CD list of the finished
// tracks, which it loads (and deletes, as it does with temporary lists); a
// stopped run starts no burn.
#include "RunFixture.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgRecord.h"
#include "support/TestPaths.h"
#include "support/OwnProcessFolders.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using klstest::TempFolder;
using namespace tprun;

namespace {

// The burner processes whose command line names File; the test ends the
// burner it started by its id.
QList<int> ProcessesNaming(const QString &File)
{
    QList<int> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int id = pid.toInt(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(File.toLocal8Bit()))
            found << id;
    }
    return found;
}

class CDBurnAfterRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic"));
        InitTrackProcessorSession(Session, TTrackProcessorOptions());
        Session.FilesMode = true;
        Session.TrackFileMode = 0;
        Session.TargetDir = Dir.file(QString());
        for (int i = 0; i < 2; ++i) {
            const QString file = Dir.file(QStringLiteral("in%1.wav").arg(i));
            ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                             QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), file,
                             QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                             QString::number(440 * (i + 1))}));
            TTrackProcessorTrack t;
            t.FileName = file;
            t.Filters.clear();
            Session.Tracks.push_back(t);
        }
    }
    TempFolder Dir;
    TTrackProcessorSession Session;
    klstest::OwnProcessFolders m_folders;
    klstest::ScopedEnv m_writers{"KLARISONIC_SIMULATED_CD_WRITERS", "cdr74"};
};

TEST_F(CDBurnAfterRun, TheBurnerGetsTheTracksOfAFinishedRun)
{
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(Session, cfg, log);
    run.Unattended = true;
    run.CDBurn = true;
    run.CDBurnTyp = 0;
    TCDBurnChoice choice;
    choice.DriveLine = QStringLiteral("D: KLSVEND SIM-RW 52X");
    choice.Simulation = true; // the simulated writer only pretends, as a real one would
    choice.AutoStart = true;
    choice.ByRun = true;
    run.CDBurnArgs = CDBurnArguments(choice);
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    const QString list = run.CDBurnStarted();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list.startsWith(QDir::tempPath())) << list.toStdString();
    EXPECT_TRUE(QFileInfo(list).fileName().startsWith(QStringLiteral("~kls")));
    EXPECT_TRUE(list.endsWith(QStringLiteral(".tmp")));
    // The burner loads the temporary list and deletes it; a safety net only.
    QDeadlineTimer safety(60000);
    while (QFile::exists(list) && !safety.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(QFile::exists(list));
    // Both outputs exist for the burner to read.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(QFile::exists(TrackTargetFileName(Session, i, TWavFileType::Riff))) << i;
    const QList<int> burners = ProcessesNaming(list);
    EXPECT_EQ(burners.size(), 1);
    for (int id : burners)
        ::kill(id, SIGTERM);
}

TEST_F(CDBurnAfterRun, AStoppedRunStartsNoBurn)
{
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(Session, cfg, log);
    log.Run = &run;
    log.StopAtTrack = 1;
    run.Unattended = true;
    run.CDBurn = true;
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Stopped);
    EXPECT_TRUE(run.CDBurnStarted().isEmpty());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("~kls*")}).isEmpty());
}

} // namespace
