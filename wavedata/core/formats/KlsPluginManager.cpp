/*
 * Finds codec plug-in descriptors below a folder, keeps one info object for each and answers which
 * plug-in serves an extension, file type or save filter. GetPluginManager creates the shared
 * manager and scans; the scan fills each info from its descriptor and the user's copy, and gives
 * it a file type by its place in the list. Lookups skip plug-ins the user has disabled, a state
 * kept as a marker file on disk and not in memory. LoadFromDescriptor must run before an info's
 * other methods, since they work from the paths and settings it sets.
 */
#include "wavedata/core/formats/KlsPluginManager.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/WavLoadKlsPlugin.h"
#include "wavedata/core/formats/WavSaveKlsPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// The five settings of Section, each falling back to Defaults.
TKlsPluginSettings ReadSettings(TIniFile &Ini, const QString &Section, const TKlsPluginSettings &Defaults)
{
    TKlsPluginSettings s;
    s.Bitrate = Ini.ReadInteger(Section, QStringLiteral("Bitrate"), Defaults.Bitrate);
    s.BitrateMin = Ini.ReadInteger(Section, QStringLiteral("BitrateMin"), Defaults.BitrateMin);
    s.BitrateMax = Ini.ReadInteger(Section, QStringLiteral("BitrateMax"), Defaults.BitrateMax);
    s.VBR = Ini.ReadBool(Section, QStringLiteral("VBR"), Defaults.VBR);
    s.VBRQuality = Ini.ReadInteger(Section, QStringLiteral("VBRQuality"), Defaults.VBRQuality);
    return s;
}

// [Config] over [Default] over Defaults.
TKlsPluginSettings ReadConfigOverDefault(TIniFile &Ini, const TKlsPluginSettings &Defaults)
{
    // The inner call runs first and its result becomes the fallback of the outer one. With a
    // built-in bit rate of 128, 192 in [Default] and none in [Config], the result is 192; a
    // [Config] value of 256 would win.
    return ReadSettings(Ini, QStringLiteral("Config"), ReadSettings(Ini, QStringLiteral("Default"), Defaults));
}

QString FolderOf(const QString &File)
{
    return QFileInfo(File).absolutePath() + QLatin1Char('/');
}

QPointer<TKlsPluginManager> &ManagerInstance()
{
    // QPointer turns null when the manager is deleted, also when the application object deletes it
    // as its child, so no dangling pointer is left here.
    static QPointer<TKlsPluginManager> manager;
    return manager;
}

} // namespace

// ---------------------------------------------------------------- TKlsPluginManagerInfo

TKlsPluginManagerInfo::TKlsPluginManagerInfo(QObject *AOwner) : QObject(AOwner) {}

void TKlsPluginManagerInfo::LoadFromDescriptor(const QString &DescriptorFile)
{
    Descriptor = QFileInfo(DescriptorFile).absoluteFilePath();
    TIniFile ini(Descriptor);
    const QString info = QStringLiteral("Info");
    Description = ini.ReadString(info, QStringLiteral("Description"), QString());
    Splash = ini.ReadString(info, QStringLiteral("Splash"), QString());
    FileDescription = ini.ReadString(info, QStringLiteral("FileDescription"), QString());
    // IndexOfExtension compares exactly against a lower-cased extension, so this must be lower
    // case too.
    FileExtension = ini.ReadString(info, QStringLiteral("FileExtension"), QString()).toLower();
    Decoder = ini.ReadString(QStringLiteral("DLL"), QStringLiteral("Decoder"), QString());
    Encoder = ini.ReadString(QStringLiteral("DLL"), QStringLiteral("Encoder"), QString());
    const QString flags = QStringLiteral("Flags");
    FlagBitrate = ini.ReadBool(flags, QStringLiteral("Bitrate"), false);
    FlagBitrateMin = ini.ReadBool(flags, QStringLiteral("BitrateMin"), false);
    FlagBitrateMax = ini.ReadBool(flags, QStringLiteral("BitrateMax"), false);
    FlagVBR = ini.ReadBool(flags, QStringLiteral("VBR"), false);
    FlagSongInfo = ini.ReadBool(flags, QStringLiteral("SongInfo"), false);
    Settings = ReadConfigOverDefault(ini, TKlsPluginSettings{});

    // The marker file's name is built from UserCopy, so Enabled and SetEnabled depend on this
    // being set.
    UserCopy = PluginUserFileName(Descriptor, QStringLiteral(".plu"));
    if (QFileInfo::exists(UserCopy)) {
        TIniFile user(UserCopy);
        // Settings must be read by now: a key missing from the user copy takes the descriptor's
        // value, not the built-in one.
        UserSettings = ReadConfigOverDefault(user, Settings);
    } else {
        UserSettings = Settings;
    }

    // PluginConfig is read from two files. In the descriptor it names the companion ini; in the
    // companion it names the program. Both are relative to the descriptor's folder.
    const QString companion = ini.ReadString(info, QStringLiteral("PluginConfig"), QString());
    if (!companion.isEmpty()) {
        TIniFile config(FolderOf(Descriptor) + companion);
        ConfigDescription = config.ReadString(info, QStringLiteral("Description"), QString());
        const QString program = config.ReadString(info, QStringLiteral("PluginConfig"), QString());
        ConfigProgram = program.isEmpty() ? QString() : FolderOf(Descriptor) + program;
    }
}

bool TKlsPluginManagerInfo::Enabled() const
{
    // The disk is asked on each call, so a change takes effect in the lookups at once. A folder of
    // that name does not disable the plug-in.
    return !QFileInfo(MarkerFile()).isFile();
}

