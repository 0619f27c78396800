#pragma once
// One device handle of the sound-device library, shared by its playback and
// capture devices: open with the format, start and stop the ring, the
// transfers, and the two running totals extended from the library's 32 bits
// to 64.

#include "devices/core/SndPortLoader.h"

#include <cstdint>

namespace wavdx {

class Handle {
public:
    ~Handle() { Close(); }
    // A library handle with the format; false (and no handle) when anything fails.
    bool Open(void *Window, int DevNr, bool Capture, int Frequency, int Bits, int Channels);
    void Close();
    // Starts the ring (-1: one that keeps playing without the focus); the totals restart.
    bool Start(int BufferBytes);
    void Stop();
    // Start (Value) or Stop; whether the ring now runs.
    bool SetStarted(bool Value, int BufferBytes);
    // Played/captured and written/read since the start; 0 while not Started.
    void Totals(bool Started, int64_t &First, int64_t &Second);
    int64_t First(bool Started);
    int64_t Second(bool Started);
    // The transfers; false (nothing done) without a handle or the export.
    bool Read(void *Buffer, int Len);
    bool Write(const void *Buffer, int Len);
    bool Live(void *Buffer, int Len);
    void Flush();

private:
    int m_handle = 0;
    uint32_t m_last[2] = {0, 0};
    int64_t m_total[2] = {0, 0};
};

} // namespace wavdx
