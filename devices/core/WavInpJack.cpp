/*
 * Moves samples from a driver's callback into per-channel rings and lets the program take them out
 * as PCM or float. DriverSwitch converts one driver buffer, resampling when the host has a
 * resampler, and StoreFrame puts each frame into the rings. Written and Taken are running frame
 * counts: their difference is the unread part, and the remainder by the ring length gives the
 * slot. Read and ReadFloat go through Take, Live and LiveFloat through CopyNewest, which leaves
 * Taken alone.
 */
#include "devices/core/WavInpJack.h"

#include "devices/core/WavType.h"

#include <algorithm>

TWavInpJack::TWavInpJack(QObject *Owner) : TWavInp(Owner)
{
    // Stopping comes first; m_open then follows the host, which may or may not still be open.
    m_host.OnLost = [this] {
        SetStart(false);
        m_open = m_host.IsOpen();
    };
}

TWavInpJack::~TWavInpJack()
{
    ShutDown();
}

void TWavInpJack::SetOpen(bool Value)
{
    SwitchOpen(Value, [this] { return m_host.Open(DevNr(), Window()); }, [this] { m_host.Close(); });
}

void TWavInpJack::SetBufferSize(int Value)
{
    if (!m_open)
        m_bufferSize = Value;
}

bool TWavInpJack::ShowControlPanel()
{
    return m_open && m_host.Driver() && m_host.Driver()->ControlPanel();
}

void TWavInpJack::DoSetStart(bool Value)
{
    if (!Value) {
        m_host.Stop();
        m_start = false;
    } else if (m_open && !m_start) {
        m_start = m_host.Start(this, true, Frequency(), Channels(), m_bufferSize, BitsPerSample(),
                               [this](int Index) { DriverSwitch(Index); },
                               [this] {
                                   m_overrun = 0;
                                   m_resampled.assign(32, TStereoFrame{0, 0});
                               });
    }
}

int64_t TWavInpJack::GetByteCount()
{
    return m_host.ByteCount(BitsPerSample());
}

int64_t TWavInpJack::GetBufferByteCount()
{
    return 0;
}

bool TWavInpJack::StoreFrame(const int32_t *Values)
{
    const int64_t written = m_host.Written.load();
    // With a ring of 1000, frame 1000 would land on slot 0, so it is refused until frame 0 has
    // been taken.
    if (written - m_host.Taken.load() >= m_host.RingLength()) {
        ++m_overrun; // the program is a whole ring behind: keep what it has not read
        return false;
    }
    for (int c = 0; c < m_host.Used(); ++c)
        m_host.Ring(c)[written % m_host.RingLength()] = Values[c];
    // Raised after the samples are in place, so a frame counts as readable only once it is
    // complete.
    m_host.Written.store(written + 1);
    return true;
}

// Driver side: one driver buffer into the rings.
void TWavInpJack::DriverSwitch(int Index)
{
    const int n = m_host.DriverBufferSize();
    const int used = m_host.Used();
    const int type = m_host.SampleType();
    const int bytes = kls::jackio::SampleBytes(type);
    int32_t values[64];
    const int stored = std::min(used, 64);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < stored; ++c)
            values[c] =
                wavjack::FromDriver(static_cast<const uint8_t *>(m_host.Buffer(c, Index)) + i * bytes, type);
        if (!m_host.Resampler()) {
            StoreFrame(values);
            continue;
        }
        const TStereoFrame in{IntToFloat(values[0]), used > 1 ? IntToFloat(values[1]) : IntToFloat(values[0])};
        // One frame in can give none or several out; 32 matches the size m_resampled gets in
        // DoSetStart.
        const int k = m_host.Resampler()->Process(in, m_resampled.data(), 32);
        for (int j = 0; j < k; ++j) {
            // Resampling carries two channels at most; further ones are stored as 0.
            int32_t out[64] = {};
            out[0] = FloatToInt(m_resampled[size_t(j)].Left);
            if (used > 1)
                out[1] = FloatToInt(m_resampled[size_t(j)].Right);
            StoreFrame(out);
        }
    }
    m_host.Driver()->OutputReady();
}

int32_t TWavInpJack::Sample(int Channel, int64_t Frame)
{
    // A channel beyond those in use repeats channel 0, so a stereo device with one ring gets the
    // same sample twice.
    const int c = Channel < m_host.Used() ? Channel : 0;
    return m_host.Ring(c)[Frame % m_host.RingLength()];
}

void TWavInpJack::CopyPcm(int64_t From, void *Buffer, int Frames)
{
    const int width = BitsPerSample() / 8;
    auto *p = static_cast<uint8_t *>(Buffer);
    for (int f = 0; f < Frames; ++f) {
        for (int c = 0; c < Channels(); ++c, p += width)
            wavjack::RingToPcm(Sample(c, From + f), width, p);
    }
}

void TWavInpJack::CopyFloat(int64_t From, TStereoFrame *Frames, int Count)
{
    const bool mono = Channels() == 1 || m_host.Used() == 1;
    for (int f = 0; f < Count; ++f) {
        Frames[f].Left = IntToFloat(Sample(0, From + f));
        Frames[f].Right = mono ? Frames[f].Left : IntToFloat(Sample(1, From + f));
    }
}

template <class CopyFn> bool TWavInpJack::Take(int Frames, CopyFn Copy)
{
    if (!m_host.HasRings())
        return false;
    const int64_t taken = m_host.Taken.load();
    if (m_host.Written.load() - taken < Frames)
        return false;
    // Copying comes before the store because raising Taken lets the driver side reuse the slots.
    // With Written 1500 and Taken 1000, taking 480 leaves 20, and another request for 480 fails
    // until more arrive.
    Copy(taken);
    m_host.Taken.store(taken + Frames);
    return true;
}

template <class CopyFn> bool TWavInpJack::CopyNewest(int Frames, CopyFn Copy)
{
    if (!m_host.HasRings())
        return false;
    const int64_t written = m_host.Written.load();
    if (Frames > m_host.RingLength() || Frames > written)
        return false;
    // With Written 1500 and 480 frames asked for, the copy starts at 1020, whether or not those
    // were read.
    Copy(written - Frames);
    return true;
}

bool TWavInpJack::Read(void *Buffer, int Len)
{
    if (!Buffer || Len <= 0)
        return false;
    // Rounds down to whole frames: with 4-byte frames a Len of 10 fills 8 bytes.
    const int frames = Len / FrameSize();
    return Take(frames, [&](int64_t From) { CopyPcm(From, Buffer, frames); });
}

bool TWavInpJack::ReadFloat(TStereoFrame *Frames, int Count)
{
    return Frames && Count > 0 && Take(Count, [&](int64_t From) { CopyFloat(From, Frames, Count); });
}

bool TWavInpJack::Live(void *Buffer, int Len)
{
    if (!Buffer || Len <= 0)
        return false;
    const int frames = Len / FrameSize();
    return CopyNewest(frames, [&](int64_t From) { CopyPcm(From, Buffer, frames); });
}

bool TWavInpJack::LiveFloat(TStereoFrame *Frames, int Count)
{
    return Frames && Count > 0 && CopyNewest(Count, [&](int64_t From) { CopyFloat(From, Frames, Count); });
}
