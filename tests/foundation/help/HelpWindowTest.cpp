// The help kit's windows: context help from forms and controls, the hot keys,
// the help window's pages, the search page, the development kit and the
// floating help button.
#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/forms/help/HtmlHelpBrowser.h"
#include "foundation/forms/help/HtmlHelpButtonForm.h"
#include "foundation/forms/help/HtmlHelpButtonSubForm.h"
#include "foundation/forms/help/HtmlHelpDevelopmentKit.h"
#include "foundation/forms/help/HtmlHelpSearch.h"
#include "foundation/forms/help/HtmlHelpSelect.h"
#include "foundation/core/help/HtmlHelpContext.h"
#include "foundation/forms/controls/VclxButton.h"

#include "ControlTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QString shippedHelp(const char *language = "Help01")
{
    return QFileInfo(klstest::programFile()).path() + '/' + QLatin1String(language) + '/';
}

// A help component over the shipped English pages with a map of the test's own.
class HelpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        help = std::make_unique<THtmlHelp>();
        h = help->Handler();
        h->SetPath(shippedHelp());
        h->ContextFile = tmp.file(QStringLiteral("map.hcx"));
        h->Language = 1;
        h->OpenExternal = [this](const QUrl &u) { external << u; };
    }
    void TearDown() override
    {
        help.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void map(const char *text) { ASSERT_TRUE(klstest::writeAll(h->ContextFile, QByteArray("[helpcontext]\n") + text)); }
    // The page the help window shows, as file name and anchor.
    QString shown()
    {
        THelpBrowserForm *b = h->Browser();
        if (!b)
            return QStringLiteral("(no window)");
        const QUrl u = b->WebBrowser->source();
        return QFileInfo(u.toLocalFile()).fileName() + (u.hasFragment() ? '#' + u.fragment() : QString());
    }

    klstest::TempFolder tmp;
    std::unique_ptr<THtmlHelp> help;
    THtmlHelpHandler *h = nullptr;
    QList<QUrl> external;
};

// A form MainForm with a named panel holding an unnamed edit, and a second
// instance of a numbered form.
struct Forms {
    Forms()
    {
        main.setObjectName(QStringLiteral("MainForm"));
        panel = new QWidget(&main);
        panel->setObjectName(QStringLiteral("ControlBar"));
        panel->setGeometry(0, 0, 200, 50);
        edit = new QLineEdit(panel);
        edit->setGeometry(10, 10, 100, 24);
        editor.setObjectName(QStringLiteral("WavEditor_2"));
        editorButton = new QWidget(&editor);
        editorButton->setObjectName(QStringLiteral("BtnZoom"));
        main.resize(300, 200);
        main.show();
        editor.show();
    }
    QWidget main, editor;
    QWidget *panel, *edit, *editorButton;
};

TEST_F(HelpFixture, ContextHelpOpensTheMappedPage)
{
    Forms f;
    struct Case {
        const char *map;
        QWidget *window;
        bool control;
        const char *page;
    };
    const Case cases[] = {
        // Control help walks up to the nearest named parent with a mapping.
        {"MainForm=mainwindow.htm\n", f.edit, true, "mainwindow.htm"},
        {"MainForm=mainwindow.htm\nMainForm.ControlBar=mainwindow.htm#controlbar\n", f.edit, true,
         "mainwindow.htm#controlbar"},
        {"MainForm=mainwindow.htm\nMainForm.ControlBar=mainwindow.htm#controlbar\n", f.edit, false, "mainwindow.htm"},
        // A further instance of a form uses the first one's pages.
        {"WavEditor=waveditor.htm\n", f.editorButton, false, "waveditor.htm"},
        {"WavEditor=waveditor.htm\nWavEditor.BtnZoom=filters.htm\n", f.editorButton, true, "filters.htm"},
        {"WavEditor=waveditor.htm\n", &f.editor, false, "waveditor.htm"},
        // A page that does not exist opens the start page.
        {"MainForm=gone.htm\n", &f.main, false, "helpcontent.htm"},
    };
    for (const Case &c : cases) {
        map(c.map);
        h->ContextHelpAt(c.window, nullptr, false, false, c.control);
        EXPECT_EQ(shown(), QLatin1String(c.page)) << c.map;
    }
    // The control at a screen point.
    map("MainForm=mainwindow.htm\nMainForm.ControlBar=mainwindow.htm#controlbar\n");
    const QPoint onEdit = f.edit->mapToGlobal(QPoint(5, 5));
    h->ContextHelpAt(&f.main, &onEdit, false, false, true);
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm#controlbar"));
    EXPECT_TRUE(h->Browser()->WebBrowser->toPlainText().contains(QStringLiteral("The control bar starts")));
    EXPECT_TRUE(external.isEmpty());
}

