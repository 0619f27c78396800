#pragma once
// The driver model of the JACK devices: a driver with input and output
// channels, a double buffer per channel of which one half is served per
// buffer switch, sample rates it can run at, and a sample position. Results
// are plain Booleans; a driver never throws.
//
// Backends: "jack" (each reachable JACK server is one driver) and "virtual"
// (buffer switches happen only when a test advances the clock).
//
// A driver whose buffer size, sample rate or whole server changes under it
// asks its owner for a reset through the message callback (reset request 3,
// buffer-size change 4; a new rate also through SampleRateDidChange); the
// owner then builds the driver and its buffers anew.

#include "platform/core/BackendRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kls::jackio {

// Driver sample types: 16-bit, 24-bit packed and 32-bit little-endian.
constexpr int kInt16LSB = 16;
constexpr int kInt24LSB = 17;
constexpr int kInt32LSB = 18;

// Bytes of one sample of SampleType.
constexpr int SampleBytes(int SampleType)
{
    return SampleType == kInt16LSB ? 2 : SampleType == kInt24LSB ? 3 : 4;
}

// A value on the full 32-bit scale as a sample of SampleType at P: its top bytes.
inline void StoreSample(int32_t Value, int SampleType, void *P)
{
    auto *p = static_cast<uint8_t *>(P);
    const uint32_t v = uint32_t(SampleType == kInt16LSB ? Value >> 16 : SampleType == kInt24LSB ? Value >> 8 : Value);
    for (int i = 0; i < SampleBytes(SampleType); ++i)
        p[i] = uint8_t(v >> (8 * i));
}

struct DriverEntry {
    std::string Name; // shown to the user and stored in the settings
    std::string Path; // where the driver lives
};

struct ChannelInfo {
    int Channel = 0;
    bool IsInput = false;
    bool IsActive = false;
    int Group = 0;
    int SampleType = kInt32LSB;
    std::string Name;
};

struct BufferInfo {
    bool IsInput = false;
    int Channel = 0;
    void *Buffers[2] = {nullptr, nullptr}; // filled by CreateBuffers
};

struct TimeInfo {
    int64_t SamplePosition = 0;
    int64_t SystemTimeNs = 0;
    double SampleRate = 0;
    uint32_t Flags = 0; // 1 position valid, 2 system time valid
};

struct Callbacks {
    // Half Index is to be served; Direct: called on the driver's thread.
    std::function<void(int Index, bool Direct)> BufferSwitch;
    std::function<void(double Rate)> SampleRateDidChange;
    std::function<long(long Selector, long Value)> Message;
    std::function<void(const TimeInfo &Params, int Index, bool Direct)> BufferSwitchTimeInfo;
};

class AudioDriver {
public:
    virtual ~AudioDriver() = default;
    virtual bool Init(void *Window) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool GetChannels(int &Inputs, int &Outputs) = 0;
    virtual bool GetBufferSize(int &Min, int &Max, int &Preferred, int &Granularity) = 0;
    virtual bool CanSampleRate(double Rate) = 0;
    virtual bool GetSampleRate(double &Rate) = 0;
    virtual bool SetSampleRate(double Rate) = 0;
    virtual bool GetSamplePosition(int64_t &Position, int64_t &TimeNs) = 0;
    virtual bool GetChannelInfo(ChannelInfo &Info) = 0;
    virtual bool CreateBuffers(BufferInfo *Infos, int Count, int BufferSize, const Callbacks &Cb) = 0;
    virtual bool DisposeBuffers() = 0;
    virtual bool ControlPanel() = 0;
    virtual bool OutputReady() = 0;
};

class DriverBackend {
public:
    virtual ~DriverBackend() = default;
    virtual const char *Name() const = 0;
    // The drivers that can be reached now, in a stable order.
    virtual std::vector<DriverEntry> ListDrivers() = 0;
    // Null when the driver cannot be created.
    virtual std::unique_ptr<AudioDriver> CreateDriver(const DriverEntry &Entry) = 0;
};

// "jack" unless a test selected another.
DriverBackend &CurrentDriverBackend();
bool SelectDriverBackend(const char *Name);
// Whether backend Name can work on this machine now: "jack" when a JACK
// server answers.
bool DriverBackendAvailable(const char *Name);

} // namespace kls::jackio
