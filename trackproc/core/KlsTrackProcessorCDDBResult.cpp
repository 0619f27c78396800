/*
 * Locates the lookup programs' folder and their result file, and reads that file into a fixed-size
 * track table. Reading starts from a cleared result and replaces unusable numbers with neutral
 * values, so one bad entry does not spoil the rest. Only a title makes a track count, and the
 * return value depends on that alone.
 */
#include "trackproc/core/KlsTrackProcessorCDDBResult.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFileInfo>

#include <algorithm>

QString LookupProgramFolder()
{
    return ProgramFolder() + QStringLiteral("cddb/spurix/");
}

QString LookupResultFolder()
{
    return CfgFolder() + QLatin1String(klslookup::ResultFolder);
}

QString LookupResultFileName()
{
    return LookupResultFolder() + QLatin1String(klslookup::ResultFileName);
}

bool ReadLookupResult(const QString &FileName, TKlsTrkProCDDBResult &Result)
{
    // Clearing comes before the file test, so a failed read leaves nothing of an earlier disc
    // behind.
    Result = TKlsTrkProCDDBResult{};
    if (!QFileInfo(FileName).isFile())
        return false;
    TIniFile ini(FileName);
    const QString info = QLatin1String(klslookup::InfoSection);
    Result.Album = ini.ReadString(info, QLatin1String(klslookup::AlbumKey), QString());
    Result.Label = ini.ReadString(info, QLatin1String(klslookup::LabelKey), QString());
    Result.Year = ini.ReadString(info, QLatin1String(klslookup::YearKey), QString());
    Result.Genre = ini.ReadString(info, QLatin1String(klslookup::GenreKey), QString());
    int id3 = ini.ReadInteger(info, QLatin1String(klslookup::ID3GenreKey), -1);
    // Out-of-range numbers become "none" before the value is used to look up a genre name.
    if (id3 > 255 || id3 < -1)
        id3 = -1;
    Result.ID3Genre = id3;
    // The file's own genre text wins; the number supplies a name only when that text is missing.
    if (id3 >= 0 && Result.Genre.isEmpty())
        Result.Genre = TMP3ID3Genre::GetGenreName(id3);
    for (int n = 1; n <= TKlsTrkProCDDBResult::MaxTracks; ++n) {
        // Keys are padded to two digits, so track 3 is looked up as "03".
        const QString key = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const QString title = ini.ReadString(QLatin1String(klslookup::TitleSection), key, QString());
        Result.Title[n - 1] = title;
        if (title.isEmpty())
            continue;
        // Gaps are kept: titles under 01 and 03 alone give a TrackCount of 3 with Title[1] empty
        // and its length 0. Code walking the tracks has to expect empty titles.
        Result.TrackCount = n;
        const qint32 ms = ParseMinSecText(ini.ReadString(QLatin1String(klslookup::LengthSection), key, QStringLiteral("??:??")));
        Result.LengthMs[n - 1] = std::max<qint32>(ms, 0);
    }
    return Result.TrackCount > 0;
}
