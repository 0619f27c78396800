#pragma once
// The events the windows of real-time effects give their hosts (the effects
// rack, the recorder filters): closing, with the action the window will take,
// and minimizing, which a host answers by hiding the window while the effect
// keeps running.

#include "foundation/controls/VclxTypes.h"

#include <functional>

enum TCloseAction : int {
    caNone = 0,
    caHide = 1,
    caFree = 2,
    caMinimize = 3,
};

using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;
