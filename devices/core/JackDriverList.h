#pragma once
// The installed JACK drivers: each reachable JACK server is one entry.

#include <QString>

#include <vector>

struct TJackDriverEntry {
    QString Name; // at most 511 characters
    QString Path;
};
using TJackDriverList = std::vector<TJackDriverEntry>;

// Empties List and fills it with the drivers that can be reached now; DevNr of
// a JACK device indexes this list.
void GetAsioDriverList(TJackDriverList &List);
