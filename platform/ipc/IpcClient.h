#pragma once
// The sending side: finding the windows of a class and sending, posting or
// copying data to one of them. A window is named by the path of its socket.
// A send waits for the answer at most the time-out and serves this thread's
// own windows meanwhile; a window that does not answer in time, has gone or
// belongs to another user counts as gone (no result).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kls {

// How long a send waits for its answer before the window counts as gone.
constexpr int IpcSendTimeoutMs = 5000;

// The sockets of the living windows of ClassName, by name. Sockets whose
// process has gone are removed on the way; one of a living process that
// does not serve is kept and listed.
QStringList FindIpcWindows(const QString &ClassName);

// Sends a message and returns the window's answer.
std::optional<qint64> IpcSendMessage(const QString &Window, quint32 Msg, qint64 Param1, qint64 Param2,
                                     int TimeoutMs = IpcSendTimeoutMs);

// Sends data with a tag (the classic copy-data message) and returns the
// window's answer. At most IpcMaxBytes.
std::optional<qint64> IpcSendCopyData(const QString &Window, quint64 Tag, const QByteArray &Bytes,
                                      int TimeoutMs = IpcSendTimeoutMs);

// Posts a message without waiting for it to be handled; true when it was
// handed to the window.
bool IpcPostMessage(const QString &Window, quint32 Msg, qint64 Param1, qint64 Param2);

} // namespace kls
