/*
 * Playback through a JACK driver. Write and WriteFloat put samples into the host's rings and
 * advance Written; DriverSwitch takes them out for each driver buffer, resampling if the rates
 * differ, and advances Taken. Both totals only grow during a start, and their difference is what
 * is queued. Every sample also goes into a longer monitor ring, from which Live and LiveFloat read
 * back what was written a while ago.
 */
#include "devices/core/WavOutJack.h"

#include "devices/core/WavType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kMonitorExtra = 65536;
constexpr double kFloatScale = 2147483392.0; // $7FFFFF00: full scale that survives float rounding

int32_t floatToRing(float x)
{
    return int32_t(std::lrint(std::clamp(double(x), -1.0, 1.0) * kFloatScale));
}
} // namespace

TWavOutJack::TWavOutJack(QObject *Owner) : TWavOut(Owner)
{
    m_host.OnLost = [this] {
        // The stop comes first, while the host may still hold a driver. Afterwards the device
        // counts as open only if a driver is left.
        SetStart(false);
        m_open = m_host.IsOpen();
    };
}

TWavOutJack::~TWavOutJack()
{
    ShutDown();
}

void TWavOutJack::SetOpen(bool Value)
{
    SwitchOpen(Value, [this] { return m_host.Open(DevNr(), Window()); }, [this] { m_host.Close(); });
}

void TWavOutJack::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value;
}

bool TWavOutJack::ShowControlPanel()
{
    return m_open && m_host.Driver() && m_host.Driver()->ControlPanel();
}

void TWavOutJack::DoSetStart(bool Value)
{
    if (!Value) {
        // Releases the rings first; without them the write and live calls return before they touch
        // the monitor.
        m_host.Stop();
        m_monitor.clear();
        m_start = false;
    } else if (m_open && !m_start) {
        m_start = m_host.Start(this, false, Frequency(), Channels(), m_bufferSize, BitsPerSample(),
                               [this](int Index) { DriverSwitch(Index); },
                               [this] {
                                   // The extra frames keep samples readable after the play ring
                                   // has reused their place.
                                   m_monitorLen = m_host.RingLength() + kMonitorExtra;
                                   m_monitor.assign(size_t(m_host.Used()),
                                                    std::vector<int32_t>(size_t(m_monitorLen), 0));
                                   // The size matches the limit of 32 frames given to each Process
                                   // call in DriverSwitch.
                                   m_resampledBuf.assign(32, TStereoFrame{0, 0});
                                   m_resampledFill = m_resampledRead = 0;
                                   m_ranDry = false;
                               });
    }
}

int64_t TWavOutJack::GetByteCount()
{
    return m_host.ByteCount(BitsPerSample());
}

int64_t TWavOutJack::GetBufferByteCount()
{
    return 0;
}

// Frame is a running total, not an index; each ring wraps it by its own length. With a ring of
// 16384, frame 20000 goes to 3616 there, but to 20000 in the monitor of 81920.
void TWavOutJack::Store(int Channel, int64_t Frame, int32_t Value)
{
    m_host.Ring(Channel)[Frame % m_host.RingLength()] = Value;
    m_monitor[size_t(Channel)][size_t(Frame % m_monitorLen)] = Value;
}

bool TWavOutJack::Write(const void *Buffer, int Len)
{
    if (!m_open || !m_host.HasRings() || !Buffer || Len <= 0)
        return false;
    const int width = BitsPerSample() / 8;
    // The buffer holds frames of the device format: all its channels per frame.
    const int frames = Len / FrameSize();
    const int64_t written = m_host.Written.load();
    // All or nothing: with a ring of 16384, 17000 written and 1000 taken, 384 frames are free, so
    // a block of 512 is refused and the caller must try again later.
    if (m_host.RingLength() + m_host.Taken.load() - written < frames)
        return false;
    const auto *p = static_cast<const uint8_t *>(Buffer);
    // The source moves on by a full device frame even when fewer channels are used, so surplus
    // channels are skipped.
    for (int f = 0; f < frames; ++f, p += FrameSize())
        for (int c = 0; c < m_host.Used(); ++c)
            Store(c, written + f, wavjack::PcmToRing(p + c * width, width));
    // Published only after the samples are in place, so the driver side never counts a frame that
    // is still being filled.
    m_host.Written.store(written + frames);
    return true;
}

bool TWavOutJack::WriteFloat(const TStereoFrame *Frames, int Count)
{
    if (!m_host.HasRings() || !Frames || Count <= 0)
        return false;
    const int64_t written = m_host.Written.load();
    if (m_host.RingLength() + m_host.Taken.load() - written < Count)
        return false;
    const int used = m_host.Used();
    for (int f = 0; f < Count; ++f) {
        if (used == 1) {
            // Each side is halved before adding, so two full-scale channels cannot exceed full
            // scale.
            Store(0, written + f, floatToRing(Frames[f].Left * 0.5f + Frames[f].Right * 0.5f));
        } else {
            Store(0, written + f, floatToRing(Frames[f].Left));
            Store(1, written + f, floatToRing(Frames[f].Right));
            for (int c = 2; c < used; ++c)
                Store(c, written + f, 0); // channels beyond stereo stay silent
        }
    }
    m_host.Written.store(written + Count);
    return true;
}

int64_t TWavOutJack::LiveStart(int Frames) const
{
    // Goes back over a full ring plus one driver buffer, which is about where playback stands when
    // the ring is kept full. Going back at least Frames keeps the reader from running past the
    // newest sample.
    const int64_t back = std::max<int64_t>(Frames, int64_t(m_host.RingLength()) + m_host.DriverBufferSize());
    // The remainder of a negative number is negative in C++, hence the second step. With 1000
    // written, 17408 back and a monitor of 81920, -16408 becomes 65512, a place still holding the
    // zeros from the start.
    return ((m_host.Written.load() - back) % m_monitorLen + m_monitorLen) % m_monitorLen;
}

