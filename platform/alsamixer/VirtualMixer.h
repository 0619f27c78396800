#pragma once
// The in-process virtual mixer: devices whose topology, values and failures a
// test sets up, behind the same layer as the ALSA mixer.

#include "platform/alsamixer/MixerLayer.h"

#include <map>
#include <atomic>
#include <mutex>

namespace kls::mixer {

class VirtualMixerBackend final : public MixerBackend {
public:
    struct Control {
        ControlInfo Info;
        std::vector<int32_t> Values; // sized on first use
        std::vector<std::string> Texts;
        bool FailMultiChannelRead = false; // refuses reads of more than one channel
    };
    struct Line {
        LineInfo Info;
        std::vector<Control> Controls;
    };
    struct Destination {
        Line Own;
        std::vector<Line> Sources;
    };
    struct Device {
        std::string Name;
        std::vector<Destination> Destinations;
        bool FailOpen = false;
        bool SoundServer = false; // stands for the sound server's own mixer
    };

    static VirtualMixerBackend &Instance();
    const char *Name() const override { return "virtual"; }
    int DeviceCount() override;
    std::string DeviceName(int Index) override;
    bool IsSoundServer(int Index) override;
    std::unique_ptr<MixerDevice> Open(int Index) override;

    // Test controls.
    void SetDevices(std::vector<Device> Devices);
    // Stored values of a control (as the last write left them).
    std::vector<int32_t> Values(uint32_t ControlId);
    void SetStoredValues(uint32_t ControlId, std::vector<int32_t> Values);
    // Reports a change of a line or a control to every open device, on the calling thread.
    void Notify(bool Line, uint32_t Id);
    int Writes() const { return m_writes; }
    // How often the devices were counted, named or opened (never reset).
    int Listings() const { return m_listings; }

private:
    struct Open_;
    friend struct Open_;
    Control *find(uint32_t ControlId);

    std::recursive_mutex m_lock;
    std::vector<Device> m_devices;
    std::vector<Open_ *> m_open;
    int m_writes = 0;
    std::atomic<int> m_listings{0};
};

} // namespace kls::mixer
