#pragma once
// The peer process of the inter-process tests (peer/IpcTestPeer.cpp), run
// with the test's environment, and a runtime folder of the test's own.

#include "support/TestSupport.h"

#include <QProcess>
#include <QStringList>

#include <functional>

namespace klstest {

// $XDG_RUNTIME_DIR pointed at a fresh folder for one test.
class IpcRuntime {
public:
    IpcRuntime();
    QString folder() const { return m_folder.path(); }
    // The folder of the sockets below it.
    QString ipcFolder() const { return m_folder.path() + "klarisonic/"; }

private:
    TempFolder m_folder;
    ScopedEnv m_env;
};

class IpcTestPeer {
public:
    explicit IpcTestPeer(const QStringList &Arguments, std::function<void()> ChildSetup = {});
    ~IpcTestPeer();

    // Waits for the next line starting with Prefix, skipping others; empty
    // after TimeoutMs.
    QString waitForLine(const QString &Prefix, int TimeoutMs = 10000);
    // All lines read so far.
    QStringList lines() const { return m_lines; }
    // The socket path from the peer's "ready" line.
    QString readyPath(int TimeoutMs = 10000);
    // Waits for the process to end; its exit code, or -1 when it still runs.
    int waitForExit(int TimeoutMs = 10000);
    void kill();
    qint64 pid() const { return m_process.processId(); }

private:
    void readLines();

    QProcess m_process;
    QStringList m_lines;
    int m_next = 0;
};

} // namespace klstest
