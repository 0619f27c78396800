#pragma once
// Process-wide helpers: the version text and a wait that holds a busy
// main-thread loop below a CPU share.

#include <QString>

// "6.50": major, ".", minor with two digits.
QString GetVersionText();

// Called once per step of a long main-thread loop: pauses so that the loop
// uses about Percent per cent of the CPU, measured over periods of Period ms,
// with no single pause longer than MaxPause ms. Percent 100 or more only
// yields for 1 ms; Percent 0 counts as 1. One thread only.
void ThrottleSleep(quint32 Period, quint32 MaxPause, quint32 Percent);
