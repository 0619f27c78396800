#pragma once
// Chooses the main window's song list that tracks go into: an existing one
// from the song-list file, or a new name; and whether the tracks are added
// to the list or replace it.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TTxtRscAdapter;

class TTrackProcessorExportSongListForm : public QDialog {
public:
    explicit TTrackProcessorExportSongListForm(QWidget *MainForm = nullptr);

    QLabel *SongListLabel = nullptr;
    QListWidget *ListBox = nullptr;
    QPushButton *BtnNew = nullptr, *BtnOk = nullptr, *BtnCancel = nullptr;
    QRadioButton *rbAdd = nullptr, *rbReplace = nullptr;

    // The chosen list, and whether it is a new one.
    QString ListName;
    bool NewList = false;

    void FormCreate();
    void ListBoxClick();
    void ListBoxDblClick();
    void BtnNewClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QString Text(const char *Key) const;

    TTxtRscAdapter *FTexts = nullptr;
};
