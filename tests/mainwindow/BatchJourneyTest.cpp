// A new user's road through the batch track processor, on the real program
// under a private X server with a window manager, from empty per-user
// folders, by keys only: the first-start windows, the start wizard's track
// processor, "many recordings in a batch", two record sides added through
// the open dialog, "number unknown" picked on each (no Continue), Track scan
// and Start with every other setting left as it comes. Then the files are
// checked from outside: one per track, named after their recording, every
// sample in place (the lengths add up to the recording's, sox finds the
// joined tracks to be the recording as the default filter chain leaves
// it), and, after a second run to MP3 with a title and an artist typed,
// the tags as eyeD3 reads them. Last, the windows that edit the tracks open
// on the screen without covering one another. Pictures go to the artifacts
// folder.
#include "ProgramProcess.h"

#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

using WindowId = klstest::XServer::WindowId;

// Runs a program to its end; its standard output and error (merged) in Out.
bool RunTool(const QString &Program, const QStringList &Arguments, QString *Out = nullptr, int TimeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Arguments);
    const bool ok = p.waitForFinished(TimeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (Out)
        *Out = QString::fromUtf8(p.readAll());
    return ok;
}

qint64 Frames(const QString &File)
{
    QString out;
    bool ok = RunTool(QStringLiteral("soxi"), {QStringLiteral("-s"), File}, &out);
    const qint64 n = out.trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// A value of sox's "stat" report ("RMS     amplitude" ...) of File, or of the
// difference of File and Minus when given.
double SoxStat(const QString &File, const QString &Key, const QString &Minus = QString())
{
    QStringList args;
    if (Minus.isEmpty())
        args << File;
    else
        args << QStringLiteral("-m") << QStringLiteral("-v") << QStringLiteral("1") << File << QStringLiteral("-v")
             << QStringLiteral("-1") << Minus;
    args << QStringLiteral("-n") << QStringLiteral("stat");
    QString out;
    if (!RunTool(QStringLiteral("sox"), args, &out))
        return std::nan("");
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(Key) + QStringLiteral(":\\s+(\\S+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

class BatchJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Running()) << x.Log().toStdString();
        for (const char *d : {"runtime", "data", "tmp", "work", "rec"})
            ASSERT_TRUE(QDir().mkpath(dir.file(d)));
        QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
        runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
        // Two record sides in mono: songs longer than the scan's shortest
        // track (90 s) between pauses of 3 s, the second side no whole number
        // of CD sectors (588 frames) long.
        ASSERT_TRUE(Side(QStringLiteral("sideA"), {{91.0, 440}, {92.0, 660}}, 77));
        ASSERT_TRUE(Side(QStringLiteral("sideB"), {{91.0, 550}, {91.5, 330}, {92.0, 770}}, 294));
    }

    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    // Songs of (seconds, Hz) at -12 dB with 3 s of silence between them, and
    // Extra frames more of the last song.
    bool Side(const QString &Name, const std::vector<std::pair<double, int>> &Songs, int Extra)
    {
        QStringList parts;
        for (size_t i = 0; i < Songs.size(); ++i) {
            const QString song = dir.file("rec/" + Name + QString::number(i) + ".wav");
            const qint64 frames = qint64(std::llround(Songs[i].first * 44100)) + (i + 1 == Songs.size() ? Extra : 0);
            // The rate goes with the null input: "s" counts its samples.
            if (!RunTool(QStringLiteral("sox"), {"-r", "44100", "-c", "1", "-n", "-b", "16", song, "synth",
                                             QString::number(frames) + "s", "sine", QString::number(Songs[i].second),
                                             "gain", "-12"}))
                return false;
            parts << song;
            if (i + 1 < Songs.size()) {
                const QString pause = dir.file("rec/pause.wav");
                if (!RunTool(QStringLiteral("sox"), {"-r", "44100", "-c", "1", "-n", "-b", "16", pause, "trim", "0", "3"}))
                    return false;
                parts << pause;
            }
        }
        const bool ok = RunTool(QStringLiteral("sox"), parts + QStringList{Recording(Name)});
        for (const QString &p : parts)
            QFile::remove(p);
        return ok;
    }
    QString Recording(const QString &Name) const { return dir.file("rec/" + Name + ".wav"); }
    // The documents folder, which the first start offers for saving.
    QString Output(const QString &Name) const { return dir.file(Name); }

    std::string said() { return program ? program->readAllStandardError().toStdString() : std::string(); }
    bool running() { return program && program->state() == QProcess::Running; }

    WindowId waitFor(const QString &Title, int TimeoutMs = 60000)
    {
        const WindowId w = x.WaitForWindow(program->processId(), Title, TimeoutMs);
        EXPECT_NE(w, 0u) << "no window " << Title.toStdString() << " shows; running: " << running() << "\n" << said();
        if (w)
            x.WaitUntilDrawn(w);
        return w;
    }

    void shot(WindowId Window, const QString &Name)
    {
        QString why;
        EXPECT_TRUE(x.SaveDrawn(Window, klstest::artifactsFolder() + QStringLiteral("batch-journey-") + Name
                                            + QStringLiteral(".png"),
                                &why))
            << Name.toStdString() << ": " << why.toStdString();
    }

    // Every first-start window (start warning, folder question and settings,
    // audio wizard, whatever else asks first) left with Return, the way it
    // offers, until the start wizard shows.
    WindowId throughTheFirstStart()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300000 && running()) {
            const qint64 pid = program->processId();
            const QList<WindowId> start = x.Windows(pid, QStringLiteral("^Start wizard$"));
            if (!start.isEmpty()) {
                x.WaitUntilDrawn(start.first());
                return start.first();
            }
            // The main window stays; the boxes over it are answered, the
            // topmost first.
            QList<WindowId> asking;
            for (WindowId w : x.Windows(pid))
                if (!(x.WindowTitle(w) == QStringLiteral("Klarisonic") && x.WindowGeometry(w).width() >= 700))
                    asking << w;
            if (!asking.isEmpty()) {
                const WindowId w = asking.last();
                x.WaitUntilDrawn(w, 5000);
                x.Key(w, {QStringLiteral("Return")});
            }
            QThread::msleep(500);
        }
        ADD_FAILURE() << "the start wizard never showed; running: " << running() << "\n" << said();
        return 0;
    }

    // Lime (the end panel of a run) in the window's picture.
    bool endPanelShown(WindowId Window)
    {
        const QImage image = x.Grab(Window);
        int lime = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int px = 0; px < image.width(); px += 2)
                lime += image.pixel(px, y) == qRgb(0, 255, 0) ? 1 : 0;
        return lime > 200;
    }
    // Waits for the end panel of the run; false when the run never ends or
    // a box asks something meanwhile (its title is then in Why).
    bool waitForTheEndOfTheRun(WindowId Wizard, QString &Why, int TimeoutMs = 600000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < TimeoutMs && running()) {
            if (endPanelShown(Wizard))
                return true;
            for (WindowId w : x.Windows(program->processId()))
                if (x.WindowTitle(w).startsWith(QStringLiteral("Batch processing"))
                    || x.WindowTitle(w).startsWith(QStringLiteral("Error"))) {
                    Why = x.WindowTitle(w);
                    shot(0, QStringLiteral("unexpected-box"));
                    return false;
                }
            QThread::msleep(250);
        }
        Why = QStringLiteral("no end; running: ") + (running() ? "yes" : "no");
        return false;
    }
    void closeTheEndPanel(WindowId Wizard)
    {
        x.Key(Wizard, {QStringLiteral("space")});
        QElapsedTimer timer;
        timer.start();
        while (endPanelShown(Wizard) && timer.elapsed() < 30000)
            QThread::msleep(100);
        EXPECT_FALSE(endPanelShown(Wizard));
    }

    klstest::XServer x{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
    std::unique_ptr<QProcess> program;
};

