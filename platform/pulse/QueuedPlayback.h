#pragma once
// Playback into the sound server from a looped ring, keeping a long queue at
// the server (so that a late writer never leaves a gap) yet able to replace
// what the server queued and has not played yet (so that a change is heard
// at once). Positions are byte counts since Play, whole frames.

#include "platform/pulse/SoundRing.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kls::snd {

class QueuedPlayback {
public:
    // Null when the server cannot be reached or the format cannot be
    // streamed. Server and Sink empty: the defaults.
    static std::unique_ptr<QueuedPlayback> Open(const std::string &Server, const std::string &Sink,
                                                const RingFormat &Format);
    virtual ~QueuedPlayback() = default;

    // Streams Ring (Bytes long) in a loop from offset 0: up to where the
    // caller has written (SetWritten), silence beyond it. The memory stays
    // valid until Reset or destruction.
    virtual bool Play(const uint8_t *Ring, int64_t Bytes) = 0;
    // Ends the stream; every position returns to 0.
    virtual void Reset() = 0;
    // Bytes played, never going back.
    virtual int64_t Position() = 0;
    virtual void SetWritten(int64_t Bytes) = 0;
    // Bytes sent to the server.
    virtual int64_t Taken() = 0;
    // Bytes the server asks for at a time.
    virtual int64_t Chunk() = 0;
    // The first byte the server may still be given anew: what it plays now
    // and what it renders meanwhile lie behind it.
    virtual int64_t Replaceable() = 0;
    // The caller wrote the ring anew from From to To: what of it the server
    // holds is sent again in its place.
    virtual void Rewritten(int64_t From, int64_t To) = 0;
};

} // namespace kls::snd
