/*
 * Brings a plug-in's shared object into the program in two steps: a forked child loads it and
 * sends back its texts and real-time flag as a byte stream, and the program calls dlopen itself
 * only after a good answer. Two tables keep the results for the run, probe answers by file
 * identity and module handles by path, and one mutex guards both. Load asks for the probe itself,
 * so its callers need no order of calls.
 */
#include "filters/core/plugins/DspPluginLoader.h"

#include "filters/core/plugins/ChildProbe.h"
#include "filters/core/plugins/DspPlugin.h"

#include <QDataStream>
#include <QFileInfo>
#include <QHash>

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Not recursive, so Load has to let go of it before calling ProbeDspPlugin, which takes it again.
std::mutex lock;
QHash<QString, TDspPluginProbe> probes; // by FileKey
QHash<QString, void *> modules;         // by lower-case path

QString Key(const QString &Path)
{
    return QFileInfo(Path).absoluteFilePath().toLower();
}

// A file replaced after its check is checked again: the answer is kept for
// the path together with the file's identity, size and time.
QString FileKey(const QString &Path)
{
    struct stat st {};
    // A file that cannot be examined gets the bare path as its key. Its refusal is kept under that
    // key; once the file exists, the key gains the identity parts and the file is checked afresh.
    if (stat(QFile::encodeName(QFileInfo(Path).absoluteFilePath()).constData(), &st) != 0)
        return Key(Path);
    return Key(Path) + QStringLiteral("|%1|%2|%3|%4.%5")
                           .arg(qulonglong(st.st_dev))
                           .arg(qulonglong(st.st_ino))
                           .arg(qlonglong(st.st_size))
                           .arg(qlonglong(st.st_mtim.tv_sec))
                           .arg(qlonglong(st.st_mtim.tv_nsec));
}

// The child's part: load, bind, ask. Runs in the forked process only.
QByteArray ProbeInChild(const QString &Path)
{
    TDspPluginProbe probe;
    const QFileInfo info(Path);
    // The working directory changes in the child alone, so the program's own relative paths keep
    // their meaning.
    if (chdir(QFile::encodeName(info.absolutePath()).constData()) != 0) {
        // The plug-in loads by its full path all the same.
    }
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // exports, whose names the plug-ins share, out of the symbol lookup of objects loaded later.
    void *handle = dlopen(QFile::encodeName(info.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    TDspPlugin plugin;
    QString error;
    if (!handle) {
        const char *why = dlerror();
        probe.Error = QStringLiteral("cannot be loaded: ") + QString::fromLocal8Bit(why ? why : "unknown error");
    } else if (!plugin.Bind(handle)) {
        probe.Error = QStringLiteral("has no \"Process\" export");
    } else if (!plugin.ReadName(probe.Name, error) || !plugin.ReadShortName(probe.ShortName, error)) {
        probe.Error = error;
    } else if (const int delay = plugin.RawSampleDelay(); delay < 0 || delay > TDspPlugin::MaxSampleDelay) {
        probe.Error = QStringLiteral("reports a sample delay of %1 frames").arg(delay);
    } else {
        probe.Ok = true;
        probe.RealTime = plugin.IsRealTime();
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    // RunProbe reads these five fields back in the same order, so both places change together.
    out << probe.Ok << probe.Error << probe.Name << probe.ShortName << probe.RealTime;
    return answer;
}

void ProbeWork(const std::string &Path, int Fd)
{
    const QByteArray answer = ProbeInChild(QString::fromStdString(Path));
    WriteAllTo(Fd, answer.constData(), size_t(answer.size()));
}

TDspPluginProbe RunProbe(const QString &Path, int TimeoutMs)
{
    TDspPluginProbe probe;
    if (!QFileInfo(Path).isFile()) {
        probe.Error = QStringLiteral("is not a file");
        return probe;
    }
    // The answer is a few short texts; more is not a probe's answer.
    const TChildProbeResult child = RunChildProbe(&ProbeWork, Path.toStdString(), TimeoutMs, 1 << 20);
    switch (child.Outcome) {
    case TChildProbeResult::NotStarted:
        probe.Error = QStringLiteral("could not be checked: ") + QString::fromStdString(child.Error);
        return probe;
    case TChildProbeResult::TimedOut:
        probe.Error = QStringLiteral("did not answer within %1 ms").arg(TimeoutMs);
        return probe;
    case TChildProbeResult::Crashed:
        probe.Error = QStringLiteral("crashed while loading (signal %1)").arg(child.Code);
        return probe;
    case TChildProbeResult::Answered:
        break;
    }
    const QByteArray answer = QByteArray::fromStdString(child.Answer);
    QDataStream in(answer);
    in >> probe.Ok >> probe.Error >> probe.Name >> probe.ShortName >> probe.RealTime;
    // An answer cut short can leave some fields already filled, so the whole probe is reset before
    // the reason is set.
    if (in.status() != QDataStream::Ok || child.Code != 0) {
        probe = TDspPluginProbe();
        probe.Error = QStringLiteral("ended while loading");
        return probe;
    }
    if (probe.Ok) {
        // Name is settled first because ShortName falls back on it: echo.so with neither text gets
        // echo.so for both.
        if (probe.Name.isEmpty())
            probe.Name = QFileInfo(Path).fileName();
        if (probe.ShortName.isEmpty())
            probe.ShortName = probe.Name;
    }
    return probe;
}

} // namespace

TDspPluginProbe ProbeDspPlugin(const QString &Path, int TimeoutMs)
{
    const QString key = FileKey(Path);
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = probes.constFind(key);
        if (it != probes.constEnd())
            return *it;
    }
    // Runs without the lock, as the child may take up to TimeoutMs. Refusals are kept too,
    // time-outs included, and a kept answer serves later calls whatever TimeoutMs they pass.
    const TDspPluginProbe probe = RunProbe(Path, TimeoutMs);
    std::lock_guard<std::mutex> guard(lock);
    probes.insert(key, probe);
    return probe;
}

void *TLoadedPlugins::Load(const QString &Path, QString *Error)
{
    const QString key = Key(Path);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (void *handle = modules.value(key))
            return handle;
    }
    const TDspPluginProbe probe = ProbeDspPlugin(Path);
    if (!probe.Ok) {
        if (Error)
            *Error = probe.Error;
        return nullptr;
    }
    void *handle = dlopen(QFile::encodeName(QFileInfo(Path).absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (Error) {
            const char *why = dlerror();
            *Error = QStringLiteral("cannot be loaded: ") + QString::fromLocal8Bit(why ? why : "unknown error");
        }
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Only a module that loaded is entered, and its handle is not closed here, so callers may hold
    // on to it.
    modules.insert(key, handle);
    return handle;
}
