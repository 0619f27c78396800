// The lookup tool's window with its real browser engine on fixture pages
// served by the loopback test server: the disc tree of each page, choosing
// a disc and applying it into the result file, pages without results or
// with broken tables, titles beyond ASCII, navigation, the texts of both
// languages, the result panel and the window's placement.

#include "freedblookup/core/KlsProspFreedbResult.h"
#include "freedblookup/forms/KlarisonicProSpurixFREEDBMain.h"
#include "platform/ipc/IpcClient.h"

#include "platform/core/IniFile.h"

#include "HttpTestServer.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr int PageTimeoutMs = 60000;

QString ProgramFile()
{
    return QString::fromUtf8(klstest::paths::BinDir) + "/cddb/spurix/KlarisonicProSpurixFREEDB";
}

// The tree as lines, one blank of indent per level.
QStringList TreeLines(const QTreeWidget *Tree)
{
    QStringList lines;
    const std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *Item, int Depth) {
        lines << QString(Depth, QLatin1Char(' ')) + Item->text(0);
        for (int i = 0; i < Item->childCount(); ++i)
            walk(Item->child(i), Depth + 1);
    };
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        walk(Tree->topLevelItem(i), 0);
    return lines;
}

QStringList RootTexts(const QTreeWidget *Tree)
{
    QStringList roots;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        roots << Tree->topLevelItem(i)->text(0);
    return roots;
}

class FreeDBLookupWindow : public ::testing::Test {
protected:
    klstest::TempFolder Data;
    klstest::TempFolder Runtime;
    klstest::ScopedEnv DataEnv{"XDG_DATA_HOME", Data.path().toUtf8().constData()};
    // The window registers its class name; each test has a runtime folder of its own.
    klstest::ScopedEnv RuntimeEnv{"XDG_RUNTIME_DIR", Runtime.path().toUtf8().constData()};
    klstest::HttpTestServer Server;
    std::unique_ptr<TMainForm> Form;

    void SetUp() override
    {
        ::chmod(Runtime.path().toUtf8().constData(), 0700);
        PrepareFreeDBBrowserEngine();
        for (const QString &name : QDir(klstest::dataFile("freedblookup")).entryList({"*.html"}, QDir::Files))
            Server.Route("/" + name.toUtf8(),
                         klstest::HttpRoute::Ok(klstest::readAll(klstest::dataFile("freedblookup/" + name)), "text/html"));
    }

    QString SettingsFile() const { return FreeDBDataFolder() + "KlarisonicProSpurixFREEDB.ini"; }

    // The window as the user starts it, its home page the fixture Page; back
    // once that page is scanned.
    void Open(const QByteArray &Page, const QStringList &Arguments = {})
    {
        QDir().mkpath(FreeDBDataFolder());
        TIniFile(SettingsFile()).WriteString("Web", "Home", Server.Url(Page));
        Form = std::make_unique<TMainForm>(ProgramFile(), Arguments);
        Form->show();
        ASSERT_TRUE(WaitForScans(1)) << "the home page was never scanned";
    }
    bool WaitForScans(int Count)
    {
        return QTest::qWaitFor([&] { return Form->ScanCount() >= Count && !Form->Busy(); }, PageTimeoutMs);
    }
    void Click(QTreeWidgetItem *Item)
    {
        Form->TreeView->scrollToItem(Item);
        QTest::mouseClick(Form->TreeView->viewport(), Qt::LeftButton, {}, Form->TreeView->visualItemRect(Item).center());
    }
    // The user clicks a disc's node and presses Apply.
    void Apply(QTreeWidgetItem *Item)
    {
        Click(Item);
        ASSERT_TRUE(Form->BtnOk->isEnabled());
        QTest::mouseClick(Form->BtnOk, Qt::LeftButton);
    }
    // The user clicks the page's link of that id (a click of the page's own
    // script would not count as the user's: the engine then leaves the page
    // out of the back history).
    void ClickLink(const QString &Id)
    {
        QPoint at(-1, -1);
        Form->WebBrowser->page()->runJavaScript(
            "(function(){var r=document.getElementById('" + Id +
                "').getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()",
            [&](const QVariant &R) {
                const QVariantList xy = R.toList();
                if (xy.size() == 2)
                    at = QPoint(int(xy[0].toDouble()), int(xy[1].toDouble()));
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return at.x() >= 0; }, PageTimeoutMs));
        QWidget *surface = Form->WebBrowser->focusProxy();
        ASSERT_NE(surface, nullptr);
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    }
    QByteArray Result() const { return klstest::readAll(Form->ResultFileName()); }
};

