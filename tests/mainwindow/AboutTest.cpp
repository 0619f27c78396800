// The about box: its memory report and plug-in list laid out in columns,
// its pages, its links, the splash's click, and Help > About.
#include "ControlTestSupport.h"
#include "MainFormFixture.h"
#include "HttpTestServer.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsSupport.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsWebBrowser.h"
#include "foundation/forms/ui/SimpleWebBrowser.h"
#include "foundation/forms/ui/WebPageView.h"
#include "mainwindow/forms/KlsAbout.h"
#include "platform/core/MemoryStatus.h"
#include "platform/core/ProcessMemory.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

namespace {

using namespace mainformtest;

constexpr quint64 MB = 1024 * 1024;

// Gives each test English texts and a recorder in place of the system's browser: addresses the
// about box hands out land in opened, in the order they were asked for.
class About : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        SetProgramLanguage(1); // English texts
        opened.clear();
        TDlgAbout::ShellOpen = [this](const QUrl &Url) { opened << Url.toString(); };
    }
    // The memory sources, the browser switch and the language are program-wide, so a test's
    // changes to them would reach the tests after it.
    void TearDown() override
    {
        kls::setMemoryStatusSource(nullptr);
        kls::setProcessMemorySource(nullptr);
        WebBrowserAllowed = true;
        ResetWebBrowserAvailability();
        SetProgramLanguage(1);
        MainFormTest::TearDown();
    }
    QStringList opened;
};

// A label padded to 53 characters after nine blanks, a colon, and the
// megabytes right-aligned to ten.
QString row(const char *Label, const char *Value)
{
    // The colon lands in column 62 counted from zero (9 + 53), and "8192 MB", seven characters,
    // gets three blanks before it. A longer label would not be cut but would push the colon to the
    // right.
    return QString(9, ' ') + QString(Label).leftJustified(53, ' ') + ':' + QString(Value).rightJustified(10, ' ');
}

TEST_F(About, TheMemoryReportShowsWholeMegabytesInColumns)
{
    kls::setMemoryStatusSource([](TMemoryStatusEx &S) {
        // The source gives the share in use, while the report shows the share that is free: 100 -
        // 63 = 37 %.
        S.dwMemoryLoad = 63;
        S.ullTotalPhys = 8192 * MB;
        S.ullAvailPhys = 3000 * MB + MB / 2; // whole megabytes: 3000
        S.ullTotalPageFile = 10240 * MB;
        S.ullAvailPageFile = 5 * MB;
        // 131072 * 1024 megabytes makes the 134217728 MB expected below, and 131000 * 1024 makes
        // 134144000 MB; both have nine digits and, with " MB", outgrow the ten places of the value
        // column, so they follow the colon directly.
        S.ullTotalVirtual = 131072ull * 1024 * MB;
        S.ullAvailVirtual = 131000ull * 1024 * MB;
        return true;
    });
    // Captured by reference, so the second half of the test can make the program's counters
    // unreadable without installing another source.
    bool appReadable = true;
    kls::setProcessMemorySource([&appReadable](TProcessMemoryCounters &C) {
        C.WorkingSetSize = 123 * MB;
        C.PeakWorkingSetSize = 150 * MB;
        C.PagefileUsage = 99 * MB;
        C.PeakPagefileUsage = 101 * MB;
        return appReadable;
    });
    TDlgAbout about;
    about.BtnMemoryClick();
    QStringList lines = about.MemoryInfoMemo->toPlainText().split('\n');
    const QStringList expected{
        "", "", "", "",
        row("Physical memory, total", "8192 MB"),
        row("Physical memory, free", "3000 MB"),
        QString(54, ' ') + "     37 % ",
        "",
        row("Page file, total", "10240 MB"),
        row("Page file, free", "5 MB"),
        "",
        row("Virtual address space, total", "134217728 MB"),
        row("Virtual address space, free", "134144000 MB"),
        "", "",
        QString(9, ' ') + "--- Klarisonic ------------",
        "",
        row("Working set", "123 MB"),
        row("Working set (peak)", "150 MB"),
        "",
        row("Committed memory", "99 MB"),
        row("Committed memory (peak)", "101 MB"),
    };
    EXPECT_EQ(lines, expected);
    // The dialog is not shown here, so isVisible() alone would be false; isVisibleTo() tells
    // whether the memo would appear along with the dialog.
    EXPECT_TRUE(about.MemoryInfoMemo->isVisible() || about.MemoryInfoMemo->isVisibleTo(&about));

    // Without the program's counters the report ends with the machine's.
    appReadable = false;
    about.BtnMemoryClick();
    lines = about.MemoryInfoMemo->toPlainText().split('\n');
    // The first 13 lines end with the free virtual address space. The two blank lines after it
    // belong to the program's section and vanish with it. Equality also shows that a second click
    // replaces the text rather than adding to it.
    EXPECT_EQ(lines, expected.mid(0, 13));
}

