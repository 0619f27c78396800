/*
 * Covers the smaller helpers of the user interface: disabling an owner window, drawing scaled
 * pictures and gradients, naming system versions, and showing web pages. The first three are
 * tested with values worked out by hand. The page tests share a fixture, as the browser's switches
 * belong to the whole process; they go from the simple panel with its fallback to the full browser
 * window, which runs on the real engine with local files and a loopback server. The engine works
 * in the background, so those tests wait for a visible state before each next step.
 */
#include "foundation/forms/ui/KlsDraw.h"
#include "foundation/forms/ui/KlsOwnerWindow.h"
#include "foundation/forms/ui/KlsWebBrowser.h"
#include "foundation/forms/ui/OSVersion.h"
#include "foundation/forms/ui/SimpleWebBrowser.h"
#include "foundation/forms/ui/WebPageView.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include "ControlTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "HttpTestServer.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QPainter>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using ctltest::at;

namespace {

// --- owner windows --------------------------------------------------------------------

// An owner disabled while a window below it is in use: its controls go grey,
// the windows below it (however deep) stay usable, a window disabled on its
// own stays disabled, and enabling the owner gives every control back.
TEST(OwnerWindow, DisablingTheOwnerLeavesItsWindowsUsable)
{
    // The windows hang at different depths: dialog below a panel, nested below a button inside
    // dialog, and off directly below the owner.
    QWidget owner;
    auto *panel = new QWidget(&owner);
    auto *control = new QPushButton(panel);
    auto *dialog = new QDialog(panel);
    auto *dialogButton = new QPushButton(dialog);
    auto *nested = new QDialog(dialogButton);
    auto *off = new QDialog(&owner);
    // Disabled on its own account, so neither disabling nor enabling the owner may change it.
    off->setEnabled(false);

    SetOwnerEnabled(&owner, false);
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(dialogButton->isEnabled());
    EXPECT_TRUE(nested->isEnabled());
    EXPECT_FALSE(off->isEnabled());
    // A window made while the owner is disabled is usable as well.
    EXPECT_TRUE((new QDialog(panel))->isEnabled());

    SetOwnerEnabled(&owner, true);
    EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(dialogButton->isEnabled());
    EXPECT_FALSE(off->isEnabled());
    // A null owner is accepted.
    SetOwnerEnabled(nullptr, false);
}

// --- drawing ------------------------------------------------------------------------

TEST(KlsDraw, ScaledCentredPicture)
{
    QImage pic(100, 50, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QImage canvas(200, 200, QImage::Format_RGB32);
    struct Case {
        bool shrink, enlarge;
        QRect drawn;
    };
    // The picture is 100 by 50, the canvas 200 by 200. To cover it the larger factor counts, 200 /
    // 50 = 4, giving 400 by 200 with left (200 - 400) / 2 = -100. Unscaled it lies at (200 - 100)
    // / 2 = 50 and (200 - 50) / 2 = 75.
    const Case cases[] = {
        {true, true, QRect(-100, 0, 400, 200)}, // covers the rectangle
        {true, false, QRect(50, 75, 100, 50)},  // not enlarged: centred
    };
    for (const Case &c : cases) {
        // Wiped for each case, so that the pixels checked after the loop come from the last one.
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        QRect drawn;
        DrawBitmapScaledCentered(p, canvas.rect(), pic, c.shrink, c.enlarge, drawn);
        p.end();
        EXPECT_EQ(drawn, c.drawn);
    }
    EXPECT_EQ(at(canvas, 100, 100), QColor(Qt::red));
    // The row just above the picture, whose top is 75.
    EXPECT_EQ(at(canvas, 100, 74), QColor(Qt::white));
    // A picture larger than the rectangle shrinks only when allowed.
    QImage big(400, 400, QImage::Format_RGB32);
    QPainter p(&canvas);
    QRect drawn;
    DrawBitmapScaledCentered(p, QRect(0, 0, 200, 100), big, true, true, drawn);
    // 400 by 400 into 200 by 100: the larger factor is 200 / 400 = 0.5, so 200 by 200 is drawn
    // with its top at (100 - 200) / 2 = -50.
    EXPECT_EQ(drawn, QRect(0, -50, 200, 200));
    DrawBitmapScaledCentered(p, QRect(0, 0, 200, 100), big, false, true, drawn);
    // Shrinking is not allowed, so the size stays and the picture sticks out: (200 - 400) / 2 =
    // -100 and (100 - 400) / 2 = -150.
    EXPECT_EQ(drawn, QRect(-100, -150, 400, 400));
    // An empty picture must reset the rectangle; drawn still holds the one from the call before.
    DrawBitmapScaledCentered(p, QRect(0, 0, 200, 100), QImage(), true, true, drawn);
    EXPECT_EQ(drawn, QRect());
}

TEST(KlsDraw, GradientsByLines)
{
    EXPECT_FALSE(GradientFillAvailable());
    QImage img(4, 5, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter p(&img);
    // Five rows from 0 to 200 make four steps of 50, so row 2 is 100 and row 4 is 200.
    FillGrayGradient(p, 4, 5, 0, 200);
    p.end();
    EXPECT_EQ(at(img, 3, 0), QColor(0, 0, 0));
    EXPECT_EQ(at(img, 0, 2), QColor(100, 100, 100));
    EXPECT_EQ(at(img, 2, 4), QColor(200, 200, 200));
    img.fill(Qt::blue);
    QPainter q(&img);
    FillGrayGradient(q, 4, 1, 0, 200); // one line: nothing
    // The last argument makes the colour run across the columns. Only 3 of the 4 columns are
    // filled, so column 3 must keep its blue.
    FillGradient(q, 3, 5, QColor(0, 0, 0), QColor(255, 0, 0), false);
    q.end();
    EXPECT_EQ(at(img, 1, 4), QColor(128, 0, 0)); // round(0.5·255) = 128 (halves to even)
    EXPECT_EQ(at(img, 3, 4), QColor(Qt::blue));
}

// --- system version ------------------------------------------------------------------

TEST(OSVersion, IdsOfVersionRecords)
{
    using R = TOSVersionRecord;
    struct Case {
        int platform, major, minor;
        TWindowsVersionId id;
    };
    // The rows sit at the edges of the ranges: minor 89 is still Windows 98 and 90 is Me, 5.3
    // falls into "other 5", and major 10 into "above 6". A platform that is neither is unknown
    // whatever its numbers.
    const Case cases[] = {
        {R::Win32s, 3, 1, wvWin32s},   {R::Windows9x, 4, 0, wvWin95},  {R::Windows9x, 4, 10, wvWin98},
        {R::Windows9x, 4, 89, wvWin98}, {R::Windows9x, 4, 90, wvWinMe}, {R::Windows9x, 5, 0, wvUnknown},
        {R::NT, 3, 51, wvNT351},       {R::NT, 3, 50, wvUnknown},      {R::NT, 4, 0, wvNT4},
        {R::NT, 5, 0, wv2000},         {R::NT, 5, 1, wvXP},            {R::NT, 5, 2, wvServer2003},
        {R::NT, 5, 3, wvOther5},       {R::NT, 6, 1, wvVista},         {R::NT, 10, 0, wvNTAbove6},
        {R::Other, 6, 0, wvUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        R r;
        r.PlatformId = c.platform;
        r.Major = c.major;
        r.Minor = c.minor;
        EXPECT_EQ(WindowsVersionIdOf(r), c.id);
    }
    // The running system is no Windows, so it has no id.
    EXPECT_EQ(GetWindowsVersionId(), wvUnknown);
}

TEST(OSVersion, NamesOfVersionRecords)
{
    // A complete record of an extended kind; product type 1 together with the suite bit 0x200
    // gives the edition "Home".
    TOSVersionRecord xp;
    xp.PlatformId = TOSVersionRecord::NT;
    xp.Major = 5;
    xp.Minor = 1;
    xp.Build = 2600;
    xp.ServicePack = "Service Pack 2";
    xp.Extended = true;
    xp.ProductType = 1;
    xp.SuiteMask = 0x200;
    TOSVersionInfo i = WindowsVersionInfoOf(xp);
    EXPECT_EQ(i.Name, "Windows XP");
    EXPECT_EQ(i.Edition, "Home");
    EXPECT_EQ(i.NameAndServicePack, "Windows XP Service Pack 2");
    EXPECT_EQ(i.Full, "Windows XP Home Service Pack 2 [ 5.1 build 2600 ]");

    // Differs from the XP record in its minor number alone. Edition, service pack, version and
    // build come out blank in Full, and the fixed text and spaces around them remain.
    TOSVersionRecord s2003 = xp;
    s2003.Minor = 2;
    i = WindowsVersionInfoOf(s2003);
    EXPECT_EQ(i.Full, "Windows Server 2003   [  build  ]");

    TOSVersionRecord w95;
    w95.PlatformId = TOSVersionRecord::Windows9x;
    w95.Major = 4;
    struct Build {
        quint32 build;
        const char *name;
    };
    // The low 16 bits of the build decide: 0x00010457 has 0x0457 = 1111 there and is named like
    // the plain 1111.
    for (Build b : {Build{1214, "Windows 95 OSR2.5"}, Build{1212, "Windows 95 OSR2.1"}, Build{1111, "Windows 95 OSR2"},
                    Build{950, "Windows 95"}, Build{0x00010457, "Windows 95 OSR2"}}) {
        w95.Build = b.build;
        EXPECT_EQ(WindowsVersionInfoOf(w95).Name, b.name);
    }

    // PRETTY_NAME is preferred to NAME even though it comes later, and the quotes are removed.
    // NAME serves when it stands alone, and lines without a usable key give nothing.
    EXPECT_EQ(OSReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OSReleaseName("NAME=Arch\n"), "Arch");
    EXPECT_EQ(OSReleaseName("garbage\n=x\n"), "");
    QString name, edition, sp, full, nsp, build, version;
    GetWindowsVersionInfo(name, edition, sp, full, nsp, build, version);
    // What the running system is called depends on the machine, so the test asks just for
    // something to be there.
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(version.isEmpty());
}

// --- web pages ----------------------------------------------------------------------------

class KlsWebBrowserTest : public ::testing::Test {
protected:
    // The switches and the remembered availability are global. They are set here and again in
    // TearDown, so that what one test leaves in them does not reach the next.
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        WebBrowserAllowed = true;
        WebBrowserWarnOnce = true;
        ResetWebBrowserAvailability();
        ASSERT_TRUE(klstest::writeAll(dir.file("about.htm"), "<html><body><p>About this program</p></body></html>"));
    }
    void TearDown() override
    {
        WebBrowserAllowed = true;
        WebBrowserWarnOnce = true;
        ResetWebBrowserAvailability();
        InitKlsCfg();
    }
    klstest::TempFolder dir;
    // The parent of the pages the tests create, which are freed with it.
    QWidget panel;
};

TEST_F(KlsWebBrowserTest, LocalPageInThePanel)
{
    EXPECT_TRUE(IsWebBrowserAvailable());
    QWidget *w = CreateWebBrowserOrFallback(&panel, dir.file("about.htm"));
    auto *browser = qobject_cast<QTextBrowser *>(w);
    ASSERT_TRUE(browser);
    // The page is placed into the panel itself, so the caller need not take care of deleting it.
    EXPECT_EQ(browser->parentWidget(), &panel);
    EXPECT_TRUE(browser->toPlainText().contains("About this program"));
}

TEST_F(KlsWebBrowserTest, FallbackWarnsOncePerProcess)
{
    klstest::ScriptedDialogs dialogs;
    // Exactly one answer is queued, for the one warning expected.
    dialogs.answer(kls::MsgResult::Ok);
    int clicks = 0;
    QWidget *w = CreateWebBrowserOrFallback(&panel, "HTTP://Example.ORG/Klarisonic", [&](QObject *) { ++clicks; });
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), "FallbackPanel");
    auto *button = w->findChild<TVclxButton *>("BtnURL");
    ASSERT_TRUE(button);
    // The button shows the address in lower case, host and path alike.
    EXPECT_EQ(button->Caption(), "http://example.org/klarisonic");
    // The click goes to the callback handed to CreateWebBrowserOrFallback, which decides what to
    // do with the address.
    button->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w->findChild<QLabel *>("Caption")->text(), "Die Seite kann hier nicht angezeigt werden");
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked().front().Caption, "Die Seite kann hier nicht angezeigt werden");
    EXPECT_EQ(dialogs.asked().front().Icon, kls::MsgIcon::Warning);
    // A second failure: the fallback without a warning.
    EXPECT_EQ(CreateWebBrowserOrFallback(&panel, dir.file("missing.htm"))->objectName(), "FallbackPanel");
    EXPECT_EQ(dialogs.asked().size(), 1);
}

