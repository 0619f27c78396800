// The KlarisonicCDBurner program on a private X server with no window
// manager, driven as a user drives it: started with a CD list, a splash
// closed, Ctrl+B, Start in the start dialog, the burn window read until the
// burn is done and closed, and the program left by its menu. Its drive is a
// simulated writer installed through the environment; its real dialogs
// answer. Pictures of each window go to the artifacts folder.
#include "BurnerFormFixture.h"

#include "cdburner/core/CDBurnListFile.h"
#include "support/TestPaths.h"
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>


using cdbtest::WaitFor;

namespace {

using WindowId = klstest::XServer::WindowId;

class OnScreen : public BurnerForms {
protected:
    void TearDown() override
    {
        if (Program && Program->state() != QProcess::NotRunning) {
            Program->kill();
            Program->waitForFinished(10000);
        }
        BurnerForms::TearDown();
    }

    std::string Said() { return Program->readAllStandardError().toStdString(); }

    // The window of that title once it is drawn and done drawing.
    WindowId WaitForDrawn(const QString &Title)
    {
        const WindowId w = X.WaitForWindow(Program->processId(), Title);
        X.WaitUntilDrawn(w);
        return w;
    }

    void Shot(WindowId Window, const QString &Name)
    {
        QString why;
        EXPECT_TRUE(X.SaveDrawn(Window, klstest::artifactsFolder() + QStringLiteral("cdburner-on-screen-") + Name + QStringLiteral(".png"), &why))
            << Name.toStdString() << ": " << why.toStdString();
    }

    static QString Exact(const QString &Title) { return QLatin1Char('^') + QRegularExpression::escape(Title) + '$'; }

    klstest::XServer X;
    std::unique_ptr<QProcess> Program;
};

TEST_F(OnScreen, AUserOpensAListBurnsItAndSeesTheBurnWindow)
{
    ASSERT_TRUE(X.Running()) << X.Log().toStdString();
    TCDBurnList list;
    for (const QString &f : MakeFiles(3))
        list.Tracks.append(TCDBurnListEntry{0, f, QStringLiteral("Grüße"), QStringLiteral("Künstler"), 2000});
    const QString kcd = Dir.file("Meine Platte.kcd");
    ASSERT_TRUE(WriteCDBurnList(kcd, list, true));

    QProcessEnvironment env = X.Environment();
    env.remove(QStringLiteral("KLARISONIC_NO_DIALOGS"));
    env.insert(QStringLiteral("KLARISONIC_SIMULATED_CD_WRITERS"), QStringLiteral("cdr80"));
    Program = std::make_unique<QProcess>();
    Program->setProcessEnvironment(env);
    Program->start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurner"), {kcd});
    ASSERT_TRUE(Program->waitForStarted(30000));

    // A splash that shows before the main window is closed with its OK
    // button (Return).
    const WindowId splash = X.WaitForWindow(Program->processId(), QStringLiteral("."));
    ASSERT_NE(splash, 0u) << Said();
    if (X.WindowTitle(splash) != T("Caption")) {
        Shot(splash, QStringLiteral("1-splash"));
        ASSERT_TRUE(X.Answer(splash, [&] { return X.Key(splash, {QStringLiteral("Return")}); })) << Said();
    }

    // The main window with the list's three tracks and the drive.
    const WindowId main = WaitForDrawn(Exact(T("Caption")));
    ASSERT_NE(main, 0u) << Said();
    const QRect screen(QPoint(0, 0), X.ScreenSize());
    EXPECT_TRUE(screen.contains(X.WindowGeometry(main))) << "the whole window is on the screen";
    Shot(main, QStringLiteral("2-main-window"));

    // Ctrl+B: the start dialog; Return starts with its settings.
    QElapsedTimer timer;
    timer.start();
    WindowId start = 0;
    while (!start && timer.elapsed() < 60000) {
        X.Key(main, {QStringLiteral("ctrl+b")});
        start = X.WaitForWindow(Program->processId(), Exact(T("StartBurn")), 2000);
    }
    ASSERT_NE(start, 0u) << Said();
    Shot(start, QStringLiteral("3-start-dialog"));
    ASSERT_TRUE(X.Answer(start, [&] { return X.Key(start, {QStringLiteral("Return")}); })) << Said();

    // The burn window runs to its end; the log says what happened.
    const WindowId burn = WaitForDrawn(Exact(T("Burning")));
    ASSERT_NE(burn, 0u) << Said();
    const bool ended = WaitFor([this] { return ReadLog().contains(T("btDone")) || ReadLog().contains(T("btFail")); });
    const QString log = ReadLog();
    ASSERT_TRUE(ended) << log.toStdString();
    EXPECT_TRUE(log.contains(T("btTrack") + " 3, LBA ")) << log.toStdString();
    EXPECT_TRUE(log.contains(T("btDone"))) << log.toStdString();
    EXPECT_FALSE(log.contains(T("btFail"))) << log.toStdString();
    QThread::msleep(500); // the last lines drawn
    Shot(burn, QStringLiteral("4-burn-window-done"));
    // Its one button, now Close, at the lower right.
    const QRect g = X.WindowGeometry(burn);
    ASSERT_TRUE(X.Answer(burn, [&] { return X.Click(burn, QPoint(g.width() - 65, g.height() - 24)); })) << Said();

    // Ctrl+Q: the unchanged list goes without a question, the program ends.
    X.Key(main, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(Program->waitForFinished(30000)) << Said();
    EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program->exitCode(), 0);
}

} // namespace
