#pragma once
// The real program as a separate process on a private per-user folder:
// started with the test's runtime, data and temporary folders, found through
// its main window's socket.

#include "support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace klstest {
class XServer;
}

namespace mainformtest {

// The program started from Folder with Arguments, its per-user folders
// "runtime", "data" and "tmp" of Dir (which must exist) and Qt's offscreen
// platform; boxes answer themselves with their default button and are
// written to stderr. With RealDialogs they open as in use and wait for a
// user who never comes.
std::unique_ptr<QProcess> StartProgram(const klstest::TempFolder &Dir, const QString &Folder,
                                       const QStringList &Arguments, bool RealDialogs = false);

// The same on X server Server with its real windows and boxes, as a user
// meets them; standard error is kept apart for failure messages.
std::unique_ptr<QProcess> StartProgramOn(const klstest::XServer &Server, const klstest::TempFolder &Dir,
                                         const QString &Folder, const QStringList &Arguments);

// The socket of the program's main window once other processes can find
// it; empty when the program ends or TimeoutMs passes first.
QString MainWindowOf(const QProcess &Program, int TimeoutMs = 60000);

} // namespace mainformtest
