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
    if (Value) {
        m_start = m_handle.Start(m_bufferSize);
    } else {
        m_handle.Stop();
        m_start = false;
    }
}

int64_t TWavInpDX::GetByteCount()
{
    int64_t a, b;
    Positions(a, b);
    return a;
}

int64_t TWavInpDX::GetBufferByteCount()
{
    int64_t a, b;
    Positions(a, b);
    return b;
}

bool TWavInpDX::Read(void *Buffer, int Len)
{
    return m_handle.Valid() && SndPort().Read && SndPort().Read(m_handle.Value(), Buffer, Len) != 0;
}

bool TWavInpDX::Live(void *Buffer, int Len)
{
    return m_handle.Valid() && SndPort().Live && SndPort().Live(m_handle.Value(), Buffer, Len) != 0;
}

void TWavInpDX::Flush()
{
    if (m_handle.Valid() && SndPort().Flush)
        SndPort().Flush(m_handle.Value());
}
