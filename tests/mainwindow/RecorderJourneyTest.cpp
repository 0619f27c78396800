// The recorder as a user drives it on the real program: a private X server
// with openbox and a private PulseAudio server whose default source plays a
// 1 kHz tone. File > Recorder…, Start, ten seconds, Stop: the file holds what
// came in from Start to Stop (its length measured by sox against the time
// between the two key presses, its tone measured by sox), and the window
// showed the wave while it recorded.
#include "ProgramJourney.h"

#include "fixtures/PrivateServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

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
};

TEST_F(RecorderJourney, TenSecondsThroughTheRecorderHoldWhatCameInFromStartToStop)
{
    fixturetest::PrivatePulseServer server(dir.file(QStringLiteral("s")) + QStringLiteral("/"));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("s"))));
    ASSERT_TRUE(server.Start());
    ASSERT_FALSE(tool(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                               QStringLiteral("source_name=klstone"), QStringLiteral("frequency=1000")})
                     .isEmpty());
    tool(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("klstone")}); // fails aloud
    ASSERT_FALSE(HasFailure());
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
    QString length;
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < 30000;) {
        if (!t.isValid())
            t.start();
        if (QFileInfo(take).size() > 44)
            length = tool(QStringLiteral("soxi"), {QStringLiteral("-D"), take}).trimmed();
        if (!length.isEmpty() && length.toDouble() > 1)
            break;
        QTest::qWait(200);
    }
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

} // namespace