TEST_F(BatchJourney, TwoRecordingsWithTheDefaultsScanStartAndKeepEverySample)
{
    program = mainformtest::StartProgramOn(x, dir, dir.file("work"), {});
    const WindowId start = throughTheFirstStart();
    ASSERT_NE(start, 0u);
    // Its third choice: "Split a recording into tracks (track processor)".
    x.Key(start, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")});
    const WindowId welcome = waitFor(QStringLiteral("^Welcome to the track processor$"));
    ASSERT_NE(welcome, 0u);
    x.Key(welcome, {QStringLiteral("2")}); // many recordings in a batch
    const WindowId how = waitFor(QStringLiteral("^Batch processing$"));
    ASSERT_NE(how, 0u);
    x.Key(how, {QStringLiteral("1")}); // a new batch
    const WindowId wizard = waitFor(QStringLiteral("^Batch track processor$"));
    ASSERT_NE(wizard, 0u);
    shot(wizard, QStringLiteral("1-wizard"));

    // Add (it has the focus): both sides in the open dialog.
    x.Key(wizard, {QStringLiteral("space")});
    const WindowId open = waitFor(QStringLiteral("^Open"));
    ASSERT_NE(open, 0u);
    x.Type(open, dir.file("rec") + QStringLiteral("/"));
    x.Key(open, {QStringLiteral("Return")});
    x.Type(open, QStringLiteral("\"sideA.wav\" \"sideB.wav\""));
    x.Key(open, {QStringLiteral("Return")});
    ASSERT_TRUE(x.WaitUntilHidden(open)) << said();
    x.WaitUntilDrawn(wizard);

    // The last file added shows: "number unknown" (Alt+U) there, then on
    // the first file (the list, Alt+L, one up).
    x.Key(wizard, {QStringLiteral("alt+u"), QStringLiteral("alt+l"), QStringLiteral("Up")});
    x.WaitUntilDrawn(wizard);
    x.Key(wizard, {QStringLiteral("alt+u")});
    x.WaitUntilDrawn(wizard);
    shot(wizard, QStringLiteral("2-option-picked"));
    {
        // The file's overview draws its wave (the editor's fill colour, red).
        const QImage page = x.Grab(wizard);
        int red = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int px = 0; px < page.width(); ++px) {
                const QRgb c = page.pixel(px, y);
                red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60 ? 1 : 0;
            }
        EXPECT_GT(red, 5000) << "no wave in the overview";
    }

    // Track scan (Alt+S) runs without a refusal.
    x.Key(wizard, {QStringLiteral("alt+s")});
    QString why;
    ASSERT_TRUE(waitForTheEndOfTheRun(wizard, why)) << why.toStdString() << "\n" << said();
    shot(wizard, QStringLiteral("3-scanned"));
    EXPECT_TRUE(endPanelShown(wizard)) << "the picture shows the run's end";
    closeTheEndPanel(wizard);

    // Start (Alt+A) with the defaults: WAV, the default names and filters.
    x.Key(wizard, {QStringLiteral("alt+a")});
    ASSERT_TRUE(waitForTheEndOfTheRun(wizard, why)) << why.toStdString() << "\n" << said();
    shot(wizard, QStringLiteral("4-processed"));

    struct TSide {
        const char *Name;
        QStringList Tracks;
    };
    const TSide sides[] = {{"sideA", {"sideA 01.wav", "sideA 02.wav"}},
                           {"sideB", {"sideB 01.wav", "sideB 02.wav", "sideB 03.wav"}}};
    for (const TSide &side : sides) {
        SCOPED_TRACE(side.Name);
        const QString source = Recording(QString::fromUtf8(side.Name));
        QStringList files;
        qint64 sum = 0;
        for (const QString &t : side.Tracks) {
            files << Output(t);
            ASSERT_TRUE(QFileInfo::exists(Output(t))) << t.toStdString() << " in "
                                                       << QDir(dir.path()).entryList().join(',').toStdString();
            const qint64 n = Frames(Output(t));
            // Every track is a song of 91 s or more with its pause around it.
            EXPECT_GT(n, 90 * 44100) << t.toStdString();
            sum += n;
        }
        // Every sample kept, none twice: the lengths add up to the
        // recording's (also the half sector at the end of side B).
        EXPECT_EQ(sum, Frames(source));
        // In place: the default chain (clicks, rumble, noise) leaves the
        // tones as they were; a shifted or lost stretch would leave a
        // difference of the tones' own level.
        const QString joined = dir.file(QStringLiteral("%1-joined.wav").arg(side.Name));
        ASSERT_TRUE(RunTool(QStringLiteral("sox"), files + QStringList{joined}));
        const double signal = SoxStat(source, QStringLiteral("RMS     amplitude"));
        const double difference = SoxStat(source, QStringLiteral("RMS     amplitude"), joined);
        ASSERT_FALSE(std::isnan(signal) || std::isnan(difference));
        EXPECT_LT(20 * std::log10(std::max(difference, 1e-9) / signal), -30.0)
            << "difference " << difference << " of " << signal;
    }
    closeTheEndPanel(wizard);

    // The first side again as MP3 with its first song named: the second
    // side unticked (the list: down, Space, up), the format (Alt+F) chosen
    // by its first letter, title (Alt+T) and artist (Alt+R) typed for the
    // selected track (the first: selected since the panel's choice gave the
    // file its one track, and kept by the scan), Start.
    x.Key(wizard, {QStringLiteral("alt+l"), QStringLiteral("Down"), QStringLiteral("space"), QStringLiteral("Up")});
    x.WaitUntilDrawn(wizard);
    x.Key(wizard, {QStringLiteral("alt+f"), QStringLiteral("m"), QStringLiteral("alt+t")});
    x.Type(wizard, QStringLiteral("First Song"));
    x.Key(wizard, {QStringLiteral("alt+r")});
    x.Type(wizard, QStringLiteral("The Band"));
    x.WaitUntilDrawn(wizard);
    shot(wizard, QStringLiteral("5-song-info"));
    x.Key(wizard, {QStringLiteral("alt+a")});
    ASSERT_TRUE(waitForTheEndOfTheRun(wizard, why)) << why.toStdString() << "\n" << said();
    shot(wizard, QStringLiteral("6-mp3"));
    const QString named = Output(QStringLiteral("01 The Band - First Song.mp3"));
    ASSERT_TRUE(QFileInfo::exists(named)) << QDir(dir.path()).entryList().join(',').toStdString();
    EXPECT_TRUE(QFileInfo::exists(Output(QStringLiteral("sideA 02.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(Output(QStringLiteral("sideB 01.mp3")))) << "unticked";
    const QString v2 = mp3tools::eyeD3(named, {QStringLiteral("-2")});
    EXPECT_TRUE(v2.contains(QStringLiteral("title: First Song"))) << v2.toStdString();
    EXPECT_TRUE(v2.contains(QStringLiteral("artist: The Band"))) << v2.toStdString();
    EXPECT_TRUE(v2.contains(QStringLiteral("track: 1"))) << v2.toStdString();
    const QString v1 = mp3tools::eyeD3(named, {QStringLiteral("-1")});
    EXPECT_TRUE(v1.contains(QStringLiteral("title: First Song"))) << v1.toStdString();
    closeTheEndPanel(wizard);

    // Edit tracks (Alt+E): the detail view, its track assistant and the
    // scan window open on the screen, none over another.
    x.Key(wizard, {QStringLiteral("alt+e")});
    const WindowId windows[] = {waitFor(QStringLiteral("^Tracks in detail")), waitFor(QStringLiteral("^Track assistant")),
                                waitFor(QStringLiteral("^Track scan"))};
    shot(0, QStringLiteral("7-edit-tracks"));
    const QRect screen(QPoint(0, 0), x.ScreenSize());
    QList<QRect> placed;
    for (WindowId w : windows) {
        ASSERT_NE(w, 0u);
        const QRect g = x.WindowGeometry(w);
        EXPECT_TRUE(screen.contains(g)) << x.WindowTitle(w).toStdString() << " at " << g.x() << "," << g.y() << " "
                                        << g.width() << "x" << g.height();
        placed << g;
    }
    for (int i = 0; i < placed.size(); ++i)
        for (int j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].intersects(placed[j]))
                << x.WindowTitle(windows[i]).toStdString() << " / " << x.WindowTitle(windows[j]).toStdString();
    EXPECT_TRUE(running()) << said();
}

} // namespace
