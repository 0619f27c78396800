#pragma once
// Spectral noise reduction that needs no noise profile: the broadband noise
// floor is estimated all the time from the quietest 1 kHz bands of an MDCT
// spectrum, the level of a mid-frequency band is followed with attack, hold
// and decay, and a noise magnitude is subtracted that is raised for steady
// material and lowered during transients. Runs frame by frame, offline over
// a range and in real time; the output lags the input by two hops.

#include "filters/core/framework/FilterEngine.h"
#include "filters/core/restoration/FFTDNRFilterSettings.h"

#include <memory>
#include <vector>

class TFaltung;
class TMDCTpro2Stereo;

class TFFTDNRFilter final : public TFilterEngine {
public:
    static constexpr int MaxSize = 2048;

    TFFTDNRFilter();
    ~TFFTDNRFilter() override;

    // Sample rate: sets the transform size and the searched band range.
    void SetFrequency(int Hz);
    int SampleRate() const { return FSampleRate; }
    int Size() const { return FSize; }
    int LoKHz() const { return FLoKHz; }
    int HiKHz() const { return FHiKHz; }
    void SetLowpassFrequency(int Hz);
    void SetBandPassAttackTime(float Ms);
    void SetBandPassDecayTime(float Ms);
    void SetBandPassHoldTime(float Ms);
    void SetNoiseMinimumDB(float dB);
    void SetStereo(bool Value);
    bool Stereo() const { return FStereo; }
    // All of the settings above that Settings holds, and ExtractNoise.
    void ApplySettings(const TFFTDNRFilterSettings &Settings);

    bool ExtractNoise = false; // give out the delayed input minus the result
    bool ByPass = false;       // give out the delayed input

    // Frames by which the output lags: two hops.
    int GetDelaySize() const { return 2 * FSize; }
    // Trackers copy their inputs until the first block with sound, then the
    // two-second start-up ramp runs.
    void Reset();
    void ProcessFrame(const TStereoFrame &In, TStereoFrame &Out);

    // dB of the noise estimate and of the subtracted magnitude; 0 for a
    // channel above 1.
    float GetNoiseFloorDb(int Ch) const;
    float GetNoiseLevelDb(int Ch) const;

    // The real-time processor: frames or mono samples in place.
    void ResetState() { Reset(); }
    void ProcessStereo(TStereoFrame *Frames, int Count);
    void ProcessMono(float *Samples, int Count);

    // The offline run: the settings given last, the run's rate and stereo
    // flag; a two-second lead-in settles the trackers.
    void SetSettings(const TFFTDNRFilterSettings &Settings) { FSettings = Settings; }
    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override { ProcessStereo(Frames, Count); }
    int SampleDelay() const override { return GetDelaySize(); }
    int LeadInFrames() const override { return 2 * FSampleRate; }

private:
    float ToDb(bool WithOffset, float x) const;
    float FromDb(bool WithOffset, float d) const;
    void UpdateLevels();
    void BlockSteps();
    // Mean of the three quietest 1 kHz bands of channel Ch's spectrum.
    float QuietBands(int Ch) const;
    int Channels() const { return FStereo ? 2 : 1; }

    TFFTDNRFilterSettings FSettings;
    std::unique_ptr<TMDCTpro2Stereo> FTransform;
    std::unique_ptr<TFaltung> FBandPass[2];

    int FSampleRate = 0, FHalfRate = 0, FSize = 0;
    int FLoKHz = 0, FHiKHz = 0;
    int FBandBins[26] = {};
    bool FStereo = false;

    float FNoiseGapDb = 12.0f;
    float FGainOffsetDb = 0.0f;
    float FNoiseMinimumDB = -120.0f;
    float FNoiseMinimumScaled = 0.0f, FNoiseMinimumScaledDb = 0.0f;
    float FLowpassFrequency = 21000.0f;
    float FAttackTime = 0.1f, FDecayTime = 10.0f, FHoldTime = 80.0f;
    float FAttackCoef = 0.0f, FDecayCoef = 0.0f;
    int FHoldSamples = 0;
    float FSlowRise = 500.0f, FSlowFall = 1.0f;
    float FGateSlope = 1.0f, FGateRange = 20.0f;

    float FGate[2] = {}, FNoise[2] = {}, FBandLevel[2] = {}, FPeak[2] = {}, FSlowLevel[2] = {};
    int FHoldCounter = 0;
    bool FFirstBlock = true, FStartUp = true;
    float FStartUpAttackScale = 0.0f, FStartUpDepth = 0.0f;
    int FStartUpCount = 0;
    int FInputIndex = 0;
    std::vector<TStereoFrame> FDelayRing;
    int FRingIndex = 0;
    std::vector<float> FSpectrum[2];
    std::vector<float> FLowWeight, FLowpassCurve;
};
