#include "ProgramProcess.h"

#include "mainwindow/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace mainformtest {

std::unique_ptr<QProcess> StartProgram(const klstest::TempFolder &Dir, const QString &Folder,
                                       const QStringList &Arguments)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", Dir.file("runtime"));
    env.insert("XDG_DATA_HOME", Dir.file("data"));
    env.insert("HOME", Dir.path());
    env.insert("TMPDIR", Dir.file("tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KLARISONIC_NO_DIALOGS", "1");
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(Folder);
    program->start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic"), Arguments);
    EXPECT_TRUE(program->waitForStarted(10000));
    return program;
}

QString MainWindowOf(const QProcess &Program, int TimeoutMs)
{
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
