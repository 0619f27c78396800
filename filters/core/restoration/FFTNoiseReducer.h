#pragma once
// The reduce pass of the FFT noise filter: every hop of the material is
// transformed with the MDCT, the learned thresholds (raised or lowered with
// the level of the profile band, the dynamic floor) are subtracted from the
// magnitude of each bin, a frequency mask (low-pass, rumble cut, notch) is
// applied and the hop is synthesized again. The output lags the input by one
// hop. In extract mode the removed part is given out instead.

#include "filters/core/framework/FilterEngine.h"
#include "filters/core/restoration/FFTNoiseFilterSettings.h"

#include <array>
#include <memory>
#include <vector>

class TFFTNoiseProfiler;
class TMDCTpro2Stereo;

class TFFTNoiseReducer final : public TFilterEngine {
public:
    TFFTNoiseReducer();
    ~TFFTNoiseReducer() override;

    // Takes effect at the next Start.
    void SetSettings(const TFFTNoiseFilterSettings &Settings);
    const TFFTNoiseFilterSettings &Settings() const { return FSettings; }
    // Copies what the reduce pass needs of a profile learned with these
    // settings. False, and nothing is subtracted, when the profile was
    // learned with another size or sample rate than the run has.
    bool SetProfile(const TFFTNoiseProfiler &Profiler);

    // The per-bin gain of the frequency mask for Size bins at SampleRate
    // (1 untouched, 0 removed).
    static void BuildMask(const TFFTNoiseFilterSettings &Settings, int Size, int SampleRate,
                          std::vector<double> &Mask);
    const std::vector<double> &Mask() const { return FMask; }

    int BlockFrames() const override { return FSettings.Size; }
    int SampleDelay() const override { return FSettings.Size; }
    // The last hop of a document is transformed with what would follow it,
    // not with a step into silence.
    bool ContinuesDocumentEnd() const override { return true; }
    // False when the profile does not fit the run (no subtraction then).
    bool ProfileFits() const { return FProfileFits; }

    void Start(const TFilterFormat &Format) override;
    // One hop of BlockFrames frames in, the hop before it out.
    void ProcessBlock(TStereoFrame *Frames, int Count) override;

private:
    void ReduceChannel(int Ch, std::vector<float> &Magnitude);

    TFFTNoiseFilterSettings FSettings;
    TFilterFormat FFormat;
    std::unique_ptr<TMDCTpro2Stereo> FTransform;
    std::vector<double> FMask;
    std::vector<TStereoFrame> FPrevious; // the input hop that is given out now

    // Of the profile.
    int FProfileSize = 0;
    int FProfileRate = 0;
    bool FProfileFits = false;
    std::array<std::vector<double>, 2> FThreshold;
    double FProfileMean[2] = {0.0, 0.0};
    int FProfileLoBin = 0, FProfileHiBin = 0;
    double FLimit = 0.0; // noise ceiling on the MDCT scale
    double FFloor = 0.0; // floor of the output magnitude

    // Of the run.
    int FTop = 0;
    double FFloorMax = 1.0; // largest dynamic factor
    double FBlocksPerFifth = 1.0;
    double FDyn[2] = {1.0, 1.0};
};
