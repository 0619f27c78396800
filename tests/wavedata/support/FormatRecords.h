#pragma once
// Format records for the tests of savers and save paths: a PCM or float
// choice as the save dialog hands it on, and a compressed format as the
// compression layer lists it.

#include "platform/compression/WaveFormat.h"

#include <cstdint>

namespace formatrecords {

// A plain or extensible PCM/float format (extensible: SubFormat names the coding).
WAVEFORMATEXTENSIBLE PcmChoice(uint16_t Tag, int Channels, int Rate, int Bits, const TGuid &SubFormat = {});

// The compression layer's own format of a tag for a rate and channel count
// (and bits when not 0); tag 0 when it has none.
TWaveFormatRecord AcmFormat(uint16_t Tag, int Channels, int Rate, int Bits = 0);

} // namespace formatrecords
