#pragma once
// The multimedia devices' names, index order as DevNr counts them (-1 is the
// system's default device and has no entry).

#include <QStringList>

#include <memory>

QStringList MMOutputDeviceNames();
QStringList MMInputDeviceNames();
// While the returned hold lives, the names above come from one listing begun
// now in the background (null where listing is quick).
std::shared_ptr<void> HoldMMDeviceNames();