TEST_F(KlsWebBrowserTest, BrowserSwitchedOff)
{
    klstest::ScriptedDialogs dialogs; // no warning expected
    // Now even a page that exists and was readable in the first test gets the fallback. Being
    // switched off on purpose is no failure, hence no warning.
    WebBrowserAllowed = false;
    EXPECT_FALSE(IsWebBrowserAvailable());
    QWidget *w = CreateWebBrowserOrFallback(&panel, dir.file("about.htm"));
    EXPECT_EQ(w->objectName(), "FallbackPanel");
}

// The browser window on the real browser engine with pages of this
// machine: the home page at the show, addresses typed into the list, the
// back button, the list kept to the last 20 addresses, and freed once closed.
TEST_F(KlsWebBrowserTest, SimpleBrowserKeepsTwentyAddresses)
{
    // Made with new because the form frees itself after closing; guard turns null at that moment.
    auto *form = new TSimpleWebBrowserForm;
    QPointer<TSimpleWebBrowserForm> guard(form);
    ASSERT_NE(form->WebBrowser, nullptr) << "the browser engine's module lies in the program folder";
    // Writes a page whose title and body are the same text, as arg fills both places marked %1,
    // and returns its path.
    auto page = [this](const QString &Name, const QString &Title) {
        const QString file = dir.file(Name);
        EXPECT_TRUE(klstest::writeAll(
            file, QString("<html><head><title>%1</title></head><body>%1</body></html>").arg(Title).toUtf8()));
        return file;
    };
    // The page of File is shown and its address is the list's text.
    auto shows = [form](const QString &File, const QString &Title) {
        // Title and list text are set at different moments of a load. Waiting for both keeps the
        // next step from starting on a page half arrived.
        return QTest::qWaitFor(
            [&] { return form->WebBrowser->Title() == Title && form->URLComboBox->currentText() == File; }, 60000);
    };
    const QString home = page("home.htm", "Home page");
    // Must be set before show(), which loads the home page.
    form->HomeURL = home;
    int closes = 0;
    form->OnCloseCallback = [&](QObject *) { ++closes; };
    form->show();
    ASSERT_TRUE(shows(home, "Home page"));
    EXPECT_EQ(form->URLComboBox->count(), 1);
    const QString first = page("first.htm", "First");
    const QString second = page("second.htm", "Second");
    for (const auto &[file, title] : {std::pair{first, "First"}, std::pair{second, "Second"}}) {
        // Text and Return key together act as a user typing an address.
        form->URLComboBox->setEditText(file);
        QTest::keyClick(form->URLComboBox->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(shows(file, title));
    }
    // The home page and the two typed in.
    EXPECT_EQ(form->URLComboBox->count(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->StatusBar->currentMessage().isEmpty(); }, 60000))
        << "the status line is cleared once the page has loaded";
    form->BtnBack->Click();
    ASSERT_TRUE(shows(first, "First"));
    EXPECT_EQ(form->URLComboBox->count(), 3) << "an address already listed is not listed twice";
    // The list keeps the last 20 addresses reached, each once whatever its case.
    for (int i = 0; i < 25; ++i)
        form->WebBrowserNavigateComplete(QUrl::fromLocalFile(dir.file(QString("page%1.htm").arg(i))));
    // Differs from the last address in case alone, so it is not added and the entry keeps its
    // first spelling.
    form->WebBrowserNavigateComplete(QUrl::fromLocalFile(dir.file("PAGE24.htm")));
    EXPECT_EQ(form->URLComboBox->count(), 20);
    // 3 pages and 25 more make 28 addresses, so the 8 oldest are dropped: home, first, second and
    // page0 to page4.
    EXPECT_EQ(form->URLComboBox->itemText(0), dir.file("page5.htm"));
    EXPECT_EQ(form->URLComboBox->itemText(19), dir.file("page24.htm"));
    ctltest::saveArtifact(form, "SimpleWebBrowser");
    form->close();
    EXPECT_EQ(closes, 1);
    // The form is deleted through a posted event. It is delivered here at once, as no event loop
    // runs between close() and the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // freed once closed
}

