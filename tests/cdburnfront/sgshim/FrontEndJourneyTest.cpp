// The real KlarisonicCDBurn on a private X server with a window manager, as
// a new user meets it: empty per-user folders, started from its program
// folder, driven by the mouse wheel, clicks and keys only. The list is
// opened through the file dialog (which must start in the user's folder
// with an empty name box), burnt with the default "simulation, then burn"
// onto the simulated writer (preloaded SCSI device layer), and the disc is
// read back; an erase of the CD-R is answered with the German "Ja" and
// refused. What the windows say is read from them: titles, the page's log
// through the clipboard, the buttons through their German mnemonics.
#include "OnSimulatedWriter.h"
#include "cdengine/core/CDBurnListFile.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/cdrom/SimDiscFile.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using WindowId = klstest::XServer::WindowId;

class FrontEndJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X.Running()) << X.Log().toStdString();
        for (const char *d : {"home", "data", "runtime", "tmp"})
            ASSERT_TRUE(QDir().mkpath(Dir.file(QLatin1String(d))));
        QFile::setPermissions(Dir.file(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Texts.SetFileName(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn.txr"));
        Texts.SetLanguage(0);
    }
    void TearDown() override
    {
        if (Program && Program->state() != QProcess::NotRunning) {
            Program->kill();
            Program->waitForFinished(10000);
        }
    }

    // The program's German text of Key, as its window shows it.
    QString T(const char *Key) const { return Texts.GetText(QLatin1String(Key)); }
    static QString Exact(const QString &Title) { return QLatin1Char('^') + QRegularExpression::escape(Title) + '$'; }
    std::string Said() { return Program ? Program->readAllStandardError().toStdString() : std::string(); }

    void Start()
    {
        QProcessEnvironment env = X.Environment();
        env.insert(QStringLiteral("HOME"), Dir.file(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Dir.file(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), Dir.file(QStringLiteral("tmp")));
        env.remove(QStringLiteral("KLARISONIC_NO_DIALOGS"));
        // One simulated writer with a blank CD-R, shown to libburn as /dev/sr9.
        env.insert(QStringLiteral("LD_PRELOAD"), QString::fromUtf8(klstest::paths::SgShimLibrary));
        env.insert(QStringLiteral("KLARISONIC_SG_SHIM_WRITERS"), QStringLiteral("/dev/sr9=cdr74"));
        env.insert(QStringLiteral("KLARISONIC_BURN_DRIVES"), QStringLiteral("/dev/sr9"));
        env.insert(QStringLiteral("KLARISONIC_SIMULATED_DISC_FILE"), DiscFile);
        Program = std::make_unique<QProcess>();
        Program->setProcessEnvironment(env);
        // Started from its own folder: dialogs must not open there.
        Program->setWorkingDirectory(QString::fromUtf8(klstest::paths::BinDir));
        Program->start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn"), {});
        ASSERT_TRUE(Program->waitForStarted(30000));
    }

    // A window of that title once drawn; a blinking text cursor keeps its
    // picture changing, so "done drawing" is waited for a few seconds only.
    WindowId WaitForDrawn(const QString &Title, int TimeoutMs = 60000)
    {
        const WindowId w = X.WaitForWindow(Program->processId(), Title, TimeoutMs);
        if (w)
            X.WaitUntilDrawn(w, DrawnMs);
        return w;
    }
    static constexpr int DrawnMs = 5000;
    // A shown window of the program other than Not, once there is one.
    WindowId WaitForOther(WindowId Not, int TimeoutMs)
    {
        QDeadlineTimer deadline(TimeoutMs);
        while (!deadline.hasExpired()) {
            for (WindowId w : X.Windows(Program->processId()))
                if (w != Not)
                    return w;
            QThread::msleep(50);
        }
        return 0;
    }
    void Shot(WindowId Window, const QString &Name)
    {
        QString why;
        EXPECT_TRUE(X.SaveDrawn(Window, klstest::artifactsFolder() + QStringLiteral("cdburnfront-journey-") + Name +
                                            QStringLiteral(".png"),
                                &why))
            << Name.toStdString() << ": " << why.toStdString();
    }
    // A click near At: each a pixel or two beside the last, since the
    // pointer moved onto the spot it already stands on reports no motion and
    // xdotool waits for one.
    bool ClickNear(WindowId Window, QPoint At, int Button = 1)
    {
        m_nudge = (m_nudge + 1) % 4;
        return X.Click(Window, At + QPoint(m_nudge, 0), Button);
    }
    // The mouse wheel turned over the tab bar: the next page (Down) or the
    // one before.
    void TurnPage(WindowId Main, bool Down = true)
    {
        ASSERT_TRUE(ClickNear(Main, QPoint(30, 10), Down ? 5 : 4));
        X.WaitUntilDrawn(Main, DrawnMs);
    }
    int m_nudge = 0;
    // The page's log: clicked, all selected and copied, read back from the
    // X server's clipboard.
    QString CopyTheLog(WindowId Main)
    {
        const QRect g = X.WindowGeometry(Main);
        ClickNear(Main, QPoint(g.width() / 2, g.height() - 40));
        X.Key(Main, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        QProcess xclip;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), X.Display());
        xclip.setProcessEnvironment(env);
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (!xclip.waitForFinished(10000))
            return QString();
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }

    klstest::XServer X{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    klstest::TempFolder Dir;
    QString DiscFile = Dir.file(QStringLiteral("burnt.disc"));
    TTxtRsc Texts;
    std::unique_ptr<QProcess> Program;
};

TEST_F(FrontEndJourney, ANewUserOpensAListAndBurnsItWithTheDefaultSimulationThenBurn)
{
    TCDBurnList list;
    list.Title = QStringLiteral("Mein Album");
    list.Artist = QStringLiteral("Verschiedene");
    list.Tracks.append(TCDBurnListEntry{1, cdbtest::MakeTrack(Dir, QStringLiteral("home/eins.wav"), 44100 * 4, 1),
                                        QStringLiteral("Erstes Lied"), QStringLiteral("Sängerin"), 2000});
    list.Tracks.append(TCDBurnListEntry{2, cdbtest::MakeTrack(Dir, QStringLiteral("home/zwei.wav"), 44100 * 5 + 588, 2),
                                        QStringLiteral("Zweites"), QStringLiteral("Band"), 2000});
    ASSERT_TRUE(WriteCDBurnList(Dir.file(QStringLiteral("home/album.kcd")), list, true));
    Start();

    const WindowId main = WaitForDrawn(Exact(T("KlarisonicCDBurn")));
    ASSERT_NE(main, 0u) << Said();
    Shot(main, QStringLiteral("1-information"));

    // The track page; Tab from the tab bar to "Öffnen" and press it: the
    // German file dialog opens in the user's folder with an empty name box,
    // so the list's bare name opens it.
    WindowId open = 0;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        // Wheel up to the first page, then down to the second: a turn lost
        // on a busy machine is made good by the next attempt.
        TurnPage(main, false);
        TurnPage(main, false);
        TurnPage(main);
        X.Key(main, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                     QStringLiteral("space")});
        open = WaitForDrawn(Exact(T("TitleLoadProject")), 10000);
    }
    ASSERT_NE(open, 0u) << Said();
    Shot(open, QStringLiteral("2-open-dialog"));
    X.Type(open, QStringLiteral("album.kcd"));
    X.Key(open, {QStringLiteral("Return")});
    ASSERT_TRUE(X.WaitUntilHidden(open, 30000)) << "the dialog did not find the list in the user's folder";
    X.WaitUntilDrawn(main, DrawnMs);
    Shot(main, QStringLiteral("3-tracks"));

    // The burn page is ready at once (the library started meanwhile); from
    // the log below, Shift+Tab four times reaches "Brennen".
    TurnPage(main);
    Shot(main, QStringLiteral("4-burn-page"));
    const QRect g = X.WindowGeometry(main);
    // The caption names each pass with its percentage, in German, until
    // the box says how it ended. A press that found the page still busy
    // (nothing happens then) is made again.
    QSet<QString> titles;
    WindowId box = 0;
    auto look = [&] {
        titles.insert(X.WindowTitle(main));
        for (WindowId w : X.Windows(Program->processId()))
            if (w != main)
                box = w;
    };
    auto started = [&] { return box || titles.size() > 1; };
    for (int attempt = 0; attempt < 3 && !started(); ++attempt) {
        ASSERT_TRUE(ClickNear(main, QPoint(g.width() / 2, g.height() - 40)));
        ASSERT_TRUE(X.Key(main, {QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                                 QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("space")}));
        QDeadlineTimer deadline(30000);
        while (!started() && !deadline.hasExpired() && Program->state() == QProcess::Running) {
            look();
            QThread::msleep(20);
        }
    }
    QDeadlineTimer deadline(180000);
    while (!box && !deadline.hasExpired() && Program->state() == QProcess::Running) {
        look();
        QThread::msleep(20);
    }
    ASSERT_NE(box, 0u) << Said();
    X.WaitUntilDrawn(box, DrawnMs);
    Shot(box, QStringLiteral("5-done"));
    const QString caption = T("KlarisonicCDBurn") + QStringLiteral(" - ");
    bool simulating = false, writing = false;
    for (const QString &t : titles) {
        simulating |= t.startsWith(caption + T("MajorPhase0x02") + QLatin1Char(' ')) && t.endsWith(QLatin1Char('%'));
        writing |= t.startsWith(caption + T("MajorPhase0x01") + QLatin1Char(' ')) && t.endsWith(QLatin1Char('%'));
        EXPECT_FALSE(t.contains(QStringLiteral("Simulating")) || t.contains(QStringLiteral("Writing"))) << t.toStdString();
    }
    EXPECT_TRUE(simulating) << QStringList(titles.values()).join(" | ").toStdString();
    EXPECT_TRUE(writing) << QStringList(titles.values()).join(" | ").toStdString();
    // The box and the window under it no longer carry the burn's percentage.
    EXPECT_EQ(X.WindowTitle(box), T("KlarisonicCDBurn"));
    EXPECT_EQ(X.WindowTitle(main), T("KlarisonicCDBurn"));
    ASSERT_TRUE(X.Answer(box, [&] { return X.Key(box, {QStringLiteral("Return")}); })) << Said();

    // The disc read back: each track bit for bit, two seconds between them.
    kls::cdrom::SimDisc disc;
    ASSERT_TRUE(kls::cdrom::LoadSimDisc(DiscFile.toStdString(), disc)) << "no disc written";
    EXPECT_EQ(TrackMismatch(disc, {list.Tracks[0].File, list.Tracks[1].File}), "");
    EXPECT_EQ(disc.StartLba(1), 300 + 150);

    // The page's log: the burning library's own German lines, none of
    // libburn's English ones.
    const QString log = CopyTheLog(main);
    EXPECT_TRUE(log.contains(QStringLiteral("Die Simulation ist ohne Fehler beendet; auf die CD wurde nichts geschrieben.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Die CD ist geschrieben und abgeschlossen."))) << log.toStdString();
    for (const char *english : {"SCSI", "MODE SENSE", "TOC", "nwa", "Async", "Simulating", "Writing", "Track ", "written"})
        EXPECT_FALSE(log.contains(QLatin1String(english))) << english << " in\n" << log.toStdString();
    // The log file keeps libburn's lines as well.
    const QByteArray file = klstest::readAll(Dir.file(QStringLiteral("data/Klarisonic/CDBurn/KlarisonicCDBurn_log.txt")));
    EXPECT_TRUE(file.contains("libburn") && file.contains("MODE SENSE")) << file.constData();

    // Erasing the burnt CD-R: the question's buttons are German (Alt+J is
    // "Ja"), and the refusal follows.
    ASSERT_TRUE(X.Key(main, {QStringLiteral("shift+Tab"), QStringLiteral("space")}));
    const WindowId question = WaitForDrawn(Exact(T("HintEraseCDRW")), 30000);
    ASSERT_NE(question, 0u) << Said();
    Shot(question, QStringLiteral("6-erase-question"));
    ASSERT_TRUE(X.Key(question, {QStringLiteral("alt+j")}));
    ASSERT_TRUE(X.WaitUntilHidden(question, 30000)) << "the question has no button \"Ja\"";
    const WindowId refused = WaitForOther(main, 60000);
    ASSERT_NE(refused, 0u) << Said();
    X.WaitUntilDrawn(refused, DrawnMs);
    EXPECT_EQ(X.WindowTitle(refused), T("HintEraseCDRW"));
    Shot(refused, QStringLiteral("7-erase-refused"));
    ASSERT_TRUE(X.Answer(refused, [&] { return X.Key(refused, {QStringLiteral("Return")}); })) << Said();
    X.WaitUntilDrawn(main, DrawnMs);
    Shot(main, QStringLiteral("8-after-erase"));
    EXPECT_EQ(X.WindowTitle(main), T("KlarisonicCDBurn"));

    // Closed by the window manager: the unchanged list goes without a question.
    X.Key(main, {QStringLiteral("alt+F4")});
    ASSERT_TRUE(Program->waitForFinished(30000)) << Said();
    EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program->exitCode(), 0);
}

} // namespace
