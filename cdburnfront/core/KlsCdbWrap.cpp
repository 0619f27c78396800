#include "cdburnfront/core/KlsCdbWrap.h"

#include "platform/core/Clock.h"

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
    // Every read takes the drive from the burning library and gives it back,
    // half a second or more each time; the start reads every drive and then
    // chooses the stored one and the command line's, all of which a query
    // answers within the main program's wait.
    const bool recent = Index >= 0 && Index < CDBurnWrapperMaxDevices && FReadAt[size_t(Index)] != 0 &&
                        kls::clock().now() - FReadAt[size_t(Index)] < 2000;
    if (Initialised && !recent)
        GetDeviceInfo(Index);
}

void TCDBurnWrapper::NoteDeviceRead(int Index)
{
    if (Index >= 0 && Index < CDBurnWrapperMaxDevices)
        FReadAt[size_t(Index)] = kls::clock().now();
}

const TCDBurnWrapperDevice *TCDBurnWrapper::Device(int Index) const
{
    return Index >= 0 && Index < CDBurnWrapperMaxDevices ? &Devices[size_t(Index)] : nullptr;
}
