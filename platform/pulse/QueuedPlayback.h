#pragma once
// Playback into the sound server from a looped ring, keeping a long queue at
// the server (so that a late writer never leaves a gap) yet able to replace
// what the server queued and has not played yet (so that a change is heard
// at once): the multimedia layer's looped output where ALSA's device is the
// PulseAudio bridge.

#include "platform/core/LoopOutput.h"
#include "platform/pulse/SoundRing.h"

#include <memory>
#include <string>

namespace kls::snd {

// Null when the server cannot be reached or the format cannot be streamed.
// Server and Sink empty: the defaults.
std::unique_ptr<mm::LoopOutput> OpenQueuedPlayback(const std::string &Server, const std::string &Sink,
                                                   const RingFormat &Format);

} // namespace kls::snd
