#pragma once
// The local CD database's editor: one entry per disc of "cddb.ini" in a
// sorted list, its extended data, genre and track titles to correct, entries
// to rename and delete. The disc in the drive is selected, or offered as a
// new entry when the file does not hold it yet. Changes reach the file when
// the entry is saved (the user is asked before another entry is shown and on
// closing); deletions are collected and done on closing when the user
// agrees.

#include <QDialog>
#include <QStringList>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class TIniFile;
class TTxtRscAdapter;

class TCDROMDBEditorForm : public QDialog {
public:
    explicit TCDROMDBEditorForm(QWidget *Owner = nullptr);

    // Set by the opener before showing; the file stays the opener's.
    TIniFile *Ini = nullptr;
    uint32_t CurrentDiscId = 0;
    int CurrentTrackCount = 0;

    bool Modified = false;
    bool NewEntryPending = false;
    QStringList DeletedSections;

    QComboBox *coBoxCDDB = nullptr;
    QLineEdit *edEXTD = nullptr;
    QLineEdit *edGenre = nullptr;
    QLabel *DiscIDPanel = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *BtnDelete = nullptr, *BtnRename = nullptr, *BtnOk = nullptr, *BnnCancel = nullptr;

    void FillDiscList();
    void SaveEntry();
    void EraseDeleted();

    void coBoxCDDBChange();
    void BtnDeleteClick();
    void BtnRenameClick();
    void BtnOkClick();
    // The closing questions; false keeps the window open.
    bool CloseQuery();

    QString Text(const char *Key) const;

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    // The id on DiscIDPanel, or an empty text.
    QString ShownSection() const;
    void ShowEntry(uint32_t Id, int TrackCount);
    void FillGrid(int TrackCount);
    void SetEditsQuietly(const QString &Extd, const QString &Genre);
    int TrackCountOf(const QString &Section) const;
    // Inserts an entry at its sorted place; returns its index.
    int AddEntry(const QString &EntryText, uint32_t Id);
    // The name used in questions about the shown entry.
    QString EntryName() const;
    void CellChanged(QTableWidgetItem *Item);
    void EditChanged(QLineEdit *Edit);

    TTxtRscAdapter *FTexts = nullptr;
    int FSelectedIndex = -1;
    QString FSelectedText;
    uint32_t FNewEntryId = 0;
    int FNewEntryTrackCount = 0;
    QStringList FCellTexts; // the titles as shown before the current edit
    bool FFilling = false;
    // Typed edits, a changed title or a rename of the shown entry: asked
    // about before another entry is shown.
    bool FEdited = false;
};
