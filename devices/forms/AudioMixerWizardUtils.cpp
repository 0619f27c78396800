/*
 * Collects capture device names for a choice list, either one index at a time from the
 * sound-device library or from the multimedia layer's own list.
 */
#include "devices/forms/AudioMixerWizardUtils.h"

#include "devices/core/MMDevices.h"
#include "devices/core/SndPortLoader.h"

int ListWizardCaptureDevices(bool DirectX, QStringList &List)
{
    List.clear();
    if (DirectX) {
        const TSndPortEntries &e = SndPort();
        // The entry point itself is the loop condition, so a library without it gives an empty
        // list instead of a call through null.
        for (int i = 0; e.GetCapDeviceInfo; ++i) {
            char name[101] = {}; // the library fills 100 bytes, maybe without an end mark
            if (!e.GetCapDeviceInfo(i, name, 100, nullptr, 0) || !name[0])
                break;
            List << QString::fromUtf8(name);
        }
    } else {
        for (const QString &name : MMInputDeviceNames()) {
            if (name.isEmpty())
                break;
            List << name;
        }
    }
    return int(List.size());
}
