// The recorder as a user drives it on the real program: a private X server
// with openbox and a private PulseAudio server whose default source plays a
// 1 kHz tone. File > Recorder…, Start, ten seconds, Stop: the file holds what
// came in from Start to Stop (its length measured by sox against the time
// between the two key presses, its tone measured by sox), and the window
// showed the wave while it recorded.
#include "ProgramJourney.h"

#include "devices/forms/KlsTimerTypes.h"
#include "fixtures/PrivateServers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using namespace mainformtest;

QString tool(const QString &Program, const QStringList &Args, bool Errors = false)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(Errors ? p.readAllStandardError() : p.readAllStandardOutput());
}

class RecorderJourney : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        Prefix = QStringLiteral("recorder-journey");
    }
    // A PulseAudio server of the test's own whose default source plays 1 kHz.
    bool startToneServer()
    {
        if (!QDir().mkpath(dir.file(QStringLiteral("s"))) || !server.Start())
            return false;
        tool(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                       QStringLiteral("source_name=klstone"), QStringLiteral("frequency=1000")});
        tool(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("klstone")});
        return !HasFailure();
    }
    // The length in seconds of a recorded file once the program has written
    // it (empty when none comes within 30 s).
    QString lengthOf(const QString &File)
    {
        QString length;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (QFileInfo(File).size() > 44)
                length = tool(QStringLiteral("soxi"), {QStringLiteral("-D"), File}).trimmed();
            if (!length.isEmpty() && length.toDouble() > 1)
                break;
            QTest::qWait(200);
        }
        return length;
    }

    fixturetest::PrivatePulseServer server{dir.file(QStringLiteral("s")) + QStringLiteral("/")};
};

TEST_F(RecorderJourney, TenSecondsThroughTheRecorderHoldWhatCameInFromStartToStop)
{
    ASSERT_TRUE(startToneServer());
    writeSetUpIni("[Default]\nFileType=1\n[Flags]\nQueryRecord=0\nQueryOverwrite=0\n"
                  "[Recorder]\nEnterFileName=0\nWaveFormDisplay=1\nFileName=take\n");
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u) << said();
    // File > Recorder…: R is also the access key of "Record internet radio"
    // above it, so the second R reaches it.
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("Return")}));
    const WindowId recorder = waitFor(QStringLiteral("^Recorder$"));
    ASSERT_NE(recorder, 0u) << said();
    shot(recorder, QStringLiteral("1-recorder"));

    QElapsedTimer between;
    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+s")}));
    between.start();
    QTest::qWait(5000);
    const QImage whileRecording = shot(0, QStringLiteral("2-recording"));
    QTest::qWait(5000);
    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+o")})); // St&op

    const double seconds = between.elapsed() / 1000.0;

    // The take, once the program has closed it.
    const QString take = dir.file(QStringLiteral("take.wav"));
    const QString length = lengthOf(take);
    shot(0, QStringLiteral("3-stopped"));
    ASSERT_FALSE(length.isEmpty()) << said() << "\n" << QDir(dir.path()).entryList().join(' ').toStdString();
    EXPECT_NEAR(length.toDouble(), seconds, 0.3) << "the take holds what came in from Start to Stop; "
                                                 << QFileInfo(take).size() << " bytes";
    const QString stat = tool(QStringLiteral("sox"), {take, QStringLiteral("-n"), QStringLiteral("remix"), QStringLiteral("1"), QStringLiteral("stat")}, true);
    const auto m = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s+(\\d+)")).match(stat);
    ASSERT_TRUE(m.hasMatch()) << stat.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 1000.0, 30.0);

    // The wave window showed the tone (the editor's fill colour, red).
    int red = 0;
    for (int y = 0; y < whileRecording.height(); ++y)
        for (int px = 0; px < whileRecording.width(); ++px) {
            const QRgb c = whileRecording.pixel(px, y);
            red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60 ? 1 : 0;
        }
    EXPECT_GT(red, 2000) << "no wave while recording";
}