TEST_F(About, ThePluginListNumbersEachGroupAndLeavesOutVstFilterEntries)
{
    // Returns the key itself as the text, so the headings can be compared without depending on a
    // language.
    const TAboutText text = [](const QString &Key) { return Key; };
    // The five lists are the filters, the VST names, the VST files that go with them by position,
    // the enabled codecs and the disabled ones.
    const QStringList lines =
        AboutPluginLines({"Declicker", "VST:Reverb", "Hiss"}, {"Comp", "LongerName"}, {"/p/comp.so", "/p/long.so"},
                         {"FLAC"}, {}, text);
    const QString sep(52, '-');
    // The number is the entry's place in the whole list, so leaving out "VST:Reverb" makes the
    // count go from 1 to 3. VST names are padded to the longest one plus three blanks:
    // "LongerName" has 10 characters, so both paths start 13 characters after the name begins. An
    // empty group, here the disabled codecs, still gets its heading.
    const QStringList expected{
        sep, "PluginFilter", sep,
        "  1 : Declicker",
        "  3 : Hiss",
        "", "", sep, "VstPluginFilter", sep,
        "  1 : Comp         /p/comp.so",
        "  2 : LongerName   /p/long.so",
        "", "", sep, "PluginCodec (Enabled)", sep,
        "  1 : FLAC",
        "", "", sep, "PluginCodec (Disabled)", sep,
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(About, PagesFillTheMainPanelAndShowTheirFilesWithoutABrowser)
{
    // Without the browser a page offers a button that carries its file name, and this test works
    // through that button.
    WebBrowserAllowed = false;
    ResetWebBrowserAvailability();
    TDlgAbout about;
    about.show();
    EXPECT_TRUE(about.lblPlugins->isHidden()) << "no codec plug-in has a credit text";
    EXPECT_TRUE(about.lblPluginSplash->isHidden());
    EXPECT_TRUE(about.CopyrightLabel->isVisible());

    struct Case {
        TVclxButton *button;
        QWidget *page;
        QString file;
    };
    // The button's caption is expected in lower case throughout, folder included, so it is a text
    // to show and not a path that a case-sensitive file system would find.
    const QString folder = ProgramFolder().toLower();
    for (const Case &c : {Case{about.BtnNews, about.NewsPanel, folder + "news01.htm"},
                          Case{about.BtnContact, about.ContactPanel, folder + "help01/contact.htm"},
                          Case{about.BtnPackageInfo, about.PackageInfoPanel, folder + "help01/overview5.htm"}}) {
        c.button->Click();
        EXPECT_EQ(about.CurrentPage(), c.page);
        EXPECT_TRUE(c.page->isVisible());
        // The page starts at the panel's corner and stops 8 pixels short of its right edge and 8
        // above the OK button, which stays reachable.
        EXPECT_EQ(c.page->geometry(), QRect(0, 0, about.MainPanel->width() - 8, about.OKBtn->y() - 8));
        EXPECT_FALSE(about.CopyrightLabel->isVisible()) << "only on the info page";
        auto *fallback = c.page->findChild<TVclxButton *>("BtnURL");
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->Caption(), c.file);
        fallback->Click();
        EXPECT_TRUE(opened.isEmpty()) << "a page file that does not exist is not opened";
    }
    // A page that is there opens from the help folder as the program ships
    // it (a case-sensitive file system finds no "help01").
    {
        const QString page = ProgramFolder() + "Help01/overview5.htm";
        ASSERT_TRUE(QFileInfo(ProgramFolder() + "Help01").isDir());
        // The test writes this file and removes it again, so it must stop here rather than destroy
        // a page that was already there.
        ASSERT_FALSE(QFileInfo::exists(page));
        ASSERT_TRUE(klstest::writeAll(page, "<html><body>overview</body></html>"));
        about.PackageInfoPanel->findChild<TVclxButton *>("BtnURL")->Click();
        // Removed before the checks, because a failing ASSERT leaves the test at once and would
        // leave the file behind for later runs.
        QFile::remove(page);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QUrl::fromLocalFile(page).toString());
        // Emptied so that the two links clicked below are the only entries counted.
        opened.clear();
    }
    about.BtnInfo->Click();
    EXPECT_EQ(about.CurrentPage(), nullptr);
    EXPECT_FALSE(about.PackageInfoPanel->isVisible());
    EXPECT_TRUE(about.CopyrightLabel->isVisible());

    about.URLLabelClick();
    about.MailLabelClick();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], about.URLLabel->text());
    EXPECT_EQ(opened[1], "mailto:" + about.MailLabel->text());
}

