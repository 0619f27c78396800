// The KlarisonicCDBurner program on a private X server with a window
// manager (openbox, as a user's desktop has one), driven as a user drives
// it: started with a CD list, a splash closed, Ctrl+B, Start in the start
// dialog, the burn window read until the burn is done and closed, and the
// program left by its menu; a burn and a simulation of the same list in
// German, the disc read back against the list; an erase of a CD-R refused
// before it starts. Its drive is a simulated writer installed through the
// environment; its real dialogs answer. Window titles and the log are read
// as the texts a user sees; pictures of each window go to the artifacts
// folder.
#include "BurnerFormFixture.h"

#include "cdengine/core/CDBurnListFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/cdrom/SimDiscFile.h"
#include "platform/core/IniFile.h"
#include "support/TestPaths.h"
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>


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
    // Clicks the burn window's one button, Close once the burn has ended, at
    // its lower right until the window goes. Where it lies is read before
    // each click: a busy manager may still be placing the window.
    bool CloseBurnWindow(WindowId Burn)
    {
        X.WaitUntilDrawn(Burn);
        return X.Answer(Burn, [&] {
            const QRect g = X.WindowGeometry(Burn);
            return !g.isEmpty() && X.Click(Burn, QPoint(g.width() - 65, g.height() - 24));
        });
    }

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

    // The program in German with a fresh blank disc in its simulated writer,
    // the disc written out to DiscFile when it ends.
    void StartGerman(const QStringList &Arguments, const QString &Disc = QStringLiteral("cdr80"))
    {
        StartIn(0, Arguments, Disc);
    }
    // The same in the language of that number.
    void StartIn(int Language, const QStringList &Arguments, const QString &Disc = QStringLiteral("cdr80"))
    {
        TIniFile(CfgFolder() + QStringLiteral("klarisonic.ini"))
            .WriteInteger(QStringLiteral("Default"), QStringLiteral("Language"), Language);
        Texts.SetLanguage(Language);
        QProcessEnvironment env = X.Environment();
        env.remove(QStringLiteral("KLARISONIC_NO_DIALOGS"));
        env.insert(QStringLiteral("KLARISONIC_SIMULATED_CD_WRITERS"), Disc);
        env.insert(QStringLiteral("KLARISONIC_SIMULATED_DISC_FILE"), DiscFile);
        Program = std::make_unique<QProcess>();
        Program->setProcessEnvironment(env);
        Program->start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurner"), Arguments);
        ASSERT_TRUE(Program->waitForStarted(30000));
    }
    // Ctrl+Q, and the program gone.
    void Quit(WindowId Main)
    {
        X.Key(Main, {QStringLiteral("ctrl+q")});
        ASSERT_TRUE(Program->waitForFinished(120000)) << Said();
        EXPECT_EQ(Program->exitCode(), 0);
    }
    // Keys typed into Main until a window of that title shows (a key pressed
    // while the main window maps may be lost); each try waits longer than
    // the one before, as a busy program may take seconds to open it. 0 when
    // none showed within three minutes.
    WindowId PressUntilShown(WindowId Main, const QStringList &Keys, const QString &Title)
    {
        QElapsedTimer timer;
        timer.start();
        WindowId shown = 0;
        for (int patienceMs = 2000; !shown && timer.elapsed() < 180000; patienceMs = std::min(patienceMs * 2, 15000)) {
            X.Key(Main, Keys);
            shown = X.WaitForWindow(Program->processId(), Title, patienceMs);
        }
        return shown;
    }
    // Ctrl+B until the start dialog shows (a key pressed while the window
    // maps may be lost), then Return: the burn window of that title.
    WindowId BurnWith(WindowId Main, const QString &Picture, const QString &BurnTitle)
    {
        const WindowId start = PressUntilShown(Main, {QStringLiteral("ctrl+b")}, Exact(T("StartBurn")));
        EXPECT_NE(start, 0u) << Said();
        if (!start)
            return 0;
        X.WaitUntilDrawn(start);
        Shot(start, Picture);
        EXPECT_TRUE(X.Answer(start, [&] { return X.Key(start, {QStringLiteral("Return")}); })) << Said();
        return WaitForDrawn(Exact(BurnTitle));
    }

    // A list of three tracks in the test's folder.
    QString ListOfThree()
    {
        TCDBurnList list;
        for (const QString &f : MakeFiles(3))
            list.Tracks.append(TCDBurnListEntry{0, f, QStringLiteral("Title"), QStringLiteral("Artist"), 2000});
        const QString kcd = Dir.file("three.kcd");
        EXPECT_TRUE(WriteCDBurnList(kcd, list, true));
        return kcd;
    }
    // The list changed as a user changes it: a track removed with its key.
    void RemoveATrack(WindowId Main) { EXPECT_TRUE(X.Key(Main, {QStringLiteral("Down"), QStringLiteral("Delete")})); }
    // Alt+F4 on the main window (the manager closes it; its menus wait while
    // a burn window is open) until the question whether to save the changed
    // list shows (a key pressed while the window maps may be lost): that
    // question.
    WindowId AskToQuit(WindowId Main)
    {
        QElapsedTimer timer;
        timer.start();
        WindowId question = 0;
        while (!question && timer.elapsed() < 60000) {
            X.Key(Main, {QStringLiteral("alt+F4")});
            question = X.WaitForWindow(Program->processId(), Exact(T("Warning")), 2000);
        }
        if (question)
            X.WaitUntilDrawn(question);
        return question;
    }

    QString DiscFile = Dir.file(QStringLiteral("written.disc"));
    klstest::XServer X{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    std::unique_ptr<QProcess> Program;
};

