/*
 * Works out the folders the program uses from environment variables, the password database and the
 * running executable. The folder functions build on withTrailingSlash, which leaves an empty text
 * empty, so an unknown home folder reaches the caller as empty and not as the root folder.
 */
#include "platform/core/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace kls {

namespace {

QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}

QString homeFolder()
{
    QString home = environment("HOME");
    if (home.isEmpty()) {
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    return home;
}

} // namespace

QString withTrailingSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString userDataFolder()
{
    const QString xdg = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since its meaning would change with the current folder.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return withTrailingSlash(xdg);
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    return withTrailingSlash(home) + QStringLiteral(".local/share/");
}

QString documentsFolder()
{
    return withTrailingSlash(homeFolder());
}

QString tempFolder()
{
    const QString tmp = environment("TMPDIR");
    return withTrailingSlash(tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
}

QString programFilePath()
{
    // Qt's application paths need a QCoreApplication; before one exists the link in /proc is
    // followed instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString programFolder()
{
    if (QCoreApplication::instance())
        return withTrailingSlash(QCoreApplication::applicationDirPath());
    return withTrailingSlash(QFileInfo(programFilePath()).absolutePath());
}

QString currentFolder()
{
    return withTrailingSlash(QDir::currentPath());
}

bool createFolders(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

} // namespace kls
