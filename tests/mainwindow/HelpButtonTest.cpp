// The Help button at the right of the control bar: its popup opens below the
// button with the Help menu's contents, index and search, and its items open
// the same help pages as the menu's. A picture of the popup goes to the
// artifacts.
#include "MainFormFixture.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/forms/help/HtmlHelpBrowser.h"
#include "foundation/forms/help/HtmlHelpHandler.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace mainformtest;

namespace {

using HelpButton = MainFormTest;

TEST_F(HelpButton, PopsUpBelowItselfWithTheHelpMenusCommands)
{
    start();
    holdTimers();
    TVclxButton *button = form->BtnHelp;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), "Help");
    EXPECT_EQ(button->parentWidget(), form->TopControlRightPanel);

    button->Click();
    QMenu *popup = form->HelpPopupMenu;
    ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 2000));
    // Below the button, at its left edge unless the screen's edge is nearer.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_EQ(popup->geometry().top(), below.y());
    const int screenRight = button->screen()->geometry().right();
    EXPECT_EQ(popup->geometry().left(), std::min(below.x(), screenRight + 1 - popup->width()));
    QStringList texts;
    for (QAction *item : popup->actions()) {
        texts << item->text();
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{"&Contents", "&Index", "&Search"}));

    // The window with the popup under its button, as the user sees it.
    const QPixmap window = form->grab();
    const QPixmap menu = popup->grab();
    QPixmap picture(window.size());
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(form->mapFromGlobal(popup->geometry().topLeft()), menu);
    painter.end();
    EXPECT_TRUE(picture.save(klstest::artifactsFolder() + "main-help-popup.png"));
    popup->hide();
}

TEST_F(HelpButton, ThePopupsItemsOpenTheSamePagesAsTheMenus)
{
    start();
    holdTimers();
    THelpBrowserForm *browser = nullptr;
    THtmlHelp *help = form->findChild<THtmlHelp *>();
    ASSERT_NE(help, nullptr);
    auto shownPage = [&](QAction *Item) {
        help->Handler()->CloseBrowser();
        Item->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return (browser = help->Handler()->Browser()) && browser->isVisible(); },
                                    3000));
        // The page shown: the content page or the index or search tab.
        return browser ? browser->PageControl->currentWidget()->objectName() + QLatin1Char(' ')
                             + browser->WebBrowser->source().fileName() + QLatin1Char(' ')
                             + browser->WebBrowserIndex->source().fileName()
                       : QString();
    };
    const QList<QAction *> items = form->HelpPopupMenu->actions();
    ASSERT_EQ(items.size(), 3);
    const char *const menuItems[] = {"MnuHelpContent", "MnuHelpIndex", "MnuHelpSearch"};
    QStringList pages;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(menuItems[i]);
        const QString fromMenu = shownPage(form->Item(QLatin1String(menuItems[i])));
        EXPECT_FALSE(fromMenu.isEmpty());
        pages << fromMenu;
        EXPECT_EQ(shownPage(items[i]), fromMenu);
        QTest::qWait(80); // requests closer than 55 ms apart are dropped
    }
    pages.removeDuplicates();
    EXPECT_EQ(pages.size(), 3) << "three different pages: " << pages.join(" / ").toStdString();
    help->Handler()->CloseBrowser();
}

} // namespace
