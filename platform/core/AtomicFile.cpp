/*
 * Puts complete new content in a file's place by renaming over it, after following a symbolic link
 * so that the link itself survives. One entry point writes bytes to a temporary file beside the
 * target; the other tries to rename a finished file directly and copies it only when the two lie
 * on different file systems. Whenever a temporary file is used, the order is write, set
 * permissions, sync, close, rename, then sync the folder. Errors end in one helper that fills the
 * caller's message and returns false.
 */
#include "platform/core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kls {

namespace {

// Takes the error number as an argument because clean-up calls made before it may overwrite errno.
bool fail(QString *error, const QString &what, const QString &path, int err)
{
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(err)));
    return false;
}

mode_t currentUmask()
{
    // umask() tells the old mask only while setting a new one, so it is set to 0 and put back at
    // once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

QString fileReplacedBy(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // This is empty when the link's target does not exist; the link's own path is then
        // returned.
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            return resolved;
    }
    return path;
}

namespace {

// A rename changes the folder's entry, which needs its own sync to outlast a crash. Failure here
// is not reported, since the new file is already in place.
void syncFolder(const QString &folder)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

bool replaceFileWith(const QString &completeFile, const QString &path, QString *error)
{
    const QString target = fileReplacedBy(path);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray sourceName = QFile::encodeName(completeFile);
    const QString folder = QFileInfo(target).absolutePath();
    if (::rename(sourceName.constData(), targetName.constData()) == 0) {
        syncFolder(folder);
        if (error)
            error->clear();
        return true;
    }
    // Only EXDEV, a rename across file systems, leads on to the copy; any other error ends the
    // call.
    if (errno != EXDEV)
        return fail(error, QStringLiteral("cannot replace"), target, errno);

    // Another file system: a copy beside the target first.
    const int in = ::open(sourceName.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, QStringLiteral("cannot read"), completeFile, errno);
    struct stat st {};
    mode_t mode = 0666 & ~currentUmask();
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
    if (::stat(targetName.constData(), &st) == 0)
        mode = st.st_mode & 07777;
    // The temporary file must share the target's folder so that the last rename stays on one file
    // system. mkstemp() writes the real name over the X's in this buffer, which later calls use.
    QByteArray tempName = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(target).fileName()
                                            + QStringLiteral(".XXXXXX"));
    const int out = ::mkstemp(tempName.data());
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return fail(error, QStringLiteral("cannot create a temporary file for"), target, err);
    }
    // Saves errno first, as close() and unlink() can change it. Usable only while both descriptors
    // are open.
    auto abandon = [&](const QString &what) {
        const int err = errno;
        ::close(in);
        ::close(out);
        ::unlink(tempName.constData());
        return fail(error, what, target, err);
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(QStringLiteral("cannot read the new content of"));
        if (n == 0)
            break;
        // write() may take fewer bytes than asked, so the loop goes on from the first unwritten
        // one.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return abandon(QStringLiteral("cannot write"));
            done += w;
        }
    }
    // mkstemp() creates the file readable and writable by its owner alone, so the wanted mode must
    // be set before the rename.
    if (::fchmod(out, mode) != 0)
        return abandon(QStringLiteral("cannot set the permissions of"));
    if (::fsync(out) != 0)
        return abandon(QStringLiteral("cannot sync"));
    ::close(in);
    // From here the descriptors are closed, so clean-up is done by hand instead of through
    // abandon(). A failed close() skips the rename.
    if (::close(out) != 0 || ::rename(tempName.constData(), targetName.constData()) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return fail(error, QStringLiteral("cannot replace"), target, err);
    }
    // The source goes last, once the target holds the new content.
    syncFolder(folder);
    ::unlink(sourceName.constData());
    if (error)
        error->clear();
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString target = fileReplacedBy(path);
    const QByteArray targetName = QFile::encodeName(target);

    mode_t mode = 0666 & ~currentUmask();
    struct stat st {};
    if (::stat(targetName.constData(), &st) == 0)
        mode = st.st_mode & 07777;

    const QString folder = QFileInfo(target).absolutePath();
    QByteArray tempName = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(target).fileName()
                                            + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a temporary file for"), target, errno);

    auto abandon = [&](const QString &what) {
        const int err = errno;
        ::close(fd);
        ::unlink(tempName.constData());
        return fail(error, what, target, err);
    };

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // Empty content skips the loop and yields an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("cannot write"));
        }
        data += n;
        left -= n;
    }
    if (::fchmod(fd, mode) != 0)
        return abandon(QStringLiteral("cannot set the permissions of"));
    // Without this sync before the rename, a crash could leave the new name on data that never
    // reached the disk.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("cannot sync"));
    // close() can still report a write error, so it is checked while the old file is in place.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return fail(error, QStringLiteral("cannot close"), target, err);
    }
    if (::rename(tempName.constData(), targetName.constData()) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return fail(error, QStringLiteral("cannot replace"), target, err);
    }
    // The rename itself reaches the disk with the folder's entry.
    syncFolder(folder);
    if (error)
        error->clear();
    return true;
}

} // namespace kls
