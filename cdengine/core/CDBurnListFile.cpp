/*
 * Reads, writes and extends CD track lists kept as ini text, with one CD section and a numbered
 * section for each track. Reading takes in a bounded number of bytes, keeps only the list's own
 * sections and sorts the tracks by number. Writing numbers the tracks afresh from 1 and replaces
 * the file as a whole, while appending updates the existing file and counts on from its highest
 * number. Both refuse tracks whose file names the ini form would change.
 */
#include "cdengine/core/CDBurnListFile.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr qint64 MaxListBytes = 4 * 1024 * 1024;
// 5999 seconds, that is 99 minutes and 59 seconds.
constexpr int MaxPauseMs = 5999 * 1000;
constexpr int DefaultPauseMs = 2000;

const QString KeyFile = QStringLiteral("File");
const QString KeyTitle = QStringLiteral("Title");
const QString KeyArtist = QStringLiteral("Artist");
const QString KeyPause = QStringLiteral("Pause");
const QString SectionCD = QStringLiteral("CD");

// Text the ini reader can make sense of: no NUL bytes.
bool LooksLikeText(const QByteArray &Bytes) { return !Bytes.contains('\0'); }

// The number of a section named "TrackNN" (any letter case), else 0.
int TrackNumber(const QString &Section)
{
    // Compares with the names CDBurnListSection builds, so "track07" gives 7 but "Track7", without
    // the zero, gives 0.
    for (int n = 1; n <= CDBurnListMaxTracks; ++n)
        if (Section.compare(CDBurnListSection(n), Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

// The first value of Key in Section, as the ini reader gives it.
QString Value(const TIniSection &Section, const QString &Key)
{
    for (const auto &k : Section.Keys)
        if (k.first.compare(Key, Qt::CaseInsensitive) == 0)
            return TIniFile::StoredText(k.second).trimmed();
    return {};
}

// Gives the highest track number, not a count: Track01 and Track05 give 5. Files may be null; a
// track without a file name still counts for the number but adds nothing to Files.
int LastTrack(const QList<TIniSection> &Sections, QStringList *Files)
{
    int last = 0;
    for (const TIniSection &s : Sections) {
        const int n = TrackNumber(TIniFile::StoredText(s.Name).trimmed());
        if (n == 0)
            continue;
        last = std::max(last, n);
        const QString file = Value(s, KeyFile);
        if (Files && !file.isEmpty())
            Files->append(file);
    }
    return last;
}

} // namespace

// A name a line cannot hold as it is would be read back as another file.
bool CDBurnListCanHold(const QList<TCDBurnListEntry> &Tracks)
{
    for (int i = 0; i < Tracks.size() && i < CDBurnListMaxTracks; ++i)
        if (TIniFile::StoredText(Tracks[i].File) != Tracks[i].File)
            return false;
    return true;
}

bool CDBurnListIsTemporary(const QString &FileName) { return FileName.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive); }

bool CDBurnListIsHandOver(const QString &FileName)
{
    // The prefix is looked for in the bare name only: "lists/~kls5.tmp" passes, "~kls5/list.tmp"
    // does not.
    return CDBurnListIsTemporary(FileName) &&
           QFileInfo(FileName).fileName().startsWith(QLatin1String("~kls"), Qt::CaseInsensitive);
}

// Padded to two digits: 7 becomes "Track07", 12 becomes "Track12".
QString CDBurnListSection(int Number) { return QStringLiteral("Track%1").arg(Number, 2, 10, QLatin1Char('0')); }

TCDBurnListError ReadCDBurnList(const QString &FileName, TCDBurnList &List)
{
    // Emptied before anything can fail, so a caller never keeps the tracks of an earlier list
    // after an error.
    List = TCDBurnList();
    QFile file(FileName);
    // Turns away a large file before reading it. The bytes are counted again below, since the size
    // reported here need not be what the reads deliver.
    if (QFileInfo(FileName).size() > MaxListBytes)
        return TCDBurnListError::NotAList;
    if (!file.open(QIODevice::ReadOnly))
        return TCDBurnListError::CannotRead;
    // In pieces: one read of the whole limit took (and cleared) four
    // megabytes for every list of a few hundred bytes.
    QByteArray bytes;
    // May pass the limit by at most one piece, which is enough for the test below to notice it.
    while (bytes.size() <= MaxListBytes) {
        const QByteArray piece = file.read(64 * 1024);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    file.close();
    if (!LooksLikeText(bytes) || bytes.size() > MaxListBytes)
        return TCDBurnListError::NotAList;

    // Only the list's own sections are kept: a file of junk sections costs
    // no more memory than the list it may hold.
    const QList<TIniSection> sections = TIniFile::ReadText(
        bytes,
        [](const QString &Name) {
            const QString name = TIniFile::StoredText(Name);
            return name.compare(SectionCD, Qt::CaseInsensitive) == 0 || TrackNumber(name) != 0;
        },
        {KeyFile, KeyTitle, KeyArtist, KeyPause});
    bytes.clear();
    bool hasCd = false;
    QList<TCDBurnListEntry> tracks;
    for (const TIniSection &s : sections) {
        const QString name = TIniFile::StoredText(s.Name);
        if (name.compare(SectionCD, Qt::CaseInsensitive) == 0) {
            hasCd = true;
            List.Title = Value(s, KeyTitle);
            List.Artist = Value(s, KeyArtist);
            continue;
        }
        TCDBurnListEntry entry;
        entry.Number = TrackNumber(name);
        entry.File = Value(s, KeyFile);
        entry.Title = Value(s, KeyTitle);
        entry.Artist = Value(s, KeyArtist);
        bool ok = false;
        const int ms = Value(s, KeyPause).toInt(&ok);
        // A missing, unreadable or out-of-range pause becomes 2000 ms: "3500" stays 3500, while
        // "-1" and "6000000" give 2000.
        entry.Pause = ok && ms >= 0 && ms <= MaxPauseMs ? ms : DefaultPauseMs;
        tracks.append(entry);
    }
    // In the order of their numbers, whatever the file's order.
    std::sort(tracks.begin(), tracks.end(),
              [](const TCDBurnListEntry &a, const TCDBurnListEntry &b) { return a.Number < b.Number; });
    List.Tracks = tracks;
    // A CD section alone is a valid list without tracks.
    if (!hasCd && List.Tracks.isEmpty())
        return TCDBurnListError::NotAList;
    return TCDBurnListError::None;
}

bool WriteCDBurnList(const QString &FileName, const TCDBurnList &List, bool WithPauses)
{
    // Checked before any text is built, so a refusal leaves the existing file as it was.
    if (!CDBurnListCanHold(List.Tracks))
        return false;
    QString text;
    auto line = [&text](const QString &Key, const QString &Value) {
        // Titles and artists may be changed by StoredText to fit a line; file names were checked
        // above to pass through it unchanged.
        text += Key + QLatin1Char('=') + TIniFile::StoredText(Value) + QStringLiteral("\r\n");
    };
    text += QLatin1Char('[') + SectionCD + QStringLiteral("]\r\n");
    line(KeyTitle, List.Title);
    line(KeyArtist, List.Artist);
    for (int i = 0; i < List.Tracks.size() && i < CDBurnListMaxTracks; ++i) {
        const TCDBurnListEntry &t = List.Tracks[i];
        // The number comes from the position, not from the entry's Number: tracks read as 3 and 7
        // are written as Track01 and Track02.
        text += QStringLiteral("\r\n[") + CDBurnListSection(i + 1) + QStringLiteral("]\r\n");
        line(KeyFile, t.File);
        line(KeyTitle, t.Title);
        line(KeyArtist, t.Artist);
        if (WithPauses)
            line(KeyPause, QString::number(t.Pause));
    }
    return kls::writeFileAtomically(FileName, text.toUtf8());
}

int CDBurnListLastTrack(const QString &FileName, QStringList *Files)
{
    return LastTrack(TIniFile(FileName).ReadAll(), Files);
}

// An empty Tracks succeeds without touching the file.
bool AppendCDBurnList(const QString &FileName, const QList<TCDBurnListEntry> &Tracks)
{
    if (!CDBurnListCanHold(Tracks))
        return false;
    if (Tracks.isEmpty())
        return true;
    return TIniFile(FileName).UpdateAll([&](QList<TIniSection> &Sections) {
        int last = LastTrack(Sections, nullptr);
        // With Track04 as the last, two new tracks become Track05 and Track06; none is added
        // beyond CDBurnListMaxTracks. No pause is written, so ReadCDBurnList gives these tracks
        // the default.
        for (const TCDBurnListEntry &t : Tracks)
            if (last < CDBurnListMaxTracks)
                Sections.append({CDBurnListSection(++last), {{KeyFile, t.File}, {KeyTitle, t.Title}, {KeyArtist, t.Artist}}});
    });
}