TEST_F(HelpFixture, UnmappedKeyShowsTopicNotFoundWithTheKey)
{
    Forms f;
    map("");
    h->ContextHelpAt(f.edit, nullptr, false, false, true);
    ASSERT_TRUE(h->Browser());
    EXPECT_EQ(h->Browser()->WebBrowser->source().toLocalFile(), h->MessagePageFile());
    const QString text = h->Browser()->WebBrowser->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Help topic not found."))) << text.toStdString();
    // The control's key had no page, so the form's key was the last asked.
    EXPECT_TRUE(text.contains(QStringLiteral("MainForm"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ControlBar"))) << text.toStdString();
}

TEST_F(HelpFixture, WithoutBrowserControlPagesGoToTheSystemBrowser)
{
    h->CanActiveX = false;
    h->ShowContent(false);
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(external[0].toLocalFile(), shippedHelp() + QStringLiteral("helpcontent.htm"));
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok);
    h->ShowSearch(false);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked()[0].Text, QStringLiteral("The ActiveX \"Microsoft Internet Controls\" is not available."));
}

TEST_F(HelpFixture, HotKeysActOnReleaseAndSwallowBothMessages)
{
    Forms f;
    map("WavEditor=waveditor.htm\nMainForm=mainwindow.htm\n");
    QKeyEvent shiftF1Down(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QKeyEvent shiftF1Up(QEvent::KeyRelease, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(help->ProcessMessage(f.edit, &shiftF1Down));
    EXPECT_EQ(h->Browser(), nullptr);
    EXPECT_TRUE(help->ProcessMessage(f.edit, &shiftF1Up));
    EXPECT_EQ(shown(), QStringLiteral("helpcontent.htm"));

    QKeyEvent f1Up(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(help->ProcessMessage(f.editorButton, &f1Up));
    EXPECT_EQ(shown(), QStringLiteral("waveditor.htm"));

    QKeyEvent other(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QKeyEvent altF1(QEvent::KeyRelease, Qt::Key_F1, Qt::AltModifier);
    EXPECT_FALSE(help->ProcessMessage(f.edit, &other));
    EXPECT_FALSE(help->ProcessMessage(f.edit, &altF1));

    // Shift+Ctrl+F1 asks which help is wanted; its window choice gives the
    // form's help.
    QKeyEvent menuUp(QEvent::KeyRelease, Qt::Key_F1, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(help->ProcessMessage(f.edit, &menuUp));
    ASSERT_TRUE(h->SelectForm());
    EXPECT_TRUE(h->SelectForm()->isVisible());
    EXPECT_EQ(h->SelectForm()->BtnControl->Caption(), QStringLiteral("Help for current control &element"));
    h->SelectForm()->BtnWindow->OnClick(h->SelectForm()->BtnWindow);
    EXPECT_FALSE(h->SelectForm()->isVisible());
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm"));
}

// A held hot key repeats its key-down: each repeat is the hot key's too and
// is swallowed; only the key's final release acts, once.
TEST_F(HelpFixture, AHeldHotKeyIsSwallowedAndActsOnce)
{
    Forms f;
    map("MainForm=mainwindow.htm\n");
    int opened = 0;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(help->ProcessMessage(f.edit, &down));
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, QString(), true);
        QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), true);
        EXPECT_TRUE(help->ProcessMessage(f.edit, &repeatUp)) << i;
        EXPECT_TRUE(help->ProcessMessage(f.edit, &repeatDown)) << i;
        opened += h->Browser() != nullptr;
    }
    EXPECT_EQ(opened, 0) << "a repeat acted";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(help->ProcessMessage(f.edit, &up));
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm"));
    // Other keys repeat as ever.
    QKeyEvent otherRepeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    EXPECT_FALSE(help->ProcessMessage(f.edit, &otherRepeat));
}

TEST_F(HelpFixture, RequestsWithinTheDelayAreDropped)
{
    Forms f;
    map("MainForm=mainwindow.htm\n");
    help->MainForm = &f.main;
    help->ShowWindowHelp(&f.main);
    EXPECT_TRUE(help->Busy());
    help->ShowContent(); // dropped
    EXPECT_EQ(h->Browser(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!help->Busy(), 2000);
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm"));
}

TEST_F(HelpFixture, EscapeAnywhereClosesTheHelpWindow)
{
    Forms f;
    h->ShowContent(false);
    QPointer<THelpBrowserForm> b = h->Browser();
    ASSERT_TRUE(b);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    help->ProcessMessage(f.edit, &esc);
    QTRY_VERIFY_WITH_TIMEOUT(!b || !b->isVisible(), 2000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(h->Browser(), nullptr);
}

// Esc closes the help window only when the component allows it, typed into
// the help window itself too, and 55 ms later (the window is still there
// when the key has been handled).
TEST_F(HelpFixture, EscapeClosesTheHelpWindowOnlyWithCanESCAndLater)
{
    help->HookApplication();
    for (const bool canEsc : {false, true}) {
        SCOPED_TRACE(canEsc ? "CanESC" : "no CanESC");
        help->CanESC = canEsc;
        h->ShowContent(false);
        QPointer<THelpBrowserForm> b = h->Browser();
        ASSERT_TRUE(b);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(b));
        QTest::keyClick(b->WebBrowser, Qt::Key_Escape);
        EXPECT_TRUE(b && b->isVisible()) << "closed at once";
        if (canEsc) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !b || !b->isVisible(); }, 5000));
        } else {
            // The close would come after 55 ms: what the component answered
            // is shown by a request made behind the key, which runs later.
            bool later = false;
            QTimer::singleShot(200, [&] { later = true; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
            EXPECT_TRUE(b && b->isVisible());
            if (b)
                b->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The window state set on the component is the help window's whenever a
// page opens.
TEST_F(HelpFixture, TheWindowStateIsSetWhenAPageOpens)
{
    h->WindowState = Qt::WindowMaximized;
    h->ShowContent(false);
    ASSERT_TRUE(h->Browser());
    EXPECT_TRUE(h->Browser()->windowState().testFlag(Qt::WindowMaximized));
    h->WindowState = Qt::WindowNoState;
    h->ShowPage(QStringLiteral("filters.htm"), false);
    EXPECT_FALSE(h->Browser()->windowState().testFlag(Qt::WindowMaximized));
}

TEST_F(HelpFixture, DuringAModalDialogHelpOpensStayOnTop)
{
    h->ShowContent(false);
    ASSERT_TRUE(h->Browser());
    EXPECT_FALSE(h->Browser()->StayOnTop());
    QDialog settings;
    settings.setModal(true);
    settings.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &settings);
    // The open window, not on top, is replaced by one that is.
    h->ShowPage(QStringLiteral("filters.htm"), false);
    ASSERT_TRUE(h->Browser());
    EXPECT_TRUE(h->Browser()->StayOnTop());
    EXPECT_EQ(shown(), QStringLiteral("filters.htm"));
    // Disabled by the dialog, it enables itself again within a second.
    h->Browser()->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(h->Browser()->isEnabled(), 1500);
    settings.close();
}

TEST_F(HelpFixture, HelpWindowPages)
{
    h->ShowContent(false);
    THelpBrowserForm *b = h->Browser();
    ASSERT_TRUE(b);
    int pageLoads = 0, indexLoads = 0;
    QObject::connect(b->WebBrowser, &QTextBrowser::sourceChanged, [&] { ++pageLoads; });
    QObject::connect(b->WebBrowserIndex, &QTextBrowser::sourceChanged, [&] { ++indexLoads; });
    b->BtnIndex->OnClick(b->BtnIndex);
    EXPECT_EQ(b->PageControl->currentWidget(), b->tsIndex);
    EXPECT_TRUE(b->BtnIndex->Down());
    EXPECT_EQ(b->WebBrowserIndex->source().toLocalFile(), h->IndexPageFile());
    EXPECT_TRUE(b->WebBrowserIndex->toPlainText().contains(QStringLiteral("The wave editor")));
    b->BtnContent->OnClick(b->BtnContent);
    b->BtnIndex->OnClick(b->BtnIndex);
    // The index browser loads again each time, the page browser not at all.
    EXPECT_GE(indexLoads, 2);
    EXPECT_EQ(pageLoads, 0);
    // Home on the index page goes to the help page first.
    b->WebBrowser->setSource(QUrl::fromLocalFile(shippedHelp() + QStringLiteral("filters.htm")));
    b->BtnHome->OnClick(b->BtnHome);
    EXPECT_EQ(b->PageControl->currentWidget(), b->tsBrowser);
    EXPECT_TRUE(b->BtnContent->Down());
    EXPECT_EQ(shown(), QStringLiteral("helpcontent.htm"));
    EXPECT_EQ(b->BtnBack->Hint(), QStringLiteral("back"));
    // A link of the index page opens on the help page.
    b->BtnIndex->OnClick(b->BtnIndex);
    emit b->WebBrowserIndex->anchorClicked(QUrl::fromLocalFile(shippedHelp() + QStringLiteral("waveditor.htm")));
    EXPECT_EQ(b->PageControl->currentWidget(), b->tsBrowser);
    EXPECT_EQ(shown(), QStringLiteral("waveditor.htm"));
    b->resize(640, 420);
    ctltest::saveArtifact(b, QStringLiteral("help-window"));
}

// The stay-on-top button reopens the help window in the other style on the
// page it showed, and the new window's button tells the style.
TEST_F(HelpFixture, StayOnTopButtonReopensTheWindowOnItsPage)
{
    h->ShowPage(QStringLiteral("filters.htm#presets"), false);
    QPointer<THelpBrowserForm> first = h->Browser();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->BtnStayOnTop->isVisible());
    EXPECT_FALSE(first->BtnStayOnTop->Down());
    QTest::mouseClick(first->BtnStayOnTop, Qt::LeftButton, Qt::NoModifier, first->BtnStayOnTop->rect().center());
    QPointer<THelpBrowserForm> onTop = h->Browser();
    ASSERT_TRUE(onTop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first; }, 5000)) << "the first window stayed";
    EXPECT_TRUE(onTop->StayOnTop());
    EXPECT_TRUE(onTop->isVisible());
    EXPECT_TRUE(onTop->BtnStayOnTop->isVisible());
    EXPECT_TRUE(onTop->BtnStayOnTop->Down());
    EXPECT_EQ(shown(), QStringLiteral("filters.htm#presets"));
    QTest::mouseClick(onTop->BtnStayOnTop, Qt::LeftButton, Qt::NoModifier, onTop->BtnStayOnTop->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !onTop; }, 5000));
    ASSERT_TRUE(h->Browser());
    EXPECT_FALSE(h->Browser()->StayOnTop());
    EXPECT_FALSE(h->Browser()->BtnStayOnTop->Down());
    EXPECT_EQ(shown(), QStringLiteral("filters.htm#presets"));
}

