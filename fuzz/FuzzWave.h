#pragma once
// Checks shared by the harnesses of wave file readers: reading every frame,
// random positioning against the frames read in order, a twin from Clone,
// and writing the frames out again.

#include "FuzzSupport.h"

#include "wavedata/formats/WavFile.h"

#include <cstdint>
#include <vector>

namespace klsfuzz {

// Every frame from position 0 on, in pieces whose sizes come from Seed; at
// most Limit frames. Checks that no call delivers more than asked or past
// NumSamples, and that the end reads as nothing.
std::vector<TStereoFrame> readAllFrames(TWavLoad &Loader, uint32_t Seed, int64_t Limit);

// Positions chosen from Seed, each followed by a read: the frames must be
// those read in order (Frames holds the first Frames.size()). With Exact
// false only their count is compared (codecs whose state a jump cannot
// restore bit for bit).
void checkPositioning(TWavLoad &Loader, const std::vector<TStereoFrame> &Frames, uint32_t Seed, bool Exact);

// The first frames of a twin made by Clone equal Frames.
void checkClone(TWavLoad &Loader, const std::vector<TStereoFrame> &Frames);

// Every value lies in -1..1 (integer sources) or is at least a number.
void checkRange(const std::vector<TStereoFrame> &Frames, bool Bounded);

// Writes Frames with Saver (format set by the caller) to a scratch file and
// reads them back with Loader: the same frames, bit for bit, and the rate.
void checkWriteBack(TWavSave &Saver, TWavLoad &Loader, const std::vector<TStereoFrame> &Frames, int32_t Rate);

} // namespace klsfuzz