// The rows of Picture where a button's frame (the buttons' dark blue) runs
// across at least MinRun pixels, consecutive rows taken as one.
std::vector<int> FrameRows(const QImage &Picture, int MinRun)
{
    std::vector<int> rows;
    int last = -2;
    for (int y = 0; y < Picture.height(); ++y) {
        int n = 0;
        for (int px = 0; px < Picture.width(); ++px) {
            const QRgb c = Picture.pixel(px, y);
            n += std::abs(qRed(c) - 0x00) < 24 && std::abs(qGreen(c) - 0x3c) < 24 && std::abs(qBlue(c) - 0x74) < 24;
        }
        if (n >= MinRun && (rows.empty() || y > last + 1))
            rows.push_back(y);
        if (n >= MinRun)
            last = y; // an edge two rows thick counts once
    }
    return rows;
}

// Rows of Picture in which the colour fills at least a third of the width.
int BandRows(const QImage &Picture, bool (*Colour)(QRgb))
{
    int rows = 0;
    for (int y = 0; y < Picture.height(); ++y) {
        int n = 0;
        for (int px = 0; px < Picture.width(); ++px)
            n += Colour(Picture.pixel(px, y));
        rows += n >= Picture.width() / 3;
    }
    return rows;
}

bool IsRed(QRgb C) { return qRed(C) > 200 && qGreen(C) < 70 && qBlue(C) < 70; }
bool IsGreen(QRgb C) { return qGreen(C) > 150 && qRed(C) < 70 && qBlue(C) < 70; }

// File > New, then a recording into a new document through the recorder at
// the main window's default size: switched from a file to a new document,
// the recorder's buttons keep their height (their frames measured in its
// picture), and after Stop the new document's editor gives its waveform the
// height it has (both channels' bands counted in the main window's picture).
TEST_F(RecorderJourney, RecordingIntoANewDocumentKeepsTheButtonsAndShowsTheWaveAfterStop)
{
    ASSERT_TRUE(startToneServer());
    writeSetUpIni("[Default]\nFileType=1\n[Flags]\nQueryRecord=0\nQueryOverwrite=0\n"
                  "[Recorder]\nEnterFileName=1\nWaveFormDisplay=1\nFileName=take\n");
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u) << said();
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("n")}));
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("Return")}));
    const WindowId recorder = waitFor(QStringLiteral("^Recorder$"));
    ASSERT_NE(recorder, 0u) << said();
    const QRect intoFile = x.WindowGeometry(recorder);
    const std::vector<int> fileFrames = FrameRows(shot(recorder, QStringLiteral("5-into-a-file")), 200);
    // Back from Start through the check boxes and the file row to the
    // target, which Home turns to its first entry, the new document.
    QStringList keys;
    for (int i = 0; i < 8; ++i)
        keys << QStringLiteral("shift+Tab");
    keys << QStringLiteral("Home");
    ASSERT_TRUE(x.Key(recorder, keys));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && x.WindowGeometry(recorder).height() == intoFile.height())
        QTest::qWait(100);
    x.WaitUntilDrawn(recorder);
    const QImage memory = shot(recorder, QStringLiteral("6-into-a-new-document"));
    EXPECT_LT(x.WindowGeometry(recorder).height(), intoFile.height()) << "the file rows went, the window kept its height";
    // Two rows of three buttons: each button's upper and lower frame edge.
    for (const auto &[name, frames] : {std::pair{"into a file", fileFrames}, {"into a new document", FrameRows(memory, 200)}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_LE(frames[1] - frames[0] + 1, 32) << "the upper buttons are stretched";
        EXPECT_LE(frames[3] - frames[2] + 1, 32) << "the lower buttons are stretched";
    }

    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+s")}));
    QTest::qWait(4000);
    shot(0, QStringLiteral("7-recording-a-new-document"));
    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+o")})); // St&op
    // The editor shows the whole take once it has been drawn again.
    QImage stopped;
    t.restart();
    while (t.elapsed() < 30000) {
        stopped = x.Grab(main);
        if (BandRows(stopped, IsRed) >= 30 && BandRows(stopped, IsGreen) >= 30)
            break;
        QTest::qWait(300);
    }
    stopped.save(klstest::artifactsFolder() + Prefix + QStringLiteral("-8-stopped.png"));
    EXPECT_GE(BandRows(stopped, IsRed), 30) << "the left channel's wave is a sliver";
    EXPECT_GE(BandRows(stopped, IsGreen), 30) << "the right channel's wave is a sliver";
}