TEST_F(HelpFixture, GermanHelpWindow)
{
    h->SetPath(shippedHelp("Help00"));
    h->Language = 0;
    h->ShowContent(false);
    THelpBrowserForm *b = h->Browser();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->BtnContent->Caption(), QStringLiteral("&Inhalt"));
    EXPECT_EQ(b->BtnForward->Hint(), QString::fromUtf8("vorwärts"));
    EXPECT_TRUE(b->WebBrowser->toPlainText().contains(QStringLiteral("Willkommen")));
}

// The pages of the shipped folder whose body holds the word, by a pattern of
// our own over the page text.
QStringList pagesWithWord(const QString &folder, const QString &word)
{
    QStringList out;
    const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9&;-])") + word + QStringLiteral("(?![A-Za-z0-9&;-])"),
                                QRegularExpression::CaseInsensitiveOption);
    for (const QString &page : QDir(folder).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name)) {
        QString text = QString::fromUtf8(klstest::readAll(folder + page));
        text = text.mid(text.indexOf(QStringLiteral("<body")));
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        if (re.match(text).hasMatch())
            out << page;
    }
    return out;
}

TEST_F(HelpFixture, SearchPageFindsAndMarksAWord)
{
    h->ShowSearch(false);
    THelpBrowserForm *b = h->Browser();
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->SearchForm);
    TKlsHelpSearchForm *s = b->SearchForm;
    EXPECT_EQ(s->SearchLabel->text(), QStringLiteral("Search"));
    s->StartupTimerTimer();
    ASSERT_GT(s->IndexList->count(), 50);
    for (const char *word : {"selection", "filter", "master"}) {
        const int row = s->IndexList->findText(QLatin1String(word), Qt::MatchFixedString);
        ASSERT_GE(row, 0) << word;
        s->IndexList->setCurrentIndex(row);
        s->SearchChangeTimerTimer();
        QStringList pages;
        for (int i = 0; i < s->RefList->count(); ++i)
            pages << s->RefList->itemText(i);
        pages.sort();
        EXPECT_EQ(pages, pagesWithWord(shippedHelp(), QLatin1String(word))) << word;
    }
    // The word "selection" followed by a full stop is marked without it, and
    // one followed by a comma with it.
    s->IndexList->setCurrentIndex(s->IndexList->findText(QStringLiteral("Selection")));
    s->SearchChangeTimerTimer();
    s->RefList->setCurrentIndex(s->RefList->findText(QStringLiteral("waveditor.htm")));
    s->RefChangeTimerTimer();
    EXPECT_EQ(s->HitText(), QStringLiteral("selection"));
    EXPECT_TRUE(s->Browser->toHtml().contains(QStringLiteral("_htmlhelp_searchhit_")));
    s->IndexList->setCurrentIndex(s->IndexList->findText(QStringLiteral("Filters")));
    s->SearchChangeTimerTimer();
    s->RefList->setCurrentIndex(s->RefList->findText(QStringLiteral("waveditor.htm")));
    s->RefChangeTimerTimer();
    EXPECT_EQ(s->HitText(), QStringLiteral("filters,"));
    QTest::qWait(200);
    b->resize(640, 420);
    ctltest::saveArtifact(b, QStringLiteral("help-search-page"));
}

