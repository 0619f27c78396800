/*
 * Simulates a sound server whose clock moves only when Advance is called. Advance turns the
 * elapsed milliseconds into frames for each registered ring, and a running ring then moves its
 * cursor, filling its buffer if it captures or logging the bytes passed if it plays and logging is
 * on. Rings register with the backend when built and leave when destroyed, so the backend must
 * outlive them. One lock in the backend guards the clock, the settings and the ring list.
 */
#include "platform/pulse/VirtualSound.h"

#include <algorithm>
#include <cstring>

namespace kls::snd {

struct VirtualSoundBackend::Ring final : SoundRing {
    VirtualSoundBackend *owner;
    RingFormat fmt;
    bool capture;
    std::vector<uint8_t> data;
    bool running = false;
    int64_t cursor = 0; // bytes moved since Play

    Ring(VirtualSoundBackend *o, const RingFormat &f, bool c, int bytes)
        : owner(o), fmt(f), capture(c), data(size_t(bytes), 0)
    {
        std::lock_guard g(owner->m_lock);
        owner->m_rings.push_back(this);
    }
    ~Ring() override
    {
        std::lock_guard g(owner->m_lock);
        auto &v = owner->m_rings;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    uint8_t *Data() override { return data.data(); }
    int Size() const override { return int(data.size()); }
    bool Play() override
    {
        std::lock_guard g(owner->m_lock);
        running = true;
        // Each start counts from zero again, whereas Stop leaves the cursor readable where it
        // halted.
        cursor = 0;
        return true;
    }
    bool Stop() override
    {
        std::lock_guard g(owner->m_lock);
        running = false;
        return true;
    }
    bool GetCursors(int64_t &First, int64_t &Second) override
    {
        std::lock_guard g(owner->m_lock);
        // No server queue is simulated, so both cursors coincide.
        First = Second = cursor;
        return true;
    }
    // Runs with the backend's lock already held by Advance.
    void advance(int64_t frames)
    {
        if (!running)
            return;
        const int64_t bytes = frames * (fmt.Bits / 8) * fmt.Channels;
        const int64_t size = int64_t(data.size());
        // Splits the move at the ring's end: with size 1000 and cursor 900, 250 bytes become 100
        // at offset 900, then 150 at offset 0.
        for (int64_t i = 0; i < bytes;) {
            const int64_t at = (cursor + i) % size;
            const int64_t n = std::min(bytes - i, size - at);
            if (capture) {
                // The generator gets the running byte count, not the ring offset, so its signal
                // can continue across a wrap. Without one, silence is 0x80 for unsigned 8-bit
                // samples and 0 for signed ones.
                if (owner->m_gen)
                    owner->m_gen(data.data() + at, int(n), cursor + i);
                else
                    std::memset(data.data() + at, fmt.Bits == 8 ? 0x80 : 0, size_t(n));
            } else if (owner->m_keepPlayed) {
                owner->m_played.append(reinterpret_cast<const char *>(data.data() + at), size_t(n));
            }
            i += n;
        }
        cursor += bytes;
    }
};

struct VirtualSoundBackend::Device final : SoundDevice {
    VirtualSoundBackend *owner;
    bool capture;
    Device(VirtualSoundBackend *o, bool c) : owner(o), capture(c) {}
    std::unique_ptr<SoundRing> CreateRing(const RingFormat &Format, int Bytes) override
    {
        // A positive size also keeps the modulo in advance from dividing by zero.
        if (Bytes <= 0 || Format.Bits % 8 || Format.Bits < 8 || Format.Bits > 32 || Format.Channels < 1)
            return nullptr;
        return std::make_unique<Ring>(owner, Format, capture, Bytes);
    }
};

VirtualSoundBackend &VirtualSoundBackend::Instance()
{
    static VirtualSoundBackend b;
    static bool init = (b.Reset(), true);
    (void)init;
    return b;
}

// Existing rings stay registered and keep their cursors; setting the clock to 0 doesn't move them,
// since they advance by differences.
void VirtualSoundBackend::Reset()
{
    std::lock_guard g(m_lock);
    m_playback = {{"virt-out-1", "Virtual Speakers", "virtual"}, {"virt-out-2", "Virtual Headphones", "virtual"}};
    m_capture = {{"virt-in-1", "Virtual Microphone", "virtual"}, {"virt-in-2", "Virtual Line In", "virtual"}};
    m_up = true;
    m_keepPlayed = false;
    m_gen = nullptr;
    m_played.clear();
    m_timeMs = 0;
}

void VirtualSoundBackend::SetDevices(std::vector<DeviceEntry> Playback, std::vector<DeviceEntry> Capture)
{
    std::lock_guard g(m_lock);
    m_playback = std::move(Playback);
    m_capture = std::move(Capture);
}

// Affects only Enumerate and OpenDevice; rings already open keep advancing.
void VirtualSoundBackend::SetServerUp(bool Up)
{
    std::lock_guard g(m_lock);
    m_up = Up;
}

bool VirtualSoundBackend::Enumerate(std::vector<DeviceEntry> &Playback, std::vector<DeviceEntry> &Capture)
{
    std::lock_guard g(m_lock);
    if (!m_up)
        return false;
    Playback = m_playback;
    Capture = m_capture;
    return true;
}

std::unique_ptr<SoundDevice> VirtualSoundBackend::OpenDevice(const std::string &, bool Capture)
{
    std::lock_guard g(m_lock);
    if (!m_up)
        return nullptr;
    return std::make_unique<Device>(this, Capture);
}

void VirtualSoundBackend::Advance(int Ms)
{
    std::lock_guard g(m_lock);
    const int64_t from = m_timeMs;
    m_timeMs += Ms;
    // Subtracting rounded totals keeps fractions from being lost: at 44100 Hz, ten 1 ms steps from
    // 0 give nine times 44 frames and once 45, exactly 441. The list is copied because a generator
    // may create a ring during the loop.
    for (Ring *r : std::vector<Ring *>(m_rings))
        r->advance(m_timeMs * r->fmt.Rate / 1000 - from * r->fmt.Rate / 1000);
}

void VirtualSoundBackend::SetInputGenerator(Generator Gen)
{
    std::lock_guard g(m_lock);
    m_gen = std::move(Gen);
}

// Switching off keeps what was logged; Reset clears it.
void VirtualSoundBackend::KeepPlayed(bool On)
{
    std::lock_guard g(m_lock);
    m_keepPlayed = On;
}

std::string VirtualSoundBackend::Played() const
{
    std::lock_guard g(m_lock);
    return m_played;
}

} // namespace kls::snd
