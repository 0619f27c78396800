#pragma once
// ID3 song information: TMP3ID3v1 (the 128-byte "TAG" record at a file's
// end) and TMP3ID3v2 (an ID3v2 tag at its start, kept as a list of frames in
// their version 2.3 form). Both read from and render into any QIODevice.
// Version 2.3 and 2.4 tags are read, text in any of their encodings; tags are
// written as version 2.3 with Latin-1 text, and frames not set through a
// property are written back as they were read. Nothing here raises: failures
// are Boolean results.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

class TMP3ID3Genre {
public:
    static constexpr int Count = 148;
    // The name of a genre number; empty outside 0..147.
    static QString GetGenreName(int Index);
    // The number of a (trimmed, case-insensitive) name; -1 when unknown.
    static int IndexOfGenre(const QString &Name);
};

class TMP3ID3v1 : public QObject {
public:
    static constexpr int RecordSize = 128;

    explicit TMP3ID3v1(QObject *AOwner = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }

    QString Title() const { return Field(3, 30); }
    QString Artist() const { return Field(33, 30); }
    QString Album() const { return Field(63, 30); }
    QString Year() const { return Field(93, 4); }
    QString Comment() const { return Field(97, 28); }
    uint8_t Track() const { return FRecord[126]; }
    uint8_t Genre() const { return FRecord[127]; }
    void SetTitle(const QString &Value) { SetField(3, 30, Value); }
    void SetArtist(const QString &Value) { SetField(33, 30, Value); }
    void SetAlbum(const QString &Value) { SetField(63, 30, Value); }
    void SetYear(const QString &Value) { SetField(93, 4, Value); }
    void SetComment(const QString &Value) { SetField(97, 28, Value); }
    void SetTrack(uint8_t Value);
    void SetGenre(uint8_t Value);

    // Empties the record; Modified tells whether it held anything.
    void Clear();
    // Copies Enabled, Modified and the record (nullptr: just Clear).
    void Assign(const TMP3ID3v1 *Source);
    // Title, artist, album, year and comment are all empty.
    bool IsEmpty() const;
    const uint8_t *Record() const { return FRecord; }

    bool LoadFromFile(const QString &FileName);
    // Reads a "TAG" record from the stream's last 128 bytes; the position is kept.
    bool LoadFromStream(QIODevice *Stream);
    // Overwrites a "TAG" record at the stream's end, else appends one.
    bool SaveToStream(QIODevice *Stream);
    // SaveToStream on an existing file; a failed append leaves its old length.
    bool WriteToFile(const QString &FileName);

private:
    QString Field(int At, int Width) const;
    void SetField(int At, int Width, const QString &Value);

    bool FEnabled = false;
    bool FModified = false;
    uint8_t FRecord[RecordSize] = {};
};

// One ID3v2 frame as version 2.3 stores it: 4-byte id, 32-bit big-endian
// data size, 2 flag bytes, data. Changing the data marks the owning tag modified.
class TMP3ID3v2Frame {
public:
    TMP3ID3v2Frame(const QByteArray &Id, uint16_t Flags, const QByteArray &Data, bool *Modified);

    QByteArray ID() const { return FBytes.left(4); }
    uint16_t Flags() const;
    int DataSize() const { return FBytes.size() - 10; }
    QByteArray Data() const { return FBytes.mid(10); }
    void SetData(const QByteArray &Data);
    // The whole frame, header included.
    const QByteArray &Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
    bool *FModified;
};

class TMP3ID3v2 : public QObject {
public:
    static constexpr int HeaderSize = 10;

    explicit TMP3ID3v2(QObject *AOwner = nullptr);
    ~TMP3ID3v2() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    uint32_t Padding() const { return FPadding; }
    void SetPadding(uint32_t Value) { FPadding = Value; }
    int FrameCount() const { return int(FFrames.size()); }
    // The 10-byte header of the last tag read (empty when none).
    const QByteArray &Header() const { return FHeader; }

