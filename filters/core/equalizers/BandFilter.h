#pragma once
// The band filter family's engine: a 64-point magnitude response with skirts
// of 6 dB per octave per degree from each cut-off, made into a linear-phase
// FIR of 128 taps per channel. The output lags the input by 63 frames: the
// kernel, oldest sample first, is centred on its tap 64.

#include "filters/core/equalizers/BandFilterSettings.h"
#include "filters/core/framework/FilterEngine.h"

#include <array>
#include <memory>
#include <vector>

class TFaltung;

class TBandFilter final : public TFilterEngine {
public:
    static constexpr int ResponsePoints = 64;

    TBandFilter();
    ~TBandFilter() override;

    // Takes effect at the next Start (or BuildResponse).
    void SetSettings(const TBandFilterSettings &Settings);
    const TBandFilterSettings &Settings() const { return FSettings; }

    // The response at the frequencies i / 64 · Rate / 2, and fresh filters
    // with silent history.
    void BuildResponse(int SampleRate);
    const std::array<float, ResponsePoints> &Response() const { return FResponse; }

    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;
    int SampleDelay() const override;

private:
    TBandFilterSettings FSettings;
    TFilterFormat FFormat;
    std::array<float, ResponsePoints> FResponse{};
    std::unique_ptr<TFaltung> FFir[2];
    std::vector<float> FChannel;
};
