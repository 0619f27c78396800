/*
 * Keeps one track's texts, tags and output file name in step. Each text setter stores the trimmed
 * value, passes it to the tags that carry it and rebuilds the name from pattern, fields, track
 * number and source name. Loading goes through the same setters, so a loaded track ends up in the
 * same state as a typed one. The session section is named from the element and track numbers, so
 * both must be set before saving.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"

#include "platform/core/IniFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/core/KlsTrackProcessorText.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <algorithm>

QString MakeBatchTrackFileName(const QString &Pattern, const TBatchSongFields &Fields, int TrackNumber,
                               QChar ReplaceChar, const QString &SourceName)
{
    const QString pattern = Pattern.trimmed();
    QString name;
    name.reserve(pattern.size() + 64);
    bool namesFields = false, songText = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A percent sign at the very end has no letter after it and is kept as text.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            name += c;
            continue;
        }
        const QString *field = nullptr;
        QString number;
        switch (pattern[i + 1].toUpper().unicode()) {
        case 'A': field = &Fields.Artist; break;
        case 'B': field = &Fields.Label; break;
        case 'C': field = &Fields.Album; break;
        case 'Y': field = &Fields.Year; break;
        case 'G': field = &Fields.Genre; break;
        case 'T': field = &Fields.Title; break;
        case 'N':
            // Track 7 becomes "07" and track 123 stays "123".
            number = QStringLiteral("%1").arg(TrackNumber, 2, 10, QLatin1Char('0'));
            field = &number;
            break;
        default: break;
        }
        // For an unknown letter only the percent sign is added here; the letter follows on the
        // next round. "%N %Z" for track 3 gives "03 %Z".
        if (!field) {
            name += c;
            continue;
        }
        // The number does not count as song text, since it repeats from one recording to the next.
        if (field != &number) {
            namesFields = true;
            songText = songText || !field->trimmed().isEmpty();
        }
        name += field == &number ? number : field->trimmed();
        // Skips the placeholder's letter; the loop itself steps past the percent sign.
        ++i;
    }
    name = name.trimmed();
    // With artist "Abba" and no title, "03 Abba -" becomes "03 Abba". The size test is needed
    // because indexOf gives -1 when nothing is found, which would equal size - 2 for a
    // one-character name.
    if (name.indexOf(QLatin1String(" -")) == name.size() - 2 && name.size() >= 2)
        name = name.left(name.size() - 2).trimmed();
    // With the pattern "%A - %T" and no artist, "- Song" becomes "Song".
    if (name.startsWith(QLatin1String("- ")))
        name = name.mid(2).trimmed();
    // Nothing of the song went in (no title, no artist yet): the number
    // alone would be the same for every recording of the batch.
    if (namesFields && !songText && !SourceName.trimmed().isEmpty())
        name = (SourceName.trimmed() + QLatin1Char(' ') + name).trimmed();
    // Cleaning comes last so that it covers the pattern, the field texts and the source name
    // alike.
    return CleanFileName(name, ReplaceChar);
}

TTrackProcessorBatchSongInfo::TTrackProcessorBatchSongInfo()
    : FTrackData(new TTrackProcessorTrackData), FPattern(GetDefaultFileNamePattern())
{
    // Gives the track a valid name before any setter has been called.
    Rebuild();
}

TTrackProcessorBatchSongInfo::~TTrackProcessorBatchSongInfo()
{
    delete FTrackData;
}

QString TTrackProcessorBatchSongInfo::GetDefaultFileNamePattern()
{
    return QStringLiteral("%N %A - %T");
}

void TTrackProcessorBatchSongInfo::SetElementNumber(int Number)
{
    // No rebuild is needed: this number appears in the section name but not in the file name.
    FElementNumber = Number;
}

void TTrackProcessorBatchSongInfo::SetTrackNumber(int Number)
{
    FTrackNumber = Number;
    // ID3v1 stores the track in one byte, so 300 is held as 255 there, while ID3v2 gets the full
    // number as text.
    FTrackData->ID3v1->SetTrack(uint8_t(std::clamp(Number, 0, 255)));
    FTrackData->ID3v2->SetTrack(QString::number(Number));
    Rebuild();
}

QString TTrackProcessorBatchSongInfo::SectionName() const
{
    return QStringLiteral("%1.%2").arg(FElementNumber).arg(FTrackNumber);
}

void TTrackProcessorBatchSongInfo::SetTrackFileNameReplaceChar(QChar Char)
{
    FReplaceChar = Char;
    Rebuild();
}

void TTrackProcessorBatchSongInfo::SetSourceName(const QString &Name)
{
    FSourceName = Name;
    Rebuild();
}

void TTrackProcessorBatchSongInfo::SetFileNamePattern(const QString &Text)
{
    FPattern = Text;
    Rebuild();
}

void TTrackProcessorBatchSongInfo::SetTagText(QString &Field, const QString &Text,
                                              void (TMP3ID3v1::*SetV1)(const QString &),
                                              void (TMP3ID3v2::*SetV2)(const QString &))
{
    // Trimmed once here, so the field, both tags and the file name all use the same text.
    Field = Text.trimmed();
    (FTrackData->ID3v1->*SetV1)(Field);
    (FTrackData->ID3v2->*SetV2)(Field);
    Rebuild();
}

void TTrackProcessorBatchSongInfo::SetTitle(const QString &Text)
{
    SetTagText(FFields.Title, Text, &TMP3ID3v1::SetTitle, &TMP3ID3v2::SetTitle);
}

void TTrackProcessorBatchSongInfo::SetArtist(const QString &Text)
{
    SetTagText(FFields.Artist, Text, &TMP3ID3v1::SetArtist, &TMP3ID3v2::SetArtist);
}

void TTrackProcessorBatchSongInfo::SetAlbum(const QString &Text)
{
    SetTagText(FFields.Album, Text, &TMP3ID3v1::SetAlbum, &TMP3ID3v2::SetAlbum);
}

void TTrackProcessorBatchSongInfo::SetComment(const QString &Text)
{
    SetTagText(FFields.Comment, Text, &TMP3ID3v1::SetComment, &TMP3ID3v2::SetComment);
}

void TTrackProcessorBatchSongInfo::SetYear(const QString &Text)
{
    SetTagText(FFields.Year, Text, &TMP3ID3v1::SetYear, &TMP3ID3v2::SetYear);
}

void TTrackProcessorBatchSongInfo::SetGenre(const QString &Text)
{
    FFields.Genre = Text.trimmed();
    // A negative index means the genre is not in the ID3v1 list.
    const int index = TMP3ID3Genre::IndexOfGenre(FFields.Genre);
    FTrackData->ID3v1->SetGenre(uint8_t(index < 0 ? 255 : index));
    FTrackData->ID3v2->SetGenre(FFields.Genre);
    Rebuild();
}

void TTrackProcessorBatchSongInfo::SetLabel(const QString &Text)
{
    // Goes into the file name and the session only; neither tag receives it.
    FFields.Label = Text.trimmed();
    Rebuild();
}

QString TTrackProcessorBatchSongInfo::FileName() const
{
    return FTrackData->FileName;
}

void TTrackProcessorBatchSongInfo::CopyFrom(const TTrackProcessorBatchSongInfo *Other, uint32_t Flags)
{
    if (!Other || Other == this)
        return;
    // The pattern is copied, not the finished name, so this track's own number and fields still
    // shape its name.
    if (Flags & CopyFileName)
        SetFileNamePattern(Other->FPattern);
    if (Flags & CopyTitle)
        SetTitle(Other->FFields.Title);
    if (Flags & CopyArtist)
        SetArtist(Other->FFields.Artist);
    if (Flags & CopyAlbum)
        SetAlbum(Other->FFields.Album);
    if (Flags & CopyComment)
        SetComment(Other->FFields.Comment);
    if (Flags & CopyYear)
        SetYear(Other->FFields.Year);
    if (Flags & CopyGenre)
        SetGenre(Other->FFields.Genre);
}

void TTrackProcessorBatchSongInfo::LoadFromIni(TCustomIniFile &Ini, int ElementNumber, int TrackNumber)
{
    // Both numbers must be in place before SectionName() is called, or the wrong section would be
    // read.
    FElementNumber = ElementNumber;
    SetTrackNumber(TrackNumber);
    const QString section = SectionName();
    int start = Ini.ReadInteger(section, QStringLiteral("Start"), -1);
    int stop = Ini.ReadInteger(section, QStringLiteral("Stop"), -1);
    // Start 500 with Stop 400 becomes -1, -1, and so does a missing key on either side. Equal
    // values are kept.
    if (stop < start || start < 0 || stop < 0)
        start = stop = -1;
    FTrackData->Start = start;
    FTrackData->Stop = stop;
    const auto text = [&](const char *Key) { return Ini.ReadString(section, QLatin1String(Key), QString()); };
    // Set without a rebuild, because the setters below each rebuild the name; the last one leaves
    // it complete.
    FPattern = Ini.ReadString(section, QStringLiteral("FileName"), GetDefaultFileNamePattern());
    SetTitle(text("Title"));
    SetArtist(text("Artist"));
    SetAlbum(text("Album"));
    SetComment(text("Comment"));
    SetYear(text("Year"));
    SetGenre(text("Genre"));
    SetLabel(text("Label"));
}

void TTrackProcessorBatchSongInfo::SaveToIni(TCustomIniFile &Ini) const
{
    const QString section = SectionName();
    Ini.WriteInteger(section, QStringLiteral("Start"), FTrackData->Start);
    Ini.WriteInteger(section, QStringLiteral("Stop"), FTrackData->Stop);
    // These key names must match the ones LoadFromIni reads, or the text is lost on the next load.
    const std::pair<const char *, const QString *> keys[] = {
        {"FileName", &FPattern},     {"Title", &FFields.Title}, {"Artist", &FFields.Artist},
        {"Album", &FFields.Album},   {"Comment", &FFields.Comment}, {"Year", &FFields.Year},
        {"Genre", &FFields.Genre},   {"Label", &FFields.Label},
    };
    for (const auto &[key, value] : keys) {
        const QString v = value->trimmed();
        // Deleting the key removes a value left from an earlier save. An empty pattern therefore
        // loads again as the default pattern.
        if (v.isEmpty())
            Ini.DeleteKey(section, QLatin1String(key));
        else
            Ini.WriteString(section, QLatin1String(key), v);
    }
}

void TTrackProcessorBatchSongInfo::Rebuild()
{
    // Replaces whatever the track data held, so a name written there directly lasts only until the
    // next setter call.
    FTrackData->FileName = MakeBatchTrackFileName(FPattern, FFields, FTrackNumber, FReplaceChar, FSourceName);
}
