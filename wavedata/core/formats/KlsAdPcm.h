#pragma once
// The own 4-bit ADPCM of the ".kls" container (format 2): 16-bit samples,
// 1024-byte blocks that each decode on their own, a 128-step exponential step
// table and an eight-entry index adjustment.
//
// Mono block: byte 0 the step index at the block start, bytes 1-2 sample 0
// (signed 16-bit, little-endian), then samples 1 .. 2041 as 4-bit codes, two
// per byte, the odd-numbered sample in the low nibble.
// Stereo block: bytes 0 and 1 the left and right step index, bytes 2-3 and
// 4-5 the left and right sample of frame 0, then frames 1 .. 1018 one byte
// each, the left code in the low nibble.
// Code nibble: bit 3 the sign (1 = down), bits 0-2 the magnitude.

#include <cstdint>

constexpr int AdPcmBlockBytes = 1024;
constexpr int AdPcmMonoBlockFrames = 2042;
constexpr int AdPcmStereoBlockFrames = 1019;

// Payload bytes of NumSamples frames: whole blocks.
int64_t AdPcmDataSize(int64_t NumSamples, bool Stereo);

// step[i] = round(i + 8064^(i/127)), i = 0..127: 1, 2, 3, 4, ... 8191.
int AdPcmStep(int Index);

struct TAdPcmState {
    int Index = 0;     // 0..127
    int Predicted = 0; // -32768..32767
};

// Returns the code of Sample and moves the state on.
int AdPcmEncodeSample(TAdPcmState &State, int Sample);
// Returns the sample of Code and moves the state on.
int AdPcmDecodeSample(TAdPcmState &State, int Code);

// Codes 2042 samples into Block, whose byte 0 holds the starting index;
// returns the index after the last sample.
int AdPcmEncodeMonoBlock(const int16_t *Samples, uint8_t *Block);
// 2042 samples from Block; false for a block no encoder writes (a starting
// index above 127).
bool AdPcmDecodeMonoBlock(const uint8_t *Block, int16_t *Samples);

struct TAdPcmIndices {
    int Left = 0;
    int Right = 0;
};
// Codes 1019 interleaved frames into Block, whose bytes 0 and 1 hold the
// starting indices; returns the indices after the last frame.
TAdPcmIndices AdPcmEncodeStereoBlock(const int16_t *Frames, uint8_t *Block);
// 1019 interleaved frames from Block; false for a starting index above 127.
bool AdPcmDecodeStereoBlock(const uint8_t *Block, int16_t *Frames);
