#pragma once
// Where the sockets of windows and pipes live: $XDG_RUNTIME_DIR/klarisonic/
// (without a runtime folder, the temporary folder + "klarisonic-<uid>/").
// Only the user may enter it: it is created 0700, and a folder that is a
// link, belongs to someone else or lets group or others in is not used.

#include <QString>

namespace kls {

// The text of errno's current value, for the error texts of the folder and
// the sockets.
QString IpcErrnoText();

// The folder's path, ending in "/"; not checked.
QString IpcFolderPath();

// Creates the folder (0700) when it is missing; true when it is fit for use.
// ErrorText, when given, says why it is not.
bool EnsureIpcFolder(QString *ErrorText = nullptr);

// File name of a window's socket: ClassName, or ClassName + "." + Id. Empty
// when either would not stay a plain file name in the folder.
QString IpcWindowSocketName(const QString &ClassName, const QString &Id = QString());

// Whether a socket file name is that of a window of ClassName (the class
// itself or the class followed by "." and an id; case counts).
bool IpcNameIsOfClass(const QString &FileName, const QString &ClassName);

// The socket that stands for the named pipe "\\.\pipe\NAME": the folder +
// NAME. Empty when PipeName is not of that form or NAME would leave the
// folder.
QString PipeSocketPath(const QString &PipeName);

} // namespace kls
