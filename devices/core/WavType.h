#pragma once
// Stereo float frames and the conversions between them and interleaved PCM.
// Shared by every device, file reader and writer, so it stays free of Qt.

#include <cstdint>

struct TStereoFrame {
    float Left;
    float Right;
};

inline TStereoFrame MakeStereo(float Left, float Right) { return TStereoFrame{Left, Right}; }

// PCM sample <-> float. Full scale is -1.0..+1.0. The scales are not symmetric
// (16-bit in divides by 32768, 32-bit out multiplies by 2^31 - 1); stored files
// and peers rely on exactly these values.
float ByteToFloat(uint8_t v);
float SmallIntToFloat(int16_t v);
float Int24ToFloat(int32_t v); // the sample in the low three bytes
float IntToFloat(int32_t v);

// Float -> PCM: scaled, clipped, rounded half to even.
uint8_t FloatToByte(float x);
int16_t FloatToSmallInt(float x);
int32_t FloatToInt24(float x);
int32_t FloatToInt(float x);

// Converts interleaved little-endian PCM into frames. The first channel goes to
// Left, the second to Right, further channels are skipped; mono is copied to
// both. Bits are rounded down to a multiple of 8; outside 8..32 nothing is
// converted. Returns the number of frames written.
// The data may lie inside Frames when a frame's bytes are at most a frame
// (sizeof(TStereoFrame)) and the data starts no earlier than flush with the
// end of the frames written: frames are written in order, each after its
// bytes were read.
int PcmToStereo(const void *Data, int Bytes, int BitsPerSample, TStereoFrame *Frames, int Channels);

// Converts frames into interleaved PCM of 1 or 2 channels (more count as 2),
// stopping when Capacity bytes are filled. Returns the bytes written.
int StereoToPcm(const TStereoFrame *Frames, int Count, int Capacity, void *Dest, int Channels,
                int BitsPerSample);

// The bulk conversions run on AVX2 where the processor has it, else on SSE2
// where that is faster than the per-sample loop. Tests and benchmarks force
// each path in turn; Widest is the choice every caller gets.
enum class TConversionPath { Widest, Sse2, Plain };
void ConversionsForcePath(TConversionPath Path);

// In place: Count frames -> Count mono floats ((L + R) / 2) at the start of the buffer.
void StereoToMono(TStereoFrame *Frames, int Count);
// In place: Count mono floats -> Count frames; the buffer must hold Count frames.
void MonoToStereo(float *Samples, int Count);
