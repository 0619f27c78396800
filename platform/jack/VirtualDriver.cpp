/*
 * Simulates audio drivers in memory, with buffer switches, inputs and playback following a clock
 * moved by hand. The backend holds the setups, and CreateDriver gives a new driver its own copy of
 * the matching one; drivers enter and leave the backend's list in their constructor and
 * destructor. The order of use is Init, CreateBuffers, Start; Advance then fills the input halves,
 * runs the callback and collects the outputs in the backend, where Played reads them. Advance
 * holds the backend's recursive lock throughout, so a callback can call back into a driver on the
 * same thread.
 */
#include "platform/jack/VirtualDriver.h"

#include <algorithm>
#include <cstring>

namespace kls::jackio {

namespace {

int32_t load(const uint8_t *p, int type)
{
    // Bytes are read least significant first, then the sign bit is moved up to bit 31 and back.
    // With the three bytes FE FF FF, v is 0x00FFFFFE, shift is 8 and the result is -2.
    const int n = SampleBytes(type);
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    const int shift = 32 - 8 * n; // sign-extend the raw value
    return int32_t(v << shift) >> shift;
}

} // namespace

struct VirtualDriverBackend::Driver final : AudioDriver {
    VirtualDriverBackend *owner;
    DriverSetup setup;
    bool inited = false, running = false;
    int bufferSize = 0;
    // Copies of the caller's entries; not empty means that buffers exist, which Start requires and
    // CreateBuffers refuses.
    std::vector<BufferInfo> infos;
    std::vector<std::vector<uint8_t>> memory;
    Callbacks cb;
    int64_t position = 0;
    // Frames advanced that have not yet made up a whole buffer.
    int64_t pending = 0;
    int index = 0;
    // False until the first switch after CreateBuffers, when no half has been filled yet.
    bool served = false;

