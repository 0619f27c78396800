#pragma once
// Checks shared by the harnesses of wave file readers: reading every frame,
// random positioning against the frames read in order, a twin from Clone,
// and writing the frames out again.

#include "FuzzSupport.h"

#include "wavedata/core/formats/WavFile.h"

#include <cstdint>
#include <vector>

namespace klsfuzz {

// Every frame from position 0 on, in pieces whose sizes come from Seed; at
// most Limit frames. Checks that no call delivers more than asked or past
// NumSamples, and that the end reads as nothing.
std::vector<TStereoFrame> readAllFrames(TWavLoad &Loader, uint32_t Seed, int64_t Limit);

// What the values read must be: within -1..1 (integer sources), finite
// (decoders of their own numbers), or anything (float files).
enum class TValues { Bounded, Finite, Any };

// readAllFrames (at most Limit frames) and the values checked; then
// positions chosen from Seed, each followed by a read, give the frames read
// in order (with ExactPositioning false only their count: codecs whose state
// a jump cannot restore bit for bit), and a twin from Clone reads the same.
// Returns the frames read in order.
std::vector<TStereoFrame> exercise(TWavLoad &Loader, uint32_t Seed, int64_t Limit, TValues Values,
                                   bool ExactPositioning);

// Writes Frames with Saver (format set by the caller) to a scratch file and
// reads them back with Loader: the same frames, bit for bit, and the rate.
void checkWriteBack(TWavSave &Saver, TWavLoad &Loader, const std::vector<TStereoFrame> &Frames, int32_t Rate);
// checkWriteBack through the RIFF float writer and reader, with the channels
// and the rate of the file the frames came from.
void checkWriteBackAsFloat(bool Stereo, int32_t Rate, const std::vector<TStereoFrame> &Frames);

} // namespace klsfuzz
