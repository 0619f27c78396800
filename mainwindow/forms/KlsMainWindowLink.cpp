/*
 * Turns messages that reach the main window's inter-process link into calls of the handlers the
 * main window assigns, and returns each handler's number as the answer. The handlers are looked up
 * when a message arrives, so they may be assigned after construction.
 */
#include "mainwindow/forms/KlsMainWindowLink.h"

#include "platform/ipc/IpcWindow.h"

#include <unistd.h>

const QString TKlsMainWindowLink::WindowClass = QStringLiteral("KlarisonicMainWindow");

TKlsMainWindowLink::TKlsMainWindowLink(QObject *Owner) : QObject(Owner), m_window(new kls::IpcWindow(this))
{
    m_window->OnMessage = [this](quint32 Msg, qint64, qint64) -> qint64 {
        switch (Msg) {
        case WM_INSTANCEHASH: return OnInstanceHash ? OnInstanceHash() : 0;
        case WM_HALT:
            if (OnHalt)
                OnHalt();
            return 0;
        default: return 0;
        }
    };
    m_window->OnCopyData = [this](quint64 Tag, const QByteArray &Bytes) -> qint64 {
        // Copy-data with another tag gets 0 and never reaches the handler.
        return Tag == RemoteControlTag && OnRemoteCommand ? OnRemoteCommand(Bytes) : 0;
    };
}

TKlsMainWindowLink::~TKlsMainWindowLink() = default;

bool TKlsMainWindowLink::Listen()
{
    return m_window->Listen(WindowClass, QString::number(::getpid()));
}

QString TKlsMainWindowLink::SocketPath() const
{
    return m_window->SocketPath();
}

QString TKlsMainWindowLink::ErrorText() const
{
    return m_window->ErrorText();
}
