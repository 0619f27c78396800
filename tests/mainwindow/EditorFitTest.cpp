// The real program on a private X server with a 30 s document in its editor:
// in the main window's default size, with the editor maximized in it, and in
// a large main window, the screen shows the whole waveform (a tone in the
// first and in the last second, silence between) and the editor's right-hand
// tools inside the main window; the caption names the program once.
#include "ProgramProcess.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"
#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using WindowId = klstest::XServer::WindowId;

constexpr int Rate = 44100;
constexpr int Seconds = 30;

// Columns of a picture where a channel's waveform is loud: at least 20
// pixels of its colour.
struct TRun {
    int Left = 0, Right = 0;
    int Width() const { return Right - Left + 1; }
};

bool IsRed(QRgb C) { return qRed(C) > 200 && qGreen(C) < 70 && qBlue(C) < 70; }

// The loud runs of the red (left channel) waveform inside Area, runs less
// than four columns apart joined (grid lines cross the waveform).
std::vector<TRun> LoudRuns(const QImage &Screen, const QRect &Area)
{
    std::vector<TRun> runs;
    for (int x = Area.left(); x <= Area.right(); ++x) {
        int red = 0;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            red += IsRed(Screen.pixel(x, y)) ? 1 : 0;
        if (red < 20)
            continue;
        if (!runs.empty() && x - runs.back().Right <= 4)
            runs.back().Right = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// The blue arrow of a button: pixels whose blue stands well above the rest.
bool IsArrowBlue(QRgb C) { return qBlue(C) >= 170 && qBlue(C) - qRed(C) >= 80 && qBlue(C) - qGreen(C) >= 30; }

class EditorFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Running()) << x.Log().toStdString();
        for (const char *d : {"runtime", "data/Klarisonic", "tmp", "work"})
            ASSERT_TRUE(QDir().mkpath(dir.file(d)));
        QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner);
        runtime.emplace("XDG_RUNTIME_DIR", dir.file("runtime").toLocal8Bit().constData());
        QFile ini(dir.file("data/Klarisonic/klarisonic.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Flags]\nStartupWarning=0\nDeviceWizardOk=1\nWizard=0\n[Window]\nWelcomeScreen=0\n"
                  "WelcomeSound=0\n[MainForm]\nSkipCheckTempFile=1\n[Path]\nLoad="
                  + dir.path().toUtf8() + "\nSave=" + dir.path().toUtf8() + "\n");
        ini.close();
        // A loud second, 28 silent ones, a loud second.
        const QString loud = dir.file("loud.wav"), quiet = dir.file("quiet.wav");
        ASSERT_TRUE(sox({"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", loud, "synth", "1", "sine", "1000"}));
        ASSERT_TRUE(sox({"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", quiet, "trim", "0", "28"}));
        ASSERT_TRUE(sox({loud, quiet, loud, take()}));
    }

    void TearDown() override
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    static bool sox(const QStringList &Arguments)
    {
        QProcess p;
        p.start("sox", Arguments);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString take() const { return dir.file("take.wav"); }
    std::string said() { return program->readAllStandardError().toStdString(); }

    qint64 send(const QByteArray &Command, int TimeoutMs = 30000)
    {
        return kls::IpcSendCopyData(window, TKlsMainWindowLink::RemoteControlTag, Command, TimeoutMs).value_or(-1);
    }

    // The program with the document in its editor, in the main window's
    // default size.
    void startWithTheEditor()
    {
        program = mainformtest::StartProgramOn(x, dir, dir.file("work"), {});
        window = mainformtest::MainWindowOf(*program);
        ASSERT_FALSE(window.isEmpty()) << said();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && send("STOP") != 100)
            QThread::msleep(100);
        ASSERT_EQ(send("STOP"), 100) << said();
        main = x.WaitForWindow(program->processId(), QStringLiteral("^Klarisonic"));
        ASSERT_NE(main, 0u) << said();
        ASSERT_EQ(send("LOAD \"" + take().toUtf8() + "\""), 100);
        ASSERT_EQ(send("STATUS PLAY TOTALSAMPLES"), Rate * Seconds);
        ASSERT_EQ(send("EDIT 1"), 100);
    }

    // The screen once the editor shows both loud seconds and holds still
    // (its peaks are built while the program is idle); Runs gets them.
    QImage settledScreen(std::vector<TRun> &Runs)
    {
        QElapsedTimer timer;
        timer.start();
        QImage last;
        while (timer.elapsed() < 60000) {
            const QImage now = x.Grab();
            Runs = LoudRuns(now, x.WindowGeometry(main));
            if (Runs.size() == 2 && now == last)
                return now;
            last = now;
            QThread::msleep(300);
        }
        return last;
    }

    // Checks the picture: the whole document inside the main window, as two
    // equal loud runs 28 of their widths apart, and the blue arrow of the
    // view's right-hand button right of them, inside the main window too.
    void expectWholeDocumentAndTools(const QString &Name)
    {
        SCOPED_TRACE(Name.toStdString());
        std::vector<TRun> runs;
        const QImage screen = settledScreen(runs);
        screen.save(klstest::artifactsFolder() + QStringLiteral("editor-") + Name + QStringLiteral(".png"));
        const QRect frame = x.WindowGeometry(main);
        ASSERT_EQ(runs.size(), 2u) << "the first and the last second show";
        const TRun first = runs[0], last = runs[1];
        EXPECT_GT(first.Left, frame.left());
        EXPECT_LT(last.Right, frame.right());
        EXPECT_NEAR(first.Width(), last.Width(), std::max(3.0, 0.2 * first.Width()));
        const double unit = (first.Width() + last.Width()) / 2.0;
        EXPECT_NEAR((last.Left - first.Right - 1) / unit, 28.0, 28.0 * 0.15)
            << "28 silent seconds between: the view holds all 30";

        // The top of the waveform in the last run's columns.
        int top = frame.bottom();
        for (int y = frame.top(); y <= frame.bottom() && top == frame.bottom(); ++y)
            if (IsRed(screen.pixel((last.Left + last.Right) / 2, y)))
                top = y;
        // The button stands above the channel, whose top lies well above a
        // wave of 70 % in a tall view.
        int arrow = 0, arrowRight = 0;
        for (int y = std::max(frame.top(), top - 160); y < top; ++y)
            for (int xx = last.Right - 80; xx <= frame.right(); ++xx)
                if (IsArrowBlue(screen.pixel(xx, y))) {
                    ++arrow;
                    arrowRight = std::max(arrowRight, xx);
                }
        EXPECT_GE(arrow, 10) << "the view's right-hand button shows above the waveform's end";
        EXPECT_GE(arrowRight, last.Right - 40);
        EXPECT_LT(arrowRight, frame.right());
    }

    klstest::XServer x{QSize(1600, 1200)};
    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
    std::unique_ptr<QProcess> program;
    QString window;
    WindowId main = 0;
};

