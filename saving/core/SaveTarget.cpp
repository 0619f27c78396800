#include "saving/core/SaveTarget.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/PendingFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// "<folder>/.<name>." + six characters: the hidden name beside the target.
QString hiddenPrefix(const QString &Target)
{
    const QFileInfo target(kls::fileReplacedBy(Target));
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.');
}

// The replaced file, held open across the rename so that the rename only
// drops its name: giving back the blocks of a large file (and, on a disk
// mounted with discard, trimming them) happens when the last descriptor
// closes, here on a thread of its own after the save has finished.
void releaseLater(int Fd)
{
    if (Fd < 0)
        return;
    try {
        std::thread([Fd] { ::close(Fd); }).detach();
    } catch (...) {
        ::close(Fd);
    }
}

} // namespace

TSaveTarget::TSaveTarget(const QString &Target) : FTarget(Target) {}

TSaveTarget::~TSaveTarget()
{
    if (FStreamFd >= 0)
        ::close(FStreamFd);
    if (FFd >= 0) {
        ::close(FFd); // a file without a name goes with its last descriptor
        return;
    }
    if (!FTemp.isEmpty() && !FCommitted) {
        ::unlink(QFile::encodeName(FTemp).constData());
        kls::forgetPendingFile(FTemp);
    }
}

bool TSaveTarget::Fail(const QString &What, const QString &Path, int Err)
{
    FSystemError = Err;
    FError = QStringLiteral("%1 %2: %3").arg(What, Path, QString::fromLocal8Bit(std::strerror(Err)));
    return false;
}

bool TSaveTarget::Reserve(bool KeepEmpty)
{
    // The system ends a name at a NUL: the file would land under another name.
    if (FTarget.isEmpty() || FTarget.contains(QChar(0))) {
        FError = QStringLiteral("not a file name: ") + QString(FTarget).replace(QChar(0), QStringLiteral("\\0"));
        FSystemError = EINVAL;
        return false;
    }
    if (!KeepEmpty)
        return ReserveNamed(false);
    const QString folder = QFileInfo(kls::fileReplacedBy(FTarget)).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without nameless files (and kernels that predate
        // them, which take the flag for a folder opened for writing).
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return ReserveNamed(true);
        return Fail(QStringLiteral("cannot create a file in the folder of"), FTarget, errno);
    }
    // The writers open the file by name: its entry below /proc must lead to it.
    const QString name = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd);
    struct stat own {}, named {};
    if (::fstat(fd, &own) != 0 || ::stat(QFile::encodeName(name).constData(), &named) != 0
        || own.st_dev != named.st_dev || own.st_ino != named.st_ino) {
        ::close(fd);
        return ReserveNamed(true);
    }
    FFd = fd;
    FTemp = name;
    return true;
}

bool TSaveTarget::ReserveNamed(bool KeepEmpty)
{
    QByteArray name = QFile::encodeName(hiddenPrefix(FTarget) + QStringLiteral("XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return Fail(QStringLiteral("cannot create a file in the folder of"), FTarget, errno);
    ::close(fd);
    FTemp = QFile::decodeName(name);
    kls::notePendingFile(FTemp);
    if (!KeepEmpty)
        ::unlink(name.constData());
    return true;
}

void TSaveTarget::StreamToDisk()
{
    // Large enough that each call to the disk is worth it, small enough to
    // keep the disk busy while the next piece is made.
    constexpr int64_t Step = 8 << 20;
    // Pieces may be on their way to the disk at once: the writer waits only
    // for the oldest of them, which is then mostly written already.
    constexpr int64_t InFlight = 4 * Step;
    if (FTemp.isEmpty() || FCommitted)
        return;
    int fd = FFd;
    if (fd < 0) {
        if (FStreamFd < 0)
            FStreamFd = ::open(QFile::encodeName(FTemp).constData(), O_RDONLY | O_CLOEXEC);
        fd = FStreamFd;
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || int64_t(st.st_size) - FStreamStarted < Step)
        return;
    // Only a hint to the system: the sync before the rename stays what makes
    // the file safe, so a failure here changes nothing.
    const int64_t size = int64_t(st.st_size);
    ::sync_file_range(fd, off64_t(FStreamStarted), off64_t(size - FStreamStarted), SYNC_FILE_RANGE_WRITE);
    FStreamStarted = size;
    if (FStreamStarted - FStreamDone > InFlight) {
        const int64_t upTo = FStreamStarted - InFlight;
        ::sync_file_range(fd, off64_t(FStreamDone), off64_t(upTo - FStreamDone),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        FStreamDone = upTo;
    }
}

bool TSaveTarget::Commit()
{
    if (FTemp.isEmpty() || FCommitted)
        return false;
    // An existing target keeps its permissions; a new file gets the usual ones
    // (the reserved file was made private).
    struct stat st {};
    mode_t mode = newFileMode();
    const QByteArray target = QFile::encodeName(kls::fileReplacedBy(FTarget));
    int replaced = -1;
    if (::stat(target.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
        // Only a file the rename would free; never a pipe or a device.
        if (S_ISREG(st.st_mode) && st.st_nlink == 1)
            replaced = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
    const auto fail = [&](const QString &What, const QString &Path, int Err) {
        if (replaced >= 0)
            ::close(replaced);
        return Fail(What, Path, Err);
    };

    const bool anonymous = FFd >= 0;
    const int fd = anonymous ? FFd : ::open(QFile::encodeName(FTemp).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot reopen"), FTemp, errno);
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (!anonymous)
            ::close(fd);
        return fail(QStringLiteral("cannot sync"), FTemp, err);
    }
    if (!anonymous)
        ::close(fd);

    QString complete = FTemp;
    if (anonymous) {
        // The complete file gets a hidden name beside the target for the
        // moment of the rename; it is noted like any named temporary file.
        const QByteArray source = QFile::encodeName(FTemp);
        for (int attempt = 0;; ++attempt) {
            static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
            QString suffix;
            for (int i = 0; i < 6; ++i)
                suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
            complete = hiddenPrefix(FTarget) + suffix;
            kls::notePendingFile(complete);
            if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(complete).constData(),
                         AT_SYMLINK_FOLLOW)
                == 0)
                break;
            const int err = errno;
            kls::forgetPendingFile(complete);
            if (err != EEXIST || attempt > 100)
                return fail(QStringLiteral("cannot name the new file for"), FTarget, err);
        }
    }
    if (!kls::replaceFileWith(complete, FTarget, &FError)) {
        FSystemError = errno;
        if (anonymous) {
            ::unlink(QFile::encodeName(complete).constData());
            kls::forgetPendingFile(complete);
        }
        if (replaced >= 0)
            ::close(replaced);
        return false;
    }
    kls::forgetPendingFile(complete);
    if (anonymous) {
        ::close(FFd);
        FFd = -1;
    }
    releaseLater(replaced);
    FTemp = complete;
    FCommitted = true;
    return true;
}
