#pragma once
// The ALSA simple mixer on one control device as a mixer device. The "alsa"
// backend opens "hw:N" for card N; tests open a sound server's control device.

#include "platform/alsamixer/MixerLayer.h"

namespace kls::mixer {

// Null when the control device cannot be opened. Its product name is CtlName.
std::unique_ptr<MixerDevice> OpenAlsaMixer(const std::string &CtlName);

} // namespace kls::mixer
