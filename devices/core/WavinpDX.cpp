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
    if (Value) {
        if (m_open)
            return;
        m_handle = wavdx::OpenHandle(Window(), DevNr(), true, Frequency(), BitsPerSample(), Channels());
        m_open = m_handle > 0;
        if (m_open)
            return;
    }
    if (m_start)
        SetStart(false);
    wavdx::CloseHandle(m_handle);
    m_open = false;
}

void TWavInpDX::DoSetStart(bool Value)
{
    m_last[0] = m_last[1] = 0;
    m_total[0] = m_total[1] = 0;
    if (Value) {
        m_start = m_handle > 0 && SndPort().Start && SndPort().Start(m_handle, m_bufferSize, -1) != 0;
    } else {
        if (m_handle > 0 && SndPort().Stop)
            SndPort().Stop(m_handle);
        m_start = false;
    }
}

void TWavInpDX::Positions(int64_t &First, int64_t &Second)
{
    if (m_start)
        wavdx::ReadTotals(m_handle, m_last, m_total);
    First = m_start ? m_total[0] : 0;
    Second = m_start ? m_total[1] : 0;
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
    return m_handle > 0 && SndPort().Read && SndPort().Read(m_handle, Buffer, Len) != 0;
}

bool TWavInpDX::Live(void *Buffer, int Len)
{
    return m_handle > 0 && SndPort().Live && SndPort().Live(m_handle, Buffer, Len) != 0;
}

void TWavInpDX::Flush()
{
    if (m_handle > 0 && SndPort().Flush)
        SndPort().Flush(m_handle);
}
