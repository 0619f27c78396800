/*
 * Turns the device numbers and names of a configuration record into devices of this system, and
 * lists and searches device names per driver mode. ResolveCfgDevices settles the mode first,
 * because names, counts and searches depend on it, then takes the counts and resolves mixer
 * devices, mixer lines, playback and recording devices in that order. The counts and the JACK
 * driver list are kept between calls; KlsCfgFlags records whether the counts are current and for
 * which mode.
 */
#include "foundation/core/config/KlsCfgDevices.h"

#include "devices/core/JackDriverList.h"
#include "devices/core/AudioMixer.h"
#include "devices/core/MMDevices.h"
#include "devices/core/SndPortLoader.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/text/Txtrsc.h"

#include <QStringList>

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// Real devices per direction, without the wave-mapper line; they hold for
// KlsCfgFlags.DeviceListsDriverMode while DeviceListsEnumerated is set.
int g_playbackCount = 0;
int g_captureCount = 0;

TJackDriverList &jackDriverCache()
{
    static TJackDriverList list;
    return list;
}

const TJackDriverList &jackDriverList()
{
    // An empty list also means "not listed yet", so on a system without JACK drivers each call
    // lists them again.
    if (jackDriverCache().empty())
        GetAsioDriverList(jackDriverCache());
    return jackDriverCache();
}

QString multimediaName(int Index, bool Capture)
{
    // Asks for the whole list on each call, which is why fillNames and findDevice fetch it once
    // instead of looking up index by index.
    const QStringList names = Capture ? MMInputDeviceNames() : MMOutputDeviceNames();
    return Index >= 0 && Index < names.size() ? names[Index] : QString();
}

QString deviceName(int Index, int Mode, bool Capture)
{
    switch (Mode) {
    case 1: return GetSndportDeviceName(Index, Capture);
    case 2: return GetAsioDriverName(Index);
    default: return multimediaName(Index, Capture);
    }
}

// The first line of the multimedia lists: the system's default device.
QString waveMapperName()
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsgeneral.txr"));
    return texts.GetText(QStringLiteral("WaveMapper")).left(99);
}

// Counts up to the first empty name, so a device behind an empty name is neither listed nor
// counted. In mode 0 two devices give three lines but a count of 2: line i + 1 is device i.
void fillNames(int Mode, bool Capture, QStringList *List, int *Count, const QString &WaveMapper)
{
    if (List)
        List->clear();
    if (List && Mode == 0)
        List->append(WaveMapper);
    // One listing serves every index of the multimedia devices.
    const QStringList mm = Mode == 0 ? (Capture ? MMInputDeviceNames() : MMOutputDeviceNames()) : QStringList();
    int n = 0;
    for (;; ++n) {
        const QString name = Mode == 0 ? (n < mm.size() ? mm[n] : QString()) : deviceName(n, Mode, Capture);
        if (name.isEmpty())
            break;
        if (List)
            List->append(name);
    }
    if (Count)
        *Count = n;
}

