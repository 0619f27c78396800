/*
 * Builds what the lookup tool hands over and shows: the data folder's path, the result file of one
 * disc, the language asked for on the command line and the line of a track. WriteFreeDBResult
 * prepares its three sections first and then exchanges them for the old ones in a single update of
 * the file.
 */
#include "freedblookup/core/KlsProspFreedbResult.h"

#include "freedblookup/core/KlsProspFreedbHttp.h"

#include "platform/core/Folders.h"
#include "platform/core/IniFile.h"

#include <QFileInfo>

#include <algorithm>

QString FreeDBDataFolder()
{
    QString base = kls::userDataFolder();
    if (base.isEmpty())
        base = kls::withTrailingSlash(kls::documentsFolder());
    // The parts are joined as they stand, so base and ResultFolder must each bring their own
    // trailing "/".
    return base + QStringLiteral("Klarisonic/") + QLatin1String(klslookup::ResultFolder);
}

namespace {

QString TwoDigits(int Number)
{
    return QStringLiteral("%1").arg(Number, 2, 10, QLatin1Char('0'));
}

} // namespace

bool WriteFreeDBResult(const QString &FileName, const TFreeDBDiscRecord &Record)
{
    const int count = std::min({Record.TrackCount, int(TFreeDBDiscRecord::MaxTracks), klslookup::MaxTracks});
    if (count <= 0)
        return false;

    TIniSection info{QLatin1String(klslookup::InfoSection), {}};
    info.Keys.append({QLatin1String(klslookup::AlbumKey), Record.Album});
    info.Keys.append({QLatin1String(klslookup::GenreKey), Record.Genre});
    // 255 stands for no genre number; the key is then left out instead of written with a false
    // value.
    if (Record.ID3Genre != 255)
        info.Keys.append({QLatin1String(klslookup::ID3GenreKey), QString::number(Record.ID3Genre)});
    info.Keys.append({QLatin1String(klslookup::YearKey), Record.Year});
    TIniSection titles{QLatin1String(klslookup::TitleSection), {}};
    TIniSection lengths{QLatin1String(klslookup::LengthSection), {}};
    for (int i = 0; i < count; ++i) {
        titles.Keys.append({TwoDigits(i + 1), Record.Tracks[i].Title});
        lengths.Keys.append({TwoDigits(i + 1), Record.Tracks[i].Length});
    }

    kls::createFolders(QFileInfo(FileName).absolutePath());
    TIniFile file(FileName);
    // One read and one atomic replacement: the main program polls the file
    // and must never read a disc half written.
    return file.UpdateAll([&](QList<TIniSection> &Sections) {
        // The old sections go as a whole, so a disc with 8 tracks leaves no titles 09 to 12 of an
        // earlier one with 12.
        Sections.removeIf([&](const TIniSection &S) {
            const QString name = TIniFile::StoredText(S.Name);
            return name.compare(info.Name, Qt::CaseInsensitive) == 0 ||
                   name.compare(titles.Name, Qt::CaseInsensitive) == 0 ||
                   name.compare(lengths.Name, Qt::CaseInsensitive) == 0;
        });
        Sections << info << titles << lengths;
    });
}

int FreeDBLanguageSwitch(const QStringList &Arguments, int Default)
{
    for (const QString &argument : Arguments) {
        const QString text = argument.trimmed().toLower();
        if (!text.startsWith(QLatin1String("-lang=")) && !text.startsWith(QLatin1String("/lang=")))
            continue;
        bool ok = false;
        // Both spellings of the switch are 6 characters long. "-lang=1" gives 1, "-lang=7" also 1,
        // and "-lang=x" gives 0, not Default. The first switch found decides.
        const int value = text.mid(6, 10).toInt(&ok);
        if (!ok || value < 0)
            return 0;
        return value >= 2 ? 1 : value;
    }
    return Default;
}

QString FreeDBTrackText(int Number, const TFreeDBTrack &Track)
{
    QString length = Track.Length;
    // "3:45" becomes "03:45", so the titles line up; "12:30" and "1:02:03" stay as they are.
    if (length.size() < 5)
        length.prepend(QLatin1Char('0'));
    return TwoDigits(Number) + QStringLiteral("  ") + length + QStringLiteral("  ") + Track.Title;
}
