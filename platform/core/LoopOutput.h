#pragma once
// The looped playback output of the multimedia wave-device layer
// (platform/alsa/MMPcm.h): free of Qt, so that the sound-server layer can
// provide one too.

#include <cstdint>

namespace kls::mm {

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
    // behind it is not heard, unless the output can replace it
    // (Replaceable, Rewritten).
    virtual int64_t Taken() = 0;
    // Bytes the sound system copies from the ring at a time. Taken counts a
    // copy as soon as it begins, so what lies more than a chunk past Taken
    // (room for the next copy) may still be written anew.
    virtual int64_t Chunk() { return 0; }
    // The first byte the caller may still write anew and be heard: by
    // default past Taken and the room for the sound system's next copy; an
    // output that can replace what the sound system queued names less.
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

} // namespace kls::mm