int findDevice(const QString &Name, int Mode, bool Capture)
{
    if (Mode == 1)
        return FindSndportDevice(Name, Capture);
    if (Mode == 2)
        return FindAsioDriver(Name);
    const QString name = Name.trimmed();
    if (name.isEmpty())
        return -1;
    const QStringList names = Capture ? MMInputDeviceNames() : MMOutputDeviceNames();
    // Stops at the first empty name as fillNames does, so that a match lies below the count made
    // there.
    for (int i = 0; i < names.size() && !names[i].isEmpty(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Enumerates the device lists for Mode when not yet done for it.
void enumerateDevices(int Mode)
{
    if (KlsCfgFlags.DeviceListsEnumerated && KlsCfgFlags.DeviceListsDriverMode == Mode)
        return;
    // Null lists ask for the counts only, which spares reading the wave-mapper text.
    GetAudioDeviceNames(Mode, nullptr, nullptr, &g_playbackCount, &g_captureCount);
    KlsCfgFlags.DeviceListsEnumerated = true;
    KlsCfgFlags.DeviceListsDriverMode = quint8(Mode);
}

// A stored device: its name wins over its number.
int resolveDevice(const QString &Name, int Stored, int Mode, bool Capture, int Count)
{
    // With 3 devices, an unknown name and stored number 5, the result is 0. A stored -1 stays -1
    // in mode 0 and becomes 0 in the other modes. With no devices at all the result can still be
    // 0, so 0 does not prove that a device exists.
    int device = Name.isEmpty() ? -1 : findDevice(Name, Mode, Capture);
    if (device < 0)
        device = Stored;
    if (device >= Count)
        device = 0;
    // With the multimedia devices, -1 stands for the wave mapper.
    if (device < 0 && Mode != 0)
        device = 0;
    return device;
}

void resolveMixerDevice(const QString &Name, int32_t &Device)
{
    // A negative number is raised to 0, but there is no upper limit here; mixerDestinations checks
    // the number against the device count before opening.
    const int device = Name.isEmpty() ? -1 : FindMixerDevice(Name);
    Device = std::max(device < 0 ? Device : device, 0);
}

// The playback and recording destinations of a mixer device from one
// opening of it; -1 each when the device does not exist or cannot be opened.
std::pair<int, int> mixerDestinations(int Device)
{
    if (Device < 0 || Device >= MixerDeviceCount())
        return {-1, -1};
    TAudioMixer mixer;
    mixer.SetDevNr(Device);
    if (!mixer.Open())
        return {-1, -1};
    const std::pair<int, int> result{mixer.DestinationPlayIndex(), mixer.DestinationRecordIndex()};
    mixer.Close();
    return result;
}

// A mixer line not stored is the device's playback or recording destination;
// one device serving both sides is opened once for both.
void resolveMixerLines(TCfg &C)
{
    // When only one line is missing, or the devices differ, each missing line is looked up
    // separately below and a stored line is kept.
    if (C.MixerLine < 0 && C.MixerRecorderLine < 0 && C.MixerDevice == C.MixerRecorderDevice) {
        std::tie(C.MixerLine, C.MixerRecorderLine) = mixerDestinations(C.MixerDevice);
        return;
    }
    if (C.MixerLine < 0)
        C.MixerLine = GetMixerDestination(C.MixerDevice, false);
    if (C.MixerRecorderLine < 0)
        C.MixerRecorderLine = GetMixerDestination(C.MixerRecorderDevice, true);
}

} // namespace

void ResolveCfgDevices(TCfg &C)
{
    int mode = C.DriverMode;
    if (mode == 1) {
        // Without the library, or without a sound server behind it, there is
        // no sound-device driver model.
        int32_t playback = 0, capture = 0;
        const bool bound = LoadSndPortLibrary();
        // The order of the tests matters: GetNumDevices is a pointer that is only called once the
        // library is bound. Capture devices alone are enough to keep mode 1.
        if (!bound || !SndPort().GetNumDevices(&playback, &capture) || playback + capture == 0) {
            UnloadSndPortLibrary();
            mode = 0;
        }
    } else if (mode == 2 && JackDriverCount() == 0) {
        mode = 0;
    }
    // A fallback is written into the record, so the names stored later are looked up in the mode
    // really used.
    C.DriverMode = uint8_t(mode);
    // Has to precede the resolveDevice calls, which take its counts as their limits.
    enumerateDevices(mode);
    resolveMixerDevice(C.MixerDeviceStr, C.MixerDevice);
    resolveMixerDevice(C.MixerRecorderDeviceStr, C.MixerRecorderDevice);
    // Needs the mixer numbers settled by the two calls before it, since it opens the devices by
    // number.
    resolveMixerLines(C);
    C.PlaybackDevice = resolveDevice(C.PlaybackDeviceStr, C.PlaybackDevice, mode, false, g_playbackCount);
    C.RecorderDevice = resolveDevice(C.RecorderDeviceStr, C.RecorderDevice, mode, true, g_captureCount);
    C.DevicesResolved = true;
}

// Leaves the JACK driver list alone; listing those drivers anew also takes ClearJackDriverCache.
void ResetCfgDeviceLists()
{
    KlsCfgFlags.DeviceListsEnumerated = false;
    KlsCfgFlags.DeviceListsDriverMode = 0;
    g_playbackCount = g_captureCount = 0;
}

QString GetSndportDeviceName(int Index, bool Capture)
{
    const auto info = Capture ? SndPort().GetCapDeviceInfo : SndPort().GetDeviceInfo;
    // The pointer is null while the library is not bound; the empty name then reads as "no such
    // device".
    if (!info)
        return {};
    // The call is told 100 bytes of a zeroed 101, so the last byte remains as the terminator.
    char buf[101] = {};
    if (!info(Index, buf, 100, nullptr, 0))
        return {};
    return QString::fromUtf8(buf);
}

QString GetAsioDriverName(int Index)
{
    const auto &list = jackDriverList();
    return Index >= 0 && Index < int(list.size()) ? list[size_t(Index)].Name : QString();
}

int JackDriverCount()
{
    return int(jackDriverList().size());
}

void ClearJackDriverCache()
{
    jackDriverCache().clear();
}

QString GetPlaybackDeviceName(int Index, int Mode)
{
    return deviceName(Index, Mode, false);
}

QString GetCaptureDeviceName(int Index, int Mode)
{
    return deviceName(Index, Mode, true);
}

void GetAudioDeviceNames(int Mode, QStringList *CaptureList, QStringList *PlaybackList, int *PlaybackCount,
                         int *CaptureCount)
{
    // Both lists start with the same line; its text file is read once.
    const QString waveMapper = Mode == 0 && (CaptureList || PlaybackList) ? waveMapperName() : QString();
    fillNames(Mode, true, CaptureList, CaptureCount, waveMapper);
    fillNames(Mode, false, PlaybackList, PlaybackCount, waveMapper);
}

int FindSndportDevice(const QString &Name, bool Capture)
{
    int32_t playback = 0, capture = 0;
    // Tests the pointer before calling through it, so a search without the library ends as "not
    // found".
    if (!SndPort().GetNumDevices || !SndPort().GetNumDevices(&playback, &capture))
        return -1;
    const int count = Capture ? capture : playback;
    for (int i = 0; i < count; ++i)
        if (GetSndportDeviceName(i, Capture).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int FindAsioDriver(const QString &Name)
{
    const auto &list = jackDriverList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int FindPlaybackDevice(const QString &Name, int Mode)
{
    return findDevice(Name, Mode, false);
}

int FindCaptureDevice(const QString &Name, int Mode)
{
    return findDevice(Name, Mode, true);
}

QString GetMixerDeviceName(int Index)
{
    return MixerDeviceName(Index);
}

int FindMixerDevice(const QString &Name)
{
    // Of several devices with the same name the first is found, and resolveMixerDevice then
    // prefers it to the stored number.
    const int count = MixerDeviceCount();
    for (int i = 0; i < count; ++i)
        if (MixerDeviceName(i) == Name)
            return i;
    return -1;
}

int GetMixerDestination(int Device, bool Recording)
{
    // Opens the device for both destinations and drops one; for both of one device,
    // mixerDestinations saves the second opening.
    const auto [play, record] = mixerDestinations(Device);
    return Recording ? record : play;
}
