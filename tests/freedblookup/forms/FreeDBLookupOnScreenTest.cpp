// The KlarisonicProSpurixFREEDB program on a private X server, driven as a
// user drives it: it opens the site's result page, the user clicks the
// second disc in the tree, presses Apply and leaves with Escape. The result
// file holds that disc; the window's placement is kept. And with a window
// manager, offline first: the tool's own error page, then the site once
// online, the disc applied and the tool saying so, its texts read back in
// English from the X server's clipboard.

#include "freedblookup/core/KlsProspFreedbResult.h"

#include "platform/core/IniFile.h"

#include "HttpTestServer.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The tree draws a disc's node with a round icon of this colour.
bool IsDiscIcon(QRgb Pixel)
{
    return std::abs(qRed(Pixel) - 30) <= 6 && std::abs(qGreen(Pixel) - 90) <= 6 && std::abs(qBlue(Pixel) - 200) <= 6;
}

// The centres of the disc icons in the right third of Picture, top down.
QList<QPoint> DiscIcons(const QImage &Picture)
{
    QList<QPoint> icons;
    int runTop = -1, runBottom = -1;
    long sumX = 0, count = 0;
    for (int y = 0; y < Picture.height(); ++y) {
        int rowX = 0, rowCount = 0;
        for (int x = Picture.width() * 2 / 3; x < Picture.width(); ++x)
            if (IsDiscIcon(Picture.pixel(x, y))) {
                rowX += x;
                ++rowCount;
            }
        if (rowCount > 0) {
            if (runTop < 0)
                runTop = y;
            runBottom = y;
            sumX += rowX;
            count += rowCount;
        } else if (runTop >= 0) {
            if (runBottom - runTop >= 6)
                icons << QPoint(int(sumX / count), (runTop + runBottom) / 2);
            runTop = -1;
            sumX = count = 0;
        }
    }
    return icons;
}

// A site of one page on a fixed port of the loopback address: before it
// listens, the port refuses every connection, as a site does while the
// computer is offline.
class TOnePageSite final : public QObject {
public:
    explicit TOnePageSite(QByteArray Page) : FPage(std::move(Page))
    {
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray &request = FRequests[socket];
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(FPage.size()) + "\r\n\r\n" + FPage);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // A port that is free now and refuses connections until Listen.
    quint16 ReservePort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return 0;
        FPort = probe.serverPort();
        return FPort;
    }
    bool Listen() { return FServer.listen(QHostAddress::LocalHost, FPort); }

private:
    QByteArray FPage;
    QTcpServer FServer;
    quint16 FPort = 0;
    QHash<QTcpSocket *, QByteArray> FRequests;
};

// The text of the control under At: clicked, all selected and copied, read
// back from the server's clipboard.
QString CopyText(const klstest::XServer &X, klstest::XServer::WindowId Window, QPoint At)
{
    X.Click(Window, At);
    X.Key(Window, {"ctrl+a", "ctrl+c"});
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", X.Display());
    xclip.setProcessEnvironment(env);
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    if (!xclip.waitForFinished(10000))
        return {};
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// The icons of the address bar's buttons, left to right, each with its
// darkest grey: a disabled icon is drawn pale.
QList<std::pair<QRect, int>> BarIcons(const QImage &Window)
{
    const QRgb background = Window.pixel(2, 2);
    QList<std::pair<QRect, int>> icons;
    int first = -1, darkest = 255, top = 1000, bottom = -1;
    for (int x = 4; x < Window.width() / 3; ++x) {
        bool any = false;
        for (int y = 6; y < 34; ++y) {
            const QRgb p = Window.pixel(x, y);
            if (std::abs(qGray(p) - qGray(background)) > 24) {
                any = true;
                darkest = std::min(darkest, qGray(p));
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (any && first < 0)
            first = x;
        if (!any && first >= 0) {
            if (x - first >= 6)
                icons << std::pair{QRect(first, top, x - first, bottom - top + 1), darkest};
            first = -1;
            darkest = 255, top = 1000, bottom = -1;
        }
    }
    return icons;
}

// Whether a window of the tool shows a page's three discs in its tree (the
// window is made anew when the browser first draws, so all are looked at);
// Window and Discs then hold it and the discs' icons.
bool ShowsThreeDiscs(const klstest::XServer &X, qint64 Pid, klstest::XServer::WindowId &Window, QList<QPoint> &Discs)
{
    for (const klstest::XServer::WindowId w : X.Windows(Pid, "FREEDB Internet Query")) {
        Discs = DiscIcons(X.Grab(w));
        if (Discs.size() == 3) {
            Window = w;
            return true;
        }
    }
    return false;
}

// The second disc, then Apply at the lower right, until the result file is
// there: a click lost while the window settles is given again, as a user
// would.
void ApplySecondDisc(const klstest::XServer &X, klstest::XServer::WindowId Window, const QList<QPoint> &Discs,
                     const QString &Result)
{
    const QRect g = X.WindowGeometry(Window);
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(Result) && timer.elapsed() < 60000) {
        X.Click(Window, Discs[1] + QPoint(40, 0));
        X.Click(Window, QPoint(g.width() - 24, g.height() - 14));
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(Result); }, 2000);
    }
}

