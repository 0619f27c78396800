#pragma once
// The dialog that chooses which song information fields of one track are
// copied to every other track of its file; the choice is kept in the
// program ini for the next time.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QPushButton;
class TTrackProcessorBatchCfg;
class TTxtRscAbstract;

class TCopySongInfoDialog : public QDialog {
public:
    explicit TCopySongInfoDialog(QWidget *Parent = nullptr);

    // Localises and sets the boxes from Cfg's ini.
    void Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg);
    // The checked boxes as copy flags of the track's song information.
    uint32_t Flags() const;

    QCheckBox *cbFileName, *cbTitle, *cbArtist, *cbAlbum, *cbComment, *cbYear, *cbGenre;
    QPushButton *BtnOk, *BtnCancel;

private:
    TTrackProcessorBatchCfg *FCfg = nullptr;
};
