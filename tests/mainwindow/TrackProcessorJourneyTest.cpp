// The track processor as a new user takes it: the real program on the
// private X server with a window manager, started from empty per-user
// folders, driven by key presses and clicks only. One recording of three
// songs goes through the track processor (Tools > Track processor), is cut
// by the scan, every song is named on the song-info page and the tracks are
// written as MP3 files (their names, tags and lengths checked with eyeD3 and
// mpg123); and the track-mode editor and every page of the track processor
// are seen at the main window's default size in English and German: the
// buttons below the pages found on the screen inside the window, the
// waveform found in the editor's picture. Pictures go to test-artifacts.
#include "ProgramProcess.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace {

using WindowId = klstest::XServer::WindowId;

constexpr int Rate = 44100;
// Three songs of 92 s, each between pauses of 10 s of faint noise.
constexpr int PauseSeconds = 10;
constexpr int SongSeconds = 92;
constexpr int Songs = 3;
constexpr int RecordingSeconds = Songs * SongSeconds + (Songs + 1) * PauseSeconds;
constexpr qint64 Done = 100;

// A rectangle of a picture whose pixels changed between two pictures
// (several rectangles where the changes lie apart).
QList<QRect> changedBoxes(const QImage &Before, const QImage &After)
{
    QList<QRect> boxes;
    if (Before.size() != After.size())
        return boxes;
    // Columns of change, then runs of columns that change, each with the
    // rows it spans.
    QRect box;
    int gap = 0;
    for (int x = 0; x < Before.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < Before.height(); ++y)
            if (Before.pixel(x, y) != After.pixel(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top >= 0) {
            const QRect column(x, top, 1, bottom - top + 1);
            box = box.isNull() ? column : box.united(column);
            gap = 0;
        } else if (!box.isNull() && ++gap > 6) {
            boxes << box;
            box = QRect();
        }
    }
    if (!box.isNull())
        boxes << box;
    return boxes;
}