// Enter in the word box takes the nearest word at once and drops the page
// list down, with the keyboard in it, so a page is chosen with the keys.
TEST_F(HelpFixture, EnterInTheWordBoxDropsThePageListDown)
{
    h->ShowSearch(false);
    THelpBrowserForm *b = h->Browser();
    ASSERT_TRUE(b && b->SearchForm);
    TKlsHelpSearchForm *s = b->SearchForm;
    s->StartupTimerTimer();
    ASSERT_GT(s->IndexList->count(), 50);
    b->activateWindow();
    s->IndexList->setFocus();
    QTest::keyClicks(s->IndexList->lineEdit(), QStringLiteral("selecti"));
    QTest::keyClick(s->IndexList->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(s->IndexList->currentText(), QStringLiteral("Selection"));
    EXPECT_EQ(s->RefList->currentIndex(), 0);
    EXPECT_GT(s->RefList->count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->RefList->view()->isVisible(); }, 5000)) << "page list not dropped down";
    // A key chooses the next page; Enter takes it and shows it marked.
    QTest::keyClick(s->RefList->view(), Qt::Key_Down);
    QTest::keyClick(s->RefList->view(), Qt::Key_Return);
    EXPECT_EQ(s->RefList->currentIndex(), 1);
    EXPECT_FALSE(s->RefList->view()->isVisible());
    s->RefChangeTimerTimer();
    EXPECT_EQ(s->HitText().left(3).toLower(), QStringLiteral("sel"));
    // Typing alone (without Enter) leaves the page list closed.
    s->IndexList->setFocus();
    s->IndexList->setEditText(QString());
    QTest::keyClicks(s->IndexList->lineEdit(), QStringLiteral("filter"));
    s->SearchChangeTimerTimer();
    EXPECT_FALSE(s->RefList->view()->isVisible());
}

// The search page's top panel shows its picture, centred vertically, beside
// the two boxes.
TEST_F(HelpFixture, TheSearchPagesTopPanelShowsItsPicture)
{
    h->ShowSearch(false);
    THelpBrowserForm *b = h->Browser();
    ASSERT_TRUE(b && b->SearchForm);
    TKlsHelpSearchForm *s = b->SearchForm;
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->isVisible(); }, 5000));
    QApplication::processEvents();
    QWidget *panel = s->IndexList->parentWidget();
    auto *image = panel->findChild<QLabel *>(QStringLiteral("Image"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isVisible());
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_LE(std::abs(image->geometry().center().y() - panel->rect().center().y()), 1);
    EXPECT_LT(image->geometry().right(), s->IndexList->geometry().left());
    EXPECT_FALSE(image->geometry().intersects(s->SearchLabel->geometry()));
}

// Any key typed into the word box drops the word list down; what is typed
// on goes into the word box, and Enter then takes the nearest word.
TEST_F(HelpFixture, AnyKeyInTheWordBoxDropsTheWordListDown)
{
    h->ShowSearch(false);
    THelpBrowserForm *b = h->Browser();
    ASSERT_TRUE(b && b->SearchForm);
    TKlsHelpSearchForm *s = b->SearchForm;
    s->StartupTimerTimer();
    ASSERT_GT(s->IndexList->count(), 50);
    b->activateWindow();
    s->IndexList->setFocus();
    ASSERT_FALSE(s->IndexList->view()->isVisible());
    QTest::keyClick(s->IndexList->lineEdit(), Qt::Key_S);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->IndexList->view()->isVisible(); }, 5000)) << "word list not dropped down";
    QTest::keyClicks(s->IndexList->view(), QStringLiteral("electi"));
    EXPECT_EQ(s->IndexList->lineEdit()->text(), QStringLiteral("selecti"));
    QTest::keyClick(s->IndexList->view(), Qt::Key_Return);
    EXPECT_EQ(s->IndexList->currentText(), QStringLiteral("Selection"));
    EXPECT_FALSE(s->IndexList->view()->isVisible());
}

