#pragma once
// Spectral filters that remove whole MDCT bins: the rumble filter cuts
// everything below a frequency, the notch filter a narrow band around a
// mains-hum frequency and around its harmonics. Hop-sized blocks in, the
// hop before out.

#include "filters/core/equalizers/BinCutFilterSettings.h"
#include "filters/core/framework/FilterEngine.h"

#include <memory>
#include <utility>
#include <vector>

class TMDCTpro2Stereo;

class TBinCutFilter : public TFilterEngine {
public:
    ~TBinCutFilter() override;

    // The bands of bins (first, last) cut at Rate.
    virtual std::vector<std::pair<int, int>> CutBands(int Rate) const = 0;
    // Bins per hop.
    int Size() const { return FSize; }

    void Start(const TFilterFormat &Format) override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;
    int SampleDelay() const override { return FSize; }
    int BlockFrames() const override { return FSize; }

protected:
    explicit TBinCutFilter(int Size);

private:
    int FSize;
    TFilterFormat FFormat;
    std::unique_ptr<TMDCTpro2Stereo> FTransform;
    std::vector<std::pair<int, int>> FBands;
};

class TRumbleFilter final : public TBinCutFilter {
public:
    TRumbleFilter() : TBinCutFilter(8192) {}
    void SetSettings(const TRumbleFilterSettings &Settings);
    const TRumbleFilterSettings &Settings() const { return FSettings; }
    // Bins 0 .. Round(Frequency / half rate · 8192) - 1.
    std::vector<std::pair<int, int>> CutBands(int Rate) const override;

private:
    TRumbleFilterSettings FSettings;
};

class TNotchFilter final : public TBinCutFilter {
public:
    TNotchFilter() : TBinCutFilter(16384) {}
    void SetSettings(const TNotchFilterSettings &Settings);
    const TNotchFilterSettings &Settings() const { return FSettings; }
    // The fundamental's band and one per harmonic, up to the highest
    // harmonic below half the rate.
    std::vector<std::pair<int, int>> CutBands(int Rate) const override;

private:
    TNotchFilterSettings FSettings;
};