// The tool as a user starts it in English, from empty per-user folders but
// for its settings file, which names its home page.
class TToolOnScreen {
public:
    TToolOnScreen() : DataEnv("XDG_DATA_HOME", Data.path().toUtf8().constData())
    {
        ::chmod(Runtime.path().toUtf8().constData(), 0700);
        const QString folder = FreeDBDataFolder();
        QDir().mkpath(folder);
        Settings = folder + "KlarisonicProSpurixFREEDB.ini";
        Result = folder + QString::fromLatin1(klslookup::ResultFileName);
    }
    ~TToolOnScreen()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    bool Start(const klstest::XServer &X, const QString &Home)
    {
        TIniFile(Settings).WriteString("Web", "Home", Home);
        QProcessEnvironment env = X.Environment();
        env.insert("XDG_DATA_HOME", Data.path());
        env.insert("XDG_RUNTIME_DIR", Runtime.path());
        const QString program = QString::fromUtf8(klstest::paths::BinDir) + "/cddb/spurix/KlarisonicProSpurixFREEDB";
        Process.setProcessEnvironment(env);
        Process.setWorkingDirectory(QFileInfo(program).absolutePath());
        Process.start(program, {"-lang=1"});
        return Process.waitForStarted(30000);
    }
    std::string Said() { return Process.readAllStandardError().right(4000).toStdString(); }

    klstest::TempFolder Data, Runtime;
    klstest::ScopedEnv DataEnv;
    QString Settings, Result;
    QProcess Process;
};

} // namespace

