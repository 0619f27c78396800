#pragma once
// The real program on a private X server with a window manager (openbox),
// as a user has it: started from the test's own per-user folders and driven
// with key presses and clicks; its windows found by their titles, pictures
// of them kept in the artifacts folder. Remote commands only ask how the
// program stands (whether the main window takes commands).

#include "ProgramProcess.h"

#include "support/TestSupport.h"
#include "support/XServer.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace mainformtest {

class ProgramJourney : public ::testing::Test {
protected:
    using WindowId = klstest::XServer::WindowId;

    ProgramJourney() = default;
    // On a screen of that size.
    explicit ProgramJourney(QSize Screen) : x(Screen, klstest::XServer::Manager::Openbox) {}

    void SetUp() override;
    void TearDown() override;

    QString ini() const { return dir.file(QStringLiteral("data/Klarisonic/klarisonic.ini")); }
    // The ini of a user who went through the first start once: the work
    // folders chosen, the start warning, the memory advice, the welcome and
    // the start wizard ticked off, the audio set up; More is appended.
    void writeSetUpIni(const QByteArray &More = QByteArray());
    // A stereo 16-bit WAV of a sine made by sox in the test's folder.
    QString makeTake(const QString &Name, int Seconds, int Hz = 440);

    void start(const QStringList &Arguments);
    std::string said();
    // The titles of the program's windows on the screen, for a failure message.
    std::string shown() const;
    bool running();
    // True once the program has ended within TimeoutMs.
    bool ended(int TimeoutMs);

    // The program's shown window of that title (a regular expression),
    // once it is drawn; 0 when none shows within TimeoutMs.
    WindowId waitFor(const QString &Title, int TimeoutMs = 180000);
    // The shown windows titled exactly "Klarisonic" and as large as a main
    // window (the start warning has that title too).
    QList<WindowId> mainWindows() const;
    // The main window once it takes commands (it has shown and the start is
    // through), drawn.
    WindowId waitForMainWindow();
    // Saves the picture of Window (0: the screen) as Prefix-Name.png and
    // checks it was drawn; the picture.
    QImage shot(WindowId Window, const QString &Name);
    // A remote command's result (-1 when it could not be sent).
    qint64 send(const QByteArray &Command, int TimeoutMs = 30000);

    // Keys as a user types them without clicking first: they go to the
    // window that has the keyboard focus.
    bool typeKeys(const QStringList &Keys);
    // Drags Window by its title bar (10 pixels above its client area) By
    // pixels, as a user does with the mouse; its rectangle once it moved
    // (the old one when it did not within a minute).
    QRect dragByTitleBar(WindowId Window, QPoint By);
    // Window with the manager's frame (title bar and border) around it.
    QRect frameOf(WindowId Window) const;
    // Window's frame once it is framed and holds still over several looks and
    // at least a second (the manager may place it once more after it shows,
    // the program once it is framed); the last seen after four minutes.
    QRect settledFrame(WindowId Window) const;
    // The window the manager has made active (0: none).
    WindowId activeWindow() const;
    // Waits until Window is active (true) or TimeoutMs passed.
    bool waitUntilActive(WindowId Window, int TimeoutMs = 60000) const;

    QString Prefix = QStringLiteral("journey");
    klstest::XServer x{QSize(1280, 1024), klstest::XServer::Manager::Openbox};
    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime;
    std::unique_ptr<QProcess> program;
    QString window; // the main window's socket
};

} // namespace mainformtest