// The bytes of a track of a disc read back.
QByteArray TrackBytes(const kls::cdrom::SimTrack &Track)
{
    QByteArray bytes(qsizetype(Track.ByteLength), '\0');
    if (Track.Fill)
        Track.Fill(0, reinterpret_cast<uint8_t *>(bytes.data()), int(bytes.size()));
    return bytes;
}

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
    const WindowId start = PressUntilShown(main, {QStringLiteral("ctrl+b")}, Exact(T("StartBurn")));
    ASSERT_NE(start, 0u) << Said();
    X.WaitUntilDrawn(start);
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
    X.WaitUntilDrawn(burn); // the last lines drawn
    Shot(burn, QStringLiteral("4-burn-window-done"));
    ASSERT_TRUE(CloseBurnWindow(burn)) << Said();

    // Ctrl+Q: the unchanged list goes without a question, the program ends.
    X.Key(main, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(Program->waitForFinished(120000)) << Said();
    EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program->exitCode(), 0);
}

// A list burnt in German, then the same list simulated: the disc holds
// exactly the list (each track's samples, two-second pauses, nothing more),
// the simulation says it was one (its window's title, its log) and names
// the tracks where the burn put them; every window's title in German.
TEST_F(OnScreen, ABurnHoldsTheListAndASimulationSaysItWasOne)
{
    ASSERT_TRUE(X.Running()) << X.Log().toStdString();
    const QStringList files = MakeFiles(3);
    TCDBurnList list;
    for (const QString &f : files)
        list.Tracks.append(TCDBurnListEntry{0, f, QStringLiteral("Titel"), QStringLiteral("Künstler"), 2000});
    const QString kcd = Dir.file("Rock'n'Roll \"Mix\".kcd");
    ASSERT_TRUE(WriteCDBurnList(kcd, list, true));

    // The burn.
    StartGerman({QStringLiteral("-nosplash"), kcd});
    WindowId main = WaitForDrawn(Exact(T("Caption")));
    ASSERT_NE(main, 0u) << Said();
    Shot(main, QStringLiteral("german-1-main-window"));
    const WindowId burn = BurnWith(main, QStringLiteral("german-2-start-dialog"), T("Burning"));
    ASSERT_NE(burn, 0u) << Said();
    ASSERT_TRUE(WaitFor([this] { return ReadLog().contains(T("btDone")) || ReadLog().contains(T("btFail")); }))
        << ReadLog().toStdString();
    const QString burnLog = ReadLog();
    EXPECT_TRUE(burnLog.contains(T("btDone"))) << burnLog.toStdString();
    X.WaitUntilDrawn(burn); // the last lines drawn
    Shot(burn, QStringLiteral("german-3-burn-window"));
    ASSERT_TRUE(CloseBurnWindow(burn)) << Said();
    Quit(main);

    // The disc read back: the list's tracks bit for bit, each followed by
    // the next one's two-second pause, the lead-out right behind the last.
    kls::cdrom::SimDisc disc;
    ASSERT_TRUE(kls::cdrom::LoadSimDisc(DiscFile.toStdString(), disc));
    ASSERT_EQ(disc.Tracks.size(), 3u);
    std::vector<int> starts{0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const QByteArray source = cdbtest::WavData(files[i]);
        const int sectors = cdbtest::SectorsOf(source) + (i < 2 ? 150 : 0);
        EXPECT_EQ(disc.StartLba(i), starts.back());
        starts.push_back(starts.back() + sectors);
        const QByteArray track = TrackBytes(disc.Tracks[size_t(i)]);
        ASSERT_EQ(track.size(), qsizetype(sectors) * 2352);
        EXPECT_TRUE(track.left(source.size()) == source) << "the samples differ from the source";
        EXPECT_EQ(track.mid(source.size()).count('\0'), track.size() - source.size());
    }
    EXPECT_EQ(disc.LeadOut(), starts.back());

    // The simulation of the same list, on a fresh blank disc.
    QFile::remove(DiscFile);
    StartGerman({QStringLiteral("-nosplash"), QStringLiteral("-simulation"), kcd});
    main = WaitForDrawn(Exact(T("Caption")));
    ASSERT_NE(main, 0u) << Said();
    const WindowId simulation = BurnWith(main, QStringLiteral("german-4-start-dialog-simulation"), T("Simulating"));
    ASSERT_NE(simulation, 0u) << Said();
    ASSERT_TRUE(WaitFor([this] {
        return ReadLog().contains(T("btSimulationDone")) || ReadLog().contains(T("btFail"));
    })) << ReadLog().toStdString();
    const QString log = ReadLog();
    EXPECT_TRUE(log.contains(T("btSimulationDone"))) << log.toStdString();
    EXPECT_FALSE(log.contains(T("btDone"))) << log.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(log.contains(QStringLiteral("%1 1, %2 %3, LBA %4, Track %3")
                                     .arg(T("btSession"), T("btTrack"))
                                     .arg(i + 1)
                                     .arg(starts[size_t(i)])))
            << i + 1 << "\n" << log.toStdString();
    X.WaitUntilDrawn(simulation);
    Shot(simulation, QStringLiteral("german-5-simulation-window"));
    EXPECT_EQ(X.WindowTitle(simulation), T("Simulating"));
    ASSERT_TRUE(CloseBurnWindow(simulation)) << Said();
    Quit(main);
    // Nothing was written.
    kls::cdrom::SimDisc blank;
    ASSERT_TRUE(kls::cdrom::LoadSimDisc(DiscFile.toStdString(), blank));
    EXPECT_TRUE(blank.Tracks.empty());
}

