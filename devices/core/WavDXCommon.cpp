/*
 * Opens and closes handles of the run-time bound library and extends its 32-bit counters to 64
 * bits. OpenHandle relies on CloseHandle zeroing the variable, so a refused format also ends in 0.
 */
#include "devices/core/WavDXCommon.h"

namespace wavdx {

int OpenHandle(void *Window, int DevNr, bool Capture, int Frequency, int Bits, int Channels)
{
    const TSndPortEntries &e = SndPort();
    if (!e.Open || !e.SetFormat)
        return 0;
    int handle = e.Open(Window, DevNr, Capture ? -1 : 0);
    if (handle > 0 && !e.SetFormat(handle, Frequency, Bits, Channels))
        CloseHandle(handle);
    return handle > 0 ? handle : 0;
}

void CloseHandle(int &Handle)
{
    if (Handle > 0 && SndPort().Close)
        SndPort().Close(Handle);
    Handle = 0;
}

void ReadTotals(int Handle, uint32_t (&Last)[2], int64_t (&Total)[2])
{
    uint32_t now[2] = {0, 0};
    if (Handle <= 0 || !SndPort().GetPosition || !SndPort().GetPosition(Handle, &now[0], &now[1]))
        return;
    // The 32-bit difference is the advance, also across a wrap of the library's count.
    for (int i = 0; i < 2; ++i) {
        // From Last 0xFFFFFFF0 to now 0x10 the unsigned difference is 0x20, so 32 is added.
        Total[i] += int64_t(uint32_t(now[i] - Last[i]));
        Last[i] = now[i];
    }
}

} // namespace wavdx
