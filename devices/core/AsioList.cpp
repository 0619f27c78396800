/*
 * Replaces the caller's list with the current ASIO backend's drivers, names and paths cut to 511
 * characters.
 */
#include "devices/core/AsioList.h"

#include "platform/jack/AsioDriver.h"

void GetAsioDriverList(TJackDriverList &List)
{
    List.clear();
    for (const auto &d : kls::asio::CurrentAsioBackend().ListDrivers())
        List.push_back({QString::fromStdString(d.Name).left(511), QString::fromStdString(d.Path).left(511)});
}
