/*
 * Gives tests temporary files, process-wide settings and simulated full disks, and reads back what
 * the code under test left behind. The objects that change the environment, the file size limit or
 * the mounts undo it in their destructors, so nested ones must end in reverse order.
 * FullDiskFolder builds on FileSizeLimit where it could not mount.
 */
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "support/WavDataChunk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace klstest {

TempFolder::TempFolder()
{
    QTemporaryDir dir(QDir::tempPath() + "/kt-XXXXXX");
    // Otherwise the folder would vanish with dir at the end of this constructor; the destructor
    // removes it instead.
    dir.setAutoRemove(false);
    m_path = dir.path() + "/";
}

TempFolder::~TempFolder()
{
    QDir(m_path).removeRecursively();
}

// The old state is taken before the change, and m_had tells an unset variable from an empty one.
// Only the pointer to the name is kept, so the name must outlive the object.
ScopedEnv::ScopedEnv(const char *name, const char *value)
    : m_name(name)
    , m_had(qEnvironmentVariableIsSet(name))
    , m_old(qgetenv(name))
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QString programFile()
{
    return QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic");
}

QString dataFile(const QString &name)
{
    return QString::fromUtf8(klstest::paths::TestDataDir) + QStringLiteral("/") + name;
}

QString artifactsFolder()
{
    const QString path = QString::fromUtf8(klstest::paths::ArtifactsDir) + QStringLiteral("/");
    QDir().mkpath(path);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A missing file gives empty bytes and zeros, so two snapshots of it are equal.
FileSnapshot snapshotOf(const QString &path)
{
    FileSnapshot s;
    s.bytes = readAll(path);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.inode = st.st_ino;
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool writeSlowEncoder(const QString &path, const QString &pidFile)
{
    // The loop leaves the last argument in $last. The output is started before the id is noted,
    // and exec keeps that id, so a signal to it reaches the sleep itself.
    return writeAll(path, ("#!/bin/sh\n"
                           "for last; do :; done\n"
                           "echo started > \"$last\"\n"
                           "echo $$ > '" + pidFile + "'\n"
                           "exec sleep 60\n")
                              .toUtf8()) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

qint64 notedPid(const QString &pidFile)
{
    QFile noted(pidFile);
    return noted.open(QIODevice::ReadOnly) ? noted.readAll().trimmed().toLongLong() : 0;
}

QByteArray wavDataChunk(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    // Chunks start after the 12 bytes of RIFF, size and WAVE.
    int at = 12;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        quint32 size = 0;
        std::memcpy(&size, all.constData() + at + 4, 4);
        if (id == "data")
            return all.mid(at + 8, int(size));
        // Odd chunks carry a pad byte: one of 5 bytes at 12 puts the next at 12 + 8 + 5 + 1 = 26.
        at += 8 + int(size) + int(size & 1);
    }
    return {};
}

QList<OpenFile> openFiles()
{
    QList<OpenFile> files;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System keeps links whose target is no path, such as pipes and sockets.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::AllEntries)) {
        QByteArray raw(4096, '\0');
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), raw.data(), size_t(raw.size()));
        if (n <= 0)
            continue;
        OpenFile file{QFile::decodeName(raw.left(int(n))), 0};
        // "flags:" in /proc/self/fdinfo/<fd> is octal.
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("flags:"))
                file.flags = line.mid(6).trimmed().toInt(nullptr, 8);
        files.append(file);
    }
    return files;
}

FileSizeLimit::FileSizeLimit(long long Bytes)
{
    // By default this signal would end the process before the write could return an error.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    // Only the soft limit changes, so it can be raised again without privileges. An unlimited
    // value becomes -1 here and converts back unchanged in Lift().
    FOld = (long long)lim.rlim_cur;
    lim.rlim_cur = rlim_t(Bytes);
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit()
{
    Lift();
}

void FileSizeLimit::Lift()
{
    if (!FActive)
        return;
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = rlim_t(FOld);
    setrlimit(RLIMIT_FSIZE, &lim);
    FActive = false;
}

FullDiskFolder::FullDiskFolder(const QString &Folder, long long Bytes) : FFolder(QFile::encodeName(Folder))
{
    QDir().mkpath(Folder);
    // Rounded up to whole 4 KiB pages: 5000 bytes give 2 pages, "size=8k".
    const QByteArray options = "size=" + QByteArray::number((Bytes + 4095) / 4096 * 4) + "k,mode=0755";
    FMounted = ::mount("tmpfs", FFolder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

FullDiskFolder::~FullDiskFolder()
{
    // Closes the filler first, as an open file would keep the detached file system alive.
    unfill();
    if (FMounted)
        ::umount2(FFolder.constData(), MNT_DETACH);
}

void FullDiskFolder::fill(long long Limit)
{
    if (!FMounted) {
        // A second fill() before unfill() changes nothing, whatever its Limit.
        if (!FLimit)
            FLimit = new FileSizeLimit(Limit);
        return;
    }
    if (FFiller >= 0)
        return;
    // The file has no name, so listings don't show it and closing it frees its room. Writing goes
    // on until a write fails.
    FFiller = ::open(FFolder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    static const char zeros[4096] = {};
    while (FFiller >= 0 && ::write(FFiller, zeros, sizeof zeros) > 0) {
    }
}

void FullDiskFolder::unfill()
{
    if (FFiller >= 0)
        ::close(FFiller);
    FFiller = -1;
    delete FLimit;
    FLimit = nullptr;
}

int FullDiskFolder::error() const
{
    return FMounted ? ENOSPC : EFBIG;
}

QString FullDiskFolder::reason() const
{
    return QString::fromLocal8Bit(std::strerror(error()));
}

} // namespace klstest