const QStringList SeveralTree{
    "The Artist / The Album",
    " Disc-ID: 10018e02",
    " Genre: rock",
    " Year: 1999",
    " Total: 7:30",
    " Tracks: 2",
    "  01  03:45  One",
    "  02  03:45  Two",
    "Someone / Near",
    " Disc-ID: 2b03c004",
    " Genre: jazz",
    " Year: 2004",
    " Total: 12:07",
    " Tracks: 3",
    "  01  04:02  Alpha",
    "  02  05:00  Beta",
    "  03  13:05  Gamma",
    "Third / Long Player",
    " Disc-ID: 0a0b0c01",
    " Genre: misc",
    " Year: 1970",
    " Total: 1:00",
    " Tracks: 1",
    "  01  01:00  Only",
};

} // namespace

// The lookup tool's buttons use the later behaviour: down at the press,
// Enter and Space toggle at once.
TEST_F(FreeDBLookupWindow, ItsButtonsToggleAtThePress)
{
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::PendingToggle);
    Open("/none.html");
    EXPECT_EQ(TVclxCustomButton::Behaviour(), TVclxButtonBehaviour::ToggleAtPress);
    Form.reset();
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::PendingToggle);
}

TEST_F(FreeDBLookupWindow, ShowsEveryDiscOfTheResultPageAndAppliesTheChosenOne)
{
    Open("/several.html", {"-lang=0"}); // the German texts
    EXPECT_EQ(TreeLines(Form->TreeView), SeveralTree);
    EXPECT_EQ(Form->URLLabel->text(), Server.Url("/several.html"));
    EXPECT_EQ(Form->TreeView->topLevelItem(0)->data(0, TMainForm::ImageRole).toInt(), 2);
    EXPECT_EQ(Form->TreeView->topLevelItem(0)->child(4)->child(0)->data(0, TMainForm::ImageRole).toInt(), 3);
    EXPECT_EQ(Form->Memo->toPlainText(), QString::fromUtf8("Bitte wählen Sie ein Ergebnis aus der Liste."));
    EXPECT_FALSE(Form->BtnOk->isEnabled());
    EXPECT_EQ(Form->BtnOk->text(), QString::fromUtf8("Übernehmen"));
    EXPECT_FALSE(QFileInfo::exists(Form->ResultFileName()));

    // A click on a track of the second disc chooses that disc.
    QTreeWidgetItem *second = Form->TreeView->topLevelItem(1);
    second->setExpanded(true);
    second->child(4)->setExpanded(true);
    Click(second->child(4)->child(1));
    EXPECT_EQ(Form->Memo->toPlainText(), QString::fromUtf8("Gewähltes Ergebnis:\nSomeone / Near"));
    ASSERT_TRUE(Form->BtnOk->isEnabled());
    QTest::mouseClick(Form->BtnOk, Qt::LeftButton);
    EXPECT_EQ(Form->Memo->toPlainText(), QString::fromUtf8("An Klarisonic übergeben:\nSomeone / Near"));
    EXPECT_EQ(Result(), QByteArray("[info]\nalbum=Someone / Near\ngenre=jazz\nyear=2004\n\n"
                                   "[track]\n01=Alpha\n02=Beta\n03=Gamma\n\n"
                                   "[track.length]\n01=4:02\n02=5:00\n03=13:05\n\n"));

    // The window stays open; another disc replaces the first in the file.
    Apply(Form->TreeView->topLevelItem(2));
    EXPECT_EQ(Result(), QByteArray("[info]\nalbum=Third / Long Player\ngenre=misc\nyear=1970\n\n"
                                   "[track]\n01=Only\n\n[track.length]\n01=1:00\n\n"));
    EXPECT_TRUE(Form->isVisible());
}