TEST_F(EditorFit, TheWholeDocumentAndTheToolsShowInEverySize)
{
    startWithTheEditor();
    const QRect frame = x.WindowGeometry(main);
    EXPECT_LE(frame.width(), 1100) << "the default size";
    expectWholeDocumentAndTools(QStringLiteral("default"));

    // A filter's progress window names the program in the desktop's caption
    // (the application's name); then the editor is maximized in the window.
    ASSERT_EQ(send("EDIT SELECT 0 1000"), 100);
    ASSERT_EQ(send("EDIT PROCESS FILTER NOTCH"), 100);
    ASSERT_EQ(send("EDIT SELECT NONE"), 100);
    std::vector<TRun> runs;
    const QImage before = settledScreen(runs);
    ASSERT_EQ(runs.size(), 2u);
    // The editor's caption bar lies above its pages: a double click on it
    // maximizes the editor.
    const QRect area = x.WindowGeometry(main);
    int captionRow = -1;
    for (int row = area.top() + 60; row < area.top() + 200 && captionRow < 0; ++row) {
        int blue = 0;
        for (int col = runs[0].Left; col <= runs[1].Right; ++col)
            blue += IsArrowBlue(before.pixel(col, row)) || (qBlue(before.pixel(col, row)) > 150
                                                            && qRed(before.pixel(col, row)) < 120)
                        ? 1
                        : 0;
        if (blue > (runs[1].Right - runs[0].Left) * 3 / 4)
            captionRow = row;
    }
    ASSERT_GE(captionRow, 0) << "the editor's caption bar";
    const QPoint caption((runs[0].Left + runs[1].Right) / 2 - area.left(), captionRow + 4 - area.top());
    ASSERT_TRUE(x.Xdotool({"mousemove", "--sync", "--window", QString::number(main), QString::number(caption.x()),
                           QString::number(caption.y()), "click", "--repeat", "2", "--delay", "80", "1"}));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && !x.WindowTitle(main).contains(QStringLiteral("[")))
        QThread::msleep(100);
    const QString title = x.WindowTitle(main);
    EXPECT_TRUE(title.contains(take())) << title.toStdString();
    EXPECT_EQ(title.count(QStringLiteral("Klarisonic")), 1) << title.toStdString();
    expectWholeDocumentAndTools(QStringLiteral("maximized"));

    // A main window as large as the screen, the editor still maximized in it.
    ASSERT_EQ(send("SHOW 0 0 1600 1150"), 100);
    timer.restart();
    while (timer.elapsed() < 30000 && x.WindowGeometry(main).width() < 1500)
        QThread::msleep(100);
    EXPECT_GE(x.WindowGeometry(main).width(), 1500);
    expectWholeDocumentAndTools(QStringLiteral("maximized-large-window"));
    EXPECT_EQ(send("SAVE \"" + dir.file("filtered.wav").toUtf8() + "\"", 60000), 100);
    EXPECT_EQ(send("CLOSE", 60000), 100);
    EXPECT_TRUE(program->waitForFinished(60000)) << said();
}

} // namespace
