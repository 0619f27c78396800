/*
 * Keeps the drive table of the burn wrapper: entries start with a stock speed list, and once the
 * library is initialised, choosing a drive reads its details afresh through GetDeviceInfo.
 */
#include "cdburnfront/core/klscdbWrap.h"

void TCDBurnWrapperDevice::SetDefaultSpeeds()
{
    static const int32_t defaults[] = {1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48};
    Speeds.fill(0);
    SpeedCount = 0;
    for (int32_t s : defaults)
        Speeds[size_t(SpeedCount++)] = s;
}

void TCDBurnWrapperDevice::Clear()
{
    Name.clear();
    Caps = 0;
    SpeedCount = 0;
    Speeds.fill(0);
}

TCDBurnWrapper::TCDBurnWrapper(QObject *Owner) : QObject(Owner)
{
    for (TCDBurnWrapperDevice &d : Devices)
        d.SetDefaultSpeeds();
}

void TCDBurnWrapper::SetDeviceIndex(int Index)
{
    DeviceIndex = Index;
    if (Initialised)
        GetDeviceInfo(Index);
}

const TCDBurnWrapperDevice *TCDBurnWrapper::Device(int Index) const
{
    // Null means an index outside the table; an unused entry still gives a pointer.
    return Index >= 0 && Index < CDBurnWrapperMaxDevices ? &Devices[size_t(Index)] : nullptr;
}
