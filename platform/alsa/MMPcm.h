#pragma once
// The multimedia wave-device layer: what the multimedia playback and capture
// devices expect of the sound system, behind one small interface.
//
// Playback plays one looped ring continuously from its start, the way a
// looped driver buffer is repeated; capture fills a ring of equal chunks in
// turn and reports each filled chunk. Positions are 64-bit byte counts since
// the start, so they never wrap in practice.
//
// Backends: "alsa" (ALSA PCM; where the device is the PulseAudio bridge,
// playback goes to the server's own stream, which can replace what it
// queued) and "virtual" (positions advance only when a test says so).
// Callers ask the current backend; tests select one by name.

#include "platform/core/BackendRegistry.h"
#include "platform/core/LoopOutput.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace kls::mm {

// Little-endian PCM: 8 bits unsigned, 16/24/32 bits signed (24 bits packed in 3 bytes).
struct PcmFormat {
    int Rate = 44100;
    int Bits = 16;
    int Channels = 2;
    int blockAlign() const { return Bits / 8 * Channels; }
};

class ChunkInput {
public:
    // Runs on the layer's own thread (or the test's, for the virtual backend)
    // after chunk Index was filled. It must only hand the event on.
    using ChunkDone = std::function<void(int Index)>;
    virtual ~ChunkInput() = default;
    // Starts filling Chunks[0..Count-1] (each ChunkBytes long) in turn, forever.
    virtual bool Start(uint8_t *const *Chunks, int Count, int ChunkBytes, ChunkDone Done) = 0;
    // Stops; no callback runs after Reset returns.
    virtual void Reset() = 0;
    // Bytes captured since Start, whole frames.
    virtual int64_t Position() = 0;
};

class PcmBackend {
public:
    virtual ~PcmBackend() = default;
    virtual QString Name() const = 0;
    // Device names in index order; index -1 is the system's default device.
    virtual QStringList OutputDevices() = 0;
    virtual QStringList InputDevices() = 0;
    // While the returned hold lives, both lists come from one listing, begun
    // now on a thread of its own: listing is slow (ALSA reads its whole
    // configuration), and a caller that reads the lists several times, or
    // has other work to do first, then waits for it once at most. Null when
    // listing is quick.
    virtual std::shared_ptr<void> HoldDevices() { return nullptr; }
    // Null when the device does not exist or refuses the format.
    virtual std::unique_ptr<LoopOutput> OpenOutput(int Index, const PcmFormat &Format) = 0;
    virtual std::unique_ptr<ChunkInput> OpenInput(int Index, const PcmFormat &Format) = 0;
    // Milliseconds of the backend's monotonic clock (the multimedia system time).
    virtual int64_t TimeMs() = 0;
};

// The backend devices use; "alsa" unless a test selected another.
PcmBackend &CurrentPcmBackend();
// Selects a backend by name; false (and no change) when none has that name
// or it cannot work (the real system can always be selected again).
bool SelectPcmBackend(const QString &Name);
// Whether backend Name can work on this machine now: "alsa" when ALSA lists at
// least one device.
bool PcmBackendAvailable(const QString &Name);

} // namespace kls::mm
