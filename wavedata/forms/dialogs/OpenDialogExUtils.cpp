/*
 * Keeps the folder row of a file dialog and the dialog itself in step. Callers build the fixed
 * folders and the history first, and FillFolderCombo turns both into items. FolderComboChange then
 * carries a choice from the combo to the dialog, and SyncFolderCombo carries the dialog's folder
 * back. Paths compare as plain text, so they must pass through IncludeTrailingSlash on both sides.
 */
#include "wavedata/forms/dialogs/OpenDialogExUtils.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

QString IncludeTrailingSlash(const QString &Folder)
{
    const QString f = Folder.trimmed();
    if (f.isEmpty() || f.endsWith(QLatin1Char('/')))
        return f;
    return f + QLatin1Char('/');
}

QString FolderOfFile(const QString &FileName)
{
    // A relative name is resolved against the current directory.
    return IncludeTrailingSlash(QFileInfo(FileName).absolutePath());
}

void AddUserPath(TOpenDialogExUtils_UserPaths &List, const QString &Path, const QString &Caption)
{
    const QString path = Path.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    TOpenDialogExUtils_UserPathItem item;
    item.Path = IncludeTrailingSlash(path);
    item.Caption = Caption.trimmed().isEmpty() ? item.Path : Caption.trimmed();
    List.append(item);
}

void AddToHistory(QStringList &History, int Size, const QString &FileName)
{
    const QString folder = FolderOfFile(FileName);
    const int at = History.indexOf(folder);
    if (at == 0)
        return;
    // A known folder changes places without a cut; the list is shortened on insertion alone, and a
    // Size of 0 or less then empties it.
    if (at > 0) {
        History.move(at, 0);
        return;
    }
    History.prepend(folder);
    while (History.size() > qMax(Size, 0))
        History.removeLast();
}

void FillFolderCombo(QComboBox *Combo, const TOpenDialogExUtils_UserPaths &UserPaths, const QStringList &History,
                     int Size)
{
    const QSignalBlocker quiet(Combo);
    Combo->clear();
    for (const auto &item : UserPaths)
        Combo->addItem(item.Caption, item.Path);
    for (int i = 0; i < qMin(Size, int(History.size())); ++i)
        Combo->addItem(History[i], History[i]);
    Combo->setCurrentIndex(-1);
}

QLineEdit *fileNameBox(QFileDialog *Dialog)
{
    return Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

bool NavigateToFolder(QFileDialog *Dialog, const QString &Folder)
{
    const QString folder = Folder.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QLineEdit *box = fileNameBox(Dialog);
    // Changing the directory can disturb the name box and the focus, so both are noted here and
    // put back afterwards.
    const QString typed = box ? box->text() : QString();
    QWidget *focus = Dialog->focusWidget();
    Dialog->setDirectory(folder);
    if (box) {
        const QSignalBlocker quiet(box);
        box->setText(typed);
    }
    if (focus)
        focus->setFocus();
    return true;
}

void SyncFolderCombo(QComboBox *Combo, const QString &Folder)
{
    if (Combo->count() == 0)
        return;
    const QString folder = IncludeTrailingSlash(Folder);
    // A fixed folder and a history entry may share one path; without this test findData would jump
    // from the chosen item to the first match.
    if (Combo->currentIndex() >= 0 && Combo->currentData().toString() == folder)
        return;
    const QSignalBlocker quiet(Combo);
    Combo->setCurrentIndex(Combo->findData(folder));
}

void FolderComboChange(QFileDialog *Dialog, QComboBox *Combo)
{
    if (Combo->currentIndex() < 0)
        return;
    if (!NavigateToFolder(Dialog, Combo->currentData().toString())) {
        const QSignalBlocker quiet(Combo);
        Combo->setCurrentIndex(-1);
    }
}
