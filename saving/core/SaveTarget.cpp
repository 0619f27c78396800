#include "saving/core/SaveTarget.h"

#include "platform/core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString &What, const QString &Path, int Err)
{
    return QStringLiteral("%1 %2: %3").arg(What, Path, QString::fromLocal8Bit(std::strerror(Err)));
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TSaveTarget::TSaveTarget(const QString &Target) : FTarget(Target) {}

TSaveTarget::~TSaveTarget()
{
    if (!FTemp.isEmpty() && !FCommitted)
        ::unlink(QFile::encodeName(FTemp).constData());
}

bool TSaveTarget::Reserve(bool KeepEmpty)
{
    // The system ends a name at a NUL: the file would land under another name.
    if (FTarget.isEmpty() || FTarget.contains(QChar(0))) {
        FError = QStringLiteral("not a file name: ") + QString(FTarget).replace(QChar(0), QStringLiteral("\\0"));
        return false;
    }
    const QFileInfo target(kls::fileReplacedBy(FTarget));
    QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                        + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        FError = systemError(QStringLiteral("cannot create a file in the folder of"), FTarget, errno);
        return false;
    }
    ::close(fd);
    FTemp = QFile::decodeName(name);
    if (!KeepEmpty)
        ::unlink(name.constData());
    return true;
}

bool TSaveTarget::Commit()
{
    if (FTemp.isEmpty() || FCommitted)
        return false;
    const QByteArray temp = QFile::encodeName(FTemp);
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        FError = systemError(QStringLiteral("cannot reopen"), FTemp, errno);
        return false;
    }
    // An existing target keeps its permissions; a new file gets the usual ones
    // (the reserved file was made private).
    struct stat st {};
    mode_t mode = newFileMode();
    if (::stat(QFile::encodeName(kls::fileReplacedBy(FTarget)).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        FError = systemError(QStringLiteral("cannot sync"), FTemp, errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    if (!kls::replaceFileWith(FTemp, FTarget, &FError))
        return false;
    FCommitted = true;
    return true;
}
