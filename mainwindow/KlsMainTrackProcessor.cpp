// The main window's track-processor commands: the button, a new session
// after the welcome dialogs, and a session on the current document.
#include "mainwindow/KlsMain.h"
#include "mainwindow/core/KlsDocumentTable.h"

#include "editor/WavEditor.h"
#include "foundation/controls/VclxButton.h"
#include "trackproc/KlsTrackProcessorWelcomeDialog.h"

#include <QMenu>
#include <QTimer>

void TMainForm::BtnTrackProcessorClick()
{
    if (EditMode || NewFileMode) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("TrackProcessorPopupMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *fresh = menu->addAction(Text(QStringLiteral("MnuTrkProNew")));
        fresh->setObjectName(QStringLiteral("MnuTrkProNew"));
        // The commands run after the menu is gone: they run event loops of
        // their own, during which the menu is freed.
        connect(fresh, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { MnuTrkProNewClick(); }); });
        QAction *edit = menu->addAction(Text(QStringLiteral("MnuTrkProEdit")));
        edit->setObjectName(QStringLiteral("MnuTrkProEdit"));
        connect(edit, &QAction::triggered, this, [this] { QTimer::singleShot(0, this, [this] { MnuTrkProEditClick(); }); });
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
