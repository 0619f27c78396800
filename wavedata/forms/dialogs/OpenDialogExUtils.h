#pragma once
// What the suite's file dialogs share about their folder row: the fixed
// folders a caller names, the history of folders files were chosen in, and
// the combo box that offers both and moves the dialog into the chosen one.
// Folders are written with "/" and end in "/"; they are compared as the file
// system compares them, letter case included.

#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QFileDialog;
class QLineEdit;

// One fixed folder of the combo box.
struct TOpenDialogExUtils_UserPathItem {
    QString Caption;
    QString Path; // trimmed, ends in "/"
};
using TOpenDialogExUtils_UserPaths = QList<TOpenDialogExUtils_UserPathItem>;

// The dialog's file-name box (Qt's own widget dialogs have one).
QLineEdit *fileNameBox(QFileDialog *Dialog);

// Folder (trimmed) with "/" at its end; empty stays empty.
QString IncludeTrailingSlash(const QString &Folder);
// The folder of FileName, absolute, ending in "/".
QString FolderOfFile(const QString &FileName);

// Adds an existing folder under Caption (trimmed; the folder itself when
// empty). Empty texts and folders that do not exist are left out.
void AddUserPath(TOpenDialogExUtils_UserPaths &List, const QString &Path, const QString &Caption);

// The folder of FileName moves to the top of History (inserted when new; the
// list is then cut to Size entries).
void AddToHistory(QStringList &History, int Size, const QString &FileName);

// The combo gets the fixed folders (by caption), then the first Size history
// folders (by path); each item carries its folder as data. Nothing is
// selected afterwards.
void FillFolderCombo(QComboBox *Combo, const TOpenDialogExUtils_UserPaths &UserPaths, const QStringList &History,
                     int Size);

// Moves Dialog into Folder, keeping the file name typed so far; false when
// the folder does not exist.
bool NavigateToFolder(QFileDialog *Dialog, const QString &Folder);

// Selects the first item of Folder in the combo (nothing when none has it)
// unless the selected item is Folder already.
void SyncFolderCombo(QComboBox *Combo, const QString &Folder);

// The user chose an item: the dialog moves into its folder; a folder that
// vanished clears the selection.
void FolderComboChange(QFileDialog *Dialog, QComboBox *Combo);
