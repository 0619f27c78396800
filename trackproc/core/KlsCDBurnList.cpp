#include "trackproc/core/KlsCDBurnList.h"

#include "platform/core/IniFile.h"

#include <QFile>

namespace {

constexpr int MaxListTracks = 99;

QString TrackSection(int Number) { return QStringLiteral("Track%1").arg(Number, 2, 10, QLatin1Char('0')); }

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
    // A name a line cannot hold as it is would reach the burner as another
    // file; the list is left as it was.
    for (int i = 0; i < std::min<int>(int(FileNames.size()), MaxListTracks); ++i)
        if (TIniFile::StoredText(FileNames[i]) != FileNames[i])
            return false;
    if (Mode == 0)
        QFile::remove(ListFileName);
    TIniFile ini(ListFileName);
    int last = 0;
    QStringList known; // lower case: one file in any letter case
    if (Mode == 0) {
        if (!ini.WriteSection(QStringLiteral("CD"),
                              {{QStringLiteral("Title"), CDTitle}, {QStringLiteral("Artist"), CDArtist}}))
            return false;
    } else {
        for (int n = 1; n <= MaxListTracks; ++n) {
            if (!ini.SectionExists(TrackSection(n)))
                continue;
            last = n;
            const QString file = ini.ReadString(TrackSection(n), QStringLiteral("File"), QString());
            if (!file.isEmpty())
                known.append(file.toLower());
        }
    }

    const int count = std::min<int>(int(FileNames.size()), MaxListTracks);
    QList<int> actions;
    for (int i = 0; i < count; ++i) {
        int action = cdblWrite;
        if (Mode == 1) {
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
        }
        actions.append(action);
    }
    for (int i = 0; i < count && last < MaxListTracks; ++i) {
        if (actions[i] != cdblWrite)
            continue;
        // One rewrite per section: the file holds every section written so far.
        if (!ini.WriteSection(TrackSection(++last),
                              {{QStringLiteral("File"), FileNames[i]},
                               {QStringLiteral("Title"), i < Titles.size() ? Titles[i] : QString()},
                               {QStringLiteral("Artist"), i < Artists.size() ? Artists[i] : QString()}}))
            return false;
    }
    return true;
}
