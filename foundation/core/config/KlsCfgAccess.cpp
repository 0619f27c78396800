/*
 * Reads and writes single settings, window rectangles, histories and the plug-in list, opening the
 * ini anew for each call. Most writers use a local TCacheIniFile, whose destructor applies the
 * queued changes in one rewrite, so their values reach the file when the function returns. Some
 * writers stop while configuration writes are blocked and others write regardless, so check which
 * kind you are changing. Rectangles and positions share one text form of four numbers.
 * CheckCfgVersion compares the stored version with the program's and starts the reset dialogue
 * when they differ.
 */
#include "foundation/core/config/KlsCfgAccess.h"

#include "foundation/core/config/CacheIniFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsSupport.h"
#include "platform/core/Clock.h"
#include "foundation/core/config/KlsVersion.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kFlags = QStringLiteral("Flags");
const QString kMDI = QStringLiteral("MDI");
const QString kFileHistory = QStringLiteral("FileHistory");
const QString kEditorHistory = QStringLiteral("EditorHistory");
const QString kPathHistory = QStringLiteral("PathHistory");
const QString kURLHistory = QStringLiteral("URLHistory");
const QString kVST = QStringLiteral("VSTPlugins");
const QString kInstall = QStringLiteral("Install");

// The writers of a TCfg member that ask this do so before they change the record, so a blocked
// call leaves both record and file as they were.
bool blocked()
{
    return KlsCfgFlags.CfgWritesBlocked;
}

// Window coordinates and sizes from the file are held to this range, far
// beyond any desktop, so that their sums and differences cannot overflow
// whatever a hand or a broken disk left in the file.
constexpr int32_t CoordLimit = 1 << 24;

// The limit is 16777216, so even the two extremes lie only 33554432 apart, well inside 32 bits.
int32_t saneCoord(int32_t Value)
{
    return std::clamp(Value, -CoordLimit, CoordLimit);
}

// Four comma-separated decimal integers: the first three before the first,
// second and third comma, the last the rest; each held to the sane range.
bool parseFour(const QString &Text, int32_t (&Out)[4])
{
    const QStringList parts = Text.split(QLatin1Char(','));
    if (parts.size() < 4)
        return false;
    // Extra commas end up in the last field and make it fail as a number: "1,2,3,4,5" leaves "4,5"
    // and the whole text is refused.
    const QString last = parts.mid(3).join(QLatin1Char(','));
    const QString fields[4] = {parts[0], parts[1], parts[2], last};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // On failure Out may be partly overwritten, so callers use it only when the result is
        // true.
        Out[i] = saneCoord(fields[i].trimmed().toInt(&ok));
        if (!ok)
            return false;
    }
    return true;
}

