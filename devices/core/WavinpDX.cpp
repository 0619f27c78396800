/*
 * Records through one device handle. Opening, starting, reading and the position queries go to
 * m_handle, while m_delivered counts the bytes handed out since the last DoSetStart(), so the
 * frames not yet read can be worked out.
 */
#include "devices/core/WavinpDX.h"

#include "devices/core/WavDXCommon.h"

TWavInpDX::TWavInpDX(QObject *Owner) : TWavInp(Owner)
{
    m_bufferSize = 0;
}

TWavInpDX::~TWavInpDX()
{
    ShutDown();
}

void TWavInpDX::SetBufferSize(int Value)
{
    // Rounded down to whole frames, so with 4-byte frames 1003 becomes 1000. An open device keeps
    // its size.
    if (!m_open)
        m_bufferSize = Value - Value % FrameSize();
}

void TWavInpDX::SetOpen(bool Value)
{
    SwitchOpen(
        Value, [this] { return m_handle.Open(Window(), DevNr(), true, Frequency(), BitsPerSample(), Channels()); },
        [this] { m_handle.Close(); });
}

void TWavInpDX::DoSetStart(bool Value)
{
    m_delivered = 0;
    m_start = m_handle.SetStarted(Value, m_bufferSize);
}

int64_t TWavInpDX::GetByteCount()
{
    return m_handle.First(m_start);
}

int64_t TWavInpDX::GetBufferByteCount()
{
    return m_handle.Second(m_start);
}

bool TWavInpDX::Read(void *Buffer, int Len)
{
    if (!m_handle.Read(Buffer, Len))
        return false;
    m_delivered += Len;
    return true;
}

int64_t TWavInpDX::GetOverrunFrames()
{
    // Bytes become frames.
    return (m_handle.Second(m_start) - m_delivered) / FrameSize();
}

bool TWavInpDX::Live(void *Buffer, int Len)
{
    return m_handle.Live(Buffer, Len);
}

void TWavInpDX::Flush()
{
    m_handle.Flush();
}
