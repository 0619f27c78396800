#pragma once
// Shuts the computer down and powers it off after a job when the user asked
// for it (the recorder's automatic shut-down, the track processors).

#include <QString>

// Asks the system to power off (not forced); false with *Error when refused.
bool ShutdownComputer(QString *Error = nullptr);

// Set just before a power-off that a finished job asked for: from then on
// nobody is there to answer a save question, so unsaved changes are kept
// (never discarded on the user's behalf).
bool ComputerShuttingDown();
void SetComputerShuttingDown(bool Value);