// A new user, offline: the tool says in its own language that the page
// cannot be loaded, offers neither back nor forward, and once the computer
// is online again Reload shows the site; the disc applied is handed over
// and the tool says so.
TEST(FreeDBLookupOnScreen, OfflineTheToolSaysSoAndReloadBringsTheSiteOnceOnline)
{
    klstest::XServer x{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    TToolOnScreen tool;
    TOnePageSite site(klstest::readAll(klstest::dataFile("freedblookup/several.html")));
    const quint16 port = site.ReservePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(tool.Start(x, QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    QProcess &process = tool.Process;
    const QString &settings = tool.Settings, &result = tool.Result;
    const auto said = [&] { return tool.Said(); };
    klstest::XServer::WindowId window = x.WaitForWindow(process.processId(), "FREEDB Internet Query");
    ASSERT_NE(window, 0u) << said();
    const auto shot = [&](const char *Name) {
        x.WaitUntilDrawn(window);
        QString why;
        EXPECT_TRUE(x.SaveDrawn(window, klstest::artifactsFolder() + "freedblookup-journey-" + Name + ".png", &why))
            << Name << ": " << why.toStdString();
    };
    const QRect g = x.WindowGeometry(window);
    // Where the browser's page is, and the status box at the lower right.
    const QPoint page(g.width() / 3, g.height() / 3);
    const QPoint status(g.width() - 100, g.height() - 80);

    // The error page stands where the site would be, in English.
    QString text;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = CopyText(x, window, page);
            return text.contains("The page could not be loaded.");
        },
        60000))
        << text.toStdString() << said();
    EXPECT_TRUE(text.contains("The server cannot be reached. Please check the internet connection, then click Reload."))
        << text.toStdString();
    EXPECT_TRUE(text.contains(settings)) << text.toStdString();
    EXPECT_EQ(CopyText(x, window, status), "The page could not be loaded.");
    shot("1-offline");

    // Back and forward are drawn pale beside home and reload.
    const QList<std::pair<QRect, int>> icons = BarIcons(x.Grab(window));
    ASSERT_EQ(icons.size(), 4) << "the address bar's four buttons";
    EXPECT_GT(std::min(icons[0].second, icons[1].second), std::max(icons[2].second, icons[3].second) + 40)
        << icons[0].second << " " << icons[1].second << " " << icons[2].second << " " << icons[3].second;

    // Online again: Reload shows the site and its three discs.
    ASSERT_TRUE(site.Listen());
    QList<QPoint> discs;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            x.Click(window, icons[3].first.center());
            return QTest::qWaitFor([&] { return ShowsThreeDiscs(x, process.processId(), window, discs); }, 10000);
        },
        60000))
        << said();
    EXPECT_EQ(CopyText(x, window, status), "Please choose a result from the list.");
    shot("2-online");

    // The second disc, Apply: the file holds it and the status says so.
    ApplySecondDisc(x, window, discs, result);
    ASSERT_TRUE(QFileInfo::exists(result)) << said();
    EXPECT_TRUE(klstest::readAll(result).startsWith("[info]\nalbum=Someone / Near\n"));
    EXPECT_EQ(CopyText(x, window, status), "Handed over to Klarisonic:\nSomeone / Near");
    shot("3-applied");

    EXPECT_TRUE(x.Answer(window, [&] { return x.Key(window, {"alt+F4"}); })) << said();
    EXPECT_TRUE(process.waitForFinished(60000)) << said();
}

TEST(FreeDBLookupOnScreen, AUserAppliesTheSecondDiscOfAResultPage)
{
    klstest::XServer x;
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    TToolOnScreen tool;
    klstest::HttpTestServer server;
    server.Route("/several.html",
                 klstest::HttpRoute::Ok(klstest::readAll(klstest::dataFile("freedblookup/several.html")), "text/html"));
    ASSERT_TRUE(tool.Start(x, server.Url("/several.html")));
    QProcess &process = tool.Process;
    const QString &settings = tool.Settings, &result = tool.Result;
    const auto said = [&] { return tool.Said(); };

    klstest::XServer::WindowId window = x.WaitForWindow(process.processId(), "FREEDB Internet Query");
    ASSERT_NE(window, 0u) << said();

    // The page is scanned once its three discs show in the tree.
    QList<QPoint> discs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsThreeDiscs(x, process.processId(), window, discs); }, 60000))
        << discs.size() << " discs shown; " << said();
    EXPECT_EQ(x.WindowTitle(window), "Klarisonic - FREEDB Internet Query - Version 6.40");
    x.WaitUntilDrawn(window);
    QString why;
    EXPECT_TRUE(x.SaveDrawn(window, klstest::artifactsFolder() + "freedblookup-on-screen.png", &why)) << why.toStdString();

    ApplySecondDisc(x, window, discs, result);
    ASSERT_TRUE(QFileInfo::exists(result)) << said();
    EXPECT_EQ(klstest::readAll(result), QByteArray("[info]\nalbum=Someone / Near\ngenre=jazz\nyear=2004\n\n"
                                                   "[track]\n01=Alpha\n02=Beta\n03=Gamma\n\n"
                                                   "[track.length]\n01=4:02\n02=5:00\n03=13:05\n\n"));

    // Escape on the focused Apply button closes the program.
    EXPECT_TRUE(x.Answer(window, [&] { return x.Key(window, {"Escape"}); })) << said();
    EXPECT_TRUE(process.waitForFinished(60000)) << said();
    TIniFile ini(settings);
    EXPECT_EQ(ini.ReadInteger("Window", "Width", 0), 1000);
    EXPECT_EQ(ini.ReadInteger("Window", "Height", 0), 750);
    EXPECT_EQ(ini.ReadInteger("Window", "InfoPanel", 0), 179);
}
