/*
 * Works out the socket folder, checks it, and builds or matches the names in it.
 * IpcWindowSocketName and PipeSocketPath both filter through plainName and return an empty string
 * for a name they refuse. Only EnsureIpcFolder creates and checks the folder; the path functions
 * just compute strings, so a path from them says nothing about whether the folder is fit for use.
 */
#include "platform/ipc/IpcFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kls {

namespace {

// A name that stays one entry of the folder, and not one of the hidden
// names the layer uses while a socket is being set up.
bool plainName(const QString &Name)
{
    // Refusing a leading dot also rules out "." and "..".
    return !Name.isEmpty() && !Name.startsWith(QLatin1Char('.')) && !Name.contains(QLatin1Char('/'))
           && !Name.contains(QChar(0));
}

} // namespace

QString IpcErrnoText()
{
    // Call it right after the failure, before another call can change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString IpcFolderPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + QStringLiteral("/klarisonic/");
    QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.isEmpty() || !QDir::isAbsolutePath(temp))
        temp = QStringLiteral("/tmp");
    // The temporary folder is shared between users, so the user id keeps their folders apart.
    return QDir::cleanPath(temp) + QStringLiteral("/klarisonic-%1/").arg(::geteuid());
}

bool EnsureIpcFolder(QString *ErrorText)
{
    const QString folder = IpcFolderPath();
    // The trailing slash has to go: with it, lstat would follow a link to a folder and the check
    // below would not notice the link.
    const QByteArray path = QFile::encodeName(folder.chopped(1));
    auto fail = [&](const QString &Why) {
        if (ErrorText)
            *ErrorText = folder + QStringLiteral(": ") + Why;
        return false;
    };

    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return fail(IpcErrnoText());
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return fail(IpcErrnoText());
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("not a folder"));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("belongs to another user"));
    // Any bit for group or others is enough: 0750 & 077 leaves 050 and is refused, 0700 leaves 0.
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("open to group or others (mode %1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return true;
}

QString IpcWindowSocketName(const QString &ClassName, const QString &Id)
{
    const QString name = Id.isEmpty() ? ClassName : ClassName + QLatin1Char('.') + Id;
    return plainName(ClassName) && plainName(name) ? name : QString();
}

bool IpcNameIsOfClass(const QString &FileName, const QString &ClassName)
{
    // For class "Main", "Main" and "Main.7" match; "Main2" and "Main." with no id do not.
    return !ClassName.isEmpty()
           && (FileName == ClassName
               || (FileName.size() > ClassName.size() + 1 && FileName.startsWith(ClassName)
                   && FileName.at(ClassName.size()) == QLatin1Char('.')));
}

QString PipeSocketPath(const QString &PipeName)
{
    static const QString prefix = QStringLiteral("\\\\.\\pipe\\");
    if (!PipeName.startsWith(prefix, Qt::CaseInsensitive))
        return {};
    const QString name = PipeName.mid(prefix.size());
    // A backslash is legal in a Linux file name, so plainName lets it pass and it is refused here.
    if (!plainName(name) || name.contains(QLatin1Char('\\')))
        return {};
    return IpcFolderPath() + name;
}

} // namespace kls
