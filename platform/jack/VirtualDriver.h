#pragma once
// The virtual-clock backend of the JACK driver model: drivers whose buffer
// switches happen only when a test advances the clock, with configurable
// channels, buffer sizes, sample rates and sample types, so the rings, the
// resampling and the callback routing can be checked exactly.

#include "platform/jack/AudioDriver.h"

#include <atomic>
#include <mutex>

namespace kls::jackio {

class VirtualDriverBackend final : public DriverBackend {
public:
    struct DriverSetup {
        std::string Name = "Virtual driver";
        int Inputs = 2, Outputs = 2;
        int Min = 256, Max = 256, Preferred = 256;
        std::vector<int> Rates = {44100};
        int Rate = 44100;
        int SampleType = kInt32LSB;
        bool Direct = true;     // buffer switches on the "driver's thread" (the test's)
        bool TimeInfo = true;   // switches with time information
        bool FailInit = false;
    };

    static VirtualDriverBackend &Instance();

    const char *Name() const override { return "virtual"; }
    std::vector<DriverEntry> ListDrivers() override;
    std::unique_ptr<AudioDriver> CreateDriver(const DriverEntry &Entry) override;

    // Test controls. Reset: one driver with the default setup, silence.
    void Reset();
    void SetDrivers(std::vector<DriverSetup> Drivers);
    // How often the driver list was asked for (never reset).
    int Listings() const { return m_listings; }
    // Every started driver runs as many buffer switches as Frames allow.
    void Advance(int Frames);
    // Every driver offers Frames as its only buffer size from now on; one
    // whose buffers exist keeps switching at its old size and asks its owner,
    // on the calling thread, for a reset.
    void ChangeBufferSize(int Frames);
    // Input samples on the 32-bit scale, by channel and frame since the start.
    using Generator = std::function<int32_t(int Channel, int64_t Frame)>;
    void SetInputGenerator(Generator Gen);
    // Raw samples the outputs played on Channel (driver type values), in order.
    std::vector<int32_t> Played(int Channel) const;
    int Running() const;

private:
    struct Driver;
    friend struct Driver;

    mutable std::recursive_mutex m_lock;
    std::atomic<int> m_listings{0};
    std::vector<DriverSetup> m_setups;
    std::vector<Driver *> m_drivers;
    Generator m_gen;
    std::vector<std::vector<int32_t>> m_played;
};

} // namespace kls::jackio
