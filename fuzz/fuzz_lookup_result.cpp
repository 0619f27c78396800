// The lookup tool's result file "KlarisonicProSpurix.out", written by the
// tool and read by the track processors. An input that starts with a NUL
// byte holds a disc as a web page gives it (album, genre, year, then title
// and length of each track, separated by NUL bytes); any other input is
// the file itself.
// - A result read holds at most 99 tracks, its count the highest track
//   with a title, lengths of 0 or more, an ID3 genre from -1 to 255.
// - A result read and written again by the tool (over the same file,
//   whose other sections it keeps) reads back the same.
// - Texts written read back as the file keeps them (one line, trimmed): no
//   value adds a track, a key or a section.
// - The file names the lookup link makes of the titles are single names:
//   no "/", never "." or "..".

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "freedblookup/core/KlsProspFreedbHttp.h"
#include "freedblookup/core/KlsProspFreedbResult.h"
#include "platform/core/IniFile.h"
#include "trackproc/core/KlsTrackProcessorCDDBResult.h"
#include "trackproc/core/KlsTrackProcessorText.h"

#include <QFile>

#include <cstdint>

namespace {

QString Describe(const TKlsTrkProCDDBResult &R)
{
    QStringList parts{R.Album, R.Label, R.Year, R.Genre, QString::number(R.ID3Genre), QString::number(R.TrackCount)};
    for (int i = 0; i < R.TrackCount; ++i)
        parts << R.Title[i] << QString::number(R.LengthMs[i]);
    return parts.join(QChar(0x1F));
}

QString LengthText(int32_t Ms)
{
    const int32_t seconds = Ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void CheckRead(const TKlsTrkProCDDBResult &R)
{
    FUZZ_CHECK(R.TrackCount >= 0 && R.TrackCount <= 99, QStringLiteral("%1 tracks").arg(R.TrackCount));
    FUZZ_CHECK(R.TrackCount == 0 || !R.Title[R.TrackCount - 1].isEmpty(), QStringLiteral("the last track has no title"));
    for (int i = R.TrackCount; i < 99; ++i)
        FUZZ_CHECK(R.Title[i].isEmpty(), QStringLiteral("a title after the last track"));
    for (int32_t ms : R.LengthMs)
        FUZZ_CHECK(ms >= 0, QStringLiteral("length %1").arg(ms));
    FUZZ_CHECK(R.ID3Genre >= -1 && R.ID3Genre <= 255, QStringLiteral("genre %1").arg(R.ID3Genre));
}

void CheckNames(const TKlsTrkProCDDBResult &R, uint32_t Seed)
{
    static const QString templates[] = {QStringLiteral("%N %A %C %T"), QStringLiteral("%T"), QStringLiteral("%C/%T"),
                                        QStringLiteral("%Y%G%B")};
    const QString &tmpl = templates[Seed % std::size(templates)];
    const QChar replace(char16_t(Seed / 4 % 256));
    for (int i = 0; i < R.TrackCount; ++i) {
        QString name = ExpandNameTemplate(tmpl, {{QLatin1Char('A'), R.Album},
                                                 {QLatin1Char('C'), R.Album},
                                                 {QLatin1Char('B'), R.Label},
                                                 {QLatin1Char('Y'), R.Year},
                                                 {QLatin1Char('G'), R.Genre},
                                                 {QLatin1Char('T'), R.Title[i]},
                                                 {QLatin1Char('N'), QString::number(i + 1)}});
        FilterFileNameChars(name, replace);
        FUZZ_CHECK(!name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String(".."),
                   QStringLiteral("track %1 named [%2]").arg(i + 1).arg(name));
    }
}

// Writes Record over a copy of File (when given) and checks what it holds.
void CheckWrite(const QString &File, const TFreeDBDiscRecord &Record, const TKlsTrkProCDDBResult &Expected)
{
    const QString copy = klsfuzz::freshFile(".out");
    if (!File.isEmpty())
        QFile::copy(File, copy);
    TIniFile before(File.isEmpty() ? copy : File);
    const QList<TIniSection> old = File.isEmpty() ? QList<TIniSection>() : before.ReadAll();
    if (!WriteFreeDBResult(copy, Record)) {
        FUZZ_CHECK(Record.TrackCount <= 0, QStringLiteral("a result was not written"));
        QFile::remove(copy);
        return;
    }
    klsfuzz::settle(copy);
    TKlsTrkProCDDBResult back;
    ReadLookupResult(copy, back);
    FUZZ_CHECK(Describe(back) == Describe(Expected),
               QStringLiteral("read back as\n") + Describe(back) + QStringLiteral("\nnot\n") + Describe(Expected));
    TIniFile after(copy);
    const auto isOwn = [](const QString &Name) {
        return Name.compare(QLatin1String("info"), Qt::CaseInsensitive) == 0 ||
               Name.compare(QLatin1String("track"), Qt::CaseInsensitive) == 0 ||
               Name.compare(QLatin1String("track.length"), Qt::CaseInsensitive) == 0;
    };
    const int count = std::min(Record.TrackCount, 99);
    for (const QString &s : {QStringLiteral("track"), QStringLiteral("track.length")}) {
        QStringList keys;
        after.ReadSection(s, keys);
        FUZZ_CHECK(keys.size() == count, QStringLiteral("[%1] holds %2 keys for %3 tracks").arg(s).arg(keys.size()).arg(count));
    }
    QStringList infoKeys;
    after.ReadSection(QStringLiteral("info"), infoKeys);
    for (const QString &k : infoKeys)
        FUZZ_CHECK(QStringList({QStringLiteral("album"), QStringLiteral("genre"), QStringLiteral("id3g"),
                                QStringLiteral("year")})
                       .contains(k),
                   QStringLiteral("key [%1] in [info]").arg(k));
    klsfuzz::checkOthersKept(old, before, after, isOwn, QStringLiteral("the result"));
    QFile::remove(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);

    if (input.startsWith('\0')) {
        const QList<QByteArray> fields = input.mid(1).split('\0');
        TFreeDBDiscRecord record;
        record.Album = QString::fromUtf8(fields.value(0));
        record.Genre = QString::fromUtf8(fields.value(1));
        record.Year = QString::fromUtf8(fields.value(2));
        for (qsizetype i = 3; i + 1 < fields.size() && record.TrackCount < TFreeDBDiscRecord::MaxTracks; i += 2) {
            record.Tracks[record.TrackCount].Title = QString::fromUtf8(fields[i]);
            record.Tracks[record.TrackCount].Length = QString::fromUtf8(fields[i + 1]);
            ++record.TrackCount;
        }
        const QString file = klsfuzz::freshFile(".out");
        const bool written = WriteFreeDBResult(file, record);
        FUZZ_CHECK(written == (record.TrackCount > 0), QStringLiteral("written: %1").arg(written));
        if (!written) {
            FUZZ_CHECK(!QFile::exists(file), QStringLiteral("a disc without tracks was written"));
            return 0;
        }
        klsfuzz::settle(file);
        TKlsTrkProCDDBResult read;
        ReadLookupResult(file, read);
        CheckRead(read);
        // Each text as the file keeps it, no more tracks than written.
        FUZZ_CHECK(read.Album == TIniFile::StoredText(record.Album) && read.Year == TIniFile::StoredText(record.Year) &&
                       read.Genre == TIniFile::StoredText(record.Genre),
                   QStringLiteral("disc texts read back as ") + Describe(read));
        FUZZ_CHECK(read.TrackCount <= record.TrackCount, QStringLiteral("%1 tracks read of %2")
                                                             .arg(read.TrackCount)
                                                             .arg(record.TrackCount));
        for (int i = 0; i < read.TrackCount; ++i)
            FUZZ_CHECK(read.Title[i] == TIniFile::StoredText(record.Tracks[i].Title),
                       QStringLiteral("title %1 read back as [%2]").arg(i + 1).arg(read.Title[i]));
        CheckNames(read, seed);
        QFile::remove(file);
        return 0;
    }

    const QString file = klsfuzz::inputFile(Data, Size, ".out");
    TKlsTrkProCDDBResult result;
    const bool tracks = ReadLookupResult(file, result);
    FUZZ_CHECK(tracks == (result.TrackCount > 0), QStringLiteral("tracks found but none counted"));
    CheckRead(result);
    CheckNames(result, seed);

    // The tool writes what it read; its own record has no label and keeps
    // an ID3 genre only from 0 to 254.
    TFreeDBDiscRecord record;
    record.Album = result.Album;
    record.Genre = result.Genre;
    record.Year = result.Year;
    record.ID3Genre = result.ID3Genre >= 0 && result.ID3Genre <= 254 ? uint8_t(result.ID3Genre) : 255;
    record.TrackCount = result.TrackCount;
    for (int i = 0; i < result.TrackCount; ++i) {
        record.Tracks[i].Title = result.Title[i];
        record.Tracks[i].Length = LengthText(result.LengthMs[i]);
    }
    TKlsTrkProCDDBResult expected = result;
    expected.Label.clear();
    expected.ID3Genre = record.ID3Genre == 255 ? -1 : record.ID3Genre;
    for (int i = 0; i < result.TrackCount; ++i)
        expected.LengthMs[i] = result.LengthMs[i] / 1000 * 1000;
    CheckWrite(file, record, expected);
    QFile::remove(file);
    return 0;
}
