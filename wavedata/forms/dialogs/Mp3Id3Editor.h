#pragma once
// The ID3 tag editor: edits private copies of one ID3v1 and one ID3v2 tag and
// hands them back on OK; keeps both tags in step on request, copies one into
// the other and edits the raw ID3v2 frame list.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TMP3ID3v1;
class TMP3ID3v2;
class TTxtRscAdapter;

class TMP3ID3EditorForm : public QDialog {
    Q_OBJECT
public:
    explicit TMP3ID3EditorForm(QWidget *parent = nullptr);
    ~TMP3ID3EditorForm() override;

    int Language = 0;
    TMP3ID3v1 *ID3v1() const { return FID3v1; }
    void SetID3v1(TMP3ID3v1 *Tag);
    TMP3ID3v2 *ID3v2() const { return FID3v2; }
    void SetID3v2(TMP3ID3v2 *Tag);
    bool SyncID3v1v2() const;
    void SetSyncID3v1v2(bool Value);
    void SetCanSelectSyncID3v1v2(bool Value);
    bool CanEdit() const { return FCanEdit; }
    void SetCanEdit(bool Value);
    bool CanSetTrack() const { return FCanSetTrack; }
    void SetCanSetTrack(bool Value);
    void SetV1Visible(bool Value);
    void SetV2Visible(bool Value);

    // The working copies.
    TMP3ID3v1 *WorkV1;
    TMP3ID3v2 *WorkV2;

    // Handlers, by their form names.
    void BtnOkClick();
    void BtnClearClick();
    void BtnV1ToV2Click();
    void BtnV2ToV1Click();
    void cbv1EnabledClick();
    void cbv2EnabledClick();
    void cbSyncID3v1v2Click();
    void pgcChange();
    // Adds a frame by the id typed into the input query; the grid row of the
    // new frame is selected.
    void BtnAddFrameClick();
    void BtnRemoveFrameClick();
    void BtnUpClick();
    void BtnDownClick();
    // The text of the grid's row went into its frame.
    void FrameTextEdited(int Row);

    QTabWidget *pgc;
    QWidget *tsID3v1, *tsID3v2, *tsID3v2Frames;
    QLineEdit *edv1Title, *edv1Artist, *edv1Album, *edv1Year, *edv1Comment;
    QSpinBox *sedv1Track;
    QComboBox *coboxv1Genre;
    QCheckBox *cbv1Enabled, *cbSyncID3v1v2;
    QPushButton *BtnV1ToV2;
    QLineEdit *edv2Title, *edv2Artist, *edv2Album, *edv2Track, *edv2Year, *edv2Composer, *edv2OriginalArtist,
        *edv2CopyRight, *edv2URL, *edv2EncodedBy;
    QComboBox *coboxv2Genre;
    QPlainTextEdit *memov2Comment;
    QCheckBox *cbv2Enabled;
    QPushButton *BtnV2ToV1;
    QTableWidget *sgridv2;
    QMenu *ID3v2FramesPopupMenu;
    QPushButton *BtnAddFrame, *BtnRemoveFrame, *BtnDown, *BtnUp;
    QPushButton *BtnOk, *BtnCancel, *BtnClear;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void LoadTags();
    void FillV1();
    void FillV2();
    void FillGrid();
    void DetectSync();
    void ApplySync();
    void LoadTexts();
    void v1Changed(QObject *Field);
    void v2Changed(QObject *Field);
    void placeSyncBox();
    // Exchanges the grid's current frame with the one By rows away.
    void moveFrame(int By);

    TMP3ID3v1 *FID3v1 = nullptr;
    TMP3ID3v2 *FID3v2 = nullptr;
    bool FCanEdit = true, FCanSetTrack = true;
    bool FV1Visible = true, FV2Visible = true;
    bool Syncing = false;
    bool FFilling = false;
    TTxtRscAdapter *Texts;
};

// Writes the enabled tags into the MP3 file FileName: the new file is made
// beside it under a unique name and then renamed over it, so two saves never
// share a temporary file and a failure leaves the file as it was.
bool SaveMP3Tags(const QString &FileName, TMP3ID3v1 *V1, TMP3ID3v2 *V2);