// Erasing a CD-R from the drive menu is refused with a word in German
// before anything starts: no erase window, no erase in the log. The open
// dialog speaks German too.
TEST_F(OnScreen, ErasingACdRIsRefusedBeforeItStarts)
{
    ASSERT_TRUE(X.Running()) << X.Log().toStdString();
    StartGerman({QStringLiteral("-nosplash")});
    const WindowId main = WaitForDrawn(Exact(T("Caption")));
    ASSERT_NE(main, 0u) << Said();

    // CD drive > Erase > Quick erase, by the menus' keys.
    const QString caption = T("MnuEraseQuick").remove(QLatin1Char('&'));
    const WindowId refused = PressUntilShown(
        main, {QStringLiteral("Escape"), QStringLiteral("Escape"), QStringLiteral("alt+c"), QStringLiteral("l"), QStringLiteral("s")},
        Exact(caption));
    ASSERT_NE(refused, 0u) << Said();
    X.WaitUntilDrawn(refused);
    Shot(refused, QStringLiteral("german-erase-refused"));
    EXPECT_TRUE(X.Windows(Program->processId(), Exact(T("Erasing"))).isEmpty()) << "an erase window opened";
    ASSERT_TRUE(X.Answer(refused, [&] { return X.Key(refused, {QStringLiteral("Return")}); })) << Said();
    EXPECT_TRUE(X.Windows(Program->processId(), Exact(T("Erasing"))).isEmpty()) << "an erase window opened";
    EXPECT_FALSE(ReadLog().contains(T("etErase"))) << ReadLog().toStdString();

    // Ctrl+O: the open dialog, titled in German.
    const WindowId open = PressUntilShown(main, {QStringLiteral("ctrl+o")}, Exact(T("TitleLoadProject")));
    ASSERT_NE(open, 0u) << Said();
    X.WaitUntilDrawn(open);
    Shot(open, QStringLiteral("german-open-dialog"));
    ASSERT_TRUE(X.Answer(open, [&] { return X.Key(open, {QStringLiteral("Escape")}); })) << Said();
    Quit(main);
}

