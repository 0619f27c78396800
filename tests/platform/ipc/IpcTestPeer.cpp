/*
 * Starts the peer process and turns its standard output into lines that a test can wait for. Each
 * wait first moves complete lines from the process into m_lines, then searches on from m_next, so
 * a line that was returned or skipped is not found again. Tests therefore have to wait for lines
 * in the order the peer prints them. The destructor kills a peer that still runs.
 */
#include "IpcTestPeer.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>

namespace klstest {

// m_folder is declared before m_env, so its path exists by the time the variable is set.
IpcRuntime::IpcRuntime() : m_env("XDG_RUNTIME_DIR", m_folder.path().toLocal8Bit().constData()) {}

IpcTestPeer::IpcTestPeer(const QStringList &Arguments, std::function<void()> ChildSetup)
{
    // The modifier runs in the child before the program is loaded, so it must be set before
    // start().
    if (ChildSetup)
        m_process.setChildProcessModifier(ChildSetup);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(klstest::paths::IpcTestPeer), Arguments);
    m_process.waitForStarted(10000);
}

IpcTestPeer::~IpcTestPeer()
{
    kill();
}

void IpcTestPeer::readLines()
{
    while (m_process.canReadLine())
        m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
}

QString IpcTestPeer::waitForLine(const QString &Prefix, int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        while (m_next < m_lines.size()) {
            const QString line = m_lines[m_next++];
            if (line.startsWith(Prefix))
                return line;
        }
        const qint64 left = TimeoutMs - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return {};
        // Waits in slices of at most 100 ms, so the end of the process is noticed early.
        m_process.waitForReadyRead(int(std::min<qint64>(left, 100)));
    }
}

QString IpcTestPeer::readyPath(int TimeoutMs)
{
    return waitForLine(QStringLiteral("ready "), TimeoutMs).mid(6);
}

int IpcTestPeer::waitForExit(int TimeoutMs)
{
    // waitForFinished also returns false for a process that has already ended, so the state
    // decides. A crash gives -1 too.
    if (!m_process.waitForFinished(TimeoutMs) && m_process.state() != QProcess::NotRunning)
        return -1;
    readLines();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void IpcTestPeer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

} // namespace klstest
