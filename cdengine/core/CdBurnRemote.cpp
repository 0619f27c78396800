/*
 * Connects the window's two callbacks on construction and leaves listening to a separate call of
 * Listen. The handlers are looked up at each message, so they may be set or exchanged after
 * construction.
 */
#include "cdengine/core/CdBurnRemote.h"

#include "cdengine/core/CdBurnCmdLine.h"
#include "platform/ipc/IpcWindow.h"

#include <QCoreApplication>

TCDBurnRemote::TCDBurnRemote(QObject *Owner) : QObject(Owner), FWindow(new kls::IpcWindow(this))
{
    FWindow->OnMessage = [](quint32 Msg, qint64, qint64) -> qint64 {
        return Msg == CDBurnRemoteUserMessage ? QCoreApplication::applicationPid() : 0;
    };
    FWindow->OnCopyData = [this](quint64 Tag, const QByteArray &Bytes) -> qint64 {
        // A known tag whose handler is not set falls through to the 0 below, like an unknown tag.
        if (Tag == CDBurnRemoteCommandLine && OnCommandLine)
            return OnCommandLine(TCDBurnCommandLine::RemoteText(Bytes));
        if (Tag == CDBurnRemoteLoadList && OnLoadList)
            return OnLoadList(TCDBurnCommandLine::RemoteListFile(Bytes));
        return 0;
    };
}

TCDBurnRemote::~TCDBurnRemote() = default;

bool TCDBurnRemote::Listen(const QString &WindowClass) { return FWindow->Listen(WindowClass); }

QString TCDBurnRemote::ErrorText() const { return FWindow->ErrorText(); }
