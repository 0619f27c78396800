#pragma once
// The virtual-clock backend of the multimedia wave-device layer: devices that
// play and capture only when a test advances the clock, so positions, chunk
// notifications and live estimates are exact and repeatable.

#include "platform/alsa/MMPcm.h"

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <vector>

namespace kls::mm {

class VirtualPcmBackend final : public PcmBackend {
public:
    static VirtualPcmBackend &Instance();

    QString Name() const override { return QStringLiteral("virtual"); }
    QStringList OutputDevices() override;
    QStringList InputDevices() override;
    std::unique_ptr<LoopOutput> OpenOutput(int Index, const PcmFormat &Format) override;
    std::unique_ptr<ChunkInput> OpenInput(int Index, const PcmFormat &Format) override;
    int64_t TimeMs() override;

    // Test controls. Reset restores two outputs, two inputs, silence, clock 0.
    void Reset();
    void SetDevices(const QStringList &Outputs, const QStringList &Inputs);
    // Moves the clock: every playing output plays and every started input
    // captures Ms milliseconds of frames; filled chunks are reported at once.
    void Advance(int Ms);
    // Source of captured bytes: fills Bytes at byte offset Offset of the capture.
    using Generator = std::function<void(uint8_t *Dest, int Bytes, int64_t Offset)>;
    void SetInputGenerator(Generator Gen);
    // A source that runs whether it is captured or not: the generator's
    // offset counts from the backend clock's zero, so captured frames tell
    // when they came in. Off after Reset.
    void SetInputFreeRunning(bool On);
    // A started input delivers nothing for its first Ms, and what came in
    // meanwhile is lost, as a sound server's source gives a new stream its
    // first audio only on its next cycle. 0 after Reset.
    void SetInputStartDelay(int Ms);
    // While on, everything the outputs play is kept, in order (ring bytes at
    // their play time), for Played(). Off after Reset.
    void KeepPlayed(bool On);
    QByteArray Played() const;
    // How often the device lists were asked for (never reset).
    int Listings() const { return m_listings; }
    // The next open fails (a device that refuses the format).
    void FailNextOpen() { m_failNext = true; }

private:
    struct Out;
    struct In;
    friend struct Out;
    friend struct In;

    mutable std::recursive_mutex m_lock;
    QStringList m_outputs, m_inputs;
    std::atomic<int> m_listings{0};
    std::vector<Out *> m_openOutputs;
    std::vector<In *> m_openInputs;
    Generator m_gen;
    QByteArray m_played;
    int64_t m_timeMs = 0;
    bool m_failNext = false;
    bool m_keepPlayed = false;
    bool m_freeRunning = false;
    int m_startDelayMs = 0;
};

} // namespace kls::mm