// Writes the form parseFour reads back.
QString joinFour(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// The desktop's work area as the program last set it; until then a common one.
int workAreaWidth = 1024;
int workAreaHeight = 768;

// Moves a span into 0 to Extent - 1 and keeps its size. With an extent of 1024, 1000 to 1200
// becomes 823 to 1023, and -50 to 100 becomes 0 to 150.
void fitAxis(int32_t &Lo, int32_t &Hi, int Extent)
{
    Lo = saneCoord(Lo);
    Hi = saneCoord(Hi);
    // Taken before either edge moves, as the end is rebuilt from it below.
    const int32_t size = Hi - Lo;
    if (Lo < 0)
        Lo = 0;
    if (Hi > Extent - 1) {
        Hi = Extent - 1;
        Lo = Hi - size;
        if (Lo < 0)
            Lo = 0;
    }
    // A span larger than the extent starts at 0 and keeps its size, so its end may lie past the
    // area. Anything shorter than 10, an inverted span included, becomes 10.
    Hi = Lo + (size < 10 ? 10 : size);
}

// Stores a device with its name beside its index, by which a later read
// finds it again after the device list changed.
void writeDevice(TCfg &Cfg, int32_t TCfg::*Field, QString TCfg::*NameField, int Index,
                 QString (*NameOf)(int Index, int Mode))
{
    if (blocked())
        return;
    Cfg.*Field = Index;
    // The name is looked up under the record's DriverMode, which therefore has to be current
    // before a device is stored.
    Cfg.*NameField = NameOf(Index, Cfg.DriverMode);
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgDevice(ini, Cfg, Field);
}

QString folderOf(const QString &FileName)
{
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    // The slash stays: "/music/a.wav" gives "/music/", and a name without a slash gives an empty
    // text.
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

} // namespace

// ---- single keys ----

int ReadDriverMode()
{
    TIniFile ini(CfgIniFileName());
    return ReadCfgKey(ini, &TCfg::DriverMode);
}

int ReadToolWindowsMode()
{
    // Once the configuration has been read, the cached value saves opening the file; before that
    // the whole record is loaded.
    if (CfgReadOnce())
        return KlsCfgFlags.CachedToolWindows;
    TCfg cfg;
    ReadCfg(cfg);
    return cfg.ToolWindows;
}

int ReadPlayBits()
{
    TIniFile ini(CfgIniFileName());
    return ReadCfgKey(ini, &TCfg::PlayBits);
}

int ReadPlaybackDevice()
{
    // Loads the whole record instead of the single key, since a stored index alone may no longer
    // fit the device list.
    TCfg cfg;
    ReadCfg(cfg);
    return cfg.PlaybackDevice;
}

QString ReadRecorderFileName()
{
    const QString name =
        TIniFile(CfgIniFileName()).ReadString(QStringLiteral("Recorder"), QStringLiteral("FileName"), QString());
    // A key that is present but empty gets the fallback too, which a default passed to ReadString
    // might not cover.
    return name.isEmpty() ? QStringLiteral("Recorder") : name;
}

void WriteRecorderFileName(const QString &Name)
{
    // The temporary object dies at the end of this statement, and its destructor writes the change
    // to the file.
    TCacheIniFile(CfgIniFileName()).WriteString(QStringLiteral("Recorder"), QStringLiteral("FileName"), Name);
}

bool ReadExtraEditorHints()
{
    TIniFile ini(CfgIniFileName());
    return ReadCfgKey(ini, &TCfg::ExtraEditorHints);
}

bool ReadMDIChildMaximized()
{
    return TIniFile(CfgIniFileName()).ReadBool(kFlags, QStringLiteral("MDIChildMaximized"), false);
}

void WriteMDIChildMaximized(bool Maximized)
{
    TCacheIniFile(CfgIniFileName()).WriteBool(kFlags, QStringLiteral("MDIChildMaximized"), Maximized);
}

int ReadToolDockHeight()
{
    return TIniFile(CfgIniFileName()).ReadInteger(QStringLiteral("Window"), QStringLiteral("ToolDockHeight"), 150);
}

void WriteToolDockHeight(int Height)
{
    TCacheIniFile(CfgIniFileName()).WriteInteger(QStringLiteral("Window"), QStringLiteral("ToolDockHeight"), Height);
}

bool ReadWarnMultipleInstance()
{
    TIniFile ini(CfgIniFileName());
    return ReadCfgKey(ini, &TCfg::WarnMultipleInstance);
}

int ReadSuiteLanguage()
{
    TIniFile ini(SuiteIniFileName());
    // Reads the shared suite ini, not this program's own, and folds any value but 0 to 1.
    return ReadCfgKey(ini, &TCfg::Language) == 0 ? 0 : 1;
}

bool TempFileLimitStored()
{
    TIniFile ini(CfgIniFileName());
    // The value alone cannot tell this, as a missing key reads as a default.
    return CfgKeyStored(ini, &TCfg::TempFileLimit);
}

void WriteStartupWarning(TCfg &Cfg, bool Value)
{
    if (blocked())
        return;
    Cfg.StartupWarning = Value;
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgKey(ini, Cfg, &TCfg::StartupWarning);
}

void WriteTransposerSettings(TCfg &Cfg, int Mode, int Quality)
{
    Cfg.TransposerMode = Mode;
    Cfg.TransposerQuality = Quality;
    // One object for both keys, so that mode and quality reach the file in the same rewrite.
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgKey(ini, Cfg, &TCfg::TransposerMode);
    WriteCfgKey(ini, Cfg, &TCfg::TransposerQuality);
}

void WriteFilterWindowsVisible(TCfg &Cfg, bool Visible)
{
    Cfg.FilterWindowsVisible = Visible;
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgKey(ini, Cfg, &TCfg::FilterWindowsVisible);
}

void WritePlaybackDevice(TCfg &Cfg, int Index)
{
    writeDevice(Cfg, &TCfg::PlaybackDevice, &TCfg::PlaybackDeviceStr, Index, GetPlaybackDeviceName);
}

void WriteRecorderDevice(TCfg &Cfg, int Index)
{
    writeDevice(Cfg, &TCfg::RecorderDevice, &TCfg::RecorderDeviceStr, Index, GetCaptureDeviceName);
}

void WriteMainControlPanelAlignTop(TCfg &Cfg, bool Value)
{
    if (blocked())
        return;
    Cfg.MainControlPanelAlignTop = Value;
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgKey(ini, Cfg, &TCfg::MainControlPanelAlignTop);
}

void WriteOpenDialogAutoPlay(TCfg &Cfg, bool Value)
{
    if (blocked())
        return;
    Cfg.OpenDialogAutoPlay = Value;
    TCacheIniFile ini(CfgIniFileName());
    WriteCfgKey(ini, Cfg, &TCfg::OpenDialogAutoPlay);
}

// ---- rectangles and positions ----

void SetDesktopWorkArea(int Width, int Height)
{
    // Call this before stored rectangles are read: IniRectFromText fits them to the area known at
    // that moment.
    workAreaWidth = Width;
    workAreaHeight = Height;
}

// The axes are fitted independently, so a move along one leaves the other as it was.
void FitRectToArea(TCfgRect &Rect, int Width, int Height)
{
    fitAxis(Rect.Left, Rect.Right, Width);
    fitAxis(Rect.Top, Rect.Bottom, Height);
}

TCfgRect IniRectFromText(const QString &Text)
{
    int32_t v[4];
    TCfgRect rect;
    // Each side must span at least 20, or the text is dropped and the default rectangle is used:
    // "100,100,110,400" is only 10 wide. The sums cannot overflow because parseFour has clamped
    // the values.
    if (parseFour(Text, v) && v[2] >= v[0] + 20 && v[3] >= v[1] + 20)
        rect = {v[0], v[1], v[2], v[3]};
    // The default rectangle is fitted as well, since it may not suit the present work area either.
    FitRectToArea(rect, workAreaWidth, workAreaHeight);
    return rect;
}

QString IniRectText(const TCfgRect &Rect)
{
    return joinFour(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

void ReadIniRect(TCustomIniFile &Ini, const QString &Section, const QString &Key, TCfgRect &Rect)
{
    // A missing key reads as an empty text, which does not parse and so yields the fitted default.
    Rect = IniRectFromText(Ini.ReadString(Section, Key, QString()));
}

void WriteIniRect(TCustomIniFile &Ini, const QString &Section, const QString &Key, const TCfgRect &Rect)
{
    if (blocked())
        return;
    Ini.WriteString(Section, Key, IniRectText(Rect));
}

void ReadIniFileRect(const QString &IniFileName, const QString &Section, const QString &Key, TCfgRect &Rect)
{
    TIniFile ini(IniFileName);
    ReadIniRect(ini, Section, Key, Rect);
}

void WriteIniFileRect(const QString &IniFileName, const QString &Section, const QString &Key, const TCfgRect &Rect)
{
    // Asked here as well as in WriteIniRect, so that a blocked call does not even set up the ini
    // object.
    if (blocked())
        return;
    TCacheIniFile ini(IniFileName);
    WriteIniRect(ini, Section, Key, Rect);
}

bool ReadIniFileBool(const QString &IniFileName, const QString &Section, const QString &Key, bool Default)
{
    return TIniFile(IniFileName).ReadBool(Section, Key, Default);
}

void WriteIniFileBool(const QString &IniFileName, const QString &Section, const QString &Key, bool Value)
{
    TCacheIniFile(IniFileName).WriteBool(Section, Key, Value);
}

int ReadIniFileInteger(const QString &IniFileName, const QString &Section, const QString &Key, int Default)
{
    return TIniFile(IniFileName).ReadInteger(Section, Key, Default);
}

void WriteIniFileInteger(const QString &IniFileName, const QString &Section, const QString &Key, int Value)
{
    TCacheIniFile(IniFileName).WriteInteger(Section, Key, Value);
}

bool ReadMDIPosition(const QString &Name, TCfgWindowPos &Position)
{
    // Cleared first, so that after a false result the caller holds a default position and not an
    // old one.
    Position = {};
    int32_t v[4];
    // The last two numbers are width and height here, not right and bottom edges as in a
    // rectangle; each must be at least 10.
    if (!parseFour(TIniFile(CfgIniFileName()).ReadString(kMDI, Name, QString()), v) || v[2] < 10 || v[3] < 10)
        return false;
    Position = {v[0], v[1], v[2], v[3]};
    return true;
}

void WriteMDIPosition(const QString &Name, const TCfgWindowPos &Position)
{
    TCacheIniFile ini(CfgIniFileName());
    // A size below 1 means there is no position to keep. Deleting the key makes the next
    // ReadMDIPosition return false.
    if (Position.Width < 1 || Position.Height < 1)
        ini.DeleteKey(kMDI, Name);
    else
        ini.WriteString(kMDI, Name, joinFour(Position.Left, Position.Top, Position.Width, Position.Height));
}

void ReadMDIPositions(TCfgWindowPos *Positions, int N)
{
    // N is the last index, not the count, so the array needs N + 1 items. The keys are "00", "01"
    // and so on.
    for (int i = 0; i <= N; ++i)
        ReadMDIPosition(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), Positions[i]);
}

void WriteMDIPositions(const TCfgWindowPos *Positions, int N)
{
    // A single object collects all positions for one rewrite, where a call to WriteMDIPosition for
    // each would rewrite the file again and again.
    TCacheIniFile ini(CfgIniFileName());
    for (int i = 0; i <= N; ++i) {
        const QString key = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        const TCfgWindowPos &p = Positions[i];
        if (p.Width < 1 || p.Height < 1)
            ini.DeleteKey(kMDI, key);
        else
            ini.WriteString(kMDI, key, joinFour(p.Left, p.Top, p.Width, p.Height));
    }
}

// ---- histories ----

void ReadEditorHistory(TCfgEditorHistory &History)
{
    History.clear();
    TIniFile ini(CfgIniFileName());
    for (int i = 0; i < 100; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        TCfgEditorHistoryItem item;
        item.File = ini.ReadString(kEditorHistory, QStringLiteral("File") + n, QString());
        // Empty slots are skipped, so an item's place in the list can differ from its number in
        // the file.
        if (item.File.isEmpty())
            continue;
        // -1 stands for a missing coordinate, which is also what the other three read as when only
        // the left edge was stored.
        item.Left = ini.ReadInteger(kEditorHistory, QStringLiteral("Left") + n, -1);
        item.Top = ini.ReadInteger(kEditorHistory, QStringLiteral("Top") + n, -1);
        item.Width = ini.ReadInteger(kEditorHistory, QStringLiteral("Width") + n, -1);
        item.Height = ini.ReadInteger(kEditorHistory, QStringLiteral("Height") + n, -1);
        History.append(item);
    }
}

void WriteEditorHistory(const TCfgEditorHistory &History)
{
    TCacheIniFile ini(CfgIniFileName());
    // Erased first, or the slots past the end of a shorter list would keep their old entries.
    ini.EraseSection(kEditorHistory);
    // The cap matches the 100 slots, 00 to 99, that the reader looks at.
    for (int i = 0; i < History.size() && i < 100; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        const auto &item = History[i];
        ini.WriteString(kEditorHistory, QStringLiteral("File") + n, item.File);
        // The left edge is written in any case. The test that follows widens it to 64 bits because
        // the smallest 32-bit integer has no positive counterpart for abs.
        ini.WriteInteger(kEditorHistory, QStringLiteral("Left") + n, item.Left);
        // A window parked far off the screen keeps only its left edge.
        if (std::abs(int64_t(item.Left)) < 99999) {
            ini.WriteInteger(kEditorHistory, QStringLiteral("Top") + n, item.Top);
            ini.WriteInteger(kEditorHistory, QStringLiteral("Width") + n, item.Width);
            ini.WriteInteger(kEditorHistory, QStringLiteral("Height") + n, item.Height);
        }
    }
}

// Besides reading, this tidies the stored list when a file has vanished. With File1 = a, File2 = a
// vanished file and File3 = c, the caller gets a and c in the first two places, and the ini then
// holds them as File1 and File2.
void ReadFileHistory(QString (&Files)[9])
{
    TIniFile ini(CfgIniFileName());
    int kept = 0;
    bool missing = false;
    for (auto &f : Files)
        f.clear();
    for (int i = 1; i <= 9; ++i) {
        const QString name = ini.ReadString(kFileHistory, QStringLiteral("File%1").arg(i), QString());
        if (name.isEmpty())
            continue;
        if (QFileInfo(name).isFile())
            Files[kept++] = name;
        else
            missing = true;
    }
    // Empty slots alone do not cause a rewrite; only a name whose file is gone does.
    if (!missing)
        return;
    // All nine keys go before the kept names are written, so that no old name stays behind in a
    // higher slot.
    for (int i = 1; i <= 9; ++i)
        ini.DeleteKey(kFileHistory, QStringLiteral("File%1").arg(i));
    for (int i = 0; i < kept; ++i)
        ini.WriteString(kFileHistory, QStringLiteral("File%1").arg(i + 1), Files[i]);
}

void AddFileHistory(const QString &FileName)
{
    if (blocked() || FileName.isEmpty())
        return;
    QString files[9];
    // Read before the cache object is opened, because this call may itself rewrite the list in the
    // file.
    ReadFileHistory(files);
    // The new name goes to the front and its older occurrence is left out below, so opening a file
    // again moves it to the top.
    QStringList list{FileName};
    // Names differing only in case are different files here.
    for (const auto &f : files)
        if (!f.isEmpty() && f != FileName)
            list.append(f);
    TCacheIniFile ini(CfgIniFileName());
    // With nine other names the list has ten entries; only nine are written and the oldest drops
    // out.
    for (int i = 0; i < 9; ++i) {
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (i < list.size())
            ini.WriteString(kFileHistory, key, list[i]);
        else
            ini.DeleteKey(kFileHistory, key);
    }
}

void ReadPathHistory(QStringList &List)
{
    List.clear();
    TIniFile ini(CfgIniFileName());
    for (int i = 0; i < 10; ++i) {
        const QString folder = ini.ReadString(kPathHistory, QStringLiteral("Dialog%1").arg(i), QString());
        // A folder that is gone is only left out of the list; unlike in ReadFileHistory, its key
        // stays in the file.
        if (!folder.isEmpty() && FolderExists(folder))
            List.append(folder);
    }
}

static void writePathHistory(TCustomIniFile &Ini, const QStringList &List)
{
    // Of the first ten, those that still exist, closed up; the keys past the
    // last one written keep what they held.
    int n = 0;
    for (int i = 0; i < List.size() && i < 10; ++i)
        if (FolderExists(List[i]))
            Ini.WriteString(kPathHistory, QStringLiteral("Dialog%1").arg(n++), List[i]);
}

void WritePathHistory(const QStringList &List)
{
    TCacheIniFile ini(CfgIniFileName());
    writePathHistory(ini, List);
}

void ReadDialogPath(const QString &Key, QStringList *List, QString &Folder)
{
    Folder = TIniFile(CfgIniFileName()).ReadString(kPathHistory, Key, QString());
    // A folder that no longer exists is handed back as an empty text, so callers have to cope with
    // having no starting folder.
    if (!Folder.isEmpty() && !FolderExists(Folder))
        Folder.clear();
    // The list is optional: pass null to get the folder alone.
    if (List)
        ReadPathHistory(*List);
}

void WriteDialogPath(const QString &Key, const QString &FileName, const QStringList *List)
{
    TCacheIniFile ini(CfgIniFileName());
    // Only the folder part is stored, so FileName may be a full file path or a folder ending in
    // "/".
    ini.WriteString(kPathHistory, Key, folderOf(FileName));
    if (List)
        writePathHistory(ini, *List);
}

// Loading and saving each remember their own folder, but both share the one list of Dialog keys.
QString ReadLoadPath(QStringList *History)
{
    QString folder;
    ReadDialogPath(QStringLiteral("Load"), History, folder);
    return folder;
}

QString ReadSavePath(QStringList *History)
{
    QString folder;
    ReadDialogPath(QStringLiteral("Save"), History, folder);
    return folder;
}

void WriteLoadPath(const QString &FileName, const QStringList *History)
{
    WriteDialogPath(QStringLiteral("Load"), FileName, History);
}

void WriteSavePath(const QString &FileName, const QStringList *History)
{
    WriteDialogPath(QStringLiteral("Save"), FileName, History);
}

QString ReadLastURL()
{
    return TIniFile(CfgIniFileName()).ReadString(kURLHistory, QStringLiteral("URL"), QString());
}

void WriteLastURL(const QString &URL)
{
    TCacheIniFile(CfgIniFileName()).WriteString(kURLHistory, QStringLiteral("URL"), URL);
}

QString ReadLastRadioURL()
{
    return TIniFile(CfgIniFileName()).ReadString(kURLHistory, QStringLiteral("Radio"), QString());
}

void WriteLastRadioURL(const QString &Address)
{
    TCacheIniFile(CfgIniFileName()).WriteString(kURLHistory, QStringLiteral("Radio"), Address);
}

// ---- VST list ----

void ReadVSTPluginList(QString &Path, QStringList &Names, QStringList &Files)
{
    Names.clear();
    Files.clear();
    TIniFile ini(CfgIniFileName());
    Path = ini.ReadString(kVST, QStringLiteral("Path"), QString());
    // Without a Count the list is empty, even if File keys are present. Numbering starts at 1 with
    // four digits, as in "File0001".
    const int count = ini.ReadInteger(kVST, QStringLiteral("Count"), 0);
    for (int i = 1; i <= count; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString file = ini.ReadString(kVST, QStringLiteral("File") + n, QString());
        // Entries whose file is gone are skipped and the rest close up, so a list position need
        // not equal the stored number.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        QString name = ini.ReadString(kVST, QStringLiteral("Name") + n, QString());
        if (name.isEmpty())
            name = QFileInfo(file).fileName();
        // File and name are appended together, so the same index in both lists means the same
        // plug-in.
        Files.append(file);
        Names.append(name);
    }
}

void WriteVSTPluginList(const QString &Path, const QStringList &Names, const QStringList &Files)
{
    TCacheIniFile ini(CfgIniFileName());
    // Removes the old numbered keys as well, which a shorter new list would otherwise leave in the
    // file.
    ini.EraseSection(kVST);
    ini.WriteString(kVST, QStringLiteral("Path"), Path);
    ini.WriteInteger(kVST, QStringLiteral("Count"), int(Files.size()));
    for (int i = 0; i < Files.size(); ++i) {
        const QString n = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        ini.WriteString(kVST, QStringLiteral("File") + n, Files[i]);
        // Names may be shorter than Files. The missing ones are stored empty, and the reader then
        // shows the file name instead.
        ini.WriteString(kVST, QStringLiteral("Name") + n, i < Names.size() ? Names[i] : QString());
    }
}

// ---- version check ----

void WriteInstallVersion()
{
    if (blocked())
        return;
    TCacheIniFile ini(CfgIniFileName());
    ini.WriteString(kInstall, QStringLiteral("Version"), GetVersionText());
    // Back to 0, so the next version change shows the plain warning unless something sets the key
    // again.
    ini.WriteInteger(kInstall, QStringLiteral("Updated"), 0);
}

static void resetSettings(bool Updated)
{
    TCfg cfg;
    // Read before anything is deleted: after the file is removed this record is the only copy of
    // the general settings, and WriteCfg puts it back.
    ReadCfg(cfg);
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    const QString ini = CfgIniFileName();
    bool reset = false;
    // Without an ini there is nothing to reset, so no question is asked.
    if (QFileInfo::exists(ini)) {
        QStringList parts;
        if (Updated)
            parts << texts.GetText(QStringLiteral("WarnVersionUpdate01"));
        for (int i = 1; i <= 4; ++i)
            parts << texts.GetText(QStringLiteral("WarnVersion0%1").arg(i));
        const QString caption = texts.GetText(Updated ? QStringLiteral("WarnVersionUpdate02") : QStringLiteral("WarnVersion05"));
        reset = kls::messageBox(parts.join(QStringLiteral("\n\n")), caption, kls::MsgButtons::YesNo,
                                kls::MsgIcon::Warning, 1) == kls::MsgResult::Yes;
    }
    if (reset) {
        // Every section the record does not cover goes; the general settings stay.
        QFile::remove(ini);
        kls::clock().sleep(2000);
        WriteInstallVersion();
        WriteCfg(cfg);
    } else {
        // On a refusal the version is still brought up to date, so the question does not return at
        // the next start.
        WriteInstallVersion();
    }
    // Done whatever the answer was. It has to follow WriteCfg, since the restored record may bring
    // back the background keys deleted here.
    TCacheIniFile after(ini);
    after.EraseSection(QStringLiteral("Window"));
    after.EraseSection(kEditorHistory);
    DeleteCfgKey(after, &TCfg::BkImage);
    DeleteCfgKey(after, &TCfg::BkColor);
    DeleteCfgKey(after, &TCfg::BkColorSystem);
    DeleteCfgKey(after, &TCfg::BkImageFile);
}

// Returns the version number found in the file before any reset, or 0 when there is none or it
// cannot be read; in that case no reset is offered.
int CheckCfgVersion()
{
    TIniFile ini(CfgIniFileName());
    const QString version = ini.ReadString(kInstall, QStringLiteral("Version"), QString()).left(10);
    const int updated = ini.ReadInteger(kInstall, QStringLiteral("Updated"), 0);
    const int dot = version.indexOf(QLatin1Char('.'));
    if (version.isEmpty() || dot < 0)
        return 0;
    bool okMajor = false, okMinor = false;
    // The minor part is a whole number, not a decimal fraction: "3.07" and "3.7" both give 307.
    // "3.45.2" fails because "45.2" is no integer.
    const int major = version.left(dot).toInt(&okMajor);
    const int minor = version.mid(dot + 1).toInt(&okMinor);
    if (!okMajor || major < 0 || !okMinor || minor < 0 || minor > 99)
        return 0;
    // A major number this large is no version of ours either way.
    const int number = std::min(major, 9999999) * 100 + minor;
    // Any difference counts, so an ini from a newer version leads to the question just like one
    // from an older version.
    if (number != KlsVersionNumber)
        resetSettings(updated != 0);
    return number;
}
