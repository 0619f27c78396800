/*
 * Runs the program as a child process on the private X server and handles it from outside: input
 * goes through xdotool, windows are looked up by process id and title, and remote commands travel
 * over the main window's socket. SetUp() has to prepare the folders and the runtime variable
 * before start() launches anything. After that waitForMainWindow() fills window, the address
 * send() needs. The waits poll against a deadline, so a caller has to check the result. Failure
 * messages draw on said() and shown().
 */
#include "ProgramJourney.h"

#include "mainwindow/forms/KlsMainWindowLink.h"
#include "platform/ipc/IpcClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace mainformtest {

void ProgramJourney::SetUp()
{
    // A fatal assertion here makes gtest skip the test body, while TearDown() still runs, possibly
    // without a program.
    ASSERT_TRUE(x.Running()) << x.Log().toStdString();
    for (const char *d : {"runtime", "data", "tmp", "work"})
        ASSERT_TRUE(QDir().mkpath(dir.file(QLatin1String(d))));
    // A runtime folder has to belong to its owner alone (0700); mkpath leaves the rights to the
    // umask, and Qt objects to wider ones.
    QFile::setPermissions(dir.file(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The main window's socket is found below the test's runtime folder.
    runtime.emplace("XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime")).toLocal8Bit().constData());
}

void ProgramJourney::TearDown()
{
    if (program && program->state() != QProcess::NotRunning) {
        program->kill();
        // Reaps the killed process, so that it no longer writes when the temporary folder goes
        // away.
        program->waitForFinished(10000);
    }
}

// Call it before start(). More follows the [Path] section directly, so keys given without a
// section header of their own land in [Path].
void ProgramJourney::writeSetUpIni(const QByteArray &More)
{
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("data/Klarisonic"))));
    QFile file(ini());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray folder = dir.path().toUtf8();
    file.write("[Flags]\nStartupWarning=0\nDeviceWizardOk=1\nWizard=0\n[Window]\nWelcomeScreen=0\nWelcomeSound=0\n"
               "[MainForm]\nSkipCheckTempFile=1\n[Path]\nLoad="
               + folder + "\nSave=" + folder + "\nRecorder=" + folder + "\n" + More);
}

// A failure of sox is reported but does not end the test; the path is returned either way. The
// defaults give 4 bytes a frame: 30 seconds are 44100 * 4 * 30 = 5,292,000 bytes of samples.
QString ProgramJourney::makeTake(const QString &Name, int Seconds, int Hz)
{
    const QString path = dir.file(Name);
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                      QStringLiteral("16"), path, QStringLiteral("synth"), QString::number(Seconds),
                                      QStringLiteral("sine"), QString::number(Hz)});
    EXPECT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0) << Name.toStdString();
    return path;
}

QRect ProgramJourney::frameOf(WindowId Window) const
{
    QRect g = x.WindowGeometry(Window);
    // The frame's extents as the manager sets them on the window
    // ("_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom").
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(Window), QStringLiteral("_NET_FRAME_EXTENTS")});
    xprop.waitForFinished(10000);
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    // Without the property xprop prints no equals sign, the list stays empty and the bare client
    // rectangle is returned. The property's order is left, right, top, bottom, but adjust() takes
    // left, top, right, bottom. With "= 1, 1, 24, 5" a 640 x 480 client area at (100, 100) becomes
    // a 642 x 509 frame at (99, 76).
    const QStringList extents = line.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (extents.size() == 4)
        g.adjust(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(), extents[1].trimmed().toInt(),
                 extents[3].trimmed().toInt());
    return g;
}

QRect ProgramJourney::settledFrame(WindowId Window) const
{
    // Still for a second is not enough on its own: on a busy machine the
    // manager may not get to frame and place the window within a second, and
    // each look may itself take that long. The frame counts once the manager
    // has framed the window (a window it leaves bare is given ten seconds)
    // and several looks in a row over at least a second found it in the
    // same place.
    const auto framed = [&] {
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(Window), QStringLiteral("_NET_FRAME_EXTENTS")});
        xprop.waitForFinished(60000);
        return xprop.readAllStandardOutput().contains('=');
    };
    // This timer is never restarted: the ten seconds for framing count towards the four minutes in
    // all.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && !(x.IsVisible(Window) && framed()))
        QThread::msleep(100);
    QRect last = frameOf(Window);
    QElapsedTimer still;
    still.start();
    int looks = 0;
    while (timer.elapsed() < 240000 && (still.elapsed() < 1000 || looks < 5)) {
        QThread::msleep(100);
        const QRect now = frameOf(Window);
        ++looks;
        // A move starts both counts again, so the second and the five looks always belong to one
        // and the same place.
        if (now != last) {
            last = now;
            still.restart();
            looks = 0;
        }
    }
    return last;
}

void ProgramJourney::start(const QStringList &Arguments)
{
    // The new process is started before the assignment destroys a QProcess held from an earlier
    // start, which kills it if it still runs. A test that wants one after the other has to see the
    // first one end before it calls this.
    program = StartProgramOn(x, dir, dir.file(QStringLiteral("work")), Arguments);
    // The socket's name carries the process id, so the old one does not fit the new process.
    window.clear();
}

// Reading empties the buffer: a second call returns just what was written since the first.
std::string ProgramJourney::said()
{
    return program ? program->readAllStandardError().toStdString() : std::string();
}

