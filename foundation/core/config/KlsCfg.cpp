/*
 * Works out the program's paths once, keeps them in a file-local record and builds file names from
 * them on demand. The path accessors go through cfg(), which fills the record on first use, while
 * SuiteIniFileName works out its folder afresh on each call. The language index lives in the
 * public KlsCfgFlags instead, which the same initialisation resets, so the language functions also
 * call cfg() before touching it.
 */
#include "foundation/core/config/KlsCfg.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/core/config/MemStatusEx.h"
#include "platform/core/Folders.h"

#include <QDir>
#include <QFileInfo>

TKlsCfgFlags KlsCfgFlags;

namespace {

struct KlsCfgState {
    bool initialised = false;
    QString programFileName;
    QString programFolder;
    QString cfgFolder;
    QString localDataFolder;
    int defaultTempFileLimit = 1024;
};

KlsCfgState state;

const KlsCfgState &cfg()
{
    if (!state.initialised)
        InitKlsCfg();
    return state;
}

// The per-user folder below the data folder, else below the home folder.
QString userFolder()
{
    QString base = kls::userDataFolder();
    if (base.isEmpty())
        base = kls::documentsFolder();
    // Joined without a separator, so the base folder has to end in "/" already.
    return base.isEmpty() ? QString() : base + QStringLiteral("Klarisonic/");
}

QString lowerBaseName(const QString &file)
{
    // Only the last extension is cut off: "Kls.5.exe" gives "kls.5".
    return QFileInfo(file).completeBaseName().toLower();
}

} // namespace

void InitKlsCfg(const QString &ProgramFile)
{
    KlsCfgFlags.DeviceListsEnumerated = false;
    KlsCfgFlags.DeviceListsDriverMode = 0;
    KlsCfgFlags.CachedToolWindows = 0;

    TMemoryStatusEx memory;
    // A failed query counts as 0 and so gets the smaller limit. A machine reporting 4000 MiB gets
    // 1536, one reporting 2048 gets 1024.
    const quint64 totalMiB = ReadMemoryStatus(memory) ? memory.ullTotalPhys / 1048576u : 0;
    state.defaultTempFileLimit = totalMiB <= 3950 ? 1024 : 1536;

    const QString folder = userFolder();
    state.cfgFolder = folder.isEmpty() ? QStringLiteral("Klarisonic/") : folder;
    kls::createFolders(state.cfgFolder);

    const QString program = ProgramFile.isEmpty() ? kls::programFilePath() : ProgramFile;
    state.programFileName = QDir::cleanPath(QFileInfo(program).absoluteFilePath());
    state.programFolder = ProgramFile.isEmpty() ? kls::programFolder()
                                                : AddTrailingBackslash(QFileInfo(state.programFileName).path());

    state.localDataFolder = folder.isEmpty() ? kls::currentFolder() : folder;
    kls::createFolders(state.localDataFolder);

    KlsCfgFlags.LanguageIndex = 0;
    KlsCfgFlags.DebugMode = false;
    KlsCfgFlags.HelpDebugMode = false;
    KlsCfgFlags.CfgWritesBlocked = false;
    KlsCfgFlags.ViewDivisor = 1;
    // Set last: an accessor called from within this function before this point would start it
    // again through cfg().
    state.initialised = true;
}

QString ProgramFileName()
{
    return cfg().programFileName;
}

QString ProgramFolder()
{
    return cfg().programFolder;
}

QString CfgFolder()
{
    return cfg().cfgFolder;
}

QString LocalDataFolder()
{
    return cfg().localDataFolder;
}

QString CfgIniFileName()
{
    return CfgFolder() + lowerBaseName(ProgramFileName()) + QStringLiteral(".ini");
}

QString SuiteIniFileName()
{
    const QString folder = userFolder();
    return (folder.isEmpty() ? QStringLiteral("Klarisonic/") : folder) + QStringLiteral("klarisonic.ini");
}

QString CfgListFileName()
{
    return CfgFolder() + lowerBaseName(ProgramFileName()) + QStringLiteral(".lst");
}

QString PluginUserFileName(const QString &PluginPath, const QString &NewExtension)
{
    // A cleaned path cannot climb out of the program folder with "..".
    const QString path = QDir::cleanPath(PluginPath);
    const QString fileName = QFileInfo(path).fileName();
    QString relativeFolder = QStringLiteral("Plugins/");
    // The folder's final "/" keeps a sibling such as "/opt/app2/" from matching "/opt/app/". With
    // that folder, "/opt/app/Plugins/VST/Echo.so" has the relative folder "Plugins/VST/", and
    // ".ini" makes the name "Echo.ini".
    if (path.startsWith(ProgramFolder())) {
        const QString relative = path.mid(ProgramFolder().size());
        relativeFolder = relative.left(relative.size() - fileName.size());
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString newName = (dot < 0 ? fileName : fileName.left(dot)) + NewExtension;
    return CfgFolder() + relativeFolder + newName;
}

int GetProgramLanguage()
{
    cfg();
    return KlsCfgFlags.LanguageIndex;
}

void SetProgramLanguage(int Index)
{
    // Initialises before the index is set; otherwise the next accessor would run InitKlsCfg and
    // put the language back to 0.
    cfg();
    KlsCfgFlags.LanguageIndex = Index;
    // A throwaway record that only carries the language; the other members keep their defaults and
    // are not named in the write.
    TCfg language;
    language.Language = Index;
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgKey(ini, language, &TCfg::Language);
}

QString NewFileName(int Number)
{
    QString name = GetProgramLanguage() == 0 ? QStringLiteral("Neue_Datei") : QStringLiteral("New_File");
    // Number 3 gives "New_File(03)" in English; a negative number leaves the bare name.
    if (Number >= 0)
        name += QLatin1Char('(') + ZeroPadInt(Number, 2) + QLatin1Char(')');
    return name;
}

bool FolderExists(const QString &Path)
{
    return !Path.isEmpty() && QFileInfo(Path).isDir();
}

QString AddTrailingBackslash(const QString &Path)
{
    return kls::withTrailingSlash(Path);
}

int DefaultTempFileLimit()
{
    return cfg().defaultTempFileLimit;
}

QString ProductName()
{
    return QStringLiteral("Klarisonic");
}
