#pragma once
// Where things live and which language is shown: the program file and
// folder, the per-user configuration and local data folders, the names of the
// program ini and song-list files, the per-user file of a plug-in, the
// user-interface language and a few process-wide flags. Every file of the
// user's configuration is found through these accessors.
//
// Folder texts end in "/". Only names the program forms itself are
// lower-cased (the ini and list file names), never an existing folder.

#include <QString>

// Computes the folders and names and resets the flags (creating the per-user
// folders). Runs by itself at the first use of an accessor; the program calls
// it at start, and tests call it again after changing $XDG_DATA_HOME. A
// ProgramFile given here stands for the running executable (tests pass one in
// the build's bin folder, where the text resources are).
void InitKlsCfg(const QString &ProgramFile = QString());

// Full path of the program file, as the system reports it.
QString ProgramFileName();
// Folder of the program file, case kept: text resources, help and plug-ins.
QString ProgramFolder();
// Per-user folder of the ini, list, timer and CD database files:
// $XDG_DATA_HOME/Klarisonic/ (else $HOME/Klarisonic/, else "Klarisonic/").
QString CfgFolder();
// Per-user folder of plug-in state files (VST/ below it); the configuration
// folder, except that its last fallback is the current folder.
QString LocalDataFolder();
// CfgFolder + lower-case base name of the program file + ".ini".
QString CfgIniFileName();
// The main program's ini in the per-user folder, which the companion
// programs share: the same folder rule, known without InitKlsCfg.
QString SuiteIniFileName();
// CfgFolder + lower-case base name of the program file + ".lst".
QString CfgListFileName();
// The per-user companion file of a plug-in library: CfgFolder + the plug-in's
// folder relative to the program folder (or "Plugins/" for one outside it) +
// its file name with the extension replaced by NewExtension (".ext").
QString PluginUserFileName(const QString &PluginPath, const QString &NewExtension);

// 0 German, any other value English.
int GetProgramLanguage();
// Sets the language and writes [Default] Language into the program ini, even
// while configuration writes are blocked.
void SetProgramLanguage(int Index);

// "Neue_Datei" / "New_File", followed by "(NN)" when Number >= 0.
QString NewFileName(int Number);
// True when Path names an existing folder.
bool FolderExists(const QString &Path);
// Path with "/" appended when it is not empty and does not end in "/".
QString AddTrailingBackslash(const QString &Path);
// Default of [Flags] TempFileLimit in MB: 1024, or 1536 with more than
// 3950 MB of physical memory.
int DefaultTempFileLimit();
// "Klarisonic", for captions and message titles.
QString ProductName();

// Process-wide state of the configuration, read and set directly.
struct TKlsCfgFlags {
    int LanguageIndex = 0;              // set by the configuration reader and SetProgramLanguage
    bool DebugMode = false;             // "-DEBUG"
    bool HelpDebugMode = false;         // "-HELPDEBUG"
    int ViewDivisor = 1;                // "-Z" 1 to 99, read by the wave editor
    bool CfgWritesBlocked = false;      // set by the help-only start mode
    bool DeviceListsEnumerated = false; // cache state of the configuration reader
    quint8 DeviceListsDriverMode = 0;
    int CachedToolWindows = 0;          // [Flags] ToolWindows of the last read or write
};
extern TKlsCfgFlags KlsCfgFlags;
