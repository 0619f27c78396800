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

class LoopOutput {
public:
    virtual ~LoopOutput() = default;
    // Starts playing Ring (Bytes long) in a loop from offset 0. The memory must
    // stay valid until Reset or destruction; the caller writes ahead into it.
    // False when the stream cannot start.
    virtual bool Play(const uint8_t *Ring, int64_t Bytes) = 0;
    // Stops playing; the position returns to 0.
    virtual void Reset() = 0;
    // Bytes played since Play, whole frames; 0 while not playing.
    virtual int64_t Position() = 0;
    // How far the caller has written, in bytes counted as Position counts
    // them (offset 0 of the first lap is 0). The ring is played up to there
    // and silence beyond it, never what an earlier lap left in the ring: an
    // output that runs dry falls silent. Kept across Play and Reset; until
    // set, the whole ring is played, lap after lap.
    virtual void SetWritten(int64_t Bytes) = 0;
    // Bytes taken from the ring for playing since Play, whole frames: at or
    // ahead of Position by what the sound system holds. What is written
    // behind it is not heard.
    virtual int64_t Taken() = 0;
    // Bytes the sound system copies from the ring at a time. Taken counts a
    // copy as soon as it begins, so what lies more than a chunk past Taken
    // (room for the next copy) may still be written anew.
    virtual int64_t Chunk() { return 0; }
    // The first byte the caller may still write anew and be heard, at or
    // past Taken: by default the room for the sound system's next copy.
    virtual int64_t Replaceable() { return Taken() + Chunk(); }
    // The caller wrote the ring anew from From to To after the output took
    // part of it (From at or past Replaceable). An output that can replace
    // what the sound system holds sends that part again; others need not.
    virtual void Rewritten(int64_t From, int64_t To)
    {
        (void)From;
        (void)To;
    }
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
