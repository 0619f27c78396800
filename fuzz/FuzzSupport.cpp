#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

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
    std::fprintf(stderr, "\n*** rule broken: %s\n*** %s\n", Rule, Detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace klsfuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    klsfuzz::initHarness();
    return 0;
}