// With the browser control allowed, a page of the package shows inside the
// about box: its text browser holds the local file.
TEST_F(About, WithTheBrowserAPageShowsInside)
{
    WebBrowserAllowed = true;
    ResetWebBrowserAvailability();
    const QString page = ProgramFolder() + "Help01/overview5.htm";
    // Same guard as for the fallback button: the file is written and deleted by this test.
    ASSERT_FALSE(QFileInfo::exists(page));
    ASSERT_TRUE(klstest::writeAll(page, "<html><body>overview of the package</body></html>"));
    TDlgAbout about;
    about.show();
    about.BtnPackageInfo->Click();
    // The text browser has read the page by the time Click() returns, so the file can go before
    // the checks; they look at the loaded document and the address it came from.
    QFile::remove(page);
    auto *browser = about.PackageInfoPanel->findChild<QTextBrowser *>("WebBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source(), QUrl::fromLocalFile(page));
    EXPECT_TRUE(browser->toPlainText().contains("overview of the package"));
    EXPECT_TRUE(opened.isEmpty());
}

// The product's web address and the maker's logo, clicked: with the browser
// allowed each opens the browser window, modal and maximised under its
// caption, on the page the address names (served by a loopback server);
// with "-X" or without the browser engine the system's browser gets the
// address instead.
TEST_F(About, TheWebAddressAndTheMakersLogoOpenTheBrowserWindow)
{
    klstest::HttpTestServer server;
    auto page = [](const char *Title) {
        return klstest::HttpRoute::Ok(QByteArray("<html><head><title>") + Title
                                          + "</title></head><body><p>Welcome</p></body></html>",
                                      "text/html");
    };
    server.Route("/klarisonic", page("Klarisonic on the web"));
    server.Route("/veltrax", page("Veltrax on the web"));
    TDlgAbout about;
    about.show();
    // The box takes the address from the label's text and, for the logo, from its tooltip, so
    // replacing these two sends the clicks to the loopback server.
    about.URLLabel->setText(server.Url("/klarisonic"));
    about.VeltraxLogoImage->setToolTip(server.Url("/veltrax"));
    struct Case {
        QLabel *link;
        QString caption, title, address;
    };
    const Case cases[] = {
        {about.URLLabel, "Klarisonic - Internet Browser", "Klarisonic on the web", server.Url("/klarisonic")},
        {about.VeltraxLogoImage, "Veltrax Homepage", "Veltrax on the web", server.Url("/veltrax")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        struct {
            bool shown = false, modal = false, maximised = false, loaded = false;
            QString caption, address;
        } seen;
        // Set up before the click, because the window is modal and the click returns only when it
        // has been closed. What the checks need is copied into seen, as the window is gone by
        // then.
        ctltest::whenModalShows([&](QWidget *W) {
            auto *browser = dynamic_cast<TSimpleWebBrowserForm *>(W);
            if (!browser)
                return false;
            seen.shown = true;
            seen.caption = browser->windowTitle();
            seen.modal = browser->windowModality() == Qt::ApplicationModal;
            seen.maximised = browser->isMaximized();
            // Loading goes on in the background, so both the title and the address line are
            // awaited, for up to 60 seconds. A missing WebBrowser counts as not loaded.
            seen.loaded = browser->WebBrowser && QTest::qWaitFor([&] {
                return browser->WebBrowser->Title() == c.title && browser->URLComboBox->currentText() == c.address;
            }, 60000);
            // Closed whether or not the page loaded; otherwise the click would not return and the
            // test would hang instead of failing.
            browser->close();
            return true;
        });
        QTest::mouseClick(c.link, Qt::LeftButton, {}, c.link->rect().center());
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_TRUE(seen.modal);
        EXPECT_TRUE(seen.maximised);
        EXPECT_TRUE(seen.loaded) << "the page came from the server";
        // Objects given to deleteLater() are freed by an event, and no event loop runs between
        // here and the check, so those events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_EQ(dynamic_cast<TSimpleWebBrowserForm *>(w), nullptr) << "freed once closed";
    }
    EXPECT_TRUE(opened.isEmpty()) << "the system's browser was not asked";
    QStringList asked;
    // Only the request line is kept, for example "GET /veltrax HTTP/1.1". The checks ask whether
    // it is among the requests, so others a browser may make on its own do no harm.
    for (const QByteArray &request : server.Requests())
        asked << QString::fromLatin1(request.left(request.indexOf("\r\n")));
    EXPECT_TRUE(asked.contains("GET /klarisonic HTTP/1.1")) << asked.join(", ").toStdString();
    EXPECT_TRUE(asked.contains("GET /veltrax HTTP/1.1")) << asked.join(", ").toStdString();

    // "-X", and a program without the browser engine's module: the system's
    // browser, no browser window.
    for (const bool switchedOff : {true, false}) {
        SCOPED_TRACE(switchedOff ? "-X" : "no module");
        WebBrowserAllowed = !switchedOff;
        ResetWebBrowserAvailability();
        if (!switchedOff)
            WebPageViewModule = ProgramFolder() + "libklswebview-missing.so";
        opened.clear();
        bool browserShown = false;
        // No window is expected, but one that did open would block the click, so it is noted and
        // closed to let the test go on and fail.
        ctltest::whenModalShows([&](QWidget *W) {
            auto *browser = dynamic_cast<TSimpleWebBrowserForm *>(W);
            if (browser) {
                browserShown = true;
                browser->close();
            }
            return browser != nullptr;
        });
        for (const Case &c : cases)
            QTest::mouseClick(c.link, Qt::LeftButton, {}, c.link->rect().center());
        // TearDown does not reset the module's name, so it is cleared here, before the checks.
        WebPageViewModule.clear();
        // Compared as a whole list: one address for each click, in click order, and nothing else.
        EXPECT_EQ(opened, (QStringList{server.Url("/klarisonic"), server.Url("/veltrax")}));
        EXPECT_FALSE(browserShown);
    }
}

TEST_F(About, AClickClosesTheSplashButNotTheModalBox)
{
    // The same dialog serves as both: the splash is the box without its navigation and its OK
    // button, and only in that form may a click on the picture close it.
    for (const bool splash : {false, true}) {
        TDlgAbout about;
        int closed = 0;
        about.OnClosed = [&closed](QObject *) { ++closed; };
        about.SetNavigationVisible(!splash);
        about.OKBtn->setVisible(!splash);
        about.show();
        about.PaintBox1Click();
        EXPECT_EQ(closed, splash ? 1 : 0);
        EXPECT_EQ(about.isVisible(), !splash);
        // isHidden() reads the button's own state; isVisible() would be false in the splash case
        // anyway, since the dialog has closed by now.
        EXPECT_EQ(about.BtnMemory->isHidden(), splash);
    }
}

TEST_F(About, HelpAboutShowsTheVersionModallyOverTheMainWindow)
{
    start();
    holdTimers();
    QAction *item = form->Item("MnuHelpAbout");
    ASSERT_TRUE(item->isEnabled());
    QString version, postFix;
    QRect box;
    // Runs while trigger() is still blocked by the modal box. Texts and geometry are copied before
    // OK is clicked, since the box need not exist afterwards.
    ctltest::whenModalShows([&](QWidget *W) {
        auto *about = dynamic_cast<TDlgAbout *>(W);
        if (!about)
            return false;
        version = about->VersionLabel->text();
        postFix = about->VersionPostFixLabel->text();
        box = about->frameGeometry();
        about->OKBtn->Click();
        return true;
    });
    item->trigger();
    EXPECT_EQ(version, "Version " + GetVersionText());
    EXPECT_EQ(postFix, "");
    // Two pixels of play, as centres of odd and even sizes are rounded differently.
    EXPECT_NEAR(box.center().x(), form->frameGeometry().center().x(), 2);
    EXPECT_NEAR(box.center().y(), form->frameGeometry().center().y(), 2);
}

// What the system's own tools say it is.
QString Said(const QString &Command)
{
    // Run through the shell because the commands use its syntax, such as sourcing a file and "&&".
    // Only standard output is returned, so a command that cannot start gives an empty string,
    // which the caller checks for.
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), Command});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