// The window's buttons on pages of a loopback server: back and forward
// through the pages reached, Refresh asks the server again, Home goes to the
// home page, and while a page loads (one the server stops sending) the
// status line shows the progress until Stop ends the load.
TEST_F(KlsWebBrowserTest, SimpleBrowserButtonsDriveTheEngine)
{
    klstest::HttpTestServer server;
    auto page = [](const char *Title) {
        return klstest::HttpRoute::Ok(QByteArray("<html><head><title>") + Title + "</title></head><body>" + Title
                                          + "</body></html>",
                                      "text/html");
    };
    server.Route("/home", page("Home"));
    server.Route("/next", page("Next"));
    // The title stands behind 4000 blanks, and the server stops after 100, so the browser waits on
    // and never gets to see it.
    klstest::HttpRoute stalled = klstest::HttpRoute::Ok(QByteArray(4000, ' ') + "<title>Stalled</title>", "text/html");
    stalled.StallAfter = 100;
    server.Route("/stalled", stalled);
    // Counts the requests for one path. The blank after it ends the path in the request line, so a
    // longer path with the same beginning does not count.
    auto asked = [&](const QByteArray &Path) {
        int n = 0;
        for (const QByteArray &request : server.Requests())
            n += request.startsWith("GET " + Path + " ");
        return n;
    };

    // Declared after the server and so destroyed before it; the server is there as long as the
    // window may ask.
    TSimpleWebBrowserForm form;
    ASSERT_NE(form.WebBrowser, nullptr);
    auto shows = [&](const QString &Title, const QString &Address) {
        return QTest::qWaitFor(
            [&] { return form.WebBrowser->Title() == Title && form.URLComboBox->currentText() == Address; }, 60000);
    };
    form.HomeURL = server.Url("/home");
    form.show();
    ASSERT_TRUE(shows("Home", server.Url("/home")));
    form.URLComboBox->setEditText(server.Url("/next"));
    QTest::keyClick(form.URLComboBox->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(shows("Next", server.Url("/next")));
    QTest::mouseClick(form.BtnBack, Qt::LeftButton);
    ASSERT_TRUE(shows("Home", server.Url("/home")));
    QTest::mouseClick(form.BtnForward, Qt::LeftButton);
    ASSERT_TRUE(shows("Next", server.Url("/next")));
    // Going back and forward may or may not have asked the server, so the count is taken right
    // here. Title and address stay the same on a refresh, which leaves the extra request as its
    // sign.
    const int before = asked("/next");
    QTest::mouseClick(form.BtnRefresh, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked("/next") > before; }, 60000)) << "the page asked for again";
    QTest::mouseClick(form.BtnHome, Qt::LeftButton);
    ASSERT_TRUE(shows("Home", server.Url("/home")));
    // Home and Next, each listed once however often they were reached.
    EXPECT_EQ(form.URLComboBox->count(), 2);

    // Waits until the last load is over, so that a progress text seen below belongs to the stalled
    // page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusBar->currentMessage().isEmpty(); }, 60000));
    form.Navigate(server.Url("/stalled"));
    // The progress is shown as a number with six decimals, such as 10.000000, and nothing else on
    // the line.
    const QRegularExpression percent("^[0-9]+\\.[0-9]{6}$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return percent.match(form.StatusBar->currentMessage()).hasMatch(); }, 60000))
        << form.StatusBar->currentMessage().toStdString();
    QTest::mouseClick(form.BtnStop, Qt::LeftButton);
    // The page cannot finish by itself, so an empty status line shows that Stop ended the load.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.StatusBar->currentMessage().isEmpty(); }, 60000))
        << form.StatusBar->currentMessage().toStdString();
    EXPECT_NE(form.WebBrowser->Title(), "Stalled");
}

// Without the browser engine's module the window has no page view.
TEST_F(KlsWebBrowserTest, SimpleBrowserWithoutTheEngine)
{
    // The name is read while the form is built, so it is set before and cleared right after, or
    // later tests would miss the engine too.
    WebPageViewModule = dir.file("libmissing.so");
    TSimpleWebBrowserForm form;
    WebPageViewModule.clear();
    EXPECT_EQ(form.WebBrowser, nullptr);
    form.BtnBackClick();
    form.BtnRefreshClick();
    form.BtnHomeClick(); // nothing to do, nothing fails
}

} // namespace