// At 1280 x 1024 with the main window dragged low, half off the screen, a
// recording through the recorder into a file: the recorder and the wave
// window it places below itself lie inside the work area with their frames
// (the documents reach off the screen).
TEST_F(RecorderJourney, WithTheMainWindowDraggedLowTheWaveWindowLiesOnTheScreen)
{
    ASSERT_TRUE(startToneServer());
    writeSetUpIni("[Default]\nFileType=1\n[Flags]\nQueryRecord=0\nQueryOverwrite=0\n"
                  "[Recorder]\nEnterFileName=0\nWaveFormDisplay=1\nFileName=low\n");
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u) << said();
    const QSize size = x.ScreenSize();
    const QRect screen(QPoint(0, 0), size);
    ASSERT_EQ(size, QSize(1280, 1024));
    dragByTitleBar(main, QPoint(0, size.height() / 2));
    ASSERT_GT(settledFrame(main).bottom(), size.height()) << "not dragged low enough";
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("Return")}));
    const WindowId recorder = waitFor(QStringLiteral("^Recorder$"));
    ASSERT_NE(recorder, 0u) << said();
    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+s")}));
    const WindowId wave = waitFor(QStringLiteral("low\\.wav"), 30000);
    ASSERT_NE(wave, 0u) << said() << shown();
    // Each frame once the manager has framed it and it holds still.
    for (const auto &[name, window] : {std::pair{"recorder", recorder}, {"wave window", wave}}) {
        const QRect frame = settledFrame(window);
        EXPECT_TRUE(screen.contains(frame)) << name << ": " << frame.x() << "," << frame.y() << " " << frame.width()
                                            << "x" << frame.height();
    }
    shot(wave, QStringLiteral("9-dragged-low"));
    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+o")})); // St&op
    EXPECT_FALSE(lengthOf(dir.file(QStringLiteral("low.wav"))).isEmpty()) << said();
}

// A timer entry of five seconds, set for a moment ahead: the file appears no earlier than its start and holds the five
// seconds.
TEST_F(RecorderJourney, ATimerEntryRecordsItsFiveSeconds)
{
    ASSERT_TRUE(startToneServer());
    writeSetUpIni("[Flags]\nQueryRecord=0\nQueryOverwrite=0\n[Recorder]\nWaveFormDisplay=0\n");
    // The list as the timer editor stored it in an earlier session.
    const QDateTime from = QDateTime::currentDateTime().addSecs(20);
    auto text = [](const QDateTime &T) {
        const TDateTime v = DateTimeOf(T);
        return FormatTimerDate(v) + QStringLiteral(" ") + FormatTimerTime(v);
    };
    QFile list(dir.file(QStringLiteral("data/Klarisonic/timer.lst")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((QStringLiteral("[Config]\nEnabled=1\n[Timer1]\nEnabled=1\nType=0\nStart=") + text(from)
                + QStringLiteral("\nStop=") + text(from.addSecs(5)) + QStringLiteral("\nFileName=timed\n"))
                   .toUtf8());
    list.close();
    start({});
    ASSERT_NE(waitForMainWindow(), 0u) << said();
    const QString take = dir.file(QStringLiteral("timed.wav"));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(take) && waited.elapsed() < 60000)
        QTest::qWait(50);
    if (!QFileInfo::exists(take))
        shot(0, QStringLiteral("4-timer-missed"));
    ASSERT_TRUE(QFileInfo::exists(take)) << said() << shown() << "\nfiles: "
                                         << QDir(dir.file({})).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(QDateTime::currentDateTime().toMSecsSinceEpoch(), from.toMSecsSinceEpoch() - 1000)
        << "begun by its start time (within the timer's check)";
    QTest::qWait(6000);
    const QString length = lengthOf(take);
    ASSERT_FALSE(length.isEmpty()) << said();
    EXPECT_NEAR(length.toDouble(), 5.0, 0.1) << "its whole span";
    shot(0, QStringLiteral("4-timer-done"));
}

// A recording into a folder whose disk runs full: the error box opens above
// the recorder, which stays on top of the other windows, so its text and its
// OK are in sight; OK answers it and the program goes on.
TEST_F(RecorderJourney, AFullDiskIsToldAboveTheRecorder)
{
    klstest::FullDiskFolder disk(dir.file(QStringLiteral("disk")), 64 << 20);
    if (!disk.ownFileSystem())
        GTEST_SKIP() << "no file system of the test's own can be mounted here";
    ASSERT_TRUE(startToneServer());
    writeSetUpIni("[Default]\nFileType=1\n[Flags]\nQueryRecord=0\nQueryOverwrite=0\n"
                  "[Recorder]\nEnterFileName=0\nWaveFormDisplay=1\nFileName=full\n");
    // The recording folder on that disk.
    QFile file(ini());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    const QByteArray before = "\nRecorder=" + dir.path().toUtf8() + "\n";
    ASSERT_TRUE(text.contains(before));
    text.replace(before, "\nRecorder=" + dir.file(QStringLiteral("disk")).toUtf8() + "\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u) << said();
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("Return")}));
    const WindowId recorder = waitFor(QStringLiteral("^Recorder$"));
    ASSERT_NE(recorder, 0u) << said();
    ASSERT_TRUE(x.Key(recorder, {QStringLiteral("alt+s")}));
    const QString take = dir.file(QStringLiteral("disk/full.wav"));
    QElapsedTimer t;
    t.start();
    while (QFileInfo(take).size() <= 44 && t.elapsed() < 30000)
        QTest::qWait(100);
    ASSERT_GT(QFileInfo(take).size(), 44) << "the recording does not begin\n" << said() << shown();
    disk.fill();

    const WindowId box = waitFor(QStringLiteral("^Error$"), 60000);
    ASSERT_NE(box, 0u) << said() << shown();
    shot(0, QStringLiteral("10-full-disk"));
    // Bottom first: the box lies above the recorder.
    const QList<WindowId> stacking = x.Windows(program->processId());
    EXPECT_GT(stacking.indexOf(box), stacking.indexOf(recorder)) << "the box lies under the recorder\n" << shown();
    EXPECT_TRUE(QRect(QPoint(0, 0), x.ScreenSize()).contains(frameOf(box)));
    EXPECT_TRUE(x.Answer(box, [&] { return x.Key(box, {QStringLiteral("Return")}); })) << "OK does not answer it";
    EXPECT_TRUE(running()) << said();
    disk.unfill();
    EXPECT_GT(QFileInfo(take).size(), 44) << "what was recorded is kept";
}

