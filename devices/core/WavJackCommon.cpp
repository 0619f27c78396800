/*
 * Holds the driver side of a JACK device from opening to release. Open picks and initialises a
 * driver; Start has Prepare create callbacks, driver buffers and rings, lets the device set itself
 * up, and only then starts the driver. Each buffer switch updates the sample position before it
 * calls the device. A reset request swaps the driver under the running rings, while Release takes
 * everything down except the driver itself.
 */
#include "devices/core/WavJackCommon.h"

#include "devices/core/WavIoJackCallbacks.h"

#include <QObject>

namespace wavjack {

using namespace kls::jackio;

bool SampleTypeHandled(int SampleType)
{
    return SampleType == kInt16LSB || SampleType == kInt24LSB || SampleType == kInt32LSB;
}

// Little-endian bytes are shifted to the top of the 32-bit value, so the sign bit lands in place
// without a separate extension. The 16-bit sample 34 12 (hex) has n = 2 and shifts of 16 and 24,
// giving 0x12340000.
int32_t FromDriver(const void *P, int SampleType)
{
    const auto *p = static_cast<const uint8_t *>(P);
    const int n = SampleBytes(SampleType);
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * (4 - n + i)); // onto the 32-bit scale
    return int32_t(v);
}

int32_t PcmToRing(const uint8_t *P, int Width)
{
    switch (Width) {
    // Flipping the top bit turns unsigned into signed: silence 0x80 becomes 0, and 0xFF becomes
    // 0x7F000000.
    case 1: return int32_t(uint32_t(P[0] ^ 0x80) << 24);
    case 2: return int32_t(uint32_t(P[0]) << 16 | uint32_t(P[1]) << 24);
    case 3: return int32_t(uint32_t(P[0]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 24);
    default: return int32_t(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
    }
}

void RingToPcm(int32_t Value, int Width, uint8_t *P)
{
    // Keeps the top Width bytes and cuts off the rest without rounding: 0x12345678 at width 2
    // leaves 0x1234, stored as 34 12. Width must be 1 to 4, as 0 would shift by 32.
    const uint32_t u = uint32_t(Value) >> (32 - 8 * Width);
    for (int i = 0; i < Width; ++i)
        P[i] = uint8_t(u >> (8 * i));
    if (Width == 1)
        P[0] ^= 0x80;
}

DriverHost::~DriverHost()
{
    Close();
}

bool DriverHost::Open(int DevNr, QObject *Window)
{
    Close();
    TJackDriverList list;
    GetAsioDriverList(list);
    const int index = DevNr < 0 ? 0 : DevNr;
    if (index >= int(list.size()))
        return false;
    // The entry is kept because Restart makes a new driver from it.
    m_entry = list[size_t(index)];
    if (!MakeDriver(Window)) {
        Close();
        return false;
    }
    return true;
}

bool DriverHost::MakeDriver(QObject *Window)
{
    m_window = Window;
    m_driver = CurrentDriverBackend().CreateDriver({m_entry.Name.toStdString(), m_entry.Path.toStdString()});
    if (m_driver && m_driver->Init(Window))
        return true;
    m_driver.reset();
    return false;
}

void DriverHost::Close()
{
    if (m_driver)
        m_driver->Stop();
    // Must come before the driver is destroyed, since its buffers are disposed of through it.
    Release();
    m_driver.reset();
    m_entry = {};
    m_bufferSize = 0;
    m_used = 0;
}

bool DriverHost::PrepareDriver(int Used)
{
    int minSize = 0, maxSize = 0, preferred = 0, granularity = 0, inputs = 0, outputs = 0;
    if (!m_driver->GetBufferSize(minSize, maxSize, preferred, granularity) ||
        !m_driver->GetChannels(inputs, outputs))
        return false;
    // Takes no more channels than the driver offers: a stereo request on a driver with one output
    // uses 1. A restart must find the same count again, because the rings that live on were sized
    // by it.
    const int used = std::min(m_input ? inputs : outputs, m_channels);
    if (used < 1 || (Used > 0 && used != Used))
        return false;
    m_used = used;
    m_infos.assign(size_t(m_used), {});
    m_channelInfos.assign(size_t(m_used), {});
    for (int c = 0; c < m_used; ++c) {
        m_infos[size_t(c)].IsInput = m_input;
        m_infos[size_t(c)].Channel = c;
        m_channelInfos[size_t(c)].Channel = c;
        m_channelInfos[size_t(c)].IsInput = m_input;
        if (!m_driver->GetChannelInfo(m_channelInfos[size_t(c)]))
            return false;
    }
    m_sampleType = m_channelInfos[0].SampleType; // the first channel's type applies to all
    if (!SampleTypeHandled(m_sampleType))
        return false;

    m_bufferSize = preferred < minSize ? maxSize : preferred;
    if (!m_driver->CreateBuffers(m_infos.data(), m_used, m_bufferSize, m_callbacks->Block()))
        return false;
    m_buffersCreated = true;

    // When the driver refuses the wanted rate it keeps its own, and a resampler bridges the two.
    // With a device at 44100 and a driver at 48000, playback converts 44100 to 48000 and capture
    // the other way round.
    if (!(m_driver->CanSampleRate(m_frequency) && m_driver->SetSampleRate(m_frequency))) {
        double rate = 0;
        if (!m_driver->GetSampleRate(rate) || rate <= 0)
            return false;
        const bool stereo = m_channels >= 2;
        m_resampler = m_input ? CreateWavIOResampler(int(rate), m_frequency, stereo)
                              : CreateWavIOResampler(m_frequency, int(rate), stereo);
        if (!m_resampler)
            return false;
    }
    return true;
}

bool DriverHost::Prepare(QObject *Owner, bool Input, int Frequency, int Channels, int BufferBytes,
                         int BitsPerSample, std::function<void(int Index)> Switch)
{
    if (!m_driver)
        return false;
    m_input = Input;
    m_frequency = Frequency;
    m_channels = Channels;
    m_callbacks = new TWavIoJackCallbacks(Owner);
    m_callbacks->OnBufferSwitchTimeInfo = [this, Switch](int Index, const TimeInfo &Params) {
        m_samplePosition = m_positionBase + Params.SamplePosition;
        Switch(Index);
    };
    m_callbacks->OnBufferSwitch = [this, Switch](int Index) {
        int64_t position = 0, time = 0;
        // If the driver cannot tell its position, the last known one stays.
        if (m_driver->GetSamplePosition(position, time))
            m_samplePosition = m_positionBase + position;
        Switch(Index);
    };
    m_callbacks->OnResetRequest = [this] { Restart(); };
    // Acquire goes first, because it fills the callback block that PrepareDriver hands to the
    // driver.
    if (!m_callbacks->Acquire() || !PrepareDriver(0))
        return Release(), false;

    // Ring length in frames: 65536 bytes of 16-bit samples on 2 channels give 16384. A buffer too
    // small for one frame fails the start.
    m_ringLen = BufferBytes / std::max(BitsPerSample / 8, 1) / m_used;
    if (m_ringLen < 1)
        return Release(), false;
    m_rings.assign(size_t(m_used), std::vector<int32_t>(size_t(m_ringLen), 0));
    Written = 0;
    Taken = 0;
    m_positionBase = 0;
    m_samplePosition = 0;
    return true;
}

bool DriverHost::Start(QObject *Owner, bool Input, int Frequency, int Channels, int BufferBytes, int BitsPerSample,
                       std::function<void(int Index)> Switch, const std::function<void()> &Ready)
{
    if (!Prepare(Owner, Input, Frequency, Channels, BufferBytes, BitsPerSample, std::move(Switch)))
        return false;
    // Ready needs the ring length and channel count from Prepare, and must finish before the
    // driver starts, as the first switch may already use what it sets up.
    Ready();
    if (m_resampler)
        m_resampler->Reset();
    if (m_driver->Start())
        return true;
    Release();
    return false;
}

void DriverHost::Stop()
{
    if (m_driver)
        m_driver->Stop();
    Release();
}

void DriverHost::Restart()
{
    if (!m_driver || !HasRings())
        return;
    m_driver->Stop();
    // Only the driver's buffers and the resampler go here; a full Release would also drop the
    // rings and delete the callbacks object that is making this call.
    DisposeDriverBuffers();
    // A driver whose server went away cannot come back by itself: a new one
    // is made for the same entry.
    const int64_t position = m_samplePosition.load();
    m_driver.reset();
    bool ok = MakeDriver(m_window) && PrepareDriver(m_used);
    if (ok) {
        // Set before the driver starts, so that the first switch counts on: after 48000 frames, a
        // new driver reporting 512 gives 48512.
        m_positionBase = position;
        if (m_resampler)
            m_resampler->Reset();
        ok = m_driver->Start();
    }
    if (!ok && OnLost)
        OnLost();
}

void DriverHost::DisposeDriverBuffers()
{
    // The driver lets go of the callbacks before they go.
    if (m_driver && m_buffersCreated)
        m_driver->DisposeBuffers();
    m_buffersCreated = false;
    m_resampler.reset();
}

void DriverHost::Release()
{
    DisposeDriverBuffers();
    if (m_callbacks) {
        m_callbacks->Release();
        delete m_callbacks;
        m_callbacks = nullptr;
    }
    // The used channel count and sample position are left alone, so ByteCount still answers after
    // a stop.
    m_rings.clear();
    m_ringLen = 0;
    Written = 0;
    Taken = 0;
}

} // namespace wavjack