// Two discs with the same album text: the one chosen is written, not the
// first of that name.
TEST_F(FreeDBLookupWindow, OfTwoDiscsWithOneAlbumTextTheChosenIsWritten)
{
    Open("/same-album.html");
    ASSERT_EQ(RootTexts(Form->TreeView), (QStringList{"Band / Greatest Hits", "Band / Greatest Hits"}));
    Apply(Form->TreeView->topLevelItem(1));
    EXPECT_EQ(Result(), QByteArray("[info]\nalbum=Band / Greatest Hits\ngenre=blues\nyear=2001\n\n"
                                   "[track]\n01=Remaster A\n02=Remaster B\n\n"
                                   "[track.length]\n01=3:10\n02=3:20\n\n"));
    Apply(Form->TreeView->topLevelItem(0));
    EXPECT_EQ(Result(), QByteArray("[info]\nalbum=Band / Greatest Hits\ngenre=rock\nyear=1990\n\n"
                                   "[track]\n01=First Pressing\n\n[track.length]\n01=3:00\n\n"));
}

// A link followed in the page and the back button: every page is scanned
// anew, and a disc of a page without a year writes an empty year and none
// of the earlier disc's tracks.
TEST_F(FreeDBLookupWindow, EveryPageIsScannedAnewAsTheUserBrowses)
{
    Open("/several.html");
    Apply(Form->TreeView->topLevelItem(0));
    ASSERT_TRUE(Result().contains("year=1999"));

    const int scans = Form->ScanCount();
    ClickLink("next");
    ASSERT_TRUE(WaitForScans(scans + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->URLLabel->text() == Server.Url("/no-year.html"); }, PageTimeoutMs));
    EXPECT_EQ(TreeLines(Form->TreeView), (QStringList{"Quiet / Undated", " Disc-ID: 33333333", " Genre: folk", " Year: ",
                                                      " Total: 2:00", " Tracks: 1", "  01  02:00  Lone Song"}));
    EXPECT_FALSE(Form->BtnOk->isEnabled());
    Apply(Form->TreeView->topLevelItem(0));
    EXPECT_EQ(Result(), QByteArray("[info]\nalbum=Quiet / Undated\ngenre=folk\nyear=\n\n"
                                   "[track]\n01=Lone Song\n\n[track.length]\n01=2:00\n\n"));

    QTest::mouseClick(Form->BtnNaviPrev, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->ScanCount() >= scans + 2 && TreeLines(Form->TreeView) == SeveralTree; },
                                PageTimeoutMs));
    EXPECT_EQ(Form->URLLabel->text(), Server.Url("/several.html"));

    // Home goes back to the start page, refresh loads it again.
    QTest::mouseClick(Form->BtnNaviNext, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RootTexts(Form->TreeView) == QStringList{"Quiet / Undated"}; }, PageTimeoutMs));
    QTest::mouseClick(Form->BtnNaviHome, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TreeLines(Form->TreeView) == SeveralTree; }, PageTimeoutMs));
    const int before = Form->ScanCount();
    QTest::mouseClick(Form->BtnNaviRefresh, Qt::LeftButton);
    ASSERT_TRUE(WaitForScans(before + 1));
    EXPECT_EQ(TreeLines(Form->TreeView), SeveralTree);
}

TEST_F(FreeDBLookupWindow, APageWithoutResultsShowsNoInfoAndAppliesNothing)
{
    Open("/none.html", {"/LANG=1"});
    EXPECT_EQ(Form->windowTitle(), "Klarisonic - FREEDB Internet Query - Version 6.40");
    EXPECT_EQ(TreeLines(Form->TreeView), QStringList{"No disc information found"});
    EXPECT_EQ(Form->TreeView->topLevelItem(0)->data(0, TMainForm::ImageRole).toInt(), 0);
    EXPECT_EQ(Form->BtnOk->text(), "Apply");
    EXPECT_EQ(Form->BtnCancel->text(), "Cancel");
    EXPECT_EQ(Form->BtnNaviHome->toolTip(), "Home page");
    Click(Form->TreeView->topLevelItem(0));
    EXPECT_FALSE(Form->BtnOk->isEnabled());
    QTest::mouseClick(Form->BtnOk, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(Form->ResultFileName()));

    // A page the server does not have gives no records either.
    const int scans = Form->ScanCount();
    Form->WebBrowser->load(QUrl(Server.Url("/missing.html")));
    ASSERT_TRUE(WaitForScans(scans + 1));
    EXPECT_EQ(TreeLines(Form->TreeView), QStringList{"No disc information found"});
}

