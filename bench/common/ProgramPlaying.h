#pragma once
// The program as a user runs it, for benchmarks that measure what playing
// costs: its own sound server (PulseAudio with a null sink) and X server
// (Xvfb), each started by the benchmark and stopped with it; instances of
// build/bin/klarisonic with per-user folders of their own, driven through
// their remote control; and the CPU time a process has used, all its
// threads counted.

#include "common/BenchPaths.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace klsbench {

// Seconds of CPU (user and system, every thread, finished ones included)
// that process Pid has used; negative when it cannot be read.
inline double ProcessCpuSeconds(qint64 Pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which may hold blanks: state is
    // field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// Nanoseconds each thread of process Pid has run, by thread id (the
// scheduler's own count, not the clock ticks of its stat file); empty when
// they cannot be read.
inline std::map<qint64, qint64> ThreadCpuNs(qint64 Pid)
{
    std::map<qint64, qint64> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(Pid);
    for (const QString &tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(folder + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            threads[tid.toLongLong()] = f.readAll().split(' ').value(0).toLongLong();
    }
    return threads;
}

// A child process that goes with the benchmark, even when it dies.
inline std::unique_ptr<QProcess> StartChild(const QString &Program, const QStringList &Arguments,
                                            const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment(),
                                            const QString &Folder = QString())
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(Env);
    if (!Folder.isEmpty())
        p->setWorkingDirectory(Folder);
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    p->start(Program, Arguments);
    if (!p->waitForStarted(10000))
        return nullptr;
    return p;
}

inline void StopChild(QProcess *P)
{
    if (!P || P->state() == QProcess::NotRunning)
        return;
    P->terminate();
    if (!P->waitForFinished(10000)) {
        P->kill();
        P->waitForFinished(5000);
    }
}

// Waits up to Ms for Done, looking every 50 ms.
template <class TDone> bool WaitUntil(TDone Done, int Ms)
{
    QElapsedTimer t;
    t.start();
    while (!Done()) {
        if (t.elapsed() > Ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// PulseAudio with a null sink and its socket in Folder, as the tests' fixture
// starts it; PULSE_SERVER of the benchmark and its children names it.
class TPrivatePulse {
public:
    explicit TPrivatePulse(const QString &Folder) : m_folder(Folder)
    {
        QDir().mkpath(Folder + QStringLiteral("/state"));
        QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), Folder);
        env.insert(QStringLiteral("PULSE_STATE_PATH"), Folder + QStringLiteral("/state"));
        env.insert(QStringLiteral("HOME"), Folder + QStringLiteral("/state"));
        m_server = StartChild(QStringLiteral("pulseaudio"),
                              {"-n", "--daemonize=no", "--system=no", "--use-pid-file=no", "--exit-idle-time=-1",
                               "--disallow-module-loading=no", "--log-target=file:" + Folder + "/pulseaudio.log",
                               "-L", "module-null-sink sink_name=klarisonic_bench",
                               "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + Folder + "/native"},
                              env);
        const QString socket = Folder + QStringLiteral("/native");
        if (m_server && WaitUntil([&] { return QFileInfo(socket).exists() || m_server->state() != QProcess::Running; },
                                  10000)
            && m_server->state() == QProcess::Running) {
            m_address = QStringLiteral("unix:") + socket;
            qputenv("PULSE_SERVER", m_address.toLocal8Bit());
        }
    }
    ~TPrivatePulse() { StopChild(m_server.get()); }
    TPrivatePulse(const TPrivatePulse &) = delete;
    TPrivatePulse &operator=(const TPrivatePulse &) = delete;

    // "unix:…"; empty when the server did not come up.
    QString Address() const { return m_address; }

private:
    QString m_folder;
    QString m_address;
    std::unique_ptr<QProcess> m_server;
};

// Xvfb on a display number it picks itself, in 24-bit colour.
class TPrivateX {
public:
    explicit TPrivateX(int Width = 1280, int Height = 1024)
    {
        m_server = StartChild(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0",
                                                       QStringLiteral("%1x%2x24").arg(Width).arg(Height),
                                                       "-nolisten", "tcp", "-noreset"});
        QByteArray number;
        if (m_server)
            WaitUntil(
                [&] {
                    m_server->waitForReadyRead(50);
                    number += m_server->readAllStandardOutput();
                    return number.contains('\n') || m_server->state() != QProcess::Running;
                },
                30000);
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (ok)
            m_display = QStringLiteral(":%1").arg(display);
    }
    ~TPrivateX() { StopChild(m_server.get()); }
    TPrivateX(const TPrivateX &) = delete;
    TPrivateX &operator=(const TPrivateX &) = delete;

    // ":N"; empty when the server did not come up.
    QString Display() const { return m_display; }

private:
    QString m_display;
    std::unique_ptr<QProcess> m_server;
};

// Makes Folder (for the owner only) the runtime folder of the programs this
// process starts, so that their remote-control sockets are the run's own.
inline void UseRuntimeFolder(const QString &Folder)
{
    QDir().mkpath(Folder);
    QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Folder));
}

