/*
 * Finds and opens shared libraries and helper programs that are asked for by their Windows names.
 * A library name goes through MapLibraryName, where an override set at run time beats the built-in
 * table, and the result is tried in the executable's folder before the system search. The
 * overrides are shared by all threads under one mutex, while the failure text is kept per thread.
 */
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

// Keys are upper-case, and mapLock must be held for as long as the table or an iterator into it is
// in use.
QHash<QString, QString> &overrides()
{
    static QHash<QString, QString> h;
    return h;
}

thread_local QString lastLoadError;

// dlerror's text for a failed dlopen.
QString loaderError()
{
    // dlerror hands out a message once and then clears it, so a second call without a new failure
    // returns null and gives the fallback text.
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("cannot be loaded");
}

QString builtIn(const QString &upper)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("SNDPORT.DLL"), QStringLiteral("libsndport.so")},
        {QStringLiteral("LAME_ENC.DLL"), QStringLiteral("libmp3lame.so.0")},
        {QStringLiteral("BLADEENC.DLL"), QStringLiteral("libmp3lame.so.0")},
        {QStringLiteral("MP3DEC.DLL"), QStringLiteral("libmpg123.so.0")},
        {QStringLiteral("ASFSTREAMREAD.DLL"), QStringLiteral("libasfstreamread.so")},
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
    // An unknown name goes back in the caller's spelling, not as the upper-case key, because Linux
    // file names are case-sensitive.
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
    // readlink writes no terminating zero, so one byte of the buffer is kept back for it.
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
    // Folders carry the execute bit too, hence the extra isFile test.
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile())
        return beside;
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

void *LoadLibraryByName(const QString &WindowsName)
{
    const QString file = MapLibraryName(WindowsName);
    void *h = nullptr;
    QString error;
    // A name with a folder is taken as it stands; a bare name is looked for
    // beside the program before the system search path.
    if (!file.contains(QLatin1Char('/'))) {
        const QString local = ExecutableFolder() + file;
        h = dlopen(QFile::encodeName(local).constData(), RTLD_NOW | RTLD_LOCAL);
        // The loader's reason counts when the file is there but cannot be loaded.
        if (!h && QFileInfo::exists(local))
            error = loaderError();
    }
    if (!h) {
        h = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!h && error.isEmpty())
            error = loaderError();
    }
    lastLoadError = h ? QString() : error;
    return h;
}

QString LibraryLoadError()
{
    return lastLoadError;
}

void *LibrarySymbol(void *Handle, const char *Name)
{
    // With glibc a null handle means RTLD_DEFAULT, so dlsym would search the libraries already
    // loaded instead of failing.
    return Handle ? dlsym(Handle, Name) : nullptr;
}

void FreeLibraryHandle(void *Handle)
{
    if (Handle)
        dlclose(Handle);
}

} // namespace kls