TEST_F(HelpFixture, DevelopmentKitAssignsAPageToANewKey)
{
    Forms f;
    map("MainForm=mainwindow.htm\n");
    h->DevelopmentKit = true;
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Yes);
    bool sawNewItem = false;
    QObject scope; // no answer runs after the test
    QTimer::singleShot(100, &scope, [&] {
        auto *kit = qobject_cast<THtmlHelpDevelopmentKitForm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(kit);
        sawNewItem = kit->InfoPanel->text() == QStringLiteral("new item") &&
                     kit->ContextPanel->text() == QStringLiteral("MainForm.ControlBar");
        kit->Browser->setSource(QUrl::fromLocalFile(shippedHelp() + QStringLiteral("filters.htm")));
        const auto anchors = kit->AnchorListBox->findItems(QStringLiteral("presets"), Qt::MatchExactly);
        if (!anchors.isEmpty())
            kit->AnchorListBox->setCurrentItem(anchors[0]);
        kit->BtnOk->OnClick(kit->BtnOk);
    });
    h->ContextHelpAt(f.edit, nullptr, false, false, true);
    EXPECT_TRUE(sawNewItem);
    EXPECT_EQ(HtmlHelpKit::ReadContext(h->ContextFile, QStringLiteral("MainForm.ControlBar")),
              QStringLiteral("filters.htm#presets"));
    EXPECT_EQ(shown(), QStringLiteral("filters.htm#presets"));

    // "No" keeps the map and opens the old assignment.
    dialogs.answer(kls::MsgResult::No);
    QTimer::singleShot(100, &scope, [&] {
        auto *kit = qobject_cast<THtmlHelpDevelopmentKitForm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(kit);
        kit->Browser->setSource(QUrl::fromLocalFile(shippedHelp() + QStringLiteral("waveditor.htm")));
        kit->BtnOk->OnClick(kit->BtnOk);
    });
    h->ContextHelpAt(&f.main, nullptr, false, false, false);
    EXPECT_EQ(HtmlHelpKit::ReadContext(h->ContextFile, QStringLiteral("MainForm")), QStringLiteral("mainwindow.htm"));
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm"));
}

// Closing the development kit frees it: the next request builds a new one
// from the map, so a key that was cancelled is a new item again.
TEST_F(HelpFixture, DevelopmentKitIsFreedWhenClosed)
{
    Forms f;
    map("MainForm=mainwindow.htm\n");
    h->DevelopmentKit = true;
    QObject scope; // no answer runs after the test
    QStringList infos;
    QList<QPointer<THtmlHelpDevelopmentKitForm>> kits;
    for (int round = 0; round < 2; ++round) {
        QTimer::singleShot(100, &scope, [&] {
            auto *kit = qobject_cast<THtmlHelpDevelopmentKitForm *>(QApplication::activeModalWidget());
            ASSERT_TRUE(kit);
            kits << kit;
            infos << kit->InfoPanel->text();
            kit->BtnCancel->OnClick(kit->BtnCancel);
        });
        h->ContextHelpAt(f.edit, nullptr, false, false, true);
        EXPECT_EQ(h->Browser(), nullptr) << "a cancelled request opened help";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(infos, QStringList({QStringLiteral("new item"), QStringLiteral("new item")}));
    ASSERT_EQ(kits.size(), 2);
    EXPECT_FALSE(kits[0]) << "the closed dialog was kept";
}

} // namespace

