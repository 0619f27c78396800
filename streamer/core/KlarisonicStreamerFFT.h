#pragma once
// The 24-band mini spectrum of the player window: 512 frames at a time, the
// loudest bin of each band in decibels, rising at once and falling slowly.

#include "wavedata/core/dsp/Fft.h"

#include <array>
#include <cstdint>
#include <vector>

class TWavOut;
struct TStereoFrame;

class TKlarisonicStreamerFFT {
public:
    static constexpr int Size = 512;
    static constexpr int BandCount = 24;

    TKlarisonicStreamerFFT();
    ~TKlarisonicStreamerFFT();

    // The level that fills the display: 45 dB above -60 dB.
    int MaxLevel = 10;

    int GetLevel(int Band) const;
    void Clear();
    // Steps: how many analyses of the display's own pace this one stands
    // for; a falling level falls as far as that many would let it.
    // The newest frames the device plays, without taking them; cleared while
    // the device has played nothing, silence once it runs dry.
    void AnalyseOutput(TWavOut *Device, int Steps = 1);
    // Size frames of 16-bit samples from sample Start (mono samples feed both channels).
    void AnalysePcm(const int16_t *Samples, bool Stereo, int Start, int Steps = 1);
    void Analyse(const TStereoFrame *Frames, int Steps = 1);

private:
    TFFT FFft;
    std::array<float, BandCount> FLevel{};
    std::vector<TStereoFrame> FFrames;
};
