#pragma once
// Names of the audio devices of each driver mode (0 multimedia, 1 sound-device
// library, 2 JACK) and of the mixer devices: the configuration stores every
// device as an index and a name, and finds it again by name. Nothing here
// reports an error: missing devices give empty names, -1 or zero counts.

#include <QString>

#include <QStringList>

struct TCfg;

// Finds the devices of a record on this system (ReadCfg does it for every
// record it reads): a driver mode that is not available falls back to the
// multimedia devices, each device is found by its stored name first, then
// by its stored number, and a mixer line not stored is the device's playback
// or recording destination. This lists the devices once per driver mode.
void ResolveCfgDevices(TCfg &Cfg);
// Forgets the device enumeration of the last resolution (its driver mode and counts).
void ResetCfgDeviceLists();

QString GetSndportDeviceName(int Index, bool Capture);
// Entry Index of the cached JACK driver list (filled first when empty).
QString GetAsioDriverName(int Index);
int JackDriverCount();
// Forgets the cached JACK driver list (the next use lists the drivers anew).
void ClearJackDriverCache();

QString GetPlaybackDeviceName(int Index, int Mode);
QString GetCaptureDeviceName(int Index, int Mode);
// Either list may be null. Mode 0 starts each list with the wave-mapper line;
// the counts are the numbers of real devices.
void GetAudioDeviceNames(int Mode, QStringList *CaptureList, QStringList *PlaybackList, int *PlaybackCount,
                         int *CaptureCount);

int FindSndportDevice(const QString &Name, bool Capture);
int FindAsioDriver(const QString &Name);
// Mode 0 trims Name first and answers -1 (the wave mapper) when none matches.
int FindPlaybackDevice(const QString &Name, int Mode);
int FindCaptureDevice(const QString &Name, int Mode);

QString GetMixerDeviceName(int Index);
// Exact (case-sensitive) match of the product name.
int FindMixerDevice(const QString &Name);
// The playback or recording destination of a mixer device; -1 when the
// device does not exist or cannot be opened.
int GetMixerDestination(int Device, bool Recording);