std::string ProgramJourney::shown() const
{
    QStringList titles;
    if (program)
        for (const WindowId w : x.Windows(program->processId()))
            titles << QLatin1Char('"') + x.WindowTitle(w) + QLatin1Char('"');
    return "windows shown: " + titles.join(QStringLiteral(", ")).toStdString();
}

bool ProgramJourney::running()
{
    // The zero wait lets QProcess notice an exit although the polling loops here run no event
    // loop. It also returns false for a process that had ended before, hence the look at the
    // state.
    return program && !program->waitForFinished(0) && program->state() == QProcess::Running;
}

bool ProgramJourney::ended(int TimeoutMs)
{
    // waitForFinished() returns false for a process that is no longer running, so the state is
    // asked first.
    return program->state() == QProcess::NotRunning || program->waitForFinished(TimeoutMs);
}

ProgramJourney::WindowId ProgramJourney::waitFor(const QString &Title, int TimeoutMs)
{
    const WindowId w = x.WaitForWindow(program->processId(), Title, TimeoutMs);
    if (w)
        x.WaitUntilDrawn(w);
    return w;
}

QList<ProgramJourney::WindowId> ProgramJourney::mainWindows() const
{
    QList<WindowId> found;
    for (const WindowId w : x.Windows(program->processId(), QStringLiteral("^Klarisonic$")))
        if (x.WindowGeometry(w).width() >= 640)
            found << w;
    return found;
}

// Three waits in a row, for the socket, for accepted commands and for the mapped window; their
// deadlines add up to 600 s (240 + 240 + 120). A program that ends early cuts them short.
ProgramJourney::WindowId ProgramJourney::waitForMainWindow()
{
    // A start on a machine whose cores are all busy has taken minutes.
    window = MainWindowOf(*program, 240000);
    EXPECT_FALSE(window.isEmpty()) << said();
    if (window.isEmpty())
        return 0;
    // Commands other than STATUS are refused until the window shows.
    QElapsedTimer timer;
    timer.start();
    // STOP serves as the question here: 100 means accepted, and -1, when it could not be sent,
    // also keeps the loop going.
    while (timer.elapsed() < 240000 && running() && send("STOP") != 100)
        QThread::msleep(100);
    EXPECT_EQ(send("STOP"), 100) << said();
    // The window takes commands once Qt has shown it; the server maps it
    // only when the manager has framed it.
    timer.restart();
    while (timer.elapsed() < 120000 && running() && mainWindows().isEmpty())
        QThread::msleep(100);
    const QList<WindowId> found = mainWindows();
    EXPECT_FALSE(found.isEmpty()) << "no main window shows\n" << said();
    if (found.isEmpty())
        return 0;
    x.WaitUntilDrawn(found.last());
    return found.last();
}

QImage ProgramJourney::shot(WindowId Window, const QString &Name)
{
    const QImage picture = x.Grab(Window);
    // Saved before the check, so that the picture of a failed one is there to look at.
    picture.save(klstest::artifactsFolder() + Prefix + QLatin1Char('-') + Name + QStringLiteral(".png"));
    QString why;
    EXPECT_TRUE(klstest::XServer::Drawn(picture, &why)) << Name.toStdString() << ": " << why.toStdString();
    return picture;
}

// Needs the socket that waitForMainWindow() stored in window.
qint64 ProgramJourney::send(const QByteArray &Command, int TimeoutMs)
{
    return kls::IpcSendCopyData(window, TKlsMainWindowLink::RemoteControlTag, Command, TimeoutMs).value_or(-1);
}

bool ProgramJourney::typeKeys(const QStringList &Keys)
{
    return x.Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + Keys);
}

QRect ProgramJourney::dragByTitleBar(WindowId Window, QPoint By)
{
    const QRect before = x.WindowGeometry(Window);
    const QPoint grip(before.left() + before.width() / 2, before.top() - 10);
    // With --sync xdotool returns once the pointer has moved, so the button is pressed on the
    // title bar and not where the pointer was before.
    auto moveTo = [&](QPoint At) {
        return x.Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(At.x()),
                          QString::number(At.y())});
    };
    EXPECT_TRUE(moveTo(grip));
    EXPECT_TRUE(x.Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 5; ++step) {
        // Multiplied before it is divided, so the rounding does not add up and the last step lands
        // exactly on By: 33 pixels go 7, 13, 20, 26, 33.
        EXPECT_TRUE(moveTo(grip + By * step / 5));
        QThread::msleep(60);
    }
    EXPECT_TRUE(x.Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QElapsedTimer timer;
    timer.start();
    // A drag that moves nothing, such as one by (0, 0), waits out the whole minute.
    while (timer.elapsed() < 60000 && x.WindowGeometry(Window) == before)
        QThread::msleep(100);
    return x.WindowGeometry(Window);
}

ProgramJourney::WindowId ProgramJourney::activeWindow() const
{
    QString out;
    if (!x.Xdotool({QStringLiteral("getactivewindow")}, &out))
        return 0;
    return out.trimmed().toUInt();
}

bool ProgramJourney::waitUntilActive(WindowId Window, int TimeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    // Looks at least once, even with a timeout of 0. A Window of 0 also matches a failed xdotool
    // call.
    while (activeWindow() != Window) {
        if (timer.elapsed() > TimeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace mainformtest