// Started without a language switch (as the main program starts it) the
// tool speaks language 0, whatever the main program's settings say: it
// reads none of them.
TEST_F(FreeDBLookupWindow, WithoutASwitchItSpeaksLanguage0WhateverTheMainProgramStored)
{
    const struct {
        int Stored; // -1: none stored
        const char *Title;
    } cases[] = {{-1, "Klarisonic - FREEDB Internet-Abfrage - Version 6.40"},
                 {1, "Klarisonic - FREEDB Internet-Abfrage - Version 6.40"},
                 {0, "Klarisonic - FREEDB Internet-Abfrage - Version 6.40"}};
    const QString suite = Data.path() + "Klarisonic/klarisonic.ini";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        QFile::remove(suite);
        QDir().mkpath(Data.path() + "Klarisonic");
        if (c.Stored >= 0)
            TIniFile(suite).WriteInteger("Default", "Language", c.Stored);
        Open("/none.html");
        EXPECT_EQ(Form->windowTitle(), c.Title);
        Form.reset();
    }
}

// Broken tables: a disc without a track count is left out, a table the
// page never closes still gives its disc.
TEST_F(FreeDBLookupWindow, BrokenTablesGiveTheDiscsThatCanBeRead)
{
    Open("/broken.html");
    EXPECT_EQ(TreeLines(Form->TreeView),
              (QStringList{"Good / Disc", " Disc-ID: 44444444", " Genre: rock", " Year: 1980", " Total: 4:00",
                           " Tracks: 1", "  01  04:00  Fine", "Unclosed / Table", " Disc-ID: 66666666", " Genre: rock",
                           " Year: 1982", " Total: 1:00", " Tracks: 1", "  01  0  "}));
}

TEST_F(FreeDBLookupWindow, TitlesBeyondAsciiReachTheFileAsWritten)
{
    Open("/nonascii-utf8.html");
    EXPECT_EQ(TreeLines(Form->TreeView),
              (QStringList{QString::fromUtf8("Müller / Ärger & Co"), " Disc-ID: 77777777", " Genre: misc", " Year: 2003",
                           " Total: 5:00", " Tracks: 2", QString::fromUtf8("  01  02:30  Straße été"),
                           QString::fromUtf8("  02  02:30  東京 / Ωmega")}));
    Apply(Form->TreeView->topLevelItem(0));
    EXPECT_EQ(Result(), QString::fromUtf8("[info]\nalbum=Müller / Ärger & Co\ngenre=misc\nyear=2003\n\n"
                                          "[track]\n01=Straße été\n02=東京 / Ωmega\n\n"
                                          "[track.length]\n01=2:30\n02=2:30\n\n")
                            .toUtf8());

    // A page in Latin-1 that says so.
    const int scans = Form->ScanCount();
    Form->WebBrowser->load(QUrl(Server.Url("/nonascii-latin1.html")));
    ASSERT_TRUE(WaitForScans(scans + 1));
    EXPECT_EQ(RootTexts(Form->TreeView), QStringList{QString::fromUtf8("Björk / Séance")});
    Form->TreeView->topLevelItem(0)->setExpanded(true);
    Form->TreeView->topLevelItem(0)->child(4)->setExpanded(true);
    EXPECT_EQ(Form->TreeView->topLevelItem(0)->child(4)->child(0)->text(0), QString::fromUtf8("01  03:00  Grüße"));
}

// The main program's lookup link brings a running, minimized tool back with
// the system command "restore" posted to its window class.
TEST_F(FreeDBLookupWindow, ARestorePostedToItsClassBringsItBack)
{
    Open("/several.html");
    Form->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->isMinimized(); }, 5000));
    const QStringList windows = kls::FindIpcWindows("KlarisonicProSpurix");
    ASSERT_EQ(windows.size(), 1);
    ASSERT_TRUE(kls::IpcPostMessage(windows.front(), 0x0112, 0xF120, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isMinimized() && Form->isVisible(); }, 5000));
}

