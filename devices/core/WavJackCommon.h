#pragma once
// What the JACK playback and capture devices share: the driver object with its
// buffers and callback slot, one ring of 32-bit samples per used channel, the
// running totals of both sides, and the sample type conversions.
//
// The rings take no lock: the program side alone moves the written total (for
// playback) or the taken total (for capture), the driver side the other one,
// and each side only reads the other's total.

#include "devices/core/JackDriverList.h"
#include "devices/core/WavIOResampler.h"
#include "platform/jack/AudioDriver.h"

#include <atomic>
#include <memory>
#include <vector>

class QObject;
class TWavIoJackCallbacks;

namespace wavjack {

// Driver sample at P -> ring value (full-scale 32 bit).
int32_t FromDriver(const void *P, int SampleType);
bool SampleTypeHandled(int SampleType);
// Ring value <-> device-format sample of Width bytes at P (8-bit samples are unsigned).
int32_t PcmToRing(const uint8_t *P, int Width);
void RingToPcm(int32_t Value, int Width, uint8_t *P);

class DriverHost {
public:
    ~DriverHost();

    // Opens entry DevNr of a fresh driver list (-1: the first) and initialises it.
    bool Open(int DevNr, QObject *Window);
    void Close();
    bool IsOpen() const { return m_driver != nullptr; }
    kls::jackio::AudioDriver *Driver() { return m_driver.get(); }

    // Buffers, callback slot, rate (or resampler) and rings for a start.
    // Owner receives the callbacks component; Switch runs for every buffer switch.
    bool Prepare(QObject *Owner, bool Input, int Frequency, int Channels, int BufferBytes, int BitsPerSample,
                 std::function<void(int Index)> Switch);
    void Release();
    // Start: Prepare, Ready (the device's own set-up), the resampler reset and
    // the driver's start; everything is released again when one fails.
    bool Start(QObject *Owner, bool Input, int Frequency, int Channels, int BufferBytes, int BitsPerSample,
               std::function<void(int Index)> Switch, const std::function<void()> &Ready);
    void Stop();

    // Runs (on the owner's thread) when a reset request of the driver could
    // not be served: the device stops, and closes when no driver is left.
    std::function<void()> OnLost;

    int Used() const { return m_used; }
    int DriverBufferSize() const { return m_bufferSize; }
    int SampleType() const { return m_sampleType; }
    int RingLength() const { return m_ringLen; }
    bool HasRings() const { return m_ringLen > 0; }
    void *Buffer(int Channel, int Half) { return m_infos[size_t(Channel)].Buffers[Half]; }
    int32_t *Ring(int Channel) { return m_rings[size_t(Channel)].data(); }
    TWavIOResampler *Resampler() { return m_resampler.get(); }
    int64_t SamplePosition() const { return m_samplePosition.load(); }
    // Bytes of BitsPerSample samples on the used channels up to the sample position.
    int64_t ByteCount(int BitsPerSample) const { return SamplePosition() * m_used * (BitsPerSample / 8); }

    std::atomic<int64_t> Written{0};
    std::atomic<int64_t> Taken{0};

private:
    bool MakeDriver(QObject *Window);
    // The driver's side of a start: buffer size, channels, buffers with the
    // callbacks, rate or resampler. Used: the channel count a restart must
    // find again (0 at a first start).
    bool PrepareDriver(int Used);
    void DisposeDriverBuffers();
    // Serves a reset request while running: the driver, its buffers and the
    // resampler are made anew; rings, totals and the sample position go on.
    void Restart();

    TJackDriverEntry m_entry;
    QObject *m_window = nullptr;
    std::unique_ptr<kls::jackio::AudioDriver> m_driver;
    std::vector<kls::jackio::BufferInfo> m_infos;
    std::vector<kls::jackio::ChannelInfo> m_channelInfos;
    TWavIoJackCallbacks *m_callbacks = nullptr;
    std::unique_ptr<TWavIOResampler> m_resampler;
    std::vector<std::vector<int32_t>> m_rings;
    bool m_input = false;
    int m_frequency = 0;
    int m_channels = 0;
    int m_bufferSize = 0;
    int m_used = 0;
    int m_sampleType = kls::jackio::kInt32LSB;
    int m_ringLen = 0;
    // The driver counts from 0 after each restart; the base carries the count on.
    int64_t m_positionBase = 0;
    std::atomic<int64_t> m_samplePosition{0};
    bool m_buffersCreated = false;
};

} // namespace wavjack
