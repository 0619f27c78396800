// The KlarisonicCDBurner program itself under the offscreen platform, its
// drive a simulated writer installed through the environment: started with
// a CD list and the switches that burn it at once, it burns in its burn
// window, whose log file is read here.
#include "BurnerFormFixture.h"

#include "cdengine/core/CDBurnListFile.h"
#include "cdengine/core/CdBurnLog.h"
#include "foundation/core/config/KlsCfg.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using cdbtest::WaitFor;

namespace {

TEST_F(BurnerForms, TheProgramBurnsAListGivenOnItsCommandLine)
{
    const QStringList files = MakeFiles(3);
    TCDBurnList list;
    for (const QString &f : files)
        list.Tracks.append(TCDBurnListEntry{0, f, QStringLiteral("Titel"), QStringLiteral("Künstler"), 2000});
    list.Tracks[1].Pause = 0;
    const QString kcd = Dir.file("to burn.kcd");
    ASSERT_TRUE(WriteCDBurnList(kcd, list, true));

    QFile::remove(CDBurnLogFileName()); // the log of this burn only
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KLARISONIC_SIMULATED_CD_WRITERS"), QStringLiteral("cdr80"));
    env.insert(QStringLiteral("KLARISONIC_NO_DIALOGS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurner"),
                  {QStringLiteral("-nosplash"), QStringLiteral("-autostart"), QStringLiteral("-dao"), kcd});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The burn window writes each status line to the log as it comes.
    const bool done = WaitFor([this] { return ReadLog().contains(T("btDone")) || ReadLog().contains(T("btFail")); },
                              120000);
    const QString log = ReadLog();
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    ASSERT_TRUE(done) << log.toStdString();
    EXPECT_TRUE(log.contains(T("btBurnDiscAtOnce"))) << log.toStdString();
    EXPECT_TRUE(log.contains(T("btSession") + " 1, " + T("btTrack") + " 1, LBA 0, Track 1")) << log.toStdString();
    EXPECT_TRUE(log.contains(T("btTrack") + " 3, LBA ")) << log.toStdString();
    EXPECT_TRUE(log.contains(T("btDone"))) << log.toStdString();
    EXPECT_FALSE(log.contains(T("btFail"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\r\n")));
}

} // namespace
