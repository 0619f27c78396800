/*
 * Capture calls are passed to a wavdx handle; this class adds whole-frame buffer sizes and a tally
 * of bytes handed out, from which lost frames are worked out.
 */
#include "devices/core/WavInpPulse.h"

#include "devices/core/WavPulseCommon.h"

TWavInpPulse::TWavInpPulse(QObject *Owner) : TWavInp(Owner)
{
    m_bufferSize = 0;
}

TWavInpPulse::~TWavInpPulse()
{
    ShutDown();
}

void TWavInpPulse::SetBufferSize(int Value)
{
    // Rounds down to whole frames: with 4-byte frames 1001 becomes 1000. An open device keeps its
    // size.
    if (!m_open)
        m_bufferSize = Value - Value % FrameSize();
}

void TWavInpPulse::SetOpen(bool Value)
{
    SwitchOpen(
        Value, [this] { return m_handle.Open(Window(), DevNr(), true, Frequency(), BitsPerSample(), Channels()); },
        [this] { m_handle.Close(); });
}

void TWavInpPulse::DoSetStart(bool Value)
{
    m_delivered = 0;
    m_start = m_handle.SetStarted(Value, m_bufferSize);
}

int64_t TWavInpPulse::GetByteCount()
{
    return m_handle.First(m_start);
}

int64_t TWavInpPulse::GetBufferByteCount()
{
    return m_handle.Second(m_start);
}

bool TWavInpPulse::Read(void *Buffer, int Len)
{
    if (!m_handle.Read(Buffer, Len))
        return false;
    // Only successful reads count, or GetOverrunFrames would miss losses.
    m_delivered += Len;
    return true;
}

int64_t TWavInpPulse::GetOverrunFrames()
{
    return (m_handle.Second(m_start) - m_delivered) / FrameSize();
}

bool TWavInpPulse::Live(void *Buffer, int Len)
{
    return m_handle.Live(Buffer, Len);
}

void TWavInpPulse::Flush()
{
    m_handle.Flush();
}
