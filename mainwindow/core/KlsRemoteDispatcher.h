#pragma once
// Remote control: other programs of the same user send a command text; it
// runs on the session to the end and is answered with a result code (STATUS
// answers the value asked for). What acts on windows (EDIT in the active
// editor, SHOW and HIDE, CLOSE, EFFECT on the real-time rack) is carried out
// by the window; without one those commands are refused.

#include "foundation/core/config/KlsCmdLine.h"

#include <QByteArray>

class TKlsSession;

enum TRemoteResult : qint64 {
    // Not run: a dialog is open, another command or an editor's job is at
    // work, or a close, load or recording was refused. Nothing was changed.
    rrRefused = 0,
    rrDone = 100,
    rrUnknown = 101,
    rrMissing = 102,
    rrLoadFailed = 111,
    rrSaveFailed = 112,
    rrNoSelection = 121,
    rrEmpty = 122,
    rrBadRange = 123,
    rrNoFilter = 124,
};

class TKlsRemoteWindow {
public:
    virtual ~TKlsRemoteWindow() = default;
    // EDIT, SHOW, HIDE, CLOSE and EFFECT; a result code.
    virtual qint64 RunWindowCommand(const TKlsRemoteStruct &Rec) = 0;
    // The words the sender asked to see, shown once the answer has gone.
    virtual void ShowRemoteDebug(const TKlsRemoteStruct &Rec) = 0;
    // Around a command other than STATUS: the window shows what changed.
    virtual void RemoteCommandStarting() = 0;
    virtual void RemoteCommandDone() = 0;
};

class TKlsRemoteDispatcher {
public:
    explicit TKlsRemoteDispatcher(TKlsSession &Session, TKlsRemoteWindow *Window = nullptr);
    // The window that carries out what acts on windows; none: refused.
    void SetWindow(TKlsRemoteWindow *Window) { FWindow = Window; }

    // Runs one command text (copy-data bytes, NUL-terminated or not).
    qint64 Execute(const QByteArray &Command);

private:
    TKlsSession &FSession;
    TKlsRemoteWindow *FWindow;
};
