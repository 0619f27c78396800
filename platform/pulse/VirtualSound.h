#pragma once
// The virtual-clock backend of the sound-server layer: rings whose cursors move
// only when a test advances the clock, so totals, refusals and the half-ring
// start are exact.

#include "platform/pulse/SoundRing.h"

#include <functional>
#include <mutex>

namespace kls::snd {

class VirtualSoundBackend final : public SoundBackend {
public:
    static VirtualSoundBackend &Instance();

    const char *Name() const override { return "virtual"; }
    bool Enumerate(std::vector<DeviceEntry> &Playback, std::vector<DeviceEntry> &Capture) override;
    std::unique_ptr<SoundDevice> OpenDevice(const std::string &Id, bool Capture) override;

    // Test controls. Reset: two playback and two capture devices, server up,
    // silence, nothing kept.
    void Reset();
    void SetDevices(std::vector<DeviceEntry> Playback, std::vector<DeviceEntry> Capture);
    // A server that is down enumerates nothing and opens no device.
    void SetServerUp(bool Up);
    // Every playing ring moves Ms milliseconds of frames.
    void Advance(int Ms);
    using Generator = std::function<void(uint8_t *Dest, int Bytes, int64_t Offset)>;
    void SetInputGenerator(Generator Gen);
    void KeepPlayed(bool On);
    std::string Played() const;

private:
    struct Ring;
    struct Device;
    friend struct Ring;

    mutable std::recursive_mutex m_lock;
    std::vector<DeviceEntry> m_playback, m_capture;
    std::vector<Ring *> m_rings;
    bool m_up = true;
    bool m_keepPlayed = false;
    Generator m_gen;
    std::string m_played;
    int64_t m_timeMs = 0;
};

} // namespace kls::snd