TEST_F(FreeDBLookupWindow, KeepsItsPlacementAndResultPanelWidth)
{
    Open("/none.html");
    EXPECT_EQ(Form->size(), QSize(1000, 750));
    EXPECT_EQ(Form->InfoPanel->width(), 179);
    QTest::mouseClick(Form->BtnBigInfo, Qt::LeftButton);
    EXPECT_EQ(Form->InfoPanel->width(), 400);
    QTest::mouseClick(Form->BtnSmallInfo, Qt::LeftButton);
    EXPECT_EQ(Form->InfoPanel->width(), 179);
    QTest::mouseClick(Form->BtnBigInfo, Qt::LeftButton);
    Form->resize(500, 300); // never smaller than 800 x 600
    EXPECT_EQ(Form->size(), QSize(800, 600));
    Form->resize(900, 700);
    // Every resize is kept at once (a crash would not lose it).
    EXPECT_EQ(TIniFile(SettingsFile()).ReadInteger("Window", "Width", 0), 900);
    // Escape on a bottom button closes the window, which keeps its state.
    QTest::keyClick(Form->BtnOk, Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger("Window", "Width", 0), 900);
    EXPECT_EQ(ini.ReadInteger("Window", "Height", 0), 700);
    EXPECT_EQ(ini.ReadInteger("Window", "InfoPanel", 0), 400);
    EXPECT_FALSE(ini.ReadBool("Window", "Maximized", true));
    EXPECT_EQ(ini.ReadString("Web", "Home", ""), Server.Url("/none.html"));
    Form.reset();

    ini.WriteInteger("Window", "InfoPanel", 20);
    Open("/none.html");
    EXPECT_EQ(Form->size(), QSize(900, 700));
    EXPECT_EQ(Form->InfoPanel->width(), 50);
}

// The picture: a result page in the browser and its discs in the widened
// tree, the second disc open with its tracks.
TEST_F(FreeDBLookupWindow, PictureOfAResultPageAndItsDiscTree)
{
    Open("/several.html", {"-lang=1"});
    QTreeWidgetItem *second = Form->TreeView->topLevelItem(1);
    second->setExpanded(true);
    second->child(4)->setExpanded(true);
    Click(second);
    EXPECT_EQ(Form->Memo->toPlainText(), "Chosen result:\nSomeone / Near");
    EXPECT_TRUE(Form->BtnOk->isEnabled());
    // Widened, the panel shows every line of the open disc whole.
    QTest::mouseClick(Form->BtnBigInfo, Qt::LeftButton);
    // The browser gives way: the panel lies whole inside the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->InfoPanel->geometry().right() < Form->width(); }, PageTimeoutMs));
    EXPECT_EQ(Form->InfoPanel->width(), 400);
    EXPECT_LT(Form->WebBrowser->geometry().right(), Form->InfoPanel->geometry().left());
    const QFontMetrics metrics(Form->TreeView->font());
    QTreeWidgetItem *tracks = second->child(4);
    for (QTreeWidgetItem *line : {second->child(0), tracks, tracks->child(0), tracks->child(2)}) {
        const QRect rect = Form->TreeView->visualItemRect(line);
        EXPECT_FALSE(rect.isEmpty()) << line->text(0).toStdString();
        EXPECT_LT(rect.left() + 24 + metrics.horizontalAdvance(line->text(0)), Form->TreeView->viewport()->width())
            << line->text(0).toStdString();
    }

    // The browser has drawn the page once its area holds dark text.
    QImage picture;
    const QRect browser(Form->WebBrowser->mapTo(Form.get(), QPoint(0, 0)), Form->WebBrowser->size());
    const QRect tree(Form->TreeView->mapTo(Form.get(), QPoint(0, 0)), Form->TreeView->size());
    const auto darkPixels = [&](const QRect &R) {
        int dark = 0;
        for (int y = R.top(); y <= R.bottom(); y += 2)
            for (int x = R.left(); x <= R.right(); x += 2)
                dark += qGray(picture.pixel(x, y)) < 96;
        return dark;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            picture = Form->grab().toImage();
            return darkPixels(browser) > 200;
        },
        PageTimeoutMs))
        << "the browser never drew the page";
    EXPECT_GT(darkPixels(tree), 200);
    const QString path = klstest::artifactsFolder() + "freedblookup-results.png";
    EXPECT_TRUE(picture.save(path));
}

