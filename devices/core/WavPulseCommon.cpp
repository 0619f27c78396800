/*
 * Wraps one handle of the sound library, whose entries may be unbound, so an entry is tested
 * before it is called. Open comes first, then Start; transfers and Totals use that handle until
 * Close. Totals keeps state between calls and adds the advance since the last query, so it has to
 * be asked at least once per 2^32 counts.
 */
#include "devices/core/WavPulseCommon.h"

namespace wavdx {

bool Handle::Open(void *Window, int DevNr, bool Capture, int Frequency, int Bits, int Channels)
{
    Close();
    const TSndPortEntries &e = SndPort();
    if (!e.Open || !e.SetFormat)
        return false;
    m_handle = e.Open(Window, DevNr, Capture ? -1 : 0);
    // A handle whose format is refused is closed again, so a positive m_handle means that both
    // steps worked.
    if (m_handle > 0 && !e.SetFormat(m_handle, Frequency, Bits, Channels))
        Close();
    return m_handle > 0;
}

void Handle::Close()
{
    if (m_handle > 0 && SndPort().Close)
        SndPort().Close(m_handle);
    m_handle = 0;
}

bool Handle::Start(int BufferBytes)
{
    // Cleared together, so that the first query after a start adds the library's whole count to
    // zero.
    m_last[0] = m_last[1] = 0;
    m_total[0] = m_total[1] = 0;
    return m_handle > 0 && SndPort().Start && SndPort().Start(m_handle, BufferBytes, -1) != 0;
}

void Handle::Stop()
{
    if (m_handle > 0 && SndPort().Stop)
        SndPort().Stop(m_handle);
    m_last[0] = m_last[1] = 0;
    m_total[0] = m_total[1] = 0;
}

bool Handle::SetStarted(bool Value, int BufferBytes)
{
    if (Value)
        return Start(BufferBytes);
    Stop();
    return false;
}

void Handle::Totals(bool Started, int64_t &First, int64_t &Second)
{
    uint32_t now[2] = {0, 0};
    if (Started && m_handle > 0 && SndPort().GetPosition && SndPort().GetPosition(m_handle, &now[0], &now[1])) {
        // The 32-bit difference is the advance, also across a wrap of the library's count.
        for (int i = 0; i < 2; ++i) {
            // A count going from 4294967290 to 10 adds 16.
            m_total[i] += int64_t(uint32_t(now[i] - m_last[i]));
            m_last[i] = now[i];
        }
    }
    First = Started ? m_total[0] : 0;
    Second = Started ? m_total[1] : 0;
}

int64_t Handle::First(bool Started)
{
    int64_t first, second;
    Totals(Started, first, second);
    return first;
}

int64_t Handle::Second(bool Started)
{
    int64_t first, second;
    Totals(Started, first, second);
    return second;
}

bool Handle::Read(void *Buffer, int Len)
{
    return m_handle > 0 && SndPort().Read && SndPort().Read(m_handle, Buffer, Len) != 0;
}

bool Handle::Write(const void *Buffer, int Len)
{
    return m_handle > 0 && SndPort().Write && SndPort().Write(m_handle, Buffer, Len) != 0;
}

bool Handle::Live(void *Buffer, int Len)
{
    return m_handle > 0 && SndPort().Live && SndPort().Live(m_handle, Buffer, Len) != 0;
}

void Handle::Flush()
{
    if (m_handle > 0 && SndPort().Flush)
        SndPort().Flush(m_handle);
}

} // namespace wavdx