// The rows of Picture that show the three songs of the recording across
// most of its width: three runs of one colour, each over a sixth of the
// width, apart by short runs of other colours (the pauses), a grid line's
// dots over them aside. The scan view beside the track list is too narrow
// to count.
int waveRows(const QImage &Picture)
{
    const int song = Picture.width() / 6, pause = Picture.width() / 10;
    int rows = 0;
    for (int y = 0; y < Picture.height(); ++y) {
        struct TRun {
            QRgb Colour;
            int Start, Length;
        };
        std::vector<TRun> runs;
        for (int x = 0; x < Picture.width(); ++x) {
            const QRgb c = Picture.pixel(x, y);
            if (!runs.empty() && runs.back().Colour == c)
                ++runs.back().Length;
            else
                runs.push_back({c, x, 1});
            // The dots of a grid line drawn over the wave do not split it.
            const size_t n = runs.size();
            if (n >= 3 && runs[n - 1].Colour == runs[n - 3].Colour && runs[n - 2].Length <= 2) {
                runs[n - 3].Length = x - runs[n - 3].Start + 1;
                runs.resize(n - 2);
            }
        }
        std::vector<TRun> longOnes;
        for (const TRun &r : runs)
            if (r.Length > song)
                longOnes.push_back(r);
        for (size_t a = 0; a < longOnes.size(); ++a) {
            int same = 1;
            TRun last = longOnes[a];
            for (size_t b = a + 1; b < longOnes.size(); ++b) {
                const TRun &r = longOnes[b];
                const int gap = r.Start - (last.Start + last.Length);
                if (r.Colour == last.Colour && gap >= 3 && gap < pause) {
                    ++same;
                    last = r;
                }
            }
            if (same >= Songs) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

class TrackProcessorJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Running()) << x.Log().toStdString();
        for (const char *d : {"runtime", "data", "tmp", "work"})
            ASSERT_TRUE(QDir().mkpath(dir.file(d)));
        QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
        runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
        makeRecording();
    }

    void TearDown() override { stop(); }

    // The side of a record: three songs (tones of 440, 550 and 660 Hz at
    // -3 dBFS) between pauses of -70 dBFS noise, made by sox.
    void makeRecording()
    {
        QStringList parts;
        auto add = [&](const QString &Name, const QStringList &Synth) {
            const QString part = dir.file(QStringLiteral("tmp/") + Name);
            QProcess sox;
            sox.start(QStringLiteral("sox"),
                      QStringList{"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", part, "synth"} + Synth);
            ASSERT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
            parts << part;
        };
        const QString pause = QString::number(PauseSeconds), song = QString::number(SongSeconds);
        for (int i = 0; i < Songs; ++i) {
            add(QStringLiteral("pause%1.wav").arg(i), {pause, "whitenoise", "vol", "-70dB"});
            add(QStringLiteral("song%1.wav").arg(i), {song, "sine", QString::number(440 + 110 * i), "vol", "-3dB"});
        }
        add(QStringLiteral("pause%1.wav").arg(Songs), {pause, "whitenoise", "vol", "-70dB"});
        QProcess sox;
        sox.start(QStringLiteral("sox"), parts + QStringList{recording()});
        ASSERT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
    }
    QString recording() const { return dir.file(QStringLiteral("work/side-a.wav")); }

    void start(const QStringList &Arguments = {})
    {
        program = mainformtest::StartProgramOn(x, dir, dir.file("work"), Arguments);
    }
    void stop()
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
        program.reset();
    }
    std::string said() { return program ? program->readAllStandardError().toStdString() : std::string(); }
    bool running() { return program && !program->waitForFinished(0) && program->state() == QProcess::Running; }
    qint64 send(const QByteArray &Command)
    {
        return kls::IpcSendCopyData(window, TKlsMainWindowLink::RemoteControlTag, Command, 30000).value_or(-1);
    }

    // The main window: the program's largest window, once it shows (0
    // before: the boxes of the start are smaller).
    WindowId mainWindow() const
    {
        WindowId best = 0;
        int area = 0;
        for (WindowId w : x.Windows(program->processId())) {
            const QRect g = x.WindowGeometry(w);
            if (g.width() >= 800 && g.width() * g.height() > area) {
                area = g.width() * g.height();
                best = w;
            }
        }
        return best;
    }
    // Every shown window of the program, titled or not (some boxes carry
    // their title only in the window manager's newer property).
    QList<WindowId> programWindows() const
    {
        QString out;
        x.Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(program->processId())},
                  &out);
        QList<WindowId> found;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
            bool ok = false;
            const WindowId w = line.trimmed().toUInt(&ok);
            if (ok && x.WindowGeometry(w).width() > 20)
                found << w;
        }
        return found;
    }
    // A window of the program other than the main window and those in
    // Seen, once one shows; 0 after TimeoutMs.
    WindowId waitForDialog(const QSet<WindowId> &Seen, int TimeoutMs = 180000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < TimeoutMs && running()) {
            const WindowId main = mainWindow();
            const QList<WindowId> all = programWindows();
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if (*it != main && !Seen.contains(*it)) {
                    x.WaitUntilDrawn(*it);
                    return *it;
                }
            QThread::msleep(100);
        }
        ADD_FAILURE() << "no new window shows; running: " << running() << "\n" << said();
        return 0;
    }
    // Until the picture of Window stays the same for a second: what it
    // shows has settled (a scan or a run has ended).
    void waitUntilStill(WindowId Window, int TimeoutMs = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        QImage last;
        int same = 0;
        while (timer.elapsed() < TimeoutMs && same < 4) {
            const QImage now = x.Grab(Window);
            same = now == last ? same + 1 : 0;
            last = now;
            QThread::msleep(250);
        }
    }
    void shot(WindowId Window, const QString &Name)
    {
        QString why;
        EXPECT_TRUE(x.SaveDrawn(Window, klstest::artifactsFolder() + QStringLiteral("journey-") + Name + QStringLiteral(".png"),
                                &why))
            << Name.toStdString() << ": " << why.toStdString();
    }

    // A first start from empty folders, as a user answers it: the start
    // warning, the folders question (the documents folder will do) and the
    // settings, the audio configuration wizard page by page, the start
    // wizard closed; until the main window alone shows and takes commands.
    // The start wizard comes last: the main window alone before it is only a
    // pause of a busy machine between two questions.
    void throughTheFirstStart()
    {
        window = mainformtest::MainWindowOf(*program, 240000);
        ASSERT_FALSE(window.isEmpty()) << said();
        QElapsedTimer timer;
        timer.start();
        int quiet = 0;
        bool wizardClosed = false;
        while (timer.elapsed() < 300000 && running() && (quiet < 8 || !wizardClosed)) {
            const WindowId main = mainWindow();
            bool acted = false;
            const QList<WindowId> all = programWindows();
            QStringList titles;
            for (WindowId w : all)
                titles << x.WindowTitle(w);
            for (auto it = all.rbegin(); it != all.rend() && !acted; ++it) {
                const WindowId w = *it;
                const QString title = x.WindowTitle(w);
                const QRect g = x.WindowGeometry(w);
                if (title == QLatin1String("Set up the folders") || title == QLatin1String("Audio configuration wizard")
                    || (title == QLatin1String("Klarisonic") && w != main)) {
                    x.WaitUntilDrawn(w, 5000);
                    const QImage before = x.Grab(w);
                    x.Key(w, {QStringLiteral("Return")});
                    QElapsedTimer turn;
                    turn.start();
                    while (x.IsVisible(w) && turn.elapsed() < 2000 && x.Grab(w) == before)
                        QThread::msleep(50);
                    acted = true;
                } else if (title == QLatin1String("Settings") && !titles.contains(QLatin1String("Set up the folders"))) {
                    x.WaitUntilDrawn(w, 5000);
                    x.Click(w, QPoint(g.width() - 153, g.height() - 22));
                    x.WaitUntilHidden(w, 5000);
                    acted = true;
                } else if (title == QLatin1String("Start wizard")) {
                    x.WaitUntilDrawn(w, 5000);
                    x.Key(w, {QStringLiteral("Escape")});
                    wizardClosed = x.WaitUntilHidden(w, 5000);
                    acted = true;
                }
            }
            const bool alone = all.size() == 1 && all.first() == main;
            quiet = !acted && alone && send("STOP") == Done ? quiet + 1 : 0;
            if (!acted)
                QThread::msleep(250);
        }
        ASSERT_TRUE(wizardClosed) << "the start wizard never closed; running: " << running() << "\n" << said();
        ASSERT_GE(quiet, 8) << "the first start did not end in the main window alone; running: " << running() << "\n"
                            << said();
        main = mainWindow();
    }
    // A start with the folders of an earlier one: whatever greets the user
    // (start warning, start wizard) is closed with Escape.
    void throughAStart()
    {
        window = mainformtest::MainWindowOf(*program, 240000);
        ASSERT_FALSE(window.isEmpty()) << said();
        QElapsedTimer timer;
        timer.start();
        int quiet = 0;
        while (timer.elapsed() < 120000 && running() && quiet < 8) {
            const WindowId m = mainWindow();
            const QList<WindowId> all = programWindows();
            bool acted = false;
            for (WindowId w : all)
                if (w != m && x.WindowTitle(w) != QLatin1String("About Klarisonic")
                    && !x.WindowTitle(w).startsWith(QLatin1String("Über"))) {
                    x.WaitUntilDrawn(w, 5000);
                    x.Key(w, {QStringLiteral("Escape")});
                    x.WaitUntilHidden(w, 5000);
                    acted = true;
                }
            quiet = !acted && all.size() == 1 && send("STOP") == Done ? quiet + 1 : 0;
            QThread::msleep(250);
        }
        ASSERT_GE(quiet, 8) << said();
        main = mainWindow();
    }

    // Tools > Track processor (its key), the welcome dialogs answered
    // "one recording", the recording added in the file order dialog (Add is
    // AddKey) through the file dialog, and the scan started from the scan
    // page's Next: the track page shows the tracks found.
    void cutTheRecording(const QString &AddKey)
    {
        QSet<WindowId> seen;
        ASSERT_TRUE(x.Key(main, {QStringLiteral("ctrl+alt+t")}));
        for (int dialog = 0; dialog < 3; ++dialog) {
            const WindowId w = waitForDialog(seen);
            ASSERT_NE(w, 0u);
            shot(w, QStringLiteral("welcome-%1-%2").arg(dialog + 1).arg(language));
            seen << w;
            ASSERT_TRUE(x.Answer(w, [&] { return x.Key(w, {QStringLiteral("1")}); }));
        }
        const WindowId order = waitForDialog(seen);
        ASSERT_NE(order, 0u);
        seen << order;
        ASSERT_TRUE(x.Key(order, {AddKey}));
        const WindowId files = waitForDialog(seen);
        ASSERT_NE(files, 0u);
        seen << files;
        ASSERT_TRUE(x.Answer(files, [&] {
            return x.Type(files, recording()) && x.Key(files, {QStringLiteral("Return")});
        }));
        // The file is in the list and OK has the focus: Return takes it.
        x.WaitUntilDrawn(order);
        shot(order, QStringLiteral("file-order-%1").arg(language));
        ASSERT_TRUE(x.Answer(order, [&] { return x.Key(order, {QStringLiteral("Return")}); }));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && send("STATUS PLAY TOTALSAMPLES") != qint64(RecordingSeconds) * Rate)
            QThread::msleep(100);
        ASSERT_EQ(send("STATUS PLAY TOTALSAMPLES"), qint64(RecordingSeconds) * Rate) << said();
        waitUntilStill(main);
        shot(main, QStringLiteral("scan-page-%1").arg(language));
        // Next on the scan page asks how the tracks are made; its first
        // answer finds them.
        ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));
        const WindowId mode = waitForDialog(seen);
        ASSERT_NE(mode, 0u);
        seen << mode;
        ASSERT_TRUE(x.Answer(mode, [&] { return x.Key(mode, {QStringLiteral("Return")}); }));
        waitUntilStill(main);
        shot(main, QStringLiteral("track-page-%1").arg(language));
    }

    // The buttons below the pages, found on the screen as the keyboard's
    // focus moves from Next back through Back, Quick help and Help to Close
    // (each takes the focus frame from the one before): their rectangles in
    // the main window, Next first.
    QList<QRect> bottomButtons()
    {
        QList<QRect> found;
        QImage before = x.Grab(main);
        for (int step = 0; step < 4; ++step) {
            x.Key(main, {QStringLiteral("shift+Tab")});
            QThread::msleep(300);
            x.WaitUntilDrawn(main, 5000);
            const QImage after = x.Grab(main);
            QList<QRect> boxes = changedBoxes(before, after);
            std::sort(boxes.begin(), boxes.end(), [](const QRect &A, const QRect &B) { return A.x() < B.x(); });
            if (boxes.size() == 2) {
                if (found.isEmpty())
                    found << boxes[1];
                found << boxes[0];
            }
            before = after;
        }
        // Back to Next, where Return goes on.
        x.Key(main, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
        QThread::msleep(300);
        return found;
    }
    // All five buttons lie in one row inside the main window, above its
    // status bar.
    void expectTheButtonsInTheWindow(const QString &Page)
    {
        const QList<QRect> buttons = bottomButtons();
        ASSERT_EQ(buttons.size(), 5) << Page.toStdString();
        const QRect visible(QPoint(0, 0), x.WindowGeometry(main).size() - QSize(0, 24));
        for (const QRect &b : buttons) {
            EXPECT_TRUE(visible.contains(b)) << Page.toStdString() << ": " << b.x() << "," << b.y() << " " << b.width()
                                             << "x" << b.height();
            EXPECT_LT(std::abs(b.center().y() - buttons.first().center().y()), 4) << Page.toStdString();
            EXPECT_GE(b.width(), 30) << Page.toStdString();
        }
    }

    klstest::XServer x{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
    std::unique_ptr<QProcess> program;
    QString window;
    WindowId main = 0;
    QString language = QStringLiteral("en");
};

TEST_F(TrackProcessorJourney, OneRecordingBecomesNamedAndTaggedMp3Files)
{
    start();
    throughTheFirstStart();
    cutTheRecording(QStringLiteral("alt+a"));
    // Track page, filters, pre-processing: Next; the output page: Tab into
    // the format, the next one down is the encoder of this program.
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("Return")}));
    QThread::msleep(500);
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("shift+Tab"),
                             QStringLiteral("Return")}));
    waitUntilStill(main);
    shot(main, QStringLiteral("song-info-empty"));
    // The song-info page: Tab reaches the track list; the first track's
    // ID3v2 tag on, its title, artist, album and a file-name template, all
    // but the title given to every track; then each other track chosen in
    // the list and named.
    const QString titles[Songs] = {QStringLiteral("Morning Light"), QStringLiteral("Noon"), QStringLiteral("Night Train")};
    auto tabs = [](int N, const char *Key = "Tab") { return QStringList(N, QLatin1String(Key)); };
    ASSERT_TRUE(x.Key(main, QStringList{QStringLiteral("Tab"), QStringLiteral("Home")} + tabs(2)
                                + QStringList{QStringLiteral("space")} + tabs(4)));
    ASSERT_TRUE(x.Type(main, titles[0]));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(main, QStringLiteral("The Testers")));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Tab")}));
    ASSERT_TRUE(x.Type(main, QStringLiteral("Side A")));
    ASSERT_TRUE(x.Key(main, tabs(4)));
    ASSERT_TRUE(x.Type(main, QStringLiteral("%N - %T")));
    // Past the template chooser and the tag editor to "Use for all tracks"
    // (Return presses it; Space is the main window's play key).
    ASSERT_TRUE(x.Key(main, tabs(3) + QStringList{QStringLiteral("Return")}));
    ASSERT_TRUE(x.Key(main, tabs(15, "shift+Tab")));
    for (int n = 1; n < Songs; ++n) {
        ASSERT_TRUE(x.Key(main, QStringList{QStringLiteral("Down")} + tabs(6)));
        ASSERT_TRUE(x.Type(main, titles[n]));
        ASSERT_TRUE(x.Key(main, tabs(6, "shift+Tab")));
    }
    waitUntilStill(main);
    shot(main, QStringLiteral("song-info-named"));
    // From the list back to Next; the preparation page's question whether
    // to save the session first: No; the target files; the process page,
    // where Next presses START.
    ASSERT_TRUE(x.Key(main, {QStringLiteral("shift+Tab"), QStringLiteral("Return"), QStringLiteral("Return")}));
    QSet<WindowId> seen;
    const WindowId save = waitForDialog(seen);
    ASSERT_NE(save, 0u);
    shot(save, QStringLiteral("save-question"));
    ASSERT_TRUE(x.Answer(save, [&] { return x.Key(save, {QStringLiteral("alt+n")}); }));
    waitUntilStill(main);
    shot(main, QStringLiteral("ready-for-start"));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));
    waitUntilStill(main);
    shot(main, QStringLiteral("process-page"));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));

    // The files in the target folder (the save folder the first start set:
    // the documents folder).
    QStringList names;
    for (int n = 0; n < Songs; ++n)
        names << QStringLiteral("%1 - %2.mp3").arg(n + 1, 4, 10, QLatin1Char('0')).arg(titles[n]);
    QElapsedTimer timer;
    timer.start();
    auto written = [&] {
        return std::all_of(names.begin(), names.end(), [&](const QString &N) { return QFile::exists(dir.file(N)); });
    };
    while (timer.elapsed() < 300000 && running() && !written())
        QThread::msleep(250);
    // The run has ended once the files stop growing and the window stands
    // still on the done page.
    auto sizes = [&] {
        qint64 n = 0;
        for (const QString &name : names)
            n += QFileInfo(dir.file(name)).size();
        return n;
    };
    for (qint64 last = -1; timer.elapsed() < 300000 && running() && sizes() != last;) {
        last = sizes();
        QThread::msleep(2000);
    }
    waitUntilStill(main);
    shot(main, QStringLiteral("done"));
    ASSERT_TRUE(written()) << QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char('|')).toStdString() << "\n"
                           << said();

    qint64 total = 0;
    for (int n = 0; n < Songs; ++n) {
        SCOPED_TRACE(names[n].toStdString());
        const QString file = dir.file(names[n]);
        const QString tags = mp3tools::eyeD3(file);
        EXPECT_TRUE(tags.contains(QStringLiteral("title: ") + titles[n])) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("artist: The Testers"))) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("album: Side A"))) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QStringLiteral("track: %1").arg(n + 1))) << tags.toStdString();
        // Each file holds its song and at most the pauses around it; the
        // decoder's frames add the encoder's delay and the last frame's
        // padding (under a fifth of a second).
        const qint64 frames = qint64(mp3tools::mpg123Decode(file).size()) / 2;
        EXPECT_GE(frames, qint64(SongSeconds) * Rate);
        EXPECT_LE(frames, qint64(SongSeconds + 2 * PauseSeconds) * Rate + Rate / 5);
        total += frames;
    }
    // Nothing of the recording is lost at the cuts, nothing is doubled.
    EXPECT_GE(total, qint64(RecordingSeconds) * Rate);
    EXPECT_LE(total, qint64(RecordingSeconds) * Rate + Songs * Rate / 5);
}