namespace {

// The windows a user meets and the page their F1 opens, in the shipped map.
struct WindowPage {
    const char *Form;
    const char *Page;
};
const WindowPage ShippedWindows[] = {
    {"MainForm", "mainwindow.htm"},
    {"KlsMainWizardForm", "mainwindow.htm#startwizard"},
    {"SongListForm", "mainwindow.htm#songlist"},
    {"SpecialsForm", "mainwindow.htm#specials"},
    {"WavEditor", "waveditor.htm"},
    {"KlsRecorderWizardForm", "recorder.htm"},
    {"KlsRecorderStartForm", "recorder.htm#start"},
    {"KlsRecorderStartStreamForm", "recorder.htm#start"},
    {"KlsWizardForm", "recorder.htm#wizard"},
    {"KlsTimerEditForm", "timer.htm"},
    {"KlsTimerEditOneForm", "timer.htm#entry"},
    {"DlgSetup", "settings.htm"},
    {"KlsSetupLameExeForm", "settings.htm#lame"},
    {"KlsSetupMP3TestForm", "settings.htm#mp3"},
    {"EffectsForm", "racks.htm#effects"},
    {"PluginListForm", "racks.htm#plugins"},
    {"TrackProcessorForm", "trackprocessor.htm"},
    {"TKlsTrkProCDDBForm", "trackprocessor.htm#freedb"},
    {"TTrackProcessorBatchWizard", "batch.htm"},
    {"TTrackProcessorBatchProcessForm", "batch.htm#run"},
    {"TImportCDROMForm", "cdimport.htm"},
    {"TCDROMDBEditorForm", "cdimport.htm#database"},
    {"CDPlayerForm", "cdimport.htm#player"},
};

// Every window's F1 opens its own page in both languages, and the page
// holds the section it names; Contents leads to every page.
TEST_F(HelpFixture, EveryWindowOpensItsOwnPageInBothLanguages)
{
    for (const char *language : {"Help00", "Help01"}) {
        SCOPED_TRACE(language);
        h->SetPath(shippedHelp(language));
        // As the program names its map: one level above the pages.
        h->ContextFile = QStringLiteral("../klarisonic.hcx");
        const QString contents = QString::fromUtf8(klstest::readAll(shippedHelp(language) + "helpcontent.htm"));
        for (const WindowPage &w : ShippedWindows) {
            SCOPED_TRACE(w.Form);
            h->ShowContext(QLatin1String(w.Form), false);
            EXPECT_EQ(shown(), QLatin1String(w.Page));
            const QString page = QString(QLatin1String(w.Page)).section('#', 0, 0);
            const QString anchor = QString(QLatin1String(w.Page)).section('#', 1);
            const QString html = QString::fromUtf8(klstest::readAll(shippedHelp(language) + page));
            ASSERT_FALSE(html.isEmpty()) << page.toStdString();
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(html.contains("name=\"" + anchor + '"')) << page.toStdString() << '#' << anchor.toStdString();
            }
            EXPECT_TRUE(contents.contains("href=\"" + page + '"')) << page.toStdString();
            // A page a user can read: some paragraphs, not a stub.
            EXPECT_GE(html.count(QStringLiteral("<p>")), 4) << page.toStdString();
        }
    }
}

} // namespace

namespace {

// Help asked for inside a modal dialog answers the mouse (the dialog blocks
// every window but its own) and takes its full size in the work area's
// bottom-right corner, as it does without a dialog.
TEST_F(HelpFixture, HelpFromAModalDialogIsUsableAtTheBottomRight)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    h->BrowserWidth = area.width() * 3 / 4;
    h->BrowserHeight = area.height() * 3 / 4;
    QDialog settings;
    settings.setModal(true);
    settings.setGeometry(area.left() + area.width() / 3, area.top() + 40, area.width() / 3, area.height() / 3);
    settings.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &settings);
    h->ShowPage(QStringLiteral("filters.htm"), false);
    QPointer<THelpBrowserForm> b = h->Browser();
    ASSERT_TRUE(b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->isVisible() && b->windowHandle() && b->windowHandle()->isExposed(); }, 5000));
    EXPECT_EQ(shown(), QStringLiteral("filters.htm"));
    const QRect frame = b->frameGeometry();
    EXPECT_EQ(frame.bottomRight(), area.bottomRight())
        << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height();
    EXPECT_EQ(b->size(), QSize(area.width() * 3 / 4, area.height() * 3 / 4));

    // Clicks come through the window system, where a blocked window loses them.
    QWindow *window = b->windowHandle();
    const auto click = [&](QWidget *button) {
        const QPoint at = window->mapFromGlobal(button->mapToGlobal(button->rect().center()));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    };
    click(b->BtnHome);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("helpcontent.htm"); }, 5000)) << shown().toStdString();
    b->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b || !b->isVisible(); }, 5000));
    EXPECT_TRUE(settings.isVisible());
    settings.close();
}

} // namespace

namespace {

// The search index shows its progress window at once, and a character typed
// into it stops the indexing: the pages read so far stay searchable.
TEST(HelpSearchPage, ATypedCharacterStopsTheIndexing)
{
    klstest::TempFolder folder;
    const QString filler = QStringLiteral("lorem ipsum dolor sit amet ").repeated(200);
    constexpr int Pages = 120;
    for (int i = 0; i < Pages; ++i) {
        const QString name = QStringLiteral("page%1.htm").arg(i, 3, 10, QChar('0'));
        const QString body = QStringLiteral("<html><head><title>t</title></head><body>marker%1 %2</body></html>")
                                 .arg(i, 3, 10, QChar('0'))
                                 .arg(filler);
        ASSERT_TRUE(klstest::writeAll(folder.file(name), body.toUtf8()));
    }
    TKlsHelpSearchForm page;
    page.HelpFolder = QDir(folder.path()).absolutePath() + '/';
    page.ProgressCaption = QStringLiteral("Creating help search index...");
    bool seen = false;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("THTMLSearchIndexInfoWindow") && w->isVisible() && !seen) {
                seen = true;
                EXPECT_EQ(w->windowTitle(), page.ProgressCaption);
                // A third of the desktop wide, centred; the percentage on
                // silver left of a black bar (empty at 0 %) and a white rest.
                const QRect desk = QGuiApplication::primaryScreen()->geometry();
                EXPECT_EQ(w->width(), desk.width() / 3);
                EXPECT_LE(std::abs(w->frameGeometry().center().x() - desk.center().x()), 4);
                const QImage picture = w->grab().toImage();
                EXPECT_EQ(picture.pixelColor(5, 5), QColor(192, 192, 192));
                EXPECT_EQ(picture.pixelColor(w->width() - 12, 20), QColor(Qt::white));
                EXPECT_EQ(picture.pixelColor(w->width() - 5, 20), QColor(192, 192, 192));
                QTest::keyClick(w, Qt::Key_X);
            }
    });
    typist.start(0);
    page.StartupTimerTimer();
    typist.stop();
    EXPECT_TRUE(seen) << "no progress window while indexing";
    int markers = 0;
    for (int i = 0; i < page.IndexList->count(); ++i)
        markers += page.IndexList->itemText(i).startsWith(QStringLiteral("Marker"));
    EXPECT_GE(markers, 1) << "the pages read before the key stay searchable";
    EXPECT_LT(markers, Pages / 2) << "indexing went on after the key";
    EXPECT_GE(page.IndexList->findText(QStringLiteral("Marker000")), 0);
}

} // namespace

