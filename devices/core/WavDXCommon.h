#pragma once
// Shared by the two sound-device-library devices.

#include "devices/core/sndportdll.h"

#include <cstdint>

namespace wavdx {

// Opens a library handle with the device's format; 0 when anything fails
// (the handle is closed again then).
int OpenHandle(void *Window, int DevNr, bool Capture, int Frequency, int Bits, int Channels);
void CloseHandle(int &Handle);
// Reads both running totals and extends them from 32 to 64 bits. Last and
// Total start at 0 with each start of the library's ring.
void ReadTotals(int Handle, uint32_t (&Last)[2], int64_t (&Total)[2]);

} // namespace wavdx
