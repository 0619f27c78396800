#pragma once
// The song information of one track of a batch file: the texts the user
// typed (name pattern, title, artist, album, comment, year, genre, label),
// kept in step with the track's tags and its output file name, and stored
// in the batch session file one section per track ("<file>.<track>").

#include <QString>

#include <cstdint>

class TCustomIniFile;
class TMP3ID3v1;
class TMP3ID3v2;
class TTrackProcessorTrackData;

// The texts a track's file name is built from (used trimmed).
struct TBatchSongFields {
    QString Title, Artist, Album, Comment, Year, Genre, Label;
};

// Pattern with %A artist, %B label, %C album, %Y year, %G genre, %T title
// and %N the track number (two digits at least) replaced, without regard to
// case, in one pass: text put in for a placeholder is never searched again.
// A dangling " -" at the end or "- " at the start (an empty title or
// artist) goes, and the name is made safe with ReplaceChar (below 32: the
// characters are removed), so it never leads out of its folder. When the
// pattern names fields and all of them are empty, SourceName (the
// recording's name) goes in front: the default pattern then still names
// the tracks of two recordings apart.
QString MakeBatchTrackFileName(const QString &Pattern, const TBatchSongFields &Fields, int TrackNumber,
                               QChar ReplaceChar, const QString &SourceName = QString());

class TTrackProcessorBatchSongInfo {
public:
    enum TCopyFlag : uint32_t {
        CopyFileName = 1,
        CopyTitle = 2,
        CopyArtist = 4,
        CopyAlbum = 8,
        CopyComment = 16,
        CopyYear = 32,
        CopyGenre = 64,
    };

    TTrackProcessorBatchSongInfo();
    ~TTrackProcessorBatchSongInfo();
    TTrackProcessorBatchSongInfo(const TTrackProcessorBatchSongInfo &) = delete;
    TTrackProcessorBatchSongInfo &operator=(const TTrackProcessorBatchSongInfo &) = delete;

    static QString GetDefaultFileNamePattern();

    TTrackProcessorTrackData &TrackData() { return *FTrackData; }
    const TTrackProcessorTrackData &TrackData() const { return *FTrackData; }

    void SetElementNumber(int Number);
    int ElementNumber() const { return FElementNumber; }
    // Sets both tags' track number too.
    void SetTrackNumber(int Number);
    int TrackNumber() const { return FTrackNumber; }
    QString SectionName() const;
    void SetTrackFileNameReplaceChar(QChar Char);
    // The recording's name without folder and extension (see
    // MakeBatchTrackFileName).
    void SetSourceName(const QString &Name);

    // Each sets the trimmed text into both tags (where the tag has the field)
    // and rebuilds the file name. An unknown genre is 255 in ID3v1, the text
    // in ID3v2.
    void SetFileNamePattern(const QString &Text);
    void SetTitle(const QString &Text);
    void SetArtist(const QString &Text);
    void SetAlbum(const QString &Text);
    void SetComment(const QString &Text);
    void SetYear(const QString &Text);
    void SetGenre(const QString &Text);
    void SetLabel(const QString &Text);

    const QString &FileNamePattern() const { return FPattern; }
    const TBatchSongFields &Fields() const { return FFields; }
    // The built name (also the track data's FileName).
    QString FileName() const;

    // The fields of Other chosen by the flags; nullptr copies nothing.
    void CopyFrom(const TTrackProcessorBatchSongInfo *Other, uint32_t Flags);

    // A range with Stop before Start or a negative end loads as unset (-1, -1).
    void LoadFromIni(TCustomIniFile &Ini, int ElementNumber, int TrackNumber);
    // An empty text deletes its key.
    void SaveToIni(TCustomIniFile &Ini) const;

private:
    void Rebuild();
    // Field and both tags take the trimmed text.
    void SetTagText(QString &Field, const QString &Text, void (TMP3ID3v1::*SetV1)(const QString &),
                    void (TMP3ID3v2::*SetV2)(const QString &));

    TTrackProcessorTrackData *FTrackData;
    int FElementNumber = 0;
    int FTrackNumber = 0;
    QChar FReplaceChar = QLatin1Char('_');
    QString FSourceName;
    QString FPattern;
    TBatchSongFields FFields;
};
