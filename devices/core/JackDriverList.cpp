/*
 * Copies the driver backend's current listing into the caller's list, cutting names and paths to
 * 511 characters.
 */
#include "devices/core/JackDriverList.h"

#include "platform/jack/AudioDriver.h"

void GetAsioDriverList(TJackDriverList &List)
{
    List.clear();
    for (const auto &d : kls::jackio::CurrentDriverBackend().ListDrivers())
        List.push_back({QString::fromStdString(d.Name).left(511), QString::fromStdString(d.Path).left(511)});
}
