#pragma once
// Looping ring buffers on a sound server, the way the sound-device library
// expects them: a playback ring that the server plays round and round from
// its play cursor while the caller writes behind it, and a capture ring that
// the server fills at its capture cursor. Cursors are running byte counts
// since the start, so no advance is lost however long a caller waits between
// two readings; the ring offset of a cursor is its count mod the ring size.
//
// Backends: "pulse" (PulseAudio) and "virtual" (cursors advance only when a
// test says so).

#include "platform/core/BackendRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kls::snd {

// Little-endian PCM: 8 bits unsigned, 16/24/32 bits signed (24 packed in 3 bytes).
struct RingFormat {
    int Rate = 44100;
    int Bits = 16;
    int Channels = 2;
};

struct DeviceEntry {
    std::string Id;          // the server's name of the device
    std::string Description; // shown to the user
    std::string Module;      // the server's driver of the device
};

class SoundRing {
public:
    virtual ~SoundRing() = default;
    virtual uint8_t *Data() = 0;
    virtual int Size() const = 0;
    // Starts looping playback from offset 0, or capture into offset 0. False
    // when the server refuses the stream.
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    // Playback: play cursor (what has been heard) and write cursor (what the
    // server has taken; the ring is safe to write behind it); capture: capture
    // cursor and read cursor (data before it is complete).
    virtual bool GetCursors(int64_t &First, int64_t &Second) = 0;
};

// A connection to one device of the server.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Null when the size is 0 or the format cannot be streamed.
    virtual std::unique_ptr<SoundRing> CreateRing(const RingFormat &Format, int Bytes) = 0;
};

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    virtual const char *Name() const = 0;
    // Fills both lists; false when the server cannot be reached.
    virtual bool Enumerate(std::vector<DeviceEntry> &Playback, std::vector<DeviceEntry> &Capture) = 0;
    // Connects to device Id (empty: the server's default). Null when the
    // server cannot be reached.
    virtual std::unique_ptr<SoundDevice> OpenDevice(const std::string &Id, bool Capture) = 0;
};

// "pulse" unless a test selected another.
SoundBackend &CurrentSoundBackend();
bool SelectSoundBackend(const char *Name);
// Whether backend Name can work on this machine now: "pulse" when a
// PulseAudio server answers.
bool SoundBackendAvailable(const char *Name);

} // namespace kls::snd