// The same journey's second half as a suite of its own, so that the two
// long runs can go side by side.
class TrackProcessorPagesJourney : public TrackProcessorJourney {};

TEST_F(TrackProcessorPagesJourney, TheTrackModeEditorAndEveryPageAtTheDefaultSizeInEnglishAndGerman)
{
    struct TPass {
        const char *Language;
        QStringList Arguments;
        const char *AddKey;
    };
    const TPass passes[] = {{"en", {}, "alt+a"}, {"de", {QStringLiteral("-L0")}, "alt+h"}};
    for (const TPass &pass : passes) {
        SCOPED_TRACE(pass.Language);
        language = QLatin1String(pass.Language);
        start(pass.Arguments);
        if (language == QLatin1String("en"))
            throughTheFirstStart();
        else
            throughAStart();
        const QRect g = x.WindowGeometry(main);
        EXPECT_LE(g.width(), 1100);
        EXPECT_LE(g.height(), 800);
        cutTheRecording(QLatin1String(pass.AddKey));
        expectTheButtonsInTheWindow(QStringLiteral("track"));

        // The editor page ("To the editor", the fourth stop of Tab from Next
        // on the track page): the recording drawn across the window and
        // over most of its height, not a sliver.
        QSet<WindowId> seen;
        ASSERT_TRUE(x.Key(main, QStringList(4, QStringLiteral("Tab")) + QStringList{QStringLiteral("Return")}));
        const WindowId assistant = waitForDialog(seen);
        ASSERT_NE(assistant, 0u) << "the track assistant comes with the editor page";
        // The assistant is dragged by its title bar off the main window.
        const QRect a = x.WindowGeometry(assistant);
        ASSERT_TRUE(x.Xdotool({QStringLiteral("mousemove"), QString::number(a.center().x()), QString::number(a.top() - 8)}));
        ASSERT_TRUE(x.Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        for (int step = 1; step <= 10; ++step)
            x.Xdotool({QStringLiteral("mousemove"),
                       QString::number(a.center().x() + (x.ScreenSize().width() - a.width() / 2 - 10 - a.center().x()) * step / 10),
                       QString::number(a.top() - 8 + (x.ScreenSize().height() - a.height() - 20 - a.top()) * step / 10)});
        ASSERT_TRUE(x.Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QThread::msleep(300);
        waitUntilStill(main);
        const QImage editor = x.Grab(main);
        shot(main, QStringLiteral("editor-page-%1").arg(language));
        shot(0, QStringLiteral("editor-page-screen-%1").arg(language));
        const int rows = waveRows(editor);
        EXPECT_GE(rows, 200) << "rows showing the three songs: " << rows;
        // Back to the track processor with the assistant's Back (its seventh
        // stop: list, Start, Stop, Split, Delete, Clear, Back).
        ASSERT_TRUE(x.Answer(assistant, [&] {
            return x.Key(assistant, QStringList(6, QStringLiteral("Tab")) + QStringList{QStringLiteral("Return")});
        }));
        waitUntilStill(main);
        shot(main, QStringLiteral("back-to-track-page-%1").arg(language));

        // Every page of the walk, with Next.
        const char *pages[] = {"params", "preprocessing", "target", "songinfo", "prepare"};
        for (const char *page : pages) {
            ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));
            waitUntilStill(main);
            shot(main, QStringLiteral("page-%1-%2").arg(QLatin1String(page), language));
            expectTheButtonsInTheWindow(QLatin1String(page));
        }
        // The preparation page asks whether to save the session: No.
        ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));
        const WindowId save = waitForDialog({});
        ASSERT_NE(save, 0u);
        ASSERT_TRUE(x.Answer(save, [&] { return x.Key(save, {QStringLiteral("alt+n")}); }));
        waitUntilStill(main);
        shot(main, QStringLiteral("page-ready-%1").arg(language));
        expectTheButtonsInTheWindow(QStringLiteral("ready"));
        ASSERT_TRUE(x.Key(main, {QStringLiteral("Return")}));
        waitUntilStill(main);
        shot(main, QStringLiteral("page-process-%1").arg(language));
        expectTheButtonsInTheWindow(QStringLiteral("process"));
        stop();
    }
}

} // namespace