// The recorder has the keys when it opens and while it records: Escape
// pressed without a click first closes it, and Alt+F4 during a recording
// goes to the recorder, not to the main window, so the program goes on.
TEST_F(RecorderJourney, TheRecorderHasTheKeysWhenItOpensAndWhileItRecords)
{
    ASSERT_TRUE(startToneServer());
    writeSetUpIni("[Default]\nFileType=1\n[Flags]\nQueryRecord=0\nQueryOverwrite=0\n"
                  "[Recorder]\nEnterFileName=0\nWaveFormDisplay=0\nFileName=keys\n");
    start({});
    const WindowId main = waitForMainWindow();
    ASSERT_NE(main, 0u) << said();
    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("Return")}));
    WindowId recorder = waitFor(QStringLiteral("^Recorder$"));
    ASSERT_NE(recorder, 0u) << said();
    EXPECT_TRUE(waitUntilActive(recorder)) << "the keys still go to window " << activeWindow();
    ASSERT_TRUE(typeKeys({QStringLiteral("Escape")}));
    EXPECT_TRUE(x.WaitUntilHidden(recorder, 10000)) << "Escape did not reach the recorder";

    ASSERT_TRUE(x.Key(main, {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("r"), QStringLiteral("Return")}));
    recorder = waitFor(QStringLiteral("^Recorder$"));
    ASSERT_NE(recorder, 0u) << said();
    ASSERT_TRUE(waitUntilActive(recorder));
    ASSERT_TRUE(typeKeys({QStringLiteral("alt+s")}));
    const QString take = dir.file(QStringLiteral("keys.wav"));
    QElapsedTimer t;
    t.start();
    while (QFileInfo(take).size() <= 44 && t.elapsed() < 30000)
        QTest::qWait(100);
    ASSERT_GT(QFileInfo(take).size(), 44) << "the recording does not begin\n" << said() << shown();
    EXPECT_TRUE(waitUntilActive(recorder)) << "while it records the keys go to window " << activeWindow();
    ASSERT_TRUE(typeKeys({QStringLiteral("alt+F4")}));
    EXPECT_FALSE(ended(3000)) << "Alt+F4 during the recording ended the program\n" << said();
    EXPECT_TRUE(x.IsVisible(main));
    shot(0, QStringLiteral("11-alt-f4-while-recording"));
}

} // namespace