// One instance of the program: its own per-user folder under Folder, set up
// as after a first start (work folders chosen, no start warnings, wizard,
// welcome screen or sound) plus Settings (more ini text); shown offscreen or
// on X server Display; boxes answer themselves. The runtime folder (and so
// the remote-control sockets) is the benchmark's own.
class TProgramInstance {
public:
    TProgramInstance(const QString &Folder, const QString &Display, const QByteArray &Settings,
                     const QStringList &Arguments)
    {
        QDir().mkpath(Folder + QStringLiteral("/data/Klarisonic"));
        QDir().mkpath(Folder + QStringLiteral("/work"));
        QDir().mkpath(Folder + QStringLiteral("/tmp"));
        QFile ini(Folder + QStringLiteral("/data/Klarisonic/klarisonic.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        const QByteArray work = (Folder + QStringLiteral("/work")).toUtf8();
        ini.write("[Flags]\nStartupWarning=0\nDeviceWizardOk=1\nWizard=0\nReloadLastFile=0\nReloadLastEditors=0\n"
                  "WarnMultipleInstance=0\n[Window]\nWelcomeScreen=0\nWelcomeSound=0\n[MainForm]\nSkipCheckTempFile=1\n"
                  "[Path]\nLoad=" + work + "\nSave=" + work + "\nRecorder=" + work + "\nTemp=" + work + "\nPeak=" + work
                  + "\n" + Settings);
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), Folder + QStringLiteral("/data"));
        env.insert(QStringLiteral("TMPDIR"), Folder + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("HOME"), Folder);
        env.insert(QStringLiteral("KLARISONIC_NO_DIALOGS"), QStringLiteral("1"));
        if (Display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), Display);
        }
        m_process = StartChild(ProgramFile(QStringLiteral("klarisonic")), Arguments, env, Folder + QStringLiteral("/work"));
        if (!m_process)
            return;
        const QString name = QStringLiteral("/KlarisonicMainWindow.%1").arg(m_process->processId());
        WaitUntil(
            [&] {
                for (const QString &w : kls::FindIpcWindows(TKlsMainWindowLink::WindowClass))
                    if (w.endsWith(name))
                        m_window = w;
                return !m_window.isEmpty() || m_process->state() != QProcess::Running;
            },
            60000);
    }
    ~TProgramInstance() { StopChild(m_process.get()); }
    TProgramInstance(const TProgramInstance &) = delete;
    TProgramInstance &operator=(const TProgramInstance &) = delete;

    // Whether it runs and answers its remote control.
    bool Running() const { return m_process && m_process->state() == QProcess::Running && !m_window.isEmpty(); }
    qint64 Pid() const { return m_process ? m_process->processId() : -1; }
    // A remote command's answer (100: done); nothing when it did not answer.
    // A command is answered when it is done: one that runs long (a save on a
    // busy machine) needs a longer wait than the default.
    std::optional<qint64> Send(const QByteArray &Command, int TimeoutMs = 30000) const
    {
        if (m_window.isEmpty())
            return std::nullopt;
        return kls::IpcSendCopyData(m_window, TKlsMainWindowLink::RemoteControlTag, Command, TimeoutMs);
    }
    bool Playing() const { return Send("STATUS PLAY").value_or(0) == 1; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_window;
};

// Percent of one core each process used over the same Seconds of wall time.
// Counted from the scheduler's nanoseconds of each thread: the clock ticks
// of the process's stat file are 10 ms each, which over a 20 s stretch
// moves a figure of about 1 % by a tenth or two. A thread that ended within
// the stretch is no longer listed: for such a process the ticks count.
inline std::vector<double> CpuShares(const std::vector<qint64> &Pids, double Seconds)
{
    std::vector<double> before;
    std::vector<std::map<qint64, qint64>> threadsBefore;
    for (qint64 pid : Pids) {
        before.push_back(ProcessCpuSeconds(pid));
        threadsBefore.push_back(ThreadCpuNs(pid));
    }
    QElapsedTimer wall;
    wall.start();
    QThread::msleep(static_cast<unsigned long>(Seconds * 1000));
    const double elapsed = double(wall.nsecsElapsed()) * 1e-9;
    std::vector<double> shares;
    for (size_t i = 0; i < Pids.size(); ++i) {
        const std::map<qint64, qint64> threads = ThreadCpuNs(Pids[i]);
        const double after = ProcessCpuSeconds(Pids[i]);
        bool allThere = !threads.empty() && !threadsBefore[i].empty();
        qint64 ns = 0;
        for (const auto &[tid, was] : threadsBefore[i])
            allThere = allThere && threads.count(tid);
        for (const auto &[tid, now] : threads) {
            const auto was = threadsBefore[i].find(tid);
            ns += now - (was == threadsBefore[i].end() ? 0 : was->second);
        }
        if (allThere)
            shares.push_back(double(ns) * 1e-9 / elapsed * 100);
        else
            shares.push_back(after < 0 || before[i] < 0 ? -1 : (after - before[i]) / elapsed * 100);
    }
    return shares;
}

} // namespace klsbench
