// The main window's track-processor commands: the button, a new session
// after the welcome dialogs, and a session on the current document.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"

#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "trackproc/forms/KlsTrackProcessorWelcomeDialog.h"

#include <QMenu>
#include <QTimer>

void TMainForm::AddTrackProcessorCommands(QMenu *Menu, QKeySequence EditShortcut)
{
    QAction *fresh = Menu->addAction(Text(QStringLiteral("MnuTrkProNew")));
    fresh->setObjectName(QStringLiteral("MnuTrkProNew"));
    // The commands run after the menu is gone: they run event loops of
    // their own, during which the menu is freed.
    connect(fresh, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { MnuTrkProNewClick(); }); });
    QAction *edit = Menu->addAction(Text(QStringLiteral("MnuTrkProEdit")));
    edit->setObjectName(QStringLiteral("MnuTrkProEdit"));
    edit->setShortcut(EditShortcut);
    connect(edit, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { MnuTrkProEditClick(); }); });
}

void TMainForm::RefreshTrackProcessorSubmenu()
{
    QAction *item = Item(QStringLiteral("MnuToolsTrackProcessor"));
    if (!item)
        return;
    if (EditMode) {
        if (item->menu())
            return;
        // In edit mode the item offers both ways in; its shortcut moves to
        // the session on the current document.
        auto *sub = new QMenu(this);
        sub->setObjectName(QStringLiteral("MnuToolsTrackProcessorMenu"));
        AddTrackProcessorCommands(sub, TrackProcessorShortCut);
        if (MenuStyler)
            MenuStyler->StylePopupMenu(sub);
        item->setMenu(sub);
        item->setShortcut(QKeySequence());
    } else if (QMenu *sub = item->menu()) {
        item->setMenu(nullptr);
        sub->deleteLater();
        item->setShortcut(TrackProcessorShortCut);
    }
}

void TMainForm::BtnTrackProcessorClick()
{
    if (EditMode || NewFileMode) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("TrackProcessorPopupMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        AddTrackProcessorCommands(menu, QKeySequence());
        menu->popup(BtnTrackProcessor->mapToGlobal(QPoint(0, BtnTrackProcessor->height())));
    } else {
        MnuTrkProNewClick();
    }
    UpdateStatusBar();
}

void TMainForm::MnuTrkProNewClick()
{
    const int method = TrackProcessorWelcomeMethod(this);
    if (method <= 0)
        return;
    NewDocument(true);
    if (!EditMode && !NewFileMode)
        return;
    BtnEdit->SetDown(true);
    BtnEditClick();
    if (TWavEditor *editor = CurrentEditor(); editor && !editor->TrackMode)
        editor->StartTrackMode(method);
    UpdateStatusBar();
}

void TMainForm::MnuTrkProEditClick()
{
    if (TWavEditor *editor = CurrentEditor(); editor && !editor->TrackMode)
        editor->StartTrackMode(0);
    UpdateStatusBar();
}
