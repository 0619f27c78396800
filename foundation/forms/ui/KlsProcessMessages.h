#pragma once
// A wait that keeps the windows alive: a window's long loop on the main
// thread lets the pending events through, then sleeps.

#include <QtGlobal>

// Handles every pending event of the application, then sleeps the given
// time (0: no sleep).
void ProcessMessagesAndSleep(quint16 Milliseconds);
