#include "platform/core/FileLock.h"

#include "platform/core/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kls {

FileLock::FileLock(const QString &path)
    : m_lockName(QFile::encodeName(fileReplacedBy(path) + QStringLiteral(".lock")))
{
    for (;;) {
        const int fd = ::open(m_lockName.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return;
        int result;
        do
            result = ::flock(fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        struct stat held {}, named {};
        if (result != 0 || ::fstat(fd, &held) != 0) {
            ::close(fd);
            return;
        }
        // The holder before us removed the file it locked; a lock on a removed
        // file guards nothing, so we start again on the one there now.
        if (::lstat(m_lockName.constData(), &named) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock()
{
    if (m_fd < 0)
        return;
    // Removed before it is let go, so that a waiter on it starts again.
    ::unlink(m_lockName.constData());
    ::close(m_fd);
}

} // namespace kls
