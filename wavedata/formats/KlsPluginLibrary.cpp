/*
 * Loads the library that an INI descriptor names and keeps its handle only once the exports have
 * been checked. Bind goes step by step and leaves through Refuse at the first failure, which
 * unloads and stores the message. Bind starts by dropping the previous library, so pointers
 * obtained earlier through Export must not be used after it.
 */
#include "wavedata/formats/KlsPluginLibrary.h"

#include "platform/core/DynLib.h"
#include "platform/core/IniFile.h"

#include <QFileInfo>

bool TKlsPluginLibrary::Bind(const QString &Descriptor, const QString &Key, std::initializer_list<const char *> Needed,
                             std::initializer_list<const char *> AnyOf)
{
    Unload();
    FErrorText.clear();
    const QFileInfo descriptor(Descriptor);
    if (!descriptor.isFile())
        return Refuse(QStringLiteral("The plug-in descriptor %1 does not exist.").arg(Descriptor));
    // Trimming makes a value of blanks count as missing, like the empty default.
    const QString name = TIniFile(Descriptor).ReadString(QStringLiteral("DLL"), Key, QString()).trimmed();
    if (name.isEmpty())
        return Refuse(QStringLiteral("The plug-in descriptor %1 names no %2.").arg(Descriptor, Key));
    // Always a path, so the name is never looked up elsewhere.
    const QString path = QFileInfo(descriptor.absolutePath() + QLatin1Char('/') + name).absoluteFilePath();
    FHandle = kls::LoadLibraryByName(path);
    // The message is composed before Refuse runs, so the loader's error is read before Unload
    // makes another library call.
    if (!FHandle)
        return Refuse(QStringLiteral("The plug-in library %1 cannot be loaded: %2").arg(path, kls::LibraryLoadError()));
    for (const char *needed : Needed) {
        if (!Symbol(needed))
            return Refuse(QStringLiteral("The plug-in library %1 lacks the export %2.").arg(path, QLatin1String(needed)));
    }
    // An empty AnyOf demands nothing and passes.
    bool any = AnyOf.size() == 0;
    for (const char *one : AnyOf)
        any = any || Symbol(one);
    if (!any) {
        QStringList names;
        for (const char *one : AnyOf)
            names << QLatin1String(one);
        return Refuse(QStringLiteral("The plug-in library %1 exports none of %2.").arg(path, names.join(QStringLiteral(", "))));
    }
    return true;
}

void TKlsPluginLibrary::Unload()
{
    // A null handle gets here too, for instance on the first Bind.
    kls::FreeLibraryHandle(FHandle);
    FHandle = nullptr;
}

void *TKlsPluginLibrary::Symbol(const char *Name) const
{
    return kls::LibrarySymbol(FHandle, Name);
}

bool TKlsPluginLibrary::Refuse(const QString &Text)
{
    Unload();
    FErrorText = Text;
    return false;
}
