/*
 * Appends file names to one section of an ini file under running three-digit keys. A first pass
 * settles the duplicates through the caller's callback, a second one writes. A cancelled export
 * therefore leaves the section as it was.
 */
#include "trackproc/core/KlsTrackProcessorSongListExport.h"

#include "platform/core/IniFile.h"

namespace {

QString EntryKey(int Number) { return QStringLiteral("_%1").arg(Number, 3, 10, QLatin1Char('0')); }

} // namespace

TSongListExportResult ExportTrackProcessorSongList(const QString &IniFileName, const QString &ListName,
                                                   const QStringList &Files, bool Replace,
                                                   const std::function<int(const QString &File)> &AskDuplicate)
{
    TSongListExportResult result;
    TIniFile ini(IniFileName);
    int last = 0;
    QStringList known; // lower case, entries 1 .. last
    if (Replace) {
        // Erasing leaves last at 0, so no duplicate is asked about below and no cancel can follow
        // the erasure.
        ini.EraseSection(ListName);
    } else {
        const QString none = QStringLiteral("???");
        // Gaps do not end the search: with only _001 and _005 present, last becomes 5 and the next
        // key is _006.
        for (int i = 1; i <= SongListMaxEntries; ++i)
            if (ini.ReadString(ListName, EntryKey(i), none) != none)
                last = i;
        for (int i = 1; i <= last; ++i)
            known << ini.ReadString(ListName, EntryKey(i), QString()).toLower();
    }
    QList<bool> write;
    for (const QString &file : Files) {
        bool yes = true;
        if (last > 0 && known.contains(file.toLower())) {
            // Without a callback duplicates are skipped.
            const int answer = AskDuplicate ? AskDuplicate(file) : 7;
            if (answer == 2) {
                result.Cancelled = true;
                return result;
            }
            yes = answer == 6;
        }
        write << yes;
    }
    // Every number written is one the next export finds again: nothing
    // goes beyond the last three-digit key.
    QList<std::pair<QString, QString>> keys;
    for (int i = 0; i < Files.size(); ++i) {
        if (!write[i])
            continue;
        // From last = 998, three accepted files give one write to _999 and Dropped = 2.
        if (last >= SongListMaxEntries) {
            ++result.Dropped;
            continue;
        }
        ini.WriteString(ListName, EntryKey(++last), Files[i]);
        ++result.Written;
    }
    return result;
}