// While a page loads (here one the server stops sending half way) the tree
// and the message say so, Apply is off and the wait images turn at the
// address bar's right edge; Cancel stops the page and closes the window.
TEST_F(FreeDBLookupWindow, WhileAPageLoadsItShowsTheWaitAndCancelCloses)
{
    klstest::HttpRoute stalled =
        klstest::HttpRoute::Ok(klstest::readAll(klstest::dataFile("freedblookup/several.html")), "text/html");
    stalled.StallAfter = 200;
    Server.Route("/stalled.html", stalled);
    Open("/several.html", {"-lang=1"});
    Click(Form->TreeView->topLevelItem(0));
    ASSERT_TRUE(Form->BtnOk->isEnabled());

    Form->WebBrowser->load(QUrl(Server.Url("/stalled.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Busy(); }, PageTimeoutMs));
    EXPECT_EQ(TreeLines(Form->TreeView), QStringList{"Loading page ..."});
    EXPECT_EQ(Form->TreeView->topLevelItem(0)->data(0, TMainForm::ImageRole).toInt(), 1);
    EXPECT_EQ(Form->Memo->toPlainText(), "Loading page ...");
    EXPECT_FALSE(Form->BtnOk->isEnabled());

    // The four images take turns, one at a time, each at the right edge.
    QList<int> shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 4; ++i)
                if (Form->WaitImages[i]->isVisible() && (shown.isEmpty() || shown.last() != i))
                    shown << i;
            return shown.size() >= 5;
        },
        PageTimeoutMs));
    EXPECT_EQ(shown, (QList<int>{shown[0], (shown[0] + 1) % 4, (shown[0] + 2) % 4, (shown[0] + 3) % 4, shown[0]}));
    for (QLabel *image : Form->WaitImages)
        EXPECT_EQ(image->geometry().right(), Form->URLPanel->width() - 2);

    QTest::mouseClick(Form->BtnCancel, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(Form->ResultFileName()));
}

namespace {

// A route that closes the connection without an answer: the page cannot be
// loaded, as when the site is offline.
klstest::HttpRoute Unreachable()
{
    klstest::HttpRoute route;
    route.CloseAfter = 0;
    return route;
}

// How many dark pixels Text has when drawn alone in Font: the ink a line
// shows when nothing of it is cut off.
int InkOf(const QString &Text, const QFont &Font)
{
    const QFontMetrics metrics(Font);
    QImage image(metrics.horizontalAdvance(Text) + 8, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(Font);
    p.setPen(Qt::black);
    p.drawText(4, 2 + metrics.ascent(), Text);
    p.end();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

} // namespace

// Offline, the home page cannot be loaded: the window says so in its own
// language where the page would be, with what to do, and the status no
// longer says the page is loading.
TEST_F(FreeDBLookupWindow, APageThatCannotBeLoadedIsExplainedInTheProgramsLanguage)
{
    // A port nobody listens on, as a site is while the computer is offline.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString offline = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    struct Case {
        QStringList Arguments;
        const char *Failed;
        const char *Offline;
    } cases[] = {
        {{"-lang=0"}, "Die Seite konnte nicht geladen werden.", "Internetverbindung"},
        {{"-lang=1"}, "The page could not be loaded.", "internet connection"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Failed);
        Form.reset();
        QDir().mkpath(FreeDBDataFolder());
        TIniFile(SettingsFile()).WriteString("Web", "Home", offline);
        Form = std::make_unique<TMainForm>(ProgramFile(), c.Arguments);
        Form->show();
        ASSERT_TRUE(WaitForScans(1));
        EXPECT_TRUE(Form->ErrorPage->isVisible());
        EXPECT_FALSE(Form->WebBrowser->isVisible()) << "no page of the browser engine in its own words";
        const QString page = Form->ErrorPage->text();
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.Failed))) << page.toStdString();
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.Offline))) << page.toStdString();
        EXPECT_TRUE(page.contains(offline.toHtmlEscaped())) << page.toStdString();
        EXPECT_TRUE(page.contains(SettingsFile().toHtmlEscaped())) << "where the home page is set";
        EXPECT_EQ(Form->Memo->toPlainText(), QString::fromUtf8(c.Failed));
        EXPECT_FALSE(Form->BtnOk->isEnabled());
    }
}

// A server that answers nothing: the error page says so; once it answers,
// Reload shows its page and its discs.
TEST_F(FreeDBLookupWindow, AfterAFailedLoadReloadAsksForThePageAgain)
{
    Server.Route("/flaky.html", Unreachable());
    Open("/flaky.html", {"-lang=1"});
    ASSERT_TRUE(Form->ErrorPage->isVisible());
    EXPECT_TRUE(Form->ErrorPage->text().contains("The server did not deliver the page")) << Form->ErrorPage->text().toStdString();
    Server.Route("/flaky.html",
                 klstest::HttpRoute::Ok(klstest::readAll(klstest::dataFile("freedblookup/several.html")), "text/html"));
    QTest::mouseClick(Form->BtnNaviRefresh, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TreeLines(Form->TreeView) == SeveralTree; }, PageTimeoutMs));
    EXPECT_FALSE(Form->ErrorPage->isVisible());
    EXPECT_TRUE(Form->WebBrowser->isVisible());
    EXPECT_EQ(Form->Memo->toPlainText(), "Please choose a result from the list.");
}