namespace {

// Entering the link list drops the anchor chosen before: the assignment is
// then the page itself, until an anchor is chosen again.
TEST(HelpDevelopmentKit, EnteringTheLinkListClearsTheAnchor)
{
    THtmlHelpDevelopmentKitForm kit;
    kit.SetHomePage(shippedHelp() + QStringLiteral("helpcontent.htm"));
    kit.show();
    kit.Browser->setSource(QUrl::fromLocalFile(shippedHelp() + QStringLiteral("filters.htm")));
    const auto anchors = kit.AnchorListBox->findItems(QStringLiteral("presets"), Qt::MatchExactly);
    ASSERT_FALSE(anchors.isEmpty());
    kit.AnchorListBox->setCurrentItem(anchors[0]);
    EXPECT_EQ(kit.NewAssignment(), QStringLiteral("filters.htm#presets"));
    QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(kit.LinksListBox, &enter);
    EXPECT_EQ(kit.NewAssignment(), QStringLiteral("filters.htm"));
    kit.AnchorListBox->setCurrentItem(anchors[0]);
    EXPECT_EQ(kit.NewAssignment(), QStringLiteral("filters.htm#presets"));
}

} // namespace

namespace {

// A form with a named button besides the panel of Forms, and the floating
// help button inside it, the application's events routed through the help.
struct HelpButtonForms : Forms {
    explicit HelpButtonForms(THtmlHelp &help) : Help(help)
    {
        play = new QPushButton(QStringLiteral("Play"), &main);
        play->setObjectName(QStringLiteral("BtnPlay"));
        play->setGeometry(20, 150, 60, 30);
        play->show();
        QObject::connect(play, &QPushButton::clicked, [this] { ++playClicks; });
        help.HookApplication();
    }
    THelpButtonForm *open(int options, int top, int left)
    {
        Help.ShowHelpButtons(true, options, &main, top, left);
        return Help.HelpButtons();
    }
    // Waits until the owner has closed the help button.
    bool closed() { return QTest::qWaitFor([&] { return Help.HelpButtons() == nullptr; }, 5000); }
    static void click(QWidget *w, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(w, b, Qt::NoModifier, w->rect().center());
    }
    static bool helpCursor()
    {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WhatsThisCursor;
    }
    THtmlHelp &Help;
    QPushButton *play;
    int playClicks = 0;
};

// A user's road: the button opens its column, the control choice turns the
// cursor into the help cursor, and the next click names the control whose
// page opens, without pressing it.
TEST_F(HelpFixture, HelpButtonPicksTheClickedControl)
{
    HelpButtonForms f(*help);
    map("MainForm=mainwindow.htm\nMainForm.BtnPlay=filters.htm\n");
    THelpButtonForm *b = f.open(THtmlHelp::hboCloseButton | THtmlHelp::hboPosition, 40, 230);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->geometry(), QRect(230, 40, 34, 34));
    EXPECT_FALSE(b->Active());
    EXPECT_EQ(b->SubForm(), nullptr);

    HelpButtonForms::click(b->Image);
    EXPECT_TRUE(b->Active());
    EXPECT_EQ(b->Panel->frameShadow(), QFrame::Sunken);
    THelpButtonSubForm *column = b->SubForm();
    ASSERT_TRUE(column);
    // Upper half of the form: below the button, one button wide, four high.
    EXPECT_EQ(column->geometry(), QRect(230, 74, 34, 4 * 34));
    EXPECT_EQ(column->BtnHelpCtrl->Hint(), QStringLiteral("Get help for a control"));
    EXPECT_EQ(column->BtnHelpExit->Hint(), QStringLiteral("Close help function"));

    HelpButtonForms::click(column->BtnHelpCtrl);
    EXPECT_EQ(b->SubForm(), nullptr);
    EXPECT_TRUE(HelpButtonForms::helpCursor());
    EXPECT_EQ(h->Browser(), nullptr);

