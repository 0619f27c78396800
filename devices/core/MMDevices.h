#pragma once
// The multimedia devices' names, index order as DevNr counts them (-1 is the
// system's default device and has no entry).

#include <QStringList>

QStringList MMOutputDeviceNames();
QStringList MMInputDeviceNames();
