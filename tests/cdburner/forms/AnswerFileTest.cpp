// The KlarisonicCDBurner program asked by the main program: query switches
// at start write their answer files (CR LF lines) and end the program;
// a running burner answers a remote command line before its reply returns.
#include "BurnerFormFixture.h"

#include "cdengine/core/CdBurnCmdLine.h"
#include "platform/ipc/IpcClient.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using cdbtest::WaitFor;

namespace {

class BurnerAnswers : public BurnerForms {
protected:
    // A runtime folder of its own: the burner windows of suites running at
    // the same time would otherwise be found in place of this test's.
    QTemporaryDir Runtime;
    QByteArray RuntimePath = Runtime.path().toLocal8Bit();
    klstest::ScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", RuntimePath.constData()};

    void Start(QProcess &Program, const QString &Discs, const QStringList &Arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KLARISONIC_SIMULATED_CD_WRITERS"), Discs);
        env.insert(QStringLiteral("KLARISONIC_NO_DIALOGS"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Program.setProcessEnvironment(env);
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program.start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurner"), Arguments);
        ASSERT_TRUE(Program.waitForStarted(30000));
    }
    // Runs a query to its end; the exit code, or -1 when it did not end.
    int Query(const QString &Discs, const QStringList &Arguments)
    {
        QProcess program;
        Start(program, Discs, Arguments);
        if (!program.waitForFinished(60000)) {
            program.kill();
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
};

TEST_F(BurnerAnswers, QueriesAtStartWriteTheirAnswersAndEnd)
{
    const QString d = Dir.file(QStringLiteral("devices.txt"));
    ASSERT_EQ(Query(QStringLiteral("cdr80,cdrw74"), {QStringLiteral("-devicelist"), d}), 0);
    EXPECT_EQ(klstest::readAll(d), QByteArray("D: KLSVEND SIM-RW 52X\r\nE: KLSVEND SIM-RW 52X\r\n"));

    // A blank 80-minute disc: 360,000 free sectors, no track, a disc.
    const struct {
        const char *Discs, *Device;
        QByteArray Time, Empty, Disk;
    } cases[] = {
        {"cdr80", "D: KLSVEND SIM-RW 52X", "80:00.00\r\n", "1\r\n", "1\r\n"},
        {"cdr74,cdr80", "e: as the main program passes it", "80:00.00\r\n", "1\r\n", "1\r\n"},
        {"cdr74,cdr80", "D", "74:00.00\r\n", "1\r\n", "1\r\n"},
    };
    for (const auto &c : cases) {
        const QString t = Dir.file(QStringLiteral("time.txt")), e = Dir.file(QStringLiteral("empty.txt")),
                      k = Dir.file(QStringLiteral("disk.txt"));
        for (const QString &f : {t, e, k})
            QFile::remove(f);
        ASSERT_EQ(Query(QLatin1String(c.Discs), {QStringLiteral("-device"), QLatin1String(c.Device),
                                                 QStringLiteral("-time"), t, QStringLiteral("/Empty"), e,
                                                 QStringLiteral("-DISK"), k}),
                  0);
        EXPECT_EQ(klstest::readAll(t), c.Time) << c.Discs << " " << c.Device;
        EXPECT_EQ(klstest::readAll(e), c.Empty) << c.Discs;
        EXPECT_EQ(klstest::readAll(k), c.Disk) << c.Discs;
    }
    // A drive without a disc says so, and has no free time.
    {
        const QString t = Dir.file(QStringLiteral("nodisc-time.txt")), k = Dir.file(QStringLiteral("nodisc.txt"));
        ASSERT_EQ(Query(QStringLiteral("none"), {QStringLiteral("-device"), QStringLiteral("D"), QStringLiteral("-time"), t,
                                                 QStringLiteral("-disk"), k}),
                  0);
        EXPECT_EQ(klstest::readAll(k), QByteArray("0\r\n"));
        EXPECT_EQ(klstest::readAll(t), QByteArray("00:00.00\r\n"));
    }

    // The speeds the drive confirms, ascending, each "n x".
    const QString s = Dir.file(QStringLiteral("speeds.txt"));
    ASSERT_EQ(Query(QStringLiteral("cdr80"), {QStringLiteral("-speedlist"), s}), 0);
    const QList<QByteArray> lines = klstest::readAll(s).split('\n');
    ASSERT_GE(lines.size(), 2);
    int previous = 0;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].endsWith(" x\r")) << lines[i].toStdString();
        const int speed = lines[i].left(lines[i].size() - 3).toInt();
        EXPECT_GT(speed, previous);
        previous = speed;
    }
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST_F(BurnerAnswers, AQuerySwitchWithoutAValueEndsTheProgramWithoutAnAnswer)
{
    const int before = int(QDir(Dir.path()).entryList(QDir::Files).size());
    EXPECT_EQ(Query(QStringLiteral("cdr80"), {QStringLiteral("-time")}), 0);
    EXPECT_EQ(Query(QStringLiteral("cdr80"), {QStringLiteral("-devicelist")}), 0);
    EXPECT_EQ(int(QDir(Dir.path()).entryList(QDir::Files).size()), before);
    // No drive at all: the drive list is an empty file; the disc queries
    // write nothing.
    const QString d = Dir.file(QStringLiteral("none.txt")), t = Dir.file(QStringLiteral("t.txt"));
    EXPECT_EQ(Query(QString(), {QStringLiteral("-devicelist"), d, QStringLiteral("-time"), t}), 0);
    EXPECT_TRUE(QFile::exists(d));
    EXPECT_EQ(klstest::readAll(d), QByteArray());
    EXPECT_FALSE(QFile::exists(t));
}

TEST_F(BurnerAnswers, ARunningBurnerAnswersARemoteCommandLine)
{
    QProcess program;
    Start(program, QStringLiteral("cdr74"), {QStringLiteral("-nosplash")});
    QString window;
    ASSERT_TRUE(WaitFor(
        [&window] {
            const QStringList found = kls::FindIpcWindows(QLatin1String(CDBurnerWindowClass));
            window = found.isEmpty() ? QString() : found.first();
            return !window.isEmpty();
        },
        60000));
    const QString t = Dir.file(QStringLiteral("remote time.txt"));
    QByteArray line = ("-device D -time \"" + t + "\"").toLocal8Bit();
    line.append(3, '\0'); // trailing NULs are allowed
    const std::optional<qint64> reply = kls::IpcSendCopyData(window, CDBurnRemoteCommandLine, line);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, 0);
    // Written before the reply came back.
    EXPECT_EQ(klstest::readAll(t), QByteArray("74:00.00\r\n"));
    // The user message answers with the running program's id; other tags 0.
    EXPECT_EQ(kls::IpcSendMessage(window, CDBurnRemoteUserMessage, 0, 0), std::optional<qint64>(program.processId()));
    EXPECT_EQ(kls::IpcSendCopyData(window, 0x58585858, QByteArray("x")), std::optional<qint64>(0));
    // A remote query does not end the program.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
}

} // namespace
