#pragma once
// The panel of one track of a batch file: its name pattern with the name
// it gives, and its song information. Every edit goes straight into the
// track's song information (tags and output name), which the file's state
// owns; the panel only shows and edits it.

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class TTrackProcessorBatchSongInfo;
class TTxtRscAbstract;

class TTrackProcessorBatchTrack : public QWidget {
public:
    // Info must outlive the panel; without it the panel holds a song
    // information of its own.
    explicit TTrackProcessorBatchTrack(QWidget *Parent = nullptr, TTrackProcessorBatchSongInfo *Info = nullptr);
    ~TTrackProcessorBatchTrack() override;

    // The most characters of a year the panel takes.
    static constexpr int YearLength = 4;

    void Bind(const TTxtRscAbstract *Texts, int ElementNumber);
    TTrackProcessorBatchSongInfo &SongInfo() { return *FSongInfo; }
    void SetTrackNumber(int Number);
    // The other panel's texts chosen by the copy flags; nullptr copies nothing.
    void CopyFrom(const TTrackProcessorBatchTrack *Track, uint32_t Flags);
    // Shows what the song information holds (after a load or a copy).
    void ShowSongInfo();
    // Shows the name the song information gives (after a renumbering).
    void ShowFileName();

    QLineEdit *edFileName;
    QLabel *FileNameLabel;
    QLineEdit *edTitle, *edArtist, *edAlbum, *edComment, *edYear, *edLabel;
    QComboBox *coboxGenre;

private:
    std::unique_ptr<TTrackProcessorBatchSongInfo> FOwnSongInfo;
    TTrackProcessorBatchSongInfo *FSongInfo;
    bool FShowing = false;
};