    Driver(VirtualDriverBackend *o, DriverSetup s) : owner(o), setup(std::move(s))
    {
        std::lock_guard g(owner->m_lock);
        owner->m_drivers.push_back(this);
    }
    ~Driver() override
    {
        std::lock_guard g(owner->m_lock);
        auto &v = owner->m_drivers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    bool Init(void *) override { return inited = !setup.FailInit; }
    bool Start() override
    {
        std::lock_guard g(owner->m_lock);
        if (!inited || infos.empty())
            return false;
        running = true;
        return true;
    }
    bool Stop() override
    {
        std::lock_guard g(owner->m_lock);
        running = false;
        return inited;
    }
    bool GetChannels(int &Inputs, int &Outputs) override
    {
        Inputs = setup.Inputs;
        Outputs = setup.Outputs;
        return inited;
    }
    bool GetBufferSize(int &Min, int &Max, int &Preferred, int &Granularity) override
    {
        Min = setup.Min;
        Max = setup.Max;
        Preferred = setup.Preferred;
        Granularity = 0;
        return inited;
    }
    bool CanSampleRate(double Rate) override
    {
        return inited && std::find(setup.Rates.begin(), setup.Rates.end(), int(Rate)) != setup.Rates.end();
    }
    bool GetSampleRate(double &Rate) override
    {
        Rate = setup.Rate;
        return inited;
    }
    bool SetSampleRate(double Rate) override
    {
        if (!CanSampleRate(Rate))
            return false;
        setup.Rate = int(Rate);
        return true;
    }
    bool GetSamplePosition(int64_t &Position, int64_t &TimeNs) override
    {
        std::lock_guard g(owner->m_lock);
        Position = position;
        // At 44100 Hz, position 22050 gives 500000000 ns; the lower bound of 1 keeps a zero rate
        // from dividing by zero.
        TimeNs = position * 1000000000 / std::max(setup.Rate, 1);
        return inited;
    }
    bool GetChannelInfo(ChannelInfo &Info) override
    {
        if (!inited || Info.Channel < 0 || Info.Channel >= (Info.IsInput ? setup.Inputs : setup.Outputs))
            return false;
        Info.IsActive = running;
        Info.SampleType = setup.SampleType;
        Info.Name = (Info.IsInput ? "In " : "Out ") + std::to_string(Info.Channel + 1);
        return true;
    }
    bool CreateBuffers(BufferInfo *Infos, int Count, int BufferSize, const Callbacks &Cb) override
    {
        std::lock_guard g(owner->m_lock);
        if (!inited || Count < 1 || BufferSize < 1 || !infos.empty())
            return false;
        bufferSize = BufferSize;
        cb = Cb;
        const int bytes = SampleBytes(setup.SampleType) * BufferSize;
        for (int i = 0; i < Count; ++i) {
            // One block holds both halves of a channel, the second starting at bytes. Growing
            // memory moves the inner vectors but not their storage, so pointers handed out earlier
            // stay valid until DisposeBuffers.
            memory.emplace_back(size_t(2 * bytes), 0);
            Infos[i].Buffers[0] = memory.back().data();
            Infos[i].Buffers[1] = memory.back().data() + bytes;
            infos.push_back(Infos[i]);
        }
        position = pending = 0;
        index = 0;
        served = false;
        return true;
    }
    bool DisposeBuffers() override
    {
        std::lock_guard g(owner->m_lock);
        infos.clear();
        memory.clear();
        running = false;
        return inited;
    }
    bool ControlPanel() override { return inited; }
    bool OutputReady() override { return inited; }

    // Leftover frames carry over: with a buffer of 256, advancing 600 runs two switches and leaves
    // 88 pending, so a later 168 is enough for the next.
    void advance(int frames)
    {
        if (!running)
            return;
        pending += frames;
        const int width = SampleBytes(setup.SampleType);
        // running is tested again on each turn because the callback may stop the driver or dispose
        // of its buffers.
        while (running && pending >= bufferSize) {
            pending -= bufferSize;
            // The half filled at the previous switch plays now.
            if (served) {
                for (size_t c = 0; c < infos.size(); ++c) {
                    if (infos[c].IsInput)
                        continue;
                    auto &out = owner->m_played[size_t(infos[c].Channel)];
                    // index is the half about to be handed out, so index ^ 1 is the one handed out
                    // last time.
                    const auto *p = static_cast<const uint8_t *>(infos[c].Buffers[index ^ 1]);
                    for (int i = 0; i < bufferSize; ++i)
                        out.push_back(load(p + i * width, setup.SampleType));
                }
            }
            // Inputs are filled before the callback, so it reads the frames that start at
            // position.
            for (auto &info : infos) {
                if (!info.IsInput)
                    continue;
                auto *p = static_cast<uint8_t *>(info.Buffers[index]);
                for (int i = 0; i < bufferSize; ++i)
                    StoreSample(owner->m_gen ? owner->m_gen(info.Channel, position + i) : 0, setup.SampleType,
                                p + i * width);
            }
            TimeInfo t;
            t.SamplePosition = position;
            t.SampleRate = setup.Rate;
            t.Flags = 3;
            const int half = index;
            if (setup.TimeInfo && cb.BufferSwitchTimeInfo)
                cb.BufferSwitchTimeInfo(t, half, setup.Direct);
            else if (cb.BufferSwitch)
                cb.BufferSwitch(half, setup.Direct);
            served = true;
            position += bufferSize;
            index ^= 1;
        }
    }
};

VirtualDriverBackend &VirtualDriverBackend::Instance()
{
    static VirtualDriverBackend b;
    // Runs Reset once, on the first call, so the backend starts with one default driver.
    static bool init = (b.Reset(), true);
    (void)init;
    return b;
}

void VirtualDriverBackend::Reset()
{
    std::lock_guard g(m_lock);
    m_setups = {DriverSetup{}};
    m_gen = nullptr;
    m_played.assign(8, {});
}

void VirtualDriverBackend::SetDrivers(std::vector<DriverSetup> Drivers)
{
    std::lock_guard g(m_lock);
    m_setups = std::move(Drivers);
}

std::vector<DriverEntry> VirtualDriverBackend::ListDrivers()
{
    ++m_listings;
    std::lock_guard g(m_lock);
    std::vector<DriverEntry> out;
    for (const auto &s : m_setups)
        out.push_back({s.Name, "virtual:" + s.Name});
    return out;
}

std::unique_ptr<AudioDriver> VirtualDriverBackend::CreateDriver(const DriverEntry &Entry)
{
    std::lock_guard g(m_lock);
    // The first setup with this name wins. The driver's constructor takes the same lock again,
    // which only a recursive mutex allows.
    for (const auto &s : m_setups)
        if (s.Name == Entry.Name)
            return std::make_unique<Driver>(this, s);
    return nullptr;
}

void VirtualDriverBackend::Advance(int Frames)
{
    std::lock_guard g(m_lock);
    // A callback may create or destroy a driver and so change m_drivers, hence the loop over a
    // copy.
    for (Driver *d : std::vector<Driver *>(m_drivers))
        d->advance(Frames);
}

void VirtualDriverBackend::ChangeBufferSize(int Frames)
{
    std::lock_guard g(m_lock);
    for (auto &s : m_setups)
        s.Min = s.Max = s.Preferred = Frames;
    for (Driver *d : std::vector<Driver *>(m_drivers)) {
        d->setup.Min = d->setup.Max = d->setup.Preferred = Frames;
        // bufferSize is left alone, so advance keeps to the size of the existing memory until
        // CreateBuffers runs again.
        if (!d->infos.empty() && d->cb.Message)
            d->cb.Message(4, Frames);
    }
}

void VirtualDriverBackend::SetInputGenerator(Generator Gen)
{
    std::lock_guard g(m_lock);
    m_gen = std::move(Gen);
}

std::vector<int32_t> VirtualDriverBackend::Played(int Channel) const
{
    std::lock_guard g(m_lock);
    // A channel out of range gives an empty list.
    return Channel >= 0 && Channel < int(m_played.size()) ? m_played[size_t(Channel)] : std::vector<int32_t>{};
}

int VirtualDriverBackend::Running() const
{
    std::lock_guard g(m_lock);
    return int(std::count_if(m_drivers.begin(), m_drivers.end(), [](const Driver *d) { return d->running; }));
}

} // namespace kls::jackio
