#include "trackproc/core/KlsCDBurnList.h"

#include "cdengine/core/CDBurnListFile.h"
#include "platform/core/IniFile.h"

#include <optional>

namespace {

// The burners read no more than this many tracks.
constexpr int MaxListTracks = 99;

// The number of a section named "TrackNN" (any letter case), if it is one.
std::optional<int> TrackNumber(const QString &Section)
{
    for (int n = 1; n <= MaxListTracks; ++n)
        if (Section.compare(CDBurnListSection(n), Qt::CaseInsensitive) == 0)
            return n;
    return std::nullopt;
}

QString Value(const TIniSection &Section, const QString &Key)
{
    for (const auto &k : Section.Keys)
        if (k.first.compare(Key, Qt::CaseInsensitive) == 0)
            return TIniFile::StoredText(k.second).trimmed();
    return {};
}

} // namespace

TKlsCDBurnList::TKlsCDBurnList(QObject *Owner) : QObject(Owner) {}

int TKlsCDBurnList::AddTrack(const QString &FileName, const QString &Title, const QString &Artist)
{
    FileNames.append(FileName);
    Titles.append(Title);
    Artists.append(Artist);
    return int(FileNames.size());
}

bool TKlsCDBurnList::WriteList(const QString &ListFileName, int Mode, const TDuplicateEvent &OnDuplicate)
{
    const int count = std::min<int>(int(FileNames.size()), MaxListTracks);
    // A name a line cannot hold as it is would reach the burner as another
    // file; the list is left as it was.
    for (int i = 0; i < count; ++i)
        if (TIniFile::StoredText(FileNames[i]) != FileNames[i])
            return false;
    auto title = [&](int i) { return i < Titles.size() ? Titles[i] : QString(); };
    auto artist = [&](int i) { return i < Artists.size() ? Artists[i] : QString(); };

    if (Mode == 0) {
        TCDBurnList list;
        list.Title = CDTitle;
        list.Artist = CDArtist;
        for (int i = 0; i < count; ++i)
            list.Tracks.append({i + 1, FileNames[i], title(i), artist(i), 2000});
        // No pauses: the burners give every track their default.
        return WriteCDBurnList(ListFileName, list, false);
    }

    // Appended after the list's highest track section. The caller is asked
    // about files the list holds first; then one replacement of the file,
    // so that a kill or a full disk leaves the list as it was.
    TIniFile ini(ListFileName);
    auto highest = [](const QList<TIniSection> &Sections, QStringList *Known) {
        int last = 0;
        for (const TIniSection &s : Sections) {
            const std::optional<int> n = TrackNumber(TIniFile::StoredText(s.Name).trimmed());
            if (!n)
                continue;
            last = std::max(last, *n);
            const QString file = Value(s, QStringLiteral("File"));
            if (Known && !file.isEmpty())
                Known->append(file.toLower()); // one file in any letter case
        }
        return last;
    };
    QStringList known;
    int room = MaxListTracks - highest(ini.ReadAll(), &known);
    QList<int> chosen;
    for (int i = 0; i < count && int(chosen.size()) < room; ++i) {
        int action = cdblWrite;
        const QString key = FileNames[i].toLower();
        if (!known.contains(key)) {
            known.append(key);
        } else if (!OnDuplicate) {
            action = cdblSkip;
        } else {
            OnDuplicate(this, FileNames[i], action);
            if (action == cdblCancel)
                return false;
        }
        if (action == cdblWrite)
            chosen.append(i);
    }
    if (chosen.isEmpty())
        return true;
    return ini.UpdateAll([&](QList<TIniSection> &Sections) {
        int last = highest(Sections, nullptr);
        for (int i : chosen)
            if (last < MaxListTracks)
                Sections.append({CDBurnListSection(++last),
                                 {{QStringLiteral("File"), FileNames[i]},
                                  {QStringLiteral("Title"), title(i)},
                                  {QStringLiteral("Artist"), artist(i)}}});
    });
}