bool TWavOutJack::Live(void *Buffer, int Len)
{
    if (!m_host.HasRings() || !Buffer || Len <= 0)
        return false;
    const int width = BitsPerSample() / 8;
    const int used = m_host.Used();
    const int frames = Len / used / width;
    if (frames > m_monitorLen)
        return false;
    auto *p = static_cast<uint8_t *>(Buffer);
    int64_t at = LiveStart(frames);
    for (int f = 0; f < frames; ++f, at = (at + 1) % m_monitorLen)
        for (int c = 0; c < std::min(used, 2); ++c, p += width)
            wavjack::RingToPcm(m_monitor[size_t(c)][size_t(at)], width, p);
    return true;
}

bool TWavOutJack::LiveFloat(TStereoFrame *Frames, int Count)
{
    if (!m_host.HasRings() || !Frames || Count <= 0 || Count > m_monitorLen)
        return false;
    const int used = m_host.Used();
    int64_t at = LiveStart(Count);
    for (int f = 0; f < Count; ++f, at = (at + 1) % m_monitorLen) {
        Frames[f].Left = float(m_monitor[0][size_t(at)] / kFloatScale);
        // With one channel in use, both sides get the same signal.
        Frames[f].Right = used > 1 ? float(m_monitor[1][size_t(at)] / kFloatScale) : Frames[f].Left;
    }
    return true;
}

// Driver side: one driver buffer out of the rings.
void TWavOutJack::DriverSwitch(int Index)
{
    const int n = m_host.DriverBufferSize();
    const int used = m_host.Used();
    const int type = m_host.SampleType();
    const int bytes = kls::jackio::SampleBytes(type);
    const int len = m_host.RingLength();
    const int64_t written = m_host.Written.load();
    int64_t taken = m_host.Taken.load();
    if (!m_host.Resampler()) {
        // An empty ring plays silence; only frames really taken are counted,
        // so the program side never falls behind the driver side.
        const int64_t available = std::min<int64_t>(written - taken, n);
        for (int c = 0; c < used; ++c) {
            auto *out = static_cast<uint8_t *>(m_host.Buffer(c, Index));
            const int32_t *ring = m_host.Ring(c);
            for (int i = 0; i < n; ++i)
                kls::jackio::StoreSample(i < available ? ring[(taken + i) % len] : 0, type, out + i * bytes);
        }
        // With 200 frames queued and a buffer of 512, 312 frames of silence are played, Taken
        // grows by 200 and the output is marked dry.
        m_host.Taken.store(taken + available);
        m_ranDry = available < n;
    } else {
        bool dry = false;
        for (int i = 0; i < n; ++i) {
            // Feeds one input frame at a time until the resampler yields output, which may take
            // several. Frames left over stay in the buffer for the next switch.
            while (m_resampledRead >= m_resampledFill) {
                TStereoFrame in{0, 0};
                // With nothing queued, silence goes into the resampler without counting as taken,
                // so the loop can still fill the driver buffer.
                dry = taken >= written;
                if (!dry) {
                    const int64_t at = taken % len;
                    in.Left = IntToFloat(m_host.Ring(0)[at]);
                    in.Right = used > 1 ? IntToFloat(m_host.Ring(1)[at]) : in.Left;
                    ++taken;
                }
                m_resampledFill = m_host.Resampler()->Process(in, m_resampledBuf.data(), 32);
                m_resampledRead = 0;
            }
            const TStereoFrame &f = m_resampledBuf[size_t(m_resampledRead++)];
            for (int c = 0; c < used; ++c) {
                const float v = c == 0 ? f.Left : c == 1 ? f.Right : 0.0f;
                auto *out = static_cast<uint8_t *>(m_host.Buffer(c, Index)) + i * bytes;
                if (type == kls::jackio::kInt16LSB) {
                    const int16_t s = FloatToSmallInt(v);
                    out[0] = uint8_t(s);
                    out[1] = uint8_t(uint16_t(s) >> 8);
                } else if (type == kls::jackio::kInt24LSB) {
                    // Moves the 24-bit value to the top of the 32-bit scale, the form in which
                    // ring samples are also passed to StoreSample.
                    kls::jackio::StoreSample(int32_t(uint32_t(FloatToInt24(v)) << 8), type, out);
                } else {
                    kls::jackio::StoreSample(FloatToInt(v), type, out);
                }
            }
        }
        m_host.Taken.store(taken);
        m_ranDry = dry;
    }
    // Comes last, once every channel of this half is filled.
    m_host.Driver()->OutputReady();
}

// The driver plays from the start: nothing is held back below a threshold.
void TWavOutJack::Flush() {}
int TWavOutJack::GetPreProcessLimit() { return 0; }
void TWavOutJack::SetPreProcessLimit(int) {}

int64_t TWavOutJack::GetPreProcess()
{
    return m_host.HasRings() ? (m_host.Written.load() - m_host.Taken.load()) * FrameSize() : 0;
}

// Dry: every frame written was taken, and the driver has since had to play
// silence for want of more.
bool TWavOutJack::GetEmpty()
{
    // The dry mark dates from the last switch, so the totals are compared as well: a write since
    // then means the output is no longer empty.
    return m_host.HasRings() && m_ranDry.load() && m_host.Taken.load() >= m_host.Written.load();
}

void TWavOutJack::SetEmpty(bool) {}
