#include "trackproc/core/KlsTrackProcessorCDDBResult.h"

#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsStrLib.h"
#include "platform/core/IniFile.h"
#include "wavedata/formats/mp3id3.h"

#include <QFileInfo>

#include <algorithm>

QString LookupProgramFolder()
{
    return ProgramFolder() + QStringLiteral("cddb/spurix/");
}

QString LookupResultFolder()
{
    return CfgFolder() + QStringLiteral("CDDB/Spurix/");
}

QString LookupResultFileName()
{
    return LookupResultFolder() + QStringLiteral("KlarisonicProSpurix.out");
}

bool ReadLookupResult(const QString &FileName, TKlsTrkProCDDBResult &Result)
{
    Result = TKlsTrkProCDDBResult{};
    if (!QFileInfo(FileName).isFile())
        return false;
    TIniFile ini(FileName);
    const QString info = QStringLiteral("info");
    Result.Album = ini.ReadString(info, QStringLiteral("album"), QString());
    Result.Label = ini.ReadString(info, QStringLiteral("label"), QString());
    Result.Year = ini.ReadString(info, QStringLiteral("year"), QString());
    Result.Genre = ini.ReadString(info, QStringLiteral("genre"), QString());
    int id3 = ini.ReadInteger(info, QStringLiteral("id3g"), -1);
    if (id3 > 255 || id3 < -1)
        id3 = -1;
    Result.ID3Genre = id3;
    if (id3 >= 0 && Result.Genre.isEmpty())
        Result.Genre = TMP3ID3Genre::GetGenreName(id3);
    for (int n = 1; n <= TKlsTrkProCDDBResult::MaxTracks; ++n) {
        const QString key = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        const QString title = ini.ReadString(QStringLiteral("track"), key, QString());
        Result.Title[n - 1] = title;
        if (title.isEmpty())
            continue;
        Result.TrackCount = n;
        const qint32 ms = ParseMinSecText(ini.ReadString(QStringLiteral("track.length"), key, QStringLiteral("??:??")));
        Result.LengthMs[n - 1] = std::max<qint32>(ms, 0);
    }
    return Result.TrackCount > 0;
}
