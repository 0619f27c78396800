// ID3 tags: the input is the start and end of a file (an ID3v2 tag first, an
// ID3v1 record in the last 128 bytes, anything between).
// - A v2 tag read, written to an empty stream and read again gives the same
//   frames and fields.
// - Written over itself in the file (and once more with a changed title),
//   the tag reads back the same and the bytes that followed the old tag
//   follow the new one unchanged.
// - A v1 record read, written to an empty stream and over itself, reads
//   back the same.

#include "FuzzSupport.h"

#include "wavedata/core/formats/Mp3Id3.h"

#include <QBuffer>

#include <cstdint>

namespace {

QStringList fields(const TMP3ID3v2 &Tag)
{
    return {Tag.Title(),     Tag.Artist(),    Tag.Album(),          Tag.Year(),      Tag.Comment(),
            Tag.Genre(),     Tag.Track(),     Tag.Composer(),       Tag.OriginalArtist(),
            Tag.Copyright(), Tag.EncodedBy(), Tag.URL()};
}

QStringList fields(const TMP3ID3v1 &Tag)
{
    return {Tag.Title(), Tag.Artist(), Tag.Album(), Tag.Year(), Tag.Comment(), QString::number(Tag.Track()),
            QString::number(Tag.Genre())};
}

QList<QByteArray> frames(const TMP3ID3v2 &Tag)
{
    QList<QByteArray> out;
    for (int i = 0; i < Tag.FrameCount(); ++i)
        out.append(Tag.GetFrame(i)->Bytes());
    return out;
}

// Where the tag at the start of Bytes ends (header plus its size).
qsizetype tagEnd(const QByteArray &Bytes)
{
    const auto b = [&](int i) { return qsizetype(uint8_t(Bytes[i]) & 0x7F); };
    return 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
}

QString listed(const TMP3ID3v2 &Tag)
{
    QString out;
    for (const QByteArray &f : frames(Tag))
        out += QString::fromLatin1(f.left(4).toHex()) + QLatin1Char(':') + QString::number(f.size() - 10) + QLatin1Char(' ');
    return out;
}

void checkSame(const TMP3ID3v2 &Read, const TMP3ID3v2 &Back, const char *How)
{
    klsfuzz::trace(QLatin1String(How) + QLatin1String("\n  read:    ") + listed(Read) + QLatin1String("\n  back:    ") + listed(Back));
    FUZZ_CHECK(frames(Back) == frames(Read), QStringLiteral("%1: %2 frames back of %3").arg(How).arg(Back.FrameCount()).arg(Read.FrameCount()));
    FUZZ_CHECK(fields(Back) == fields(Read), QLatin1String(How) + QLatin1String(": ") + fields(Back).join('|')
                                                 + QLatin1String(" vs ") + fields(Read).join('|'));
}

void checkV2(const QByteArray &Bytes)
{
    QBuffer in;
    in.setData(Bytes);
    in.open(QIODevice::ReadOnly);
    TMP3ID3v2 tag;
    if (!tag.LoadFromStream(&in))
        return;
    FUZZ_CHECK(in.pos() == tagEnd(Bytes), QStringLiteral("left the stream at %1").arg(in.pos()));

    QBuffer fresh;
    fresh.open(QIODevice::ReadWrite);
    FUZZ_CHECK(tag.SaveToStream(&fresh), QStringLiteral("cannot write to an empty stream"));
    fresh.seek(0);
    TMP3ID3v2 back;
    FUZZ_CHECK(back.LoadFromStream(&fresh), QStringLiteral("what was written does not read"));
    checkSame(tag, back, "written alone");

    // Over itself, in front of what followed it.
    const QByteArray rest = Bytes.mid(tagEnd(Bytes));
    for (int round = 0; round < 2; ++round) {
        QBuffer file;
        file.setData(Bytes);
        file.open(QIODevice::ReadWrite);
        if (round == 1)
            tag.SetTitle(QStringLiteral("A new title, longer than many old ones were"));
        FUZZ_CHECK(tag.SaveToStream(&file), QStringLiteral("cannot write over the old tag"));
        const QByteArray now = file.data();
        file.seek(0);
        TMP3ID3v2 again;
        FUZZ_CHECK(again.LoadFromStream(&file), QStringLiteral("the rewritten file does not read"));
        checkSame(tag, again, round == 0 ? "written over itself" : "changed and written over itself");
        FUZZ_CHECK(now.mid(tagEnd(now)) == rest, QStringLiteral("round %1: %2 bytes follow the tag, %3 did before")
                                                      .arg(round)
                                                      .arg(now.size() - tagEnd(now))
                                                      .arg(rest.size()));
    }
}

void checkV1(const QByteArray &Bytes)
{
    QBuffer in;
    in.setData(Bytes);
    in.open(QIODevice::ReadOnly);
    TMP3ID3v1 tag;
    if (!tag.LoadFromStream(&in))
        return;
    FUZZ_CHECK(in.pos() == 0, QStringLiteral("moved the stream"));
    QBuffer fresh;
    fresh.open(QIODevice::ReadWrite);
    FUZZ_CHECK(tag.SaveToStream(&fresh), QStringLiteral("cannot write to an empty stream"));
    TMP3ID3v1 back;
    FUZZ_CHECK(back.LoadFromStream(&fresh) && fields(back) == fields(tag),
               fields(back).join('|') + QLatin1String(" vs ") + fields(tag).join('|'));
    QBuffer file;
    file.setData(Bytes);
    file.open(QIODevice::ReadWrite);
    FUZZ_CHECK(tag.SaveToStream(&file) && file.size() == Bytes.size(), QStringLiteral("not written over itself"));
    TMP3ID3v1 again;
    FUZZ_CHECK(again.LoadFromStream(&file) && fields(again) == fields(tag), fields(again).join('|'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    checkV2(bytes);
    checkV1(bytes);
    return 0;
}
