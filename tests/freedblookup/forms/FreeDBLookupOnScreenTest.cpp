// The KlarisonicProSpurixFREEDB program on a private X server with no
// window manager, driven as a user drives it: it opens the site's result
// page, the user clicks the second disc in the tree, presses Apply and
// leaves with Escape. The result file holds that disc; the window's
// placement is kept.

#include "freedblookup/core/klsprospfreedbResult.h"

#include "platform/core/IniFile.h"

#include "HttpTestServer.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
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

} // namespace

TEST(FreeDBLookupOnScreen, AUserAppliesTheSecondDiscOfAResultPage)
{
    klstest::XServer x;
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    klstest::TempFolder data;
    klstest::TempFolder runtime;
    ::chmod(runtime.path().toUtf8().constData(), 0700);
    klstest::ScopedEnv dataEnv("XDG_DATA_HOME", data.path().toUtf8().constData());
    klstest::HttpTestServer server;
    server.Route("/several.html",
                 klstest::HttpRoute::Ok(klstest::readAll(klstest::dataFile("freedblookup/several.html")), "text/html"));
    const QString folder = FreeDBDataFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString settings = folder + "KlarisonicProSpurixFREEDB.ini";
    TIniFile(settings).WriteString("Web", "Home", server.Url("/several.html"));
    const QString result = folder + QString::fromLatin1(FreeDBResultFileName);

    QProcessEnvironment env = x.Environment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    const QString program = QString::fromUtf8(klstest::paths::BinDir) + "/cddb/spurix/KlarisonicProSpurixFREEDB";
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.start(program, {"-lang=1"});
    ASSERT_TRUE(process.waitForStarted(30000));
    const auto said = [&] { return process.readAllStandardError().right(4000).toStdString(); };

    klstest::XServer::WindowId window = x.WaitForWindow(process.processId(), "FREEDB Internet Query");
    ASSERT_NE(window, 0u) << said();

    // The page is scanned once its three discs show in the tree. The window
    // is made anew when the browser first draws, so it is looked for again.
    QList<QPoint> discs;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const klstest::XServer::WindowId w : x.Windows(process.processId(), "FREEDB Internet Query")) {
                discs = DiscIcons(x.Grab(w));
                if (discs.size() == 3) {
                    window = w;
                    return true;
                }
            }
            return false;
        },
        60000))
        << discs.size() << " discs shown; " << said();
    EXPECT_EQ(x.WindowTitle(window), "Klarisonic - FREEDB Internet Query - Version 6.40");
    x.WaitUntilDrawn(window);
    QString why;
    EXPECT_TRUE(x.SaveDrawn(window, klstest::artifactsFolder() + "freedblookup-on-screen.png", &why)) << why.toStdString();

    // The second disc, then Apply at the lower right; a click lost while
    // the window settles is given again, as a user would.
    const QRect g = x.WindowGeometry(window);
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(result) && timer.elapsed() < 60000) {
        x.Click(window, discs[1] + QPoint(40, 0));
        x.Click(window, QPoint(g.width() - 24, g.height() - 14));
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(result); }, 2000);
    }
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
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}