void TKlsPluginManagerInfo::SetEnabled(bool Value)
{
    if (Value == Enabled())
        return;
    QDir().mkpath(FolderOf(UserCopy));
    if (Value) {
        QFile::remove(MarkerFile());
    } else {
        // Only the file's existence counts, so it stays empty; the QFile closes it on leaving the
        // scope.
        QFile marker(MarkerFile());
        marker.open(QIODevice::WriteOnly);
    }
}

void TKlsPluginManagerInfo::SaveConfig()
{
    QDir().mkpath(FolderOf(UserCopy));
    TIniFile user(UserCopy);
    const QString config = QStringLiteral("Config");
    // Writing to [Config] is enough, as it overrides [Default] when the copy is next read.
    user.WriteInteger(config, QStringLiteral("Bitrate"), UserSettings.Bitrate);
    user.WriteInteger(config, QStringLiteral("BitrateMin"), UserSettings.BitrateMin);
    user.WriteInteger(config, QStringLiteral("BitrateMax"), UserSettings.BitrateMax);
    user.WriteBool(config, QStringLiteral("VBR"), UserSettings.VBR);
    user.WriteInteger(config, QStringLiteral("VBRQuality"), UserSettings.VBRQuality);
}

TWavLoadKlsPlugin *TKlsPluginManagerInfo::CreateLoader(QObject *Owner) const
{
    auto *loader = new TWavLoadKlsPlugin(Owner);
    loader->SetInfoFile(Descriptor);
    return loader;
}

TWavSaveKlsPlugin *TKlsPluginManagerInfo::CreateSaver(QObject *Owner) const
{
    auto *saver = new TWavSaveKlsPlugin(Owner);
    saver->SetInfoFile(Descriptor);
    // These are the settings in memory, whether or not SaveConfig has written them.
    saver->SetBitRate(UserSettings.Bitrate);
    saver->SetBitRateMin(UserSettings.BitrateMin);
    saver->SetBitRateMax(UserSettings.BitrateMax);
    saver->SetVBR(UserSettings.VBR);
    saver->SetVBRQuality(UserSettings.VBRQuality);
    saver->SetEncoderTag(QStringLiteral("Klarisonic"));
    return saver;
}

// ---------------------------------------------------------------- TKlsPluginManager

TKlsPluginManager::TKlsPluginManager(QObject *AOwner) : QObject(AOwner) {}

void TKlsPluginManager::ScanCodecPlugins(const QString &Folder)
{
    // The visited list lasts for one call, and earlier infos are kept: scanning the same folder
    // again would add its plug-ins a second time.
    QStringList visited;
    ScanFolder(Folder, visited);
}

void TKlsPluginManager::ScanFolder(const QString &Folder, QStringList &Visited)
{
    const QDir dir(Folder);
    // A folder linked into itself is scanned once.
    const QString canonical = dir.canonicalPath();
    // The canonical path is empty when the folder does not exist, so a missing plug-in folder just
    // yields no plug-ins.
    if (canonical.isEmpty() || Visited.contains(canonical))
        return;
    Visited << canonical;
    // Subfolders first, in name order, then the descriptors of this folder.
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &sub : subfolders)
        ScanFolder(Folder + sub + QLatin1Char('/'), Visited);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QLatin1String("plu"), Qt::CaseInsensitive) != 0)
            continue;
        auto *info = new TKlsPluginManagerInfo(this);
        info->LoadFromDescriptor(file.absoluteFilePath());
        // The type must be set before the push, while the list's size is still this info's index:
        // the first gets PluginFileTypeAt(0). Disabled plug-ins are listed as well, so switching
        // one off does not shift the types of the others.
        info->FileType = PluginFileTypeAt(int(FInfos.size()));
        FInfos.push_back(info);
    }
}

TKlsPluginManagerInfo *TKlsPluginManager::GetInfo(int Index) const
{
    return Index >= 0 && Index < GetCount() ? FInfos[Index] : nullptr;
}

int TKlsPluginManager::IndexOfExtension(const QString &Ext) const
{
    // For example, " .OGG" becomes "ogg"; only one leading dot is removed.
    QString ext = Ext.trimmed().toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    for (int i = 0; i < GetCount(); ++i) {
        if (FInfos[i]->Enabled() && FInfos[i]->FileExtension == ext)
            return i;
    }
    return -1;
}

int TKlsPluginManager::IndexOfFileType(TWavFileType FileType) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (FInfos[i]->Enabled() && FInfos[i]->FileType == FileType)
            return i;
    }
    return -1;
}

int TKlsPluginManager::IndexOfSaveFilterIndex(int FilterIndex) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (FInfos[i]->Enabled() && FInfos[i]->SaveFilterIndex == FilterIndex)
            return i;
    }
    return -1;
}

int TKlsPluginManager::SaveFilterIndexOfFileType(TWavFileType FileType) const
{
    const int i = IndexOfFileType(FileType);
    return i < 0 ? -1 : FInfos[i]->SaveFilterIndex;
}

TWavFileType TKlsPluginManager::FileTypeOfSaveFilterIndex(int FilterIndex) const
{
    const int i = IndexOfSaveFilterIndex(FilterIndex);
    return i < 0 ? TWavFileType::None : FInfos[i]->FileType;
}

TKlsPluginManager *GetPluginManager()
{
    QPointer<TKlsPluginManager> &manager = ManagerInstance();
    if (!manager) {
        // The application object owns the manager, and the manager owns its infos, so pointers
        // from GetInfo must not be used after either is gone.
        manager = new TKlsPluginManager(QCoreApplication::instance());
        manager->ScanCodecPlugins(ProgramFolder() + QStringLiteral("plugins/codecs/"));
    }
    return manager;
}

void FreePluginManager()
{
    // Deleting also clears the QPointer, which is what makes the next GetPluginManager build a new
    // one. Without a manager this deletes a null pointer, which does nothing.
    delete ManagerInstance().data();
}
