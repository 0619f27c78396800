#pragma once
// The time-stretch library's function set as the transposer calls it: a
// handle per mono stream that pulls its input through a read callback and
// delivers pitch-shifted (and, when asked, time-stretched) samples. A stereo
// handle reads and delivers interleaved frames (left, right) and stretches
// both channels together. No Qt.
//
// The output starts with input sample 0: the stretcher's own start-up delay
// is dropped here, so the caller alone decides the stream's latency.

// Fills Data with Frames frames (Channels samples each, interleaved); fewer
// (0 at the end) marks the input's end.
using TRubberBandReadCallback = long (*)(float *Data, long Frames, void *UserData);

// Property numbers.
constexpr int kRubberBandPropertyPitchFactor = 100; // frequency ratio, 1/8 .. 8
constexpr int kRubberBandPropertyTimeFactor = 101;  // output length / input length, 1/8 .. 8

// Quality 301 .. 303 takes the library's standard window, any other value its
// short one (less delay and work); Lambda is not used. Channels is 1 or 2;
// null for anything else.
void *wrapRubberBandCreate(long Lambda, long Quality, long Channels, float SampleRate, TRubberBandReadCallback ReadCallback);
void wrapRubberBandDestroy(void *Handle);
// 0 when the property was set; -1 for an unknown property or a value out of
// its range (the old value stays).
long wrapRubberBandSetProperty(long Property, double Value, void *Handle);
// The block of input the handle reads at a time.
long wrapRubberBandGetInputBufferSizeInFrames(void *Handle);
// Delivers up to Frames frames into Output, reading input through the
// callback with UserData; returns how many (fewer only once the input ended).
long wrapRubberBandProcess(float *Output, long Frames, void *UserData, void *Handle);
