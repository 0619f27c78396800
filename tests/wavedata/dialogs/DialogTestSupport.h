#pragma once
// Working the file dialogs as a user would: choosing list entries, typing a
// name, pressing the dialog's buttons, and waiting for what a worker thread
// hands to the window.

#include "support/DeviceWait.h"
#include "wavedata/forms/dialogs/OpenDialogExUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QThread>

namespace dialogtest {

// Chooses entry Index of a list as a click into its drop-down does.
inline void pick(QComboBox *List, int Index)
{
    List->setCurrentIndex(Index);
    emit List->activated(Index);
    emit List->textActivated(List->itemText(Index));
}

inline void pickText(QComboBox *List, const QString &Text)
{
    pick(List, List->findText(Text));
}

inline QLineEdit *fileNameBox(QFileDialog &Dialog)
{
    return ::fileNameBox(&Dialog);
}

inline QComboBox *fileTypeList(QFileDialog &Dialog)
{
    return Dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

// The Open or Save button.
inline QAbstractButton *acceptButton(QFileDialog &Dialog)
{
    auto *box = Dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    return box->buttons().first();
}

using devicetest::waitFor;

// Waits until the dialog's file list shows at least Count entries of its
// folder (the list fills on a thread of its own).
inline bool waitForList(QFileDialog &Dialog, int Count)
{
    auto *model = Dialog.findChild<QFileSystemModel *>();
    return model && waitFor([&] {
        QCoreApplication::processEvents();
        return model->rowCount(model->index(Dialog.directory().absolutePath())) >= Count;
    });
}

// Moves the file list's cursor onto Path, as a click or an arrow key does.
inline void highlight(QFileDialog &Dialog, const QString &Path)
{
    auto *model = Dialog.findChild<QFileSystemModel *>();
    auto *view = Dialog.findChild<QListView *>(QStringLiteral("listView"));
    view->setCurrentIndex(model->index(Path));
}

} // namespace dialogtest
