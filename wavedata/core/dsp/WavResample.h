#pragma once
// Sample-rate converter: a polyphase low-pass (Kaiser-windowed sinc) just
// below the lower rate's Nyquist frequency, so what lies above it neither
// aliases nor images. Converts a stream in chunks without seams.

#include <cstdint>
#include <vector>

struct TStereoFrame;

class TWavResample {
public:
    TWavResample();
    ~TWavResample();
    TWavResample(const TWavResample &) = delete;
    TWavResample &operator=(const TWavResample &) = delete;

    // Set these, then call Init; changes take effect at the next Init.
    bool Stereo = true;
    int InFrequency = 44100;
    int OutFrequency = 44100;

    // Prepares the converter for the set rates and restarts from silence.
    // Rates below 1 count as 1.
    void Init();
    // Frees the filter table and the history; converting then copies.
    void FreeFilters();

    // Convert Count frames (or samples) and return how many were written to
    // Dst, which must hold Count · OutFrequency / InFrequency + 1 of them.
    int ResampleStereo(const TStereoFrame *Src, TStereoFrame *Dst, int Count);
    int ResampleMono(const float *Src, float *Dst, int Count);

    bool Upsampling() const { return FUpsampling; }
    // Lower rate / higher rate (<= 1).
    double Ratio() const { return FRatio; }
    double Step() const { return FStep; }
    // Output frame j holds the input at frame (j - Lag()) · Step(): an impulse
    // at input frame N comes out centred on output frame N / Step() + Lag().
    int Lag() const { return FLag; }

private:
    int Resample(const float *Src, int Count, bool Mono, float *Dst);
    void Compact();

    bool FUpsampling = false;
    double FRatio = 1.0;
    double FStep = 1.0;
    int FLag = 0;
    // The rates and channel count in force since the last Init.
    int FInFrequency = 44100;
    int FOutFrequency = 44100;
    bool FStereo = true;

    // Positions advance in steps of 1/FUp input frames; each output frame
    // moves FDown of them (FDown / FUp = InFrequency / OutFrequency, reduced).
    int64_t FUp = 1;
    int64_t FDown = 1;
    // Taps per output frame (a multiple of 8) and rows of the table: FUp rows
    // when the ratio has a small enough numerator, each an exact phase;
    // otherwise finely spaced phases read with linear interpolation.
    int FTaps = 0;
    int FPhases = 0;
    bool FInterpolate = false;
    // FPhases rows of FTaps coefficients, oldest input first; when
    // interpolating, FSlope holds each row's difference to the next one.
    std::vector<float> FTable;
    std::vector<float> FSlope;
    // Per channel the held input, oldest first; FFill frames are valid.
    std::vector<float> FHistory[2];
    int FFill = 0;
    // First held frame of the next output's taps, times FUp, plus its phase.
    int64_t FPosition = 0;
};
