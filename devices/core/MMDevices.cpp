/*
 * Forwards each request to the PCM backend current at that moment, so no names are cached here.
 */
#include "devices/core/MMDevices.h"

#include "platform/alsa/MMPcm.h"

QStringList MMOutputDeviceNames()
{
    return kls::mm::CurrentPcmBackend().OutputDevices();
}

QStringList MMInputDeviceNames()
{
    return kls::mm::CurrentPcmBackend().InputDevices();
}

std::shared_ptr<void> HoldMMDeviceNames()
{
    return kls::mm::CurrentPcmBackend().HoldDevices();
}
