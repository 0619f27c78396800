#pragma once
// Shuts the computer down and powers it off after a job when the user asked
// for it (the recorder's automatic shut-down, the track processors).

#include <QString>

// Asks the system to power off (not forced); false with *Error when refused.
bool ShutdownComputer(QString *Error = nullptr);
