#include "platform/core/DynLib.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <dlfcn.h>
#include <unistd.h>

namespace kls {

namespace {

QMutex &mapLock()
{
    static QMutex m;
    return m;
}

QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> h;
    return h;
}

QString builtIn(const QString &upper)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("SNDPORT.DLL"), QStringLiteral("libsndport.so")},
        {QStringLiteral("LAME_ENC.DLL"), QStringLiteral("libmp3lame.so.0")},
        {QStringLiteral("BLADEENC.DLL"), QStringLiteral("libmp3lame.so.0")},
        {QStringLiteral("MP3DEC.DLL"), QStringLiteral("libmpg123.so.0")},
    };
    return map.value(upper);
}

} // namespace

QString MapLibraryName(const QString &WindowsName)
{
    const QString key = WindowsName.toUpper();
    {
        QMutexLocker lock(&mapLock());
        const auto it = overrides().constFind(key);
        if (it != overrides().constEnd())
            return *it;
    }
    const QString mapped = builtIn(key);
    return mapped.isEmpty() ? WindowsName : mapped;
}

void SetLibraryNameMapping(const QString &WindowsName, const QString &Target)
{
    QMutexLocker lock(&mapLock());
    if (Target.isEmpty())
        overrides().remove(WindowsName.toUpper());
    else
        overrides().insert(WindowsName.toUpper(), Target);
}

QString ExecutableFolder()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QStringLiteral("./");
    buf[n] = 0;
    return QFileInfo(QString::fromLocal8Bit(buf)).absolutePath() + QLatin1Char('/');
}

QString ProgramPath(const QString &WindowsName)
{
    static const QHash<QString, QString> programs = {
        {QStringLiteral("LAME.EXE"), QStringLiteral("lame")},
    };
    const QString name = programs.value(WindowsName.toUpper(), WindowsName);
    if (name.contains(QLatin1Char('/')))
        return name;
    const QString beside = ExecutableFolder() + name;
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile())
        return beside;
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

void *LoadLibraryByName(const QString &WindowsName)
{
    const QString file = MapLibraryName(WindowsName);
    void *h = nullptr;
    // A name with a folder is taken as it stands; a bare name is looked for
    // beside the program before the system search path.
    if (!file.contains(QLatin1Char('/')))
        h = dlopen(QFile::encodeName(ExecutableFolder() + file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        h = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    return h;
}

void *LibrarySymbol(void *Handle, const char *Name)
{
    return Handle ? dlsym(Handle, Name) : nullptr;
}

void FreeLibraryHandle(void *Handle)
{
    if (Handle)
        dlclose(Handle);
}

} // namespace kls
