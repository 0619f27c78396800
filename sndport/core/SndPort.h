#pragma once
// The devices of the sound-device library: a table of up to 255 open devices,
// each owning one looping ring on the sound server and counting the bytes
// written, played, captured and read as running totals.

#include "platform/compression/WaveFormat.h"
#include "platform/pulse/SoundRing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kls::sndport {

constexpr int kMaxListEntries = 16;
constexpr int kTextLen = 64;
constexpr int kHandleSlots = 256; // slot 0 is never used

enum class Kind { Base = 0, Playback = 1, Capture = 2 };

struct ListEntry {
    std::string Id;
    std::string Description; // at most kTextLen bytes
    std::string Module;      // at most kTextLen bytes
};

class SndPortDevice {
public:
    SndPortDevice(Kind K, void *Window, const std::string *Id);
    virtual ~SndPortDevice() = default;
    Kind GetKind() const { return m_kind; }

    virtual bool Start(int BufferBytes, bool StickyFocus);
    virtual bool Stop();
    virtual bool Read(void *Buffer, int Len);
    virtual bool Write(const void *Buffer, int Len);
    virtual bool Live(void *Buffer, int Len);
    virtual bool Flush();
    virtual bool GetPosition(uint32_t *First, uint32_t *Second);
    virtual bool GetCaps(void *Caps);

    bool SetFormat(int Rate, int Bits, int Channels);
    // The 40-byte extensible record; plain PCM (tag 1) up to 16 bits.
    const WAVEFORMATEXTENSIBLE &GetFormat() const { return m_format; }

protected:
    // Buffer bytes rounded down to whole frames of the stored width.
    int RoundBufferBytes(int Bytes) const;
    kls::snd::RingFormat RingFormatOf() const;
    // Creates the ring for a start (anew when the size changed); false
    // without a device or when the server refuses it.
    bool MakeRing(int BufferBytes);
    // The position exports: the low 32 bits of two totals, 0 while not Known.
    static bool HandOutTotals(bool Known, int64_t FirstTotal, int64_t SecondTotal, uint32_t *First,
                              uint32_t *Second);

    Kind m_kind;
    void *m_window;
    bool m_hasId;
    std::string m_id;
    WAVEFORMATEXTENSIBLE m_format{};
    std::unique_ptr<kls::snd::SoundDevice> m_device;
    std::unique_ptr<kls::snd::SoundRing> m_ring;
    int m_ringSize = 600000;
};

class SndPortOutputDevice final : public SndPortDevice {
public:
    SndPortOutputDevice(void *Window, const std::string *Id);
    ~SndPortOutputDevice() override;
    bool Start(int BufferBytes, bool StickyFocus) override;
    bool Stop() override;
    bool Write(const void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;
    bool Flush() override;
    bool GetPosition(uint32_t *First, uint32_t *Second) override;
    bool GetCaps(void *Caps) override;

private:
    bool UpdatePosition();

    // Totals are kept in 64 bits; the exports hand out their low 32 bits.
    int64_t m_written = 0, m_played = 0, m_writeProgress = 0;
    bool m_armed = false;
};

class SndPortCaptureDevice final : public SndPortDevice {
public:
    SndPortCaptureDevice(void *Window, const std::string *Id);
    ~SndPortCaptureDevice() override;
    bool Start(int BufferBytes, bool StickyFocus) override;
    bool Stop() override;
    bool Read(void *Buffer, int Len) override;
    bool Live(void *Buffer, int Len) override;
    bool Flush() override;
    bool GetPosition(uint32_t *First, uint32_t *Second) override;
    bool GetCaps(void *Caps) override;

    // Bytes the server wrote over before they were read, since the start.
    int64_t DroppedBytes() const { return m_dropped; }

private:
    bool UpdatePosition();
    // A reader more than one ring behind skips what the server wrote over;
    // those bytes count as dropped. True when something was dropped.
    bool DropOverwritten();

    // consumed is the read position: bytes taken by Read plus bytes dropped.
    int64_t m_captured = 0, m_readable = 0, m_consumed = 0, m_dropped = 0;
};

// Process attach and detach of the library: the first attach clears the table
// and enumerates both device lists; the last detach closes every device.
void Attach();
void Detach();

} // namespace kls::sndport
