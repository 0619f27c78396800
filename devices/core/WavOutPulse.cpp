/*
 * Forwards playback to one library handle, m_handle. The buffer size can change only while closed,
 * is handed over at start and doubles as the pre-process limit. Positions come from the handle's
 * running totals, of which the first is what was played and the second what was written.
 */
#include "devices/core/WavOutPulse.h"

#include "devices/core/WavPulseCommon.h"

#include <algorithm>

TWavOutPulse::TWavOutPulse(QObject *Owner) : TWavOut(Owner) {}

TWavOutPulse::~TWavOutPulse()
{
    // Called here because virtual calls made from the base destructor would no longer reach this
    // class's overrides.
    ShutDown();
}

void TWavOutPulse::SetOpen(bool Value)
{
    SwitchOpen(
        Value, [this] { return m_handle.Open(Window(), DevNr(), false, Frequency(), BitsPerSample(), Channels()); },
        [this] { m_handle.Close(); });
}

void TWavOutPulse::DoSetStart(bool Value)
{
    m_start = m_handle.SetStarted(Value, m_bufferSize);
}

void TWavOutPulse::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value; // the library rounds
}

int64_t TWavOutPulse::GetByteCount()
{
    return m_handle.First(m_start);
}

int64_t TWavOutPulse::GetBufferByteCount()
{
    return m_handle.Second(m_start);
}

int64_t TWavOutPulse::GetPreProcess()
{
    int64_t played, written;
    m_handle.Totals(m_start, played, written);
    // A cursor past the written end counts as no backlog: 500 played of 400 written gives 0.
    return std::max<int64_t>(written - played, 0);
}

bool TWavOutPulse::Write(const void *Buffer, int Len)
{
    return m_handle.Write(Buffer, Len);
}

bool TWavOutPulse::Live(void *Buffer, int Len)
{
    return m_handle.Live(Buffer, Len);
}

void TWavOutPulse::Flush()
{
    m_handle.Flush();
}

int TWavOutPulse::GetPreProcessLimit()
{
    return m_bufferSize;
}

void TWavOutPulse::SetPreProcessLimit(int) {}

// Dry: the play cursor has gone past everything written (the ring then
// repeats old bytes).
bool TWavOutPulse::GetEmpty()
{
    int64_t played, written;
    m_handle.Totals(m_start, played, written);
    return m_start && played > written;
}

void TWavOutPulse::SetEmpty(bool) {}