TEST_F(About, PicturesInEnglishAndGerman)
{
    // The ":-" takes NAME when PRETTY_NAME is unset or empty.
    const QString systemName = Said(QStringLiteral(". /etc/os-release && echo \"${PRETTY_NAME:-$NAME}\""));
    const QString kernelRelease = Said(QStringLiteral("uname -r"));
    ASSERT_FALSE(systemName.isEmpty());
    ASSERT_FALSE(kernelRelease.isEmpty());
    // 1 is English and 0 German, as the picture names below show. The language is set before the
    // box is built, so its texts are made in that language.
    for (const int language : {1, 0}) {
        SetProgramLanguage(language);
        TDlgAbout about;
        about.SetVersion(GetVersionText(), QString());
        about.show();
        // Every line of the system's description fits the box, however long
        // the kernel's build string is on this machine.
        const auto *os = about.findChild<QLabel *>(QStringLiteral("OSVersionLabel"));
        ASSERT_NE(os, nullptr);
        const QStringList osLines = os->text().split(QLatin1Char('\n'));
        // The system's name and its kernel's release, each said once.
        EXPECT_EQ(os->text().count(systemName), 1) << os->text().toStdString();
        // Exactly once: 0 would mean the box leaves the release out, 2 that it repeats it, for
        // instance inside a longer build string.
        EXPECT_EQ(os->text().count(kernelRelease), 1) << os->text().toStdString();
        for (const QString &line : osLines) {
            EXPECT_FALSE(line.trimmed().isEmpty());
            // Measured with the label's own font, so a line wider than the label, which would be
            // cut off on screen, fails here for either language.
            EXPECT_LE(os->fontMetrics().horizontalAdvance(line), os->width()) << line.toStdString();
        }
        // Two pictures per language, one of the first page and one with the memory report. Nothing
        // here compares them; the checks above are what can fail.
        ctltest::saveArtifact(&about, language ? "about-english" : "about-german");
        about.BtnMemoryClick();
        ctltest::saveArtifact(&about, language ? "about-english-memory" : "about-german-memory");
    }
}

} // namespace
