#pragma once
// Capture devices the recording-level wizard offers.

#include <QStringList>

// Clears List and adds the capture devices' names (the sound-device
// library's with DirectX, else the multimedia ones) up to the first empty
// name; returns the count.
int ListWizardCaptureDevices(bool DirectX, QStringList &List);
