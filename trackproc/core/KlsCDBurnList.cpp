#include "trackproc/core/KlsCDBurnList.h"

#include "cdengine/core/CDBurnListFile.h"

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
    // Only the first entries a list can hold are considered.
    QList<TCDBurnListEntry> entries;
    for (int i = 0; i < FileNames.size() && i < CDBurnListMaxTracks; ++i)
        entries.append({i + 1, FileNames[i], Titles.value(i), Artists.value(i), 2000});
    // A name a line cannot hold as it is would reach the burner as another
    // file; the list is left as it was, before anyone is asked anything.
    if (!CDBurnListCanHold(entries))
        return false;

    if (Mode == 0) {
        TCDBurnList list;
        list.Title = CDTitle;
        list.Artist = CDArtist;
        list.Tracks = entries;
        // No pauses: the burners give every track their default.
        return WriteCDBurnList(ListFileName, list, false);
    }

    // Appended after the list's highest track section; the caller is asked
    // about files the list holds already (in any letter case), a repeat
    // among the new entries included.
    QStringList known;
    const int room = CDBurnListMaxTracks - CDBurnListLastTrack(ListFileName, &known);
    for (QString &k : known)
        k = k.toLower();
    QList<TCDBurnListEntry> chosen;
    // Every entry is looked at, also past the list's free room: a Cancel
    // there still cancels the whole append.
    for (const TCDBurnListEntry &e : entries) {
        int action = cdblWrite;
        const QString key = e.File.toLower();
        if (!known.contains(key)) {
            known.append(key);
        } else if (!OnDuplicate) {
            action = cdblSkip;
        } else {
            OnDuplicate(this, e.File, action);
            if (action == cdblCancel)
                return false;
        }
        if (action == cdblWrite && chosen.size() < room)
            chosen.append(e);
    }
    return AppendCDBurnList(ListFileName, chosen);
}