    HelpButtonForms::click(f.play);
    EXPECT_EQ(f.playClicks, 0) << "the naming click reached the control";
    EXPECT_EQ(shown(), QStringLiteral("filters.htm"));
    EXPECT_FALSE(HelpButtonForms::helpCursor());
    EXPECT_FALSE(b->Active());
    EXPECT_EQ(b->Panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(help->HelpButtons(), b);

    // The window choice gives the clicked control's form.
    HelpButtonForms::click(b->Image);
    ASSERT_TRUE(b->SubForm());
    HelpButtonForms::click(b->SubForm()->BtnHelpWindow);
    HelpButtonForms::click(f.play);
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm"));
    EXPECT_EQ(f.playClicks, 0);
    // Back to normal: the next click presses the control.
    HelpButtonForms::click(f.play);
    EXPECT_EQ(f.playClicks, 1);
}

// Esc, the exit choice, outside clicks and the contents choice, with and
// without the close-on-Esc option.
TEST_F(HelpFixture, HelpButtonEscapeAndClosing)
{
    HelpButtonForms f(*help);
    // Opened active in the bottom-right corner: its column opens above it;
    // without the close button there is no exit choice.
    THelpButtonForm *b = f.open(THtmlHelp::hboOpenActive, 0, 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->geometry(), QRect(300 - 34, 200 - 34, 34, 34));
    ASSERT_TRUE(b->Active());
    ASSERT_TRUE(b->SubForm());
    EXPECT_EQ(b->SubForm()->geometry(), QRect(300 - 34, 200 - 34 - 3 * 34, 34, 3 * 34));
    EXPECT_FALSE(b->SubForm()->BtnHelpExit->isVisible());

    // Esc on an active button makes it inactive and leaves the help window
    // open; Esc again closes the help window. The button stays.
    h->ShowContent(false);
    QPointer<THelpBrowserForm> browser = h->Browser();
    ASSERT_TRUE(browser);
    QTest::keyClick(b->SubForm()->BtnHelpContent, Qt::Key_Escape);
    EXPECT_FALSE(b->Active());
    EXPECT_EQ(b->SubForm(), nullptr);
    QTest::qWait(0);
    EXPECT_TRUE(browser && browser->isVisible());
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser || !browser->isVisible(); }, 5000));
    EXPECT_EQ(help->HelpButtons(), b);

    // A pending pick is dropped by Esc with the help cursor.
    HelpButtonForms::click(b->Image);
    ASSERT_TRUE(b->SubForm());
    HelpButtonForms::click(b->SubForm()->BtnHelpWindow);
    ASSERT_TRUE(HelpButtonForms::helpCursor());
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(HelpButtonForms::helpCursor());
    EXPECT_FALSE(b->Active());

    // Without close-on-Esc a click outside closes only the column; Esc,
    // a right click and closing by other hands leave the button.
    HelpButtonForms::click(b->Image);
    ASSERT_TRUE(b->SubForm());
    HelpButtonForms::click(f.panel);
    EXPECT_EQ(b->SubForm(), nullptr);
    EXPECT_FALSE(b->Active());
    HelpButtonForms::click(f.panel, Qt::RightButton);
    QTest::keyClick(f.edit, Qt::Key_Escape);
    b->close();
    QTest::qWait(0);
    EXPECT_EQ(help->HelpButtons(), b);
    EXPECT_TRUE(b->isVisible());

    // With close-on-Esc each of these asks its owner to close it.
    struct Case {
        const char *what;
        std::function<void(THelpButtonForm *)> act;
    };
    const Case cases[] = {
        {"Esc", [&](THelpButtonForm *) { QTest::keyClick(f.edit, Qt::Key_Escape); }},
        {"right click", [&](THelpButtonForm *) { HelpButtonForms::click(f.panel, Qt::RightButton); }},
        {"click outside", [&](THelpButtonForm *) { HelpButtonForms::click(f.panel); }},
        {"exit choice",
         [&](THelpButtonForm *x) {
             HelpButtonForms::click(x->Image);
             HelpButtonForms::click(x->SubForm()->BtnHelpExit);
         }},
        {"program deactivated",
         [&](THelpButtonForm *) {
             QEvent off(QEvent::ApplicationDeactivate);
             QCoreApplication::sendEvent(qApp, &off);
         }},
    };
    for (const Case &c : cases) {
        QPointer<THelpButtonForm> x =
            f.open(THtmlHelp::hboCloseButton | THtmlHelp::hboCloseOnEsc | THtmlHelp::hboPosition, 10, 10);
        ASSERT_TRUE(x);
        c.act(x);
        EXPECT_TRUE(f.closed()) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !x; }, 5000)) << c.what;
    }

    // The contents choice opens the start page (and, with close-on-Esc,
    // closes the button).
    map("");
    b = f.open(THtmlHelp::hboCloseButton | THtmlHelp::hboCloseOnEsc, 0, 0);
    HelpButtonForms::click(b->Image);
    HelpButtonForms::click(b->SubForm()->BtnHelpContent);
    EXPECT_EQ(shown(), QStringLiteral("helpcontent.htm"));
    EXPECT_TRUE(f.closed());
}

// Without a parent the button is a window of its own in a corner of the
// screen's work area.
TEST_F(HelpFixture, HelpButtonInAScreenCorner)
{
    help->ShowHelpButtons(true, 0, nullptr, 0, 1);
    THelpButtonForm *b = help->HelpButtons();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isWindow());
    EXPECT_TRUE(b->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(b->geometry(), QRect(area.right() + 1 - 34, area.top(), 34, 34));
    // Its column is a window of its own below it; the window choice and a
    // click into a form give that form's help.
    HelpButtonForms f(*help);
    map("MainForm=mainwindow.htm\n");
    HelpButtonForms::click(b->Image);
    THelpButtonSubForm *column = b->SubForm();
    ASSERT_TRUE(column);
    EXPECT_TRUE(column->isWindow());
    EXPECT_EQ(column->geometry().topLeft(), QPoint(area.right() + 1 - 34, area.top() + 34));
    HelpButtonForms::click(column->BtnHelpWindow);
    ASSERT_TRUE(HelpButtonForms::helpCursor());
    HelpButtonForms::click(f.edit);
    EXPECT_EQ(shown(), QStringLiteral("mainwindow.htm"));
    EXPECT_FALSE(HelpButtonForms::helpCursor());
    // Its owner closing it during a pick takes the help cursor away at once.
    HelpButtonForms::click(b->Image);
    ASSERT_TRUE(b->SubForm());
    HelpButtonForms::click(b->SubForm()->BtnHelpCtrl);
    ASSERT_TRUE(HelpButtonForms::helpCursor());
    help->ShowHelpButtons(false);
    EXPECT_EQ(help->HelpButtons(), nullptr);
    EXPECT_FALSE(HelpButtonForms::helpCursor());
}

} // namespace