    QString Title() const { return GetFrameText("TIT2"); }
    QString Artist() const { return GetFrameText("TPE1"); }
    QString Album() const { return GetFrameText("TALB"); }
    QString Year() const { return GetFrameText("TYER"); }
    QString Comment() const { return GetFrameText("COMM"); }
    QString Genre() const;
    QString Track() const { return GetFrameText("TRCK"); }
    QString Composer() const { return GetFrameText("TCOM"); }
    QString OriginalArtist() const { return GetFrameText("TOPE"); }
    QString Copyright() const { return GetFrameText("TCOP"); }
    QString EncodedBy() const { return GetFrameText("TENC"); }
    QString URL() const { return GetFrameText("WXXX"); }
    void SetTitle(const QString &Value) { SetProperty("TIT2", Title(), Value); }
    void SetArtist(const QString &Value) { SetProperty("TPE1", Artist(), Value); }
    void SetAlbum(const QString &Value) { SetProperty("TALB", Album(), Value); }
    void SetYear(const QString &Value) { SetProperty("TYER", Year(), Value); }
    void SetComment(const QString &Value) { SetProperty("COMM", Comment(), Value); }
    void SetGenre(const QString &Value);
    void SetTrack(const QString &Value) { SetProperty("TRCK", Track(), Value); }
    void SetComposer(const QString &Value) { SetProperty("TCOM", Composer(), Value); }
    void SetOriginalArtist(const QString &Value) { SetProperty("TOPE", OriginalArtist(), Value); }
    void SetCopyright(const QString &Value) { SetProperty("TCOP", Copyright(), Value); }
    void SetEncodedBy(const QString &Value) { SetProperty("TENC", EncodedBy(), Value); }
    void SetURL(const QString &Value) { SetProperty("WXXX", URL(), Value); }

    // Drops the header copy and every frame; Modified when there were frames.
    void Clear();
    // Copies Enabled, Padding, the frames and Modified (nullptr: just Clear).
    void Assign(const TMP3ID3v2 *Source);
    // Appends a frame; without Force, -1 when one with this id exists.
    int AddFrame(const QByteArray &Id, uint16_t Flags, const QByteArray &Data, bool Force);
    void DeleteFrame(int Index);
    void ExchangeFrames(int Index1, int Index2);
    TMP3ID3v2Frame *GetFrame(int Index) const;
    TMP3ID3v2Frame *FindFrame(const QByteArray &Id) const;
    // The text of a frame after its encoding (and language, description),
    // decoded by its encoding byte; several strings are joined by "/";
    // control characters other than tab and line breaks read as blanks; trimmed.
    QString GetFrameText(const QByteArray &Id) const;
    // Sets, replaces or (for an empty text) deletes a text frame.
    void SetFrameText(const QByteArray &Id, const QString &Text);
    bool IsEmpty() const { return FFrames.empty(); }

    bool LoadFromFile(const QString &FileName);
    // Reads a tag at the stream position and leaves the stream behind it.
    // Frames are read up to padding or damage; tags of versions other than
    // 2.3 and 2.4 are passed over without frames.
    bool LoadFromStream(QIODevice *Stream);
    // Writes the tag at the stream position, keeping what follows an old tag.
    bool SaveToStream(QIODevice *Stream);
    // Writes the tag at the start of the file (created when missing) as
    // SaveToStream would: over the old tag when it fits its room exactly,
    // else into a new file (unique name beside it) that then replaces the old one.
    bool WriteToFile(const QString &FileName);

private:
    void SetProperty(const QByteArray &Id, const QString &Current, const QString &Value);
    // Header, frames and padding of the tag as written over an old tag of
    // Room bytes (HadTag) or in front of what the stream holds; InPlace: it
    // takes the old tag's room exactly. Empty past the largest tag size.
    QByteArray RenderTag(bool HadTag, uint32_t Room, bool RestFollows, bool &InPlace) const;

    bool FEnabled = false;
    bool FModified = false;
    QByteArray FHeader;
    std::vector<std::unique_ptr<TMP3ID3v2Frame>> FFrames;
    uint32_t FPadding = 512;
};

// What SaveToStream writes into an empty stream: the 128-byte record, or the
// whole version 2 tag with its padding. Empty when the tag cannot be made.
QByteArray RenderTagBytes(TMP3ID3v1 &Tag);
QByteArray RenderTagBytes(TMP3ID3v2 &Tag);
