/*
 * Builds the texts for importing CD tracks: a file name from a template and the disc record, a
 * subfolder, a list line with start and length, and a genre number found in free text. File and
 * folder names go through the same character filter, and one made only of dots is refused. No
 * state is kept between calls, and unusable input yields a fallback value.
 */
#include "trackproc/core/KlsImportCDROMNames.h"

#include "trackproc/core/KlsTrackProcessorText.h"
#include "trackproc/core/CddbHttp.h"

namespace {

QString TwoDigits(int N)
{
    return QStringLiteral("%1").arg(N, 2, 10, QLatin1Char('0'));
}

QString HhMmSs(int64_t Frames)
{
    // Counts 44100 frames to the second, unlike the 1/75 s frames of the disc id, and drops part
    // seconds: 161450100 frames are 3661 s, shown as 01:01:01.
    const int64_t s = Frames / 44100;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ImportCDDefaultTemplate()
{
    return QStringLiteral("%N %A %T");
}

QString ImportCDTrackFileName(const QString &Template, const TCDDBhttpInfo *Info, int Index,
                              TImportCDArtistMode Mode)
{
    QString name;
    if (Info && Index >= 0 && Index < TCDDBhttpInfo::MaxTracks && !Info->TTitle[Index].trimmed().isEmpty()) {
        const QString album = TitlePart(Info->DTitle);
        const QString discArtist = ArtistPart(Info->DTitle);
        const QString track = Info->TTitle[Index].trimmed();
        const QString trackArtist = ArtistPart(track);
        const QString title = TitlePart(track);
        QString artist;
        switch (Mode) {
        case TImportCDArtistMode::Auto:
            // The track's own artist wins only when it is not empty and differs from the whole
            // track text; otherwise the disc's artist is used.
            artist = !trackArtist.isEmpty() && trackArtist != track ? trackArtist : discArtist;
            break;
        case TImportCDArtistMode::FromTrack:
            artist = trackArtist;
            break;
        case TImportCDArtistMode::FromTitle:
            artist = discArtist;
            break;
        }
        name = ExpandNameTemplate(Template.trimmed(), {{QLatin1Char('C'), album},
                                                       {QLatin1Char('A'), artist},
                                                       {QLatin1Char('T'), title},
                                                       {QLatin1Char('N'), TwoDigits(Index + 1)}});
        // Filtering follows the expansion, so it covers characters from the template and from the
        // record alike.
        FilterFileNameChars(name, QChar(0));
        name = name.trimmed();
        // A name of dots alone would be hidden or name a folder.
        if (name.count(QLatin1Char('.')) == name.size())
            name.clear();
    }
    // Index counts from 0 and the name from 1: index 4 without a title gives Track05.
    return name.isEmpty() ? QStringLiteral("Track") + TwoDigits(Index + 1) : name;
}

QString ImportCDSubDir(const QString &Text)
{
    QString dir = Text.trimmed();
    FilterFileNameChars(dir, QChar(0));
    dir = dir.trimmed();
    if (dir.isEmpty() || dir.count(QLatin1Char('.')) == dir.size())
        return {};
    return dir + QLatin1Char('/');
}

QString ImportCDTrackLine(int64_t StartFrame, int64_t Frames, const QString &Name)
{
    return HhMmSs(StartFrame) + QStringLiteral("   ") + HhMmSs(Frames) + QStringLiteral("   ") + Name;
}

int ImportCDGenre(const QString &ExtendedData)
{
    const QString upper = ExtendedData.toUpper();
    const int at = upper.indexOf(QLatin1String("ID3G"));
    if (at < 0)
        return -1;
    const QString rest = upper.mid(at + 4).trimmed();
    int i = 0;
    // Skips whatever stands before the first digit, a minus sign included; the number then runs to
    // the next blank. "ID3G: 17 rock" gives 17, while "17,rock" fails to convert and gives -1.
    while (i < rest.size() && !rest[i].isDigit())
        ++i;
    int j = i;
    while (j < rest.size() && rest[j] != QLatin1Char(' '))
        ++j;
    bool ok = false;
    const int genre = rest.mid(i, j - i).toInt(&ok);
    return ok && genre >= 0 && genre <= 254 ? genre : -1;
}