// A page that loaded says in the status box what it holds: never "loading"
// once the page is there.
TEST_F(FreeDBLookupWindow, TheStatusSaysWhatALoadedPageHolds)
{
    Open("/none.html", {"-lang=1"});
    const QString status = Form->Memo->toPlainText();
    EXPECT_NE(status, "Loading page ...");
    EXPECT_TRUE(status.startsWith("No discs on this page.")) << status.toStdString();
    EXPECT_FALSE(Form->ErrorPage->isVisible());

    const int scans = Form->ScanCount();
    Form->WebBrowser->load(QUrl(Server.Url("/several.html")));
    ASSERT_TRUE(WaitForScans(scans + 1));
    EXPECT_EQ(Form->Memo->toPlainText(), "Please choose a result from the list.");
}

// Back and forward are offered only where there is a page to go to.
TEST_F(FreeDBLookupWindow, BackAndForwardFollowTheHistory)
{
    Open("/several.html");
    EXPECT_FALSE(Form->BtnNaviPrev->isEnabled());
    EXPECT_FALSE(Form->BtnNaviNext->isEnabled());
    const int scans = Form->ScanCount();
    ClickLink("next");
    ASSERT_TRUE(WaitForScans(scans + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->BtnNaviPrev->isEnabled(); }, PageTimeoutMs));
    EXPECT_FALSE(Form->BtnNaviNext->isEnabled());
    QTest::mouseClick(Form->BtnNaviPrev, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->BtnNaviNext->isEnabled(); }, PageTimeoutMs));
    EXPECT_FALSE(Form->BtnNaviPrev->isEnabled());
}

// At the default width the result list shows its "nothing found" line
// whole, in both languages: all of its ink is drawn, nothing is cut off.
TEST_F(FreeDBLookupWindow, TheNothingFoundLineIsShownWholeAtTheDefaultWidth)
{
    for (const QStringList &arguments : {QStringList{}, QStringList{"-lang=1"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        Form.reset();
        Open("/none.html", arguments);
        ASSERT_EQ(Form->InfoPanel->width(), 179);
        QTreeWidgetItem *root = Form->TreeView->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        const QString text = root->text(0);
        const QRect rect = Form->TreeView->visualItemRect(root);
        ASSERT_FALSE(rect.isEmpty());
        const QImage picture = Form->TreeView->viewport()->grab().toImage();
        picture.save(klstest::artifactsFolder() + "freedblookup-nothing-found-" + QString::number(arguments.size()) + ".png");
        int ink = 0;
        // The icon's column is left out: only the text's ink counts.
        const int textLeft = rect.left() + Form->TreeView->iconSize().width() + 4;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = textLeft; x < picture.width(); ++x)
                ink += qGray(picture.pixel(x, y)) < 128;
        const int whole = InkOf(text, Form->TreeView->font());
        EXPECT_GT(ink, whole * 9 / 10) << text.toStdString() << ": " << ink << " of " << whole << " pixels drawn";
    }
}

// Apply says what it did: the disc handed over, or that the file could not
// be written.
TEST_F(FreeDBLookupWindow, ApplySaysWhetherTheResultWasHandedOver)
{
    Open("/several.html", {"-lang=1"});
    Apply(Form->TreeView->topLevelItem(1));
    ASSERT_TRUE(Result().contains("album=Someone / Near"));
    EXPECT_EQ(Form->Memo->toPlainText(), "Handed over to Klarisonic:\nSomeone / Near");

    // A folder where the file should be: nothing can be written.
    QFile::remove(Form->ResultFileName());
    ASSERT_TRUE(QDir().mkpath(Form->ResultFileName()));
    Apply(Form->TreeView->topLevelItem(0));
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("The result could not be written:"))
        << Form->Memo->toPlainText().toStdString();
    EXPECT_TRUE(Form->Memo->toPlainText().contains(Form->ResultFileName()));
}
