#pragma once
// The Song-info page: the ID3v1 and ID3v2 tags of the selected track that
// the run writes into its file, and the track's file-name template that
// turns the tag fields into the output name. Copies tags to all tracks,
// numbers their track fields and opens the full tag editor.

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class TTrackProcessorForm;
class TVclxButton;

class TTrackProcessorSongInfoPage : public QObject {
public:
    explicit TTrackProcessorSongInfoPage(TTrackProcessorForm &Form);

    // The page's fields; the track list stands beside them.
    QWidget *TabSongInfoRightPanel = nullptr;
    QCheckBox *cbSongInfoSyncID3v1v2 = nullptr, *cbSongInfoUseTrackNr = nullptr;
    QLineEdit *edSonginfoTitle = nullptr, *edSonginfoArtist = nullptr, *edSonginfoAlbum = nullptr,
              *edSonginfoComment = nullptr, *edSonginfoYear = nullptr;
    QComboBox *coboxSongInfoGenre = nullptr;
    QCheckBox *cbSongInfoID3v1 = nullptr, *cbSongInfoID3v2 = nullptr;
    QLineEdit *edSongInfoFileName = nullptr;
    // Ready-made templates; choosing one puts it into the template edit.
    QComboBox *cboxSongInfoTemplates = nullptr;
    QLabel *SongInfoNotSupportedPanel = nullptr;
    // The CD database lookup: the next track number it starts from, whether
    // it was used in this session, and its replacement character (1: none
    // chosen yet).
    TVclxButton *BtnSongInfoCDDB = nullptr;
    int NextLookupNumber = 1;
    bool LookupUsed = false;
    int LookupReplaceChar = 1;
    TVclxButton *BtnSongInfo = nullptr, *BtnSongInfoUseForAllTracks = nullptr;
    QCheckBox *cbSongInfoCopyTitleToAllTracks = nullptr, *cbSongInfoCopyArtistToAllTracks = nullptr;

    // Whether the chosen output carries tags; the output pages know.
    std::function<bool()> IsTagsSupported;
    bool TagsSupported = true;
    bool SongInfoEventsEnabled = false;

    void ShowSongInfo();

    void cbSongInfoID3vXClick(QObject *Sender);
    void edSongInfoFileNameChange();
    void FieldChange(QLineEdit *Edit);
    void coboxSongInfoGenreChange();
    void cbSongInfoUseTrackNrClick();
    // The tags' track numbers from the list's numbers, while the session
    // numbers them so (not what the check box may still show of another).
    void NumberTagsFromList();
    void BtnSongInfoUseForAllTracksClick();
    void BtnSongInfoClick();
    void BtnSongInfoCDDBClick();

private:
    void PageChanged(int Index);
    void SelectionChanged();
    void SetFieldColor(QWidget *W, bool Info);
    // The template edit: greyed without a track, marked with a pattern.
    void SetTemplateColor(bool Track);

    TTrackProcessorForm &FForm;
};
