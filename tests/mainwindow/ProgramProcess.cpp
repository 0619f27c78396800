/*
 * Launches the program with its per-user folders redirected into a test's own and finds its main
 * window from outside. StartProgram and StartProgramOn prepare different base environments and
 * share Start for the rest. MainWindowOf then looks for the socket of that process, for which the
 * calling test needs the same XDG_RUNTIME_DIR as the program.
 */
#include "ProgramProcess.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"
#include "support/TestPaths.h"
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace mainformtest {

namespace {

std::unique_ptr<QProcess> Start(QProcessEnvironment Env, const klstest::TempFolder &Dir, const QString &Folder,
                                const QStringList &Arguments)
{
    auto program = std::make_unique<QProcess>();
    // Set after the caller's environment is made, so these win over inherited values such as the
    // user's own HOME.
    Env.insert("XDG_RUNTIME_DIR", Dir.file("runtime"));
    Env.insert("XDG_DATA_HOME", Dir.file("data"));
    Env.insert("HOME", Dir.path());
    Env.insert("TMPDIR", Dir.file("tmp"));
    program->setProcessEnvironment(Env);
    program->setWorkingDirectory(Folder);
    program->start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic"), Arguments);
    // A failed start is only reported: the caller still gets an object, not null, and MainWindowOf
    // returns empty for it at once.
    EXPECT_TRUE(program->waitForStarted(10000));
    return program;
}

} // namespace

std::unique_ptr<QProcess> StartProgram(const klstest::TempFolder &Dir, const QString &Folder,
                                       const QStringList &Arguments, bool RealDialogs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The variable may be inherited from the test run, so real dialogs need it removed.
    if (RealDialogs)
        env.remove("KLARISONIC_NO_DIALOGS");
    else
        env.insert("KLARISONIC_NO_DIALOGS", "1");
    return Start(env, Dir, Folder, Arguments);
}

std::unique_ptr<QProcess> StartProgramOn(const klstest::XServer &Server, const klstest::TempFolder &Dir,
                                         const QString &Folder, const QStringList &Arguments)
{
    QProcessEnvironment env = Server.Environment();
    env.remove("KLARISONIC_NO_DIALOGS");
    return Start(env, Dir, Folder, Arguments);
}

QString MainWindowOf(const QProcess &Program, int TimeoutMs)
{
    // The slash and the dot fence the id in: process 711 does not match a socket ending in
    // "/KlarisonicMainWindow.4711", so instances side by side are told apart.
    const QString name = QStringLiteral("/KlarisonicMainWindow.%1").arg(Program.processId());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < TimeoutMs && Program.state() == QProcess::Running) {
        for (const QString &window : kls::FindIpcWindows(TKlsMainWindowLink::WindowClass))
            if (window.endsWith(name))
                return window;
        QThread::msleep(50);
    }
    return {};
}

} // namespace mainformtest
