// The Help button in the control bar's right panel and its popup menu: the
// Help menu's contents, index and search commands, the same items (and so
// the same handlers and states) as in the menu.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsReadyPictures.h"

#include <QAction>
#include <QImage>
#include <QMenu>

namespace {

// A question mark in a blue circle, 16 x 16 like the other buttons' pictures.
QImage HelpGlyph()
{
    return ReadyPicture(QStringLiteral("help-16"));
}

} // namespace

void TMainForm::BuildHelpButton()
{
    BtnHelp = new TVclxButton(TopControlRightPanel);
    BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
    BtnHelp->SetGlyph(HelpGlyph());
    BtnHelp->SetHint(QStringLiteral("#HintHelp"));
    BtnHelp->SetFocusStyle(bfNone);
    BtnHelp->SetColor(QColor(226, 229, 236));
    // Top right, clear of the centred logo.
    BtnHelp->setGeometry(TopControlRightPanel->width() - 25, 2, 23, 23);
    BtnHelp->raise();
    BtnHelp->OnClick = [this](QObject *) { BtnHelpClick(); };

    HelpPopupMenu = new QMenu(this);
    HelpPopupMenu->setObjectName(QStringLiteral("HelpPopupMenu"));
    for (const char *name : {"MnuHelpContent", "MnuHelpIndex", "MnuHelpSearch"})
        if (QAction *item = Item(QLatin1String(name)))
            HelpPopupMenu->addAction(item);
}

void TMainForm::BtnHelpClick()
{
    HelpPopupMenu->popup(BtnHelp->mapToGlobal(QPoint(0, BtnHelp->height())));
}
