#include "devices/core/WavoutDX.h"

#include "devices/core/WavDXCommon.h"

TWavOutDX::TWavOutDX(QObject *Owner) : TWavOut(Owner) {}

TWavOutDX::~TWavOutDX()
{
    ShutDown();
}

void TWavOutDX::SetOpen(bool Value)
{
    if (Value) {
        if (m_open)
            return;
        m_handle = wavdx::OpenHandle(Window(), DevNr(), false, Frequency(), BitsPerSample(), Channels());
        m_open = m_handle > 0;
        if (m_open)
            return;
    }
    if (m_start)
        SetStart(false);
    wavdx::CloseHandle(m_handle);
    m_open = false;
}

void TWavOutDX::DoSetStart(bool Value)
{
    m_last[0] = m_last[1] = 0;
    m_total[0] = m_total[1] = 0;
    if (Value) {
        // -1: a ring that keeps playing without the focus.
        m_start = m_handle > 0 && SndPort().Start && SndPort().Start(m_handle, m_bufferSize, -1) != 0;
    } else {
        if (m_handle > 0 && SndPort().Stop)
            SndPort().Stop(m_handle);
        m_start = false;
    }
}

void TWavOutDX::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value; // the library rounds
}

void TWavOutDX::Positions(int64_t &First, int64_t &Second)
{
    if (m_start)
        wavdx::ReadTotals(m_handle, m_last, m_total);
    First = m_start ? m_total[0] : 0;
    Second = m_start ? m_total[1] : 0;
}

int64_t TWavOutDX::GetByteCount()
{
    int64_t a, b;
    Positions(a, b);
    return a;
}

int64_t TWavOutDX::GetBufferByteCount()
{
    int64_t a, b;
    Positions(a, b);
    return b;
}

int64_t TWavOutDX::GetPreProcess()
{
    int64_t a, b;
    Positions(a, b);
    return b - a;
}

bool TWavOutDX::Write(const void *Buffer, int Len)
{
    return m_handle > 0 && SndPort().Write && SndPort().Write(m_handle, Buffer, Len) != 0;
}

bool TWavOutDX::Live(void *Buffer, int Len)
{
    return m_handle > 0 && SndPort().Live && SndPort().Live(m_handle, Buffer, Len) != 0;
}

void TWavOutDX::Flush()
{
    if (m_handle > 0 && SndPort().Flush)
        SndPort().Flush(m_handle);
}

int TWavOutDX::GetPreProcessLimit()
{
    return m_bufferSize;
}

void TWavOutDX::SetPreProcessLimit(int) {}

bool TWavOutDX::GetEmpty()
{
    return true; // the library cannot tell; callers watch PreProcess
}

void TWavOutDX::SetEmpty(bool) {}
