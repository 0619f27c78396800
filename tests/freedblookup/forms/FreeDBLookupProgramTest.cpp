// The KlarisonicProSpurixFREEDB program as the main program starts it: from
// its own folder, without arguments. It registers its window class, makes
// its data folder, opens the FREEDB site's home page (here the loopback
// server's) and keeps its window's state in its own settings file.

#include "freedblookup/core/KlsProspFreedbResult.h"

#include "platform/core/IniFile.h"
#include "platform/ipc/IpcClient.h"

#include "HttpTestServer.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(FreeDBLookupProgram, StartsAsTheMainProgramStartsItAndOpensTheSite)
{
    klstest::TempFolder data;
    klstest::TempFolder runtime;
    ::chmod(runtime.path().toUtf8().constData(), 0700);
    klstest::ScopedEnv dataEnv("XDG_DATA_HOME", data.path().toUtf8().constData());
    klstest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData());
    klstest::HttpTestServer server;
    server.Route("/", klstest::HttpRoute::Ok(klstest::readAll(klstest::dataFile("freedblookup/several.html")), "text/html"));

    const QString folder = FreeDBDataFolder();
    ASSERT_EQ(folder, data.path() + "Klarisonic/CDDB/Spurix/");
    ASSERT_TRUE(QDir().mkpath(folder));
    TIniFile(folder + "KlarisonicProSpurixFREEDB.ini").WriteString("Web", "Home", server.Url("/"));

    const QString program = QString::fromUtf8(klstest::paths::BinDir) + "/cddb/spurix/KlarisonicProSpurixFREEDB";
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    ASSERT_TRUE(QFileInfo::exists(QFileInfo(program).absolutePath() + "/KlarisonicProSpurixFREEDB.txr"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(30000));

    EXPECT_TRUE(QTest::qWaitFor([] { return !kls::FindIpcWindows("KlarisonicProSpurix").isEmpty(); }, 60000))
        << "the window class was never registered";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QByteArray &request : server.Requests())
                if (request.startsWith("GET / "))
                    return true;
            return false;
        },
        60000))
        << "the home page was never asked for";
    EXPECT_EQ(process.state(), QProcess::Running);

    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(10000);
    }
    // Nothing was applied, so there is no result file.
    EXPECT_FALSE(QFileInfo::exists(folder + QString::fromLatin1(klslookup::ResultFileName)));
}
