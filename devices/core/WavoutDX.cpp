/*
 * Plays through one device handle that is opened, started, written and asked for its positions.
 * The totals of bytes played and written give both the backlog still to be heard and the test for
 * having run dry.
 */
#include "devices/core/WavoutDX.h"

#include "devices/core/WavDXCommon.h"

#include <algorithm>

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
    m_start = m_handle.SetStarted(Value, m_bufferSize);
}

void TWavOutDX::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value; // the library rounds
}

int64_t TWavOutDX::GetByteCount()
{
    return m_handle.First(m_start);
}

int64_t TWavOutDX::GetBufferByteCount()
{
    return m_handle.Second(m_start);
}

int64_t TWavOutDX::GetPreProcess()
{
    int64_t played, written;
    m_handle.Totals(m_start, played, written);
    // Clamped, because the play cursor can pass the written data: 5000 played and 4000 written
    // give 0, not -1000.
    return std::max<int64_t>(written - played, 0);
}

bool TWavOutDX::Write(const void *Buffer, int Len)
{
    return m_handle.Write(Buffer, Len);
}

bool TWavOutDX::Live(void *Buffer, int Len)
{
    return m_handle.Live(Buffer, Len);
}

void TWavOutDX::Flush()
{
    m_handle.Flush();
}

int TWavOutDX::GetPreProcessLimit()
{
    // The ring size is the limit, so the setter below ignores its value.
    return m_bufferSize;
}

void TWavOutDX::SetPreProcessLimit(int) {}

// Dry: the play cursor has gone past everything written (the ring then
// repeats old bytes).
bool TWavOutDX::GetEmpty()
{
    int64_t played, written;
    m_handle.Totals(m_start, played, written);
    return m_start && played > written;
}

void TWavOutDX::SetEmpty(bool) {}
