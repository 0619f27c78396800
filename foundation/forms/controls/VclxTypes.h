#pragma once
// Types shared by the suite's own controls and the forms built from them.

#include <functional>

class QObject;

// An event without arguments besides its sender (OnClick, OnChange, …);
// called only when assigned.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// What a closing window does next; its close event may change it.
enum TCloseAction : int {
    caNone = 0,
    caHide = 1,
    caFree = 2,
    caMinimize = 3,
};
using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;

// Result a modal form ends with; buttons copy theirs to the form on a click.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};
