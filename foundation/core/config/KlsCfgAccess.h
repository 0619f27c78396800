#pragma once
// Small routines that read or write one key or one list of the program ini
// without a whole configuration record: single settings, rectangles and window
// positions, recently used editors, files, folders and addresses, the VST
// plug-in list, and the check that resets settings of another program version.
// Readers open a plain ini for the call; writers a write-behind ini freed
// before they return. "Blocked-aware" writers do nothing while configuration
// writes are blocked.

#include "foundation/core/config/KlsCfgRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TCfgEditorHistoryItem {
    QString File;
    int32_t Left = -1, Top = -1, Width = -1, Height = -1;
};
using TCfgEditorHistory = QList<TCfgEditorHistoryItem>;

// Window position: left, top, width, height.
struct TCfgWindowPos {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TCfgWindowPos &) const = default;
};

int ReadDriverMode();
int ReadToolWindowsMode();
int ReadPlayBits();
int ReadPlaybackDevice();
QString ReadRecorderFileName();
void WriteRecorderFileName(const QString &Name);
bool ReadExtraEditorHints();
bool ReadMDIChildMaximized();
void WriteMDIChildMaximized(bool Maximized);
int ReadToolDockHeight();
void WriteToolDockHeight(int Height);
bool ReadWarnMultipleInstance();
// The language the main program shows ([Default] Language of its ini, with
// its own default when none is stored): the companion programs show the same.
int ReadSuiteLanguage();
bool TempFileLimitStored();
void WriteStartupWarning(TCfg &Cfg, bool Value);             // blocked-aware
void WriteTransposerSettings(TCfg &Cfg, int Mode, int Quality);
void WriteFilterWindowsVisible(TCfg &Cfg, bool Visible);
void WritePlaybackDevice(TCfg &Cfg, int Index);               // blocked-aware
void WriteRecorderDevice(TCfg &Cfg, int Index);               // blocked-aware
void WriteMainControlPanelAlignTop(TCfg &Cfg, bool Value);    // blocked-aware
void WriteOpenDialogAutoPlay(TCfg &Cfg, bool Value);          // blocked-aware

// "left,top,right,bottom": narrower or lower than 20 pixels, missing or
// malformed gives all zeros; the result is fitted to the work area.
TCfgRect IniRectFromText(const QString &Text);
QString IniRectText(const TCfgRect &Rect);
void ReadIniRect(TCustomIniFile &Ini, const QString &Section, const QString &Key, TCfgRect &Rect);
void WriteIniRect(TCustomIniFile &Ini, const QString &Section, const QString &Key, const TCfgRect &Rect);
void ReadIniFileRect(const QString &IniFileName, const QString &Section, const QString &Key, TCfgRect &Rect);
void WriteIniFileRect(const QString &IniFileName, const QString &Section, const QString &Key, const TCfgRect &Rect);
// Keeps the size, moves the rectangle inside Width x Height (at least 10 wide and high).
void FitRectToArea(TCfgRect &Rect, int Width, int Height);
// The desktop work area that ReadIniRect fits into. The configuration knows
// no screens: the program sets its primary screen's work area at start (and
// when it changes); until then 1024 x 768.
void SetDesktopWorkArea(int Width, int Height);
bool ReadIniFileBool(const QString &IniFileName, const QString &Section, const QString &Key, bool Default);
void WriteIniFileBool(const QString &IniFileName, const QString &Section, const QString &Key, bool Value);
int ReadIniFileInteger(const QString &IniFileName, const QString &Section, const QString &Key, int Default);
void WriteIniFileInteger(const QString &IniFileName, const QString &Section, const QString &Key, int Value);

// [MDI] positions "left,top,width,height".
bool ReadMDIPosition(const QString &Name, TCfgWindowPos &Position);
void WriteMDIPosition(const QString &Name, const TCfgWindowPos &Position);
// N + 1 positions under "00", "01", ...
void ReadMDIPositions(TCfgWindowPos *Positions, int N);
void WriteMDIPositions(const TCfgWindowPos *Positions, int N);

void ReadEditorHistory(TCfgEditorHistory &History);
void WriteEditorHistory(const TCfgEditorHistory &History);
void ReadFileHistory(QString (&Files)[9]);
void AddFileHistory(const QString &FileName);                 // blocked-aware
void ReadPathHistory(QStringList &List);
void WritePathHistory(const QStringList &List);
void ReadDialogPath(const QString &Key, QStringList *List, QString &Folder);
void WriteDialogPath(const QString &Key, const QString &FileName, const QStringList *List);
QString ReadLoadPath(QStringList *History);
QString ReadSavePath(QStringList *History);
void WriteLoadPath(const QString &FileName, const QStringList *History);
void WriteSavePath(const QString &FileName, const QStringList *History);
QString ReadLastURL();
void WriteLastURL(const QString &URL);
QString ReadLastRadioURL();
void WriteLastRadioURL(const QString &Address);

void ReadVSTPluginList(QString &Path, QStringList &Names, QStringList &Files);
void WriteVSTPluginList(const QString &Path, const QStringList &Names, const QStringList &Files);

// Compares [Install] Version with the program's; a different one asks whether
// to reset the settings. Returns the stored version number, 0 when there is
// none that parses.
int CheckCfgVersion();
void WriteInstallVersion();                                   // blocked-aware
