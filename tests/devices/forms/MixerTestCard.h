#pragma once
// A virtual sound card of known shape for the mixer's windows.
//
// Device 0 "Test Card":
//   destination 0 "Master Out" (wave out): own line "Master Out" with a
//     stereo volume (id 1) and a mute (2); sources "Wave" (volume 3, mute 4)
//     and "Phone" (mono volume 5, on/off "Boost" 6, single select "Mode" 7
//     with items "Near", "Far").
//   destination 1 "Recording" (wave in): own line with a multiplexer (10)
//     over "Line In", "CD Audio", "Mic"; sources "CD Audio Player" (volume
//     11), "Mic" (volume 12, mute 13), "Line In" (volume 14).
// Device 1 "Second Card": one wave-out destination "Speakers" with a volume (20).
#include "platform/alsamixer/VirtualMixer.h"

namespace mixertest {

using VM = kls::mixer::VirtualMixerBackend;

std::vector<VM::Device> Cards();

// Selects the virtual mixer with Cards() for the lifetime of the object.
class VirtualCards {
public:
    VirtualCards();
    ~VirtualCards();
};

} // namespace mixertest
