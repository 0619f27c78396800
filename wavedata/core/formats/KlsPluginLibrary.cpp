/*
 * Loads the library that a plug-in descriptor names for one direction, checks its exports and
 * opens files through it. Bind comes first: it drops the earlier library, resolves the descriptor,
 * loads the library and tests its symbols. Failures that have a text to give go through Refuse,
 * which unloads, so the handle stays set only after a Bind that succeeded. Export and OpenHandle
 * then look functions up by name through that handle on each call.
 */
#include "wavedata/core/formats/KlsPluginLibrary.h"

#include "platform/core/DynLib.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/KlsCodecPluginApi.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

bool TKlsPluginLibrary::Bind(const QString &Descriptor, const QString &Key, std::initializer_list<const char *> Needed,
                             std::initializer_list<const char *> AnyOf)
{
    Unload();
    FErrorText.clear();
    const QString trimmed = Descriptor.trimmed();
    FDescriptor = trimmed.isEmpty() ? QString() : QFileInfo(trimmed).absoluteFilePath();
    const QFileInfo descriptor(FDescriptor);
    if (FDescriptor.isEmpty() || !descriptor.isFile())
        return false;
    const QString name = TIniFile(FDescriptor).ReadString(QStringLiteral("DLL"), Key, QString()).trimmed();
    if (name.isEmpty())
        return Refuse(QStringLiteral("The plug-in descriptor %1 names no %2.").arg(FDescriptor, Key));
    // Always a path, so the name is never looked up elsewhere.
    const QString path = QFileInfo(descriptor.absolutePath() + QLatin1Char('/') + name).absoluteFilePath();
    FHandle = kls::LoadLibraryByName(path);
    // The loader's error text is read while the message is built, before Refuse unloads.
    if (!FHandle)
        return Refuse(QStringLiteral("The plug-in library %1 cannot be loaded: %2").arg(path, kls::LibraryLoadError()));
    for (const char *needed : Needed) {
        if (!Symbol(needed))
            return Refuse(QStringLiteral("The plug-in library %1 lacks the export %2.").arg(path, QLatin1String(needed)));
    }
    // An empty AnyOf demands nothing, so the flag starts true. Otherwise the first export found
    // settles it.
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

int32_t TKlsPluginLibrary::OpenHandle(const QString &FileName, const QString &Refused, QString &Error) const
{
    const auto open = Export<TKpluginOpen>("kpluginOpen");
    if (!open) {
        // A text the caller already put in Error, such as why Bind failed, is kept.
        if (Error.isEmpty())
            Error = QStringLiteral("No codec plug-in library is bound.");
        return 0;
    }
    const int32_t handle = open(QFile::encodeName(FileName).constData());
    // Zero and negative results both count as failure, so callers need only test for 0.
    if (handle <= 0) {
        Error = Refused.arg(FileName);
        return 0;
    }
    Error.clear();
    return handle;
}

void TKlsPluginLibrary::Unload()
{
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
    qWarning().noquote() << Text;
    return false;
}