// After a burn, with the burn window still open (it stays on top), closing
// the main window asks whether to save the changed list: the question opens
// above the burn window, where the user sees it and answers it.
TEST_F(OnScreen, TheSaveQuestionOnClosingOpensAboveTheBurnWindow)
{
    ASSERT_TRUE(X.Running()) << X.Log().toStdString();
    const QString kcd = ListOfThree();
    StartIn(1, {QStringLiteral("-nosplash"), kcd});
    const WindowId main = WaitForDrawn(Exact(T("Caption")));
    ASSERT_NE(main, 0u) << Said();
    RemoveATrack(main);
    const WindowId burn = BurnWith(main, QStringLiteral("save-1-start-dialog"), T("Burning"));
    ASSERT_NE(burn, 0u) << Said();
    ASSERT_TRUE(WaitFor([this] { return ReadLog().contains(T("btDone")) || ReadLog().contains(T("btFail")); }))
        << ReadLog().toStdString();

    const WindowId question = AskToQuit(main);
    // The screen, the burn window and the question on it (mostly bare).
    X.Grab(0).save(klstest::artifactsFolder() + QStringLiteral("cdburner-on-screen-save-2-question.png"));
    ASSERT_NE(question, 0u) << "no question whether to save the changed list\n" << Said();
    // Bottom first.
    const QList<WindowId> stacking = X.Windows(Program->processId());
    EXPECT_GT(stacking.indexOf(question), stacking.indexOf(burn)) << "the question lies under the burn window";
    // Cancel keeps the program; the burn window closed, No leaves it.
    ASSERT_TRUE(X.Answer(question, [&] { return X.Key(question, {QStringLiteral("Escape")}); })) << Said();
    EXPECT_EQ(Program->state(), QProcess::Running);
    const QRect g = X.WindowGeometry(burn);
    ASSERT_TRUE(X.Answer(burn, [&] { return X.Click(burn, QPoint(g.width() - 65, g.height() - 24)); })) << Said();
    const WindowId again = AskToQuit(main);
    ASSERT_NE(again, 0u) << Said();
    ASSERT_TRUE(X.Answer(again, [&] { return X.Key(again, {QStringLiteral("alt+n")}); })) << Said();
    ASSERT_TRUE(Program->waitForFinished(30000)) << Said();
}

// In English the boxes' buttons are English and take their English access
// keys: Alt+Y answers the question to save the changed list with Yes, and
// the list is saved without the removed track.
TEST_F(OnScreen, InEnglishABoxTakesItsEnglishKeys)
{
    ASSERT_TRUE(X.Running()) << X.Log().toStdString();
    const QString kcd = ListOfThree();
    StartIn(1, {QStringLiteral("-nosplash"), kcd});
    const WindowId main = WaitForDrawn(Exact(T("Caption")));
    ASSERT_NE(main, 0u) << Said();
    RemoveATrack(main);
    const WindowId question = AskToQuit(main);
    ASSERT_NE(question, 0u) << "no question whether to save the changed list\n" << Said();
    Shot(question, QStringLiteral("english-save-question"));
    bool answered = false;
    for (int i = 0; i < 3 && !answered; ++i) {
        X.Key(question, {QStringLiteral("alt+y")});
        answered = X.WaitUntilHidden(question, 5000);
    }
    EXPECT_TRUE(answered) << "Alt+Y does not answer Yes";
    if (!answered)
        X.Key(question, {QStringLiteral("Escape")});
    else
        ASSERT_TRUE(Program->waitForFinished(30000)) << Said();
    TCDBurnList saved;
    ASSERT_EQ(ReadCDBurnList(kcd, saved), TCDBurnListError::None);
    EXPECT_EQ(saved.Tracks.size(), answered ? 2 : 3);
}

} // namespace
