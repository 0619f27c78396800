#include "devices/core/WavoutDX.h"

#include "devices/core/WavDXCommon.h"

TWavOutDX::TWavOutDX(QObject *Owner) : TWavOut(Owner) {}

TWavOutDX::~TWavOutDX()
{
    ShutDown();
}

void TWavOutDX::SetOpen(bool Value)
{
    SwitchOpen(
        Value, [this] { return m_handle.Open(Window(), DevNr(), false, Frequency(), BitsPerSample(), Channels()); },
        [this] { m_handle.Close(); });
}

void TWavOutDX::DoSetStart(bool Value)
{
    if (Value) {
        m_start = m_handle.Start(m_bufferSize);
    } else {
        m_handle.Stop();
        m_start = false;
    }
}

void TWavOutDX::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value; // the library rounds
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
    return m_handle.Valid() && SndPort().Write && SndPort().Write(m_handle.Value(), Buffer, Len) != 0;
}

bool TWavOutDX::Live(void *Buffer, int Len)
{
    return m_handle.Valid() && SndPort().Live && SndPort().Live(m_handle.Value(), Buffer, Len) != 0;
}

void TWavOutDX::Flush()
{
    if (m_handle.Valid() && SndPort().Flush)
        SndPort().Flush(m_handle.Value());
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
