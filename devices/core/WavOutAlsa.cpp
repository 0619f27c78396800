#include "devices/core/WavOutAlsa.h"

#include "platform/alsa/MMPcm.h"
#include "platform/core/RingCopy.h"

#include <algorithm>

namespace {
constexpr int kMinRing = 6000;
constexpr int kMaxRing = 6000000;
// How far past what the output could still replace a rewrite begins.
constexpr int kRewriteMarginMs = 5;
} // namespace

TWavOutAlsa::TWavOutAlsa(QObject *Owner) : TWavOut(Owner)
{
    m_ringSize = m_bufferSize;
    m_threshold = m_bufferSize;
}

TWavOutAlsa::~TWavOutAlsa()
{
    ShutDown();
}

void TWavOutAlsa::SetBufferSize(int Value)
{
    if (m_open)
        return;
    Value = std::clamp(Value, kMinRing, kMaxRing);
    Value -= Value % FrameSize();
    m_ringSize = Value;
    m_bufferSize = Value;
    // A larger ring raises a lower threshold with it; a threshold above a
    // smaller ring stays, since a full ring starts playback anyway.
    if (m_threshold < Value)
        SetPreProcessLimit(Value);
}

void TWavOutAlsa::SetPreProcessLimit(int Value)
{
    if (m_open || Value < kMinRing)
        return;
    Value -= Value % FrameSize();
    m_threshold = std::min(Value, m_bufferSize);
}

int TWavOutAlsa::GetPreProcessLimit()
{
    return m_threshold;
}

int64_t TWavOutAlsa::GetPreProcess()
{
    const int64_t queued = m_written - m_played;
    return m_open && queued > 0 ? queued : 0;
}

void TWavOutAlsa::SetOpen(bool Value)
{
    if (Value) {
        if (m_open)
            return;
        m_written = m_played = m_queuedEnd = 0;
        m_start = m_playing = m_armed = false;
        WAVEFORMATEXTENSIBLE wf;
        GetWaveFormatEx(wf);
        const kls::mm::PcmFormat f{int(wf.Format.nSamplesPerSec), wf.Format.wBitsPerSample, wf.Format.nChannels};
        m_out = kls::mm::CurrentPcmBackend().OpenOutput(DevNr(), f);
        if (!m_out)
            return;
        m_out->Reset();
        m_out->SetWritten(0);
        m_ring.assign(size_t(m_ringSize), silence());
        m_open = true;
    } else {
        if (m_start)
            SetStart(false);
        m_out.reset();
        m_ring = {};
        m_playing = m_armed = false;
        m_open = false;
    }
}

void TWavOutAlsa::DoSetStart(bool Value)
{
    if (Value) {
        if (!m_open || m_start)
            return;
        SetEmpty(true);
        m_written = m_played = m_queuedEnd = 0;
        m_out->SetWritten(0);
        m_start = true;
        m_armed = true;
    } else {
        if (!m_open || !m_start)
            return;
        UpdatePosition();
        m_out->Reset();
        m_start = m_playing = m_armed = false;
        SetEmpty(true);
    }
}

bool TWavOutAlsa::UpdatePosition()
{
    if (!m_open)
        return false;
    if (!m_start) {
        m_played = 0;
    } else {
        m_played = m_playing ? m_out->Position() : 0;
        if (m_armed && GetPreProcess() >= m_threshold)
            StartPlaying();
    }
    return m_written < m_played;
}

void TWavOutAlsa::StartPlaying()
{
    if (!m_open || !m_start)
        return;
    if (m_out->Play(m_ring.data(), m_ringSize)) {
        m_armed = false;
        m_playing = true;
    }
}

int64_t TWavOutAlsa::GetByteCount()
{
    UpdatePosition();
    return m_played;
}

int64_t TWavOutAlsa::GetBufferByteCount()
{
    return m_written;
}

bool TWavOutAlsa::Write(const void *Buffer, int Len)
{
    if (!m_open || !Buffer || Len <= 0 || Len > m_ringSize)
        return false;
    UpdatePosition();
    if (Len + GetPreProcess() >= m_ringSize) {
        if (m_armed)
            StartPlaying();
        return false;
    }
    if (m_playing && m_written >= m_queuedEnd) {
        // After running dry the output plays silence; what comes now plays
        // from where the sound system takes the ring next, not a lap later.
        // (Behind what was queued, after a rewrite, it replaces that.)
        const int64_t taken = m_out->Taken();
        if (m_written < taken)
            m_written = taken;
    }
    const int64_t from = m_written, queued = m_queuedEnd;
    kls::RingWrite(m_ring.data(), m_ringSize, m_written, Buffer, Len);
    m_written += Len;
    m_queuedEnd = std::max(m_queuedEnd, m_written);
    m_out->SetWritten(m_queuedEnd);
    // Written anew after a rewrite: an output that sent it already replaces it.
    if (from < queued)
        m_out->Rewritten(from, m_written);
    return true;
}

int64_t TWavOutAlsa::GetRewriteLimit()
{
    if (!m_open || !m_start)
        return m_written;
    if (!m_playing)
        return 0;
    // The sound system may begin its next copy meanwhile: what lies past
    // that is safe to replace.
    int64_t margin = int64_t(Frequency()) * FrameSize() * kRewriteMarginMs / 1000;
    margin -= margin % std::max(1, FrameSize());
    const int64_t limit = m_out->Replaceable() + margin;
    return std::min(limit, m_written);
}

bool TWavOutAlsa::Rewrite(int64_t At)
{
    // The limit's margin covers the time since the caller asked for it:
    // here what the output can still replace is the bound.
    const int64_t reach =
        m_open && m_start && m_playing ? std::min(m_out->Replaceable(), m_written) : GetRewriteLimit();
    if (At < reach || At > m_written || At % std::max(1, FrameSize()) != 0)
        return false;
    m_written = At;
    return true;
}

bool TWavOutAlsa::Live(void *Buffer, int Len)
{
    if (Len < 1 || !Buffer || GetPreProcess() < Len)
        return false;
    UpdatePosition();
    int at = int(m_played % m_ringSize);
    at -= at % FrameSize();
    kls::RingRead(m_ring.data(), m_ringSize, at, Buffer, Len);
    return true;
}

void TWavOutAlsa::Flush()
{
    if (m_open && !m_playing && !UpdatePosition())
        StartPlaying();
}

uint8_t TWavOutAlsa::silence() const
{
    // 8-bit samples are unsigned: their silence is 128, not 0.
    return BitsPerSample() / 8 == 1 ? 0x80 : 0;
}

bool TWavOutAlsa::GetEmpty()
{
    return UpdatePosition();
}

void TWavOutAlsa::SetEmpty(bool Value)
{
    if (Value)
        std::fill(m_ring.begin(), m_ring.end(), silence());
}
