#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klsfuzz {

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

void initHarness()
{
    if (!verbose())
        qInstallMessageHandler(quiet);
    const char *const variables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
    for (const char *name : variables) {
        const QString folder = scratchFolder() + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
}

bool verbose()
{
    static const bool on = !qEnvironmentVariableIsEmpty("KLS_FUZZ_VERBOSE");
    return on;
}

void trace(const QString &Text)
{
    if (verbose())
        std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
}

const QString &scratchFolder()
{
    static const QString folder = [] {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kls-fuzz-XXXXXX"));
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static const QString made = QFile::decodeName(pattern);
        std::atexit([] { QDir(made).removeRecursively(); });
        return made + QLatin1Char('/');
    }();
    return folder;
}

QString freshFile(const char *Suffix)
{
    static quint64 counter = 0;
    return scratchFolder() + QString::number(++counter) + QLatin1String(Suffix);
}

bool writeFile(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size())
        return false;
    file.close();
    return settle(Path);
}

bool settle(const QString &Path)
{
    const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), past, 0) == 0;
}

QByteArray readFile(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString inputFile(const uint8_t *Data, size_t Size, const char *Suffix)
{
    const QString path = freshFile(Suffix);
    writeFile(path, QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    return path;
}

uint32_t inputSeed(const uint8_t *Data, size_t Size)
{
    uint32_t seed = 0;
    for (size_t i = 0; i < Size; ++i)
        seed = seed * 31 + Data[i];
    return seed;
}

void fail(const char *Rule, const QString &Detail)
{
    // Control characters in the texts compared are shown, not obeyed (a
    // carriage return would hide what stood before it).
    QString shown;
    for (const QChar c : Detail)
        shown += c.unicode() < 0x20 && c != QLatin1Char('\n') ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                                               : QString(c);
    std::fprintf(stderr, "\n*** rule broken: %s\n*** %s\n", Rule, shown.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace klsfuzz

// The harnesses' files are scratch, thrown away when the process ends:
// syncing them buys nothing, and on a disk the writers' syncs (two for
// every atomic write, one write per ini key changed) took most of a run.
// These definitions stand in for the system's in every harness.
extern "C" int fsync(int)
{
    return 0;
}

extern "C" int fdatasync(int)
{
    return 0;
}

extern "C" int sync_file_range(int, __off64_t, __off64_t, unsigned int)
{
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    klsfuzz::initHarness();
    return 0;
}
