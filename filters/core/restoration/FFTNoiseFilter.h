#pragma once
// Learns the spectrum of the background noise of a stretch of audio and turns
// it into a subtraction threshold per MDCT bin. No noise-only passage is
// needed: the quietest blocks of consistent level are searched for (a random
// first set, thinned, then grown by a sequential scan) and their magnitude
// spectra averaged. The FFT noise filter subtracts the thresholds.

#include "devices/core/WavType.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TMDCTpro2;

// 20·log10(x) with x held to 1e-10..1, so -200..0 dB.
double LevelDb(double x);
// Arithmetic mean of Values[Lo..Hi].
double MeanOf(const double *Values, int Lo, int Hi);
// Sample variance of the first N values (0 for N < 2), divided by N.
double MeanVariance(const double *Values, int N);
// Least-squares line Y = A + B·X through N points (A = mean Y, B = 0 when
// the X do not spread).
void LinearFit(const double *X, const double *Y, int N, double &A, double &B);

enum class TNoiseProfileError {
    None,
    NoReader,      // no OnRead was given
    RangeTooShort, // fewer frames than MinimumFrames()
    Aborted
};

class TFFTNoiseProfiler {
public:
    static constexpr int MaxSize = 8192;
    static constexpr int MaxBlocks = 200;
    static constexpr int ReadCapacity = 2 * MaxSize;

    // Fills Buffer with Count frames from frame Position on.
    using TReadEvent = std::function<void(int32_t Position, int Count, TStereoFrame *Buffer)>;
    // Channel is 255 in mono; Step and Phases as the filter dialog shows them.
    using TProgressEvent =
        std::function<void(int Phase, int Percent, int ThresholdPercent, int Phases, int Step, int Channel)>;

    TFFTNoiseProfiler();
    ~TFFTNoiseProfiler();
    TFFTNoiseProfiler(const TFFTNoiseProfiler &) = delete;
    TFFTNoiseProfiler &operator=(const TFFTNoiseProfiler &) = delete;

    // Bins per block (512..8192, a power of two); a block is 2·Size frames.
    void SetSize(int Value);
    int GetSize() const;
    void SetSampleRate(int Hz);
    int GetSampleRate() const { return FSampleRate; }
    void SetInterpolationFrequency(int Hz);
    void SetProfileLoFrequency(int Hz);
    void SetProfileHiFrequency(int Hz);
    // Floor of the output magnitude; call after SetSize.
    void SetNoiseMinimum(int dB);
    // Ceiling of the noise level; 0 or above means no ceiling.
    void SetNoiseLimit(int dB);
    int GetNoiseLimitDb() const;

    double ToLevel(double x) const;
    double FromLevel(double x) const;
    double GetProfileLevel(int Channel, int Bin) const { return ToLevel(Profile[Channel & 1][Bin]); }

    // The fewest frames StartFrame..EndFrame may hold: one whole measuring
    // block after the level scan's margin.
    int32_t MinimumFrames() const { return 2 * GetSize() + 2; }

    // Learns Profile and Threshold of StartFrame..EndFrame; false when
    // aborted or refused (LastError says why; the profile is then zero).
    bool Execute();
    void Abort() { Aborted = true; }
    TNoiseProfileError LastError() const { return FError; }

    // Set before Execute.
    int NoChangeLoFrequency = 0; // Hz; 0 = off
    bool Interpolate = true;
    bool Stereo = true;
    int FirstChannel = 0, LastChannel = 1;
    int32_t StartFrame = 0, EndFrame = 0;
    double AvgNoiseProfile = 0.0;
    double ReductionFactor = 100.0; // percent, held to 50..150 by Execute
    // Seed of the random block choice. Empty: drawn from the clock, so each
    // run picks other blocks. A fixed seed picks the same blocks every time,
    // for runs whose output is compared bit for bit.
    std::optional<uint32_t> Seed;
    TReadEvent OnRead;
    TProgressEvent OnProgress;
    std::function<void()> OnIdle;

    // Results of Execute.
    int ProfileLoBin = 0, ProfileHiBin = 0;
    int InterpLoBin = 0, InterpHiBin = 0;
    double GainOffsetDb = 0.0;
    double NoiseMinimumDb = 0.0, NoiseMinimumLinear = 0.0, NoiseMinimumScaled = 0.0;
    double NoiseLimitDb = 0.0, NoiseLimitLinear = 0.0;
    double ProfileMean[2] = {0.0, 0.0};
    std::array<std::vector<double>, 2> Profile;   // noise magnitude per bin (MDCT scale)
    std::array<std::vector<double>, 2> Threshold; // subtracted magnitude per bin

    // The seed the last block choice drew from.
    uint32_t SeedUsed = 0;

    // Block search state, open for tests.
    struct TBlockSet {
        int32_t Position[MaxBlocks + 1];
        double Level[MaxBlocks + 1];
    };
    TBlockSet Blocks[2];
    int Count[2] = {0, 0};
    double MinLevel[2], MaxLevel[2], FloorLevel[2];
    double AcceptThreshold = 0.0;

private:
    void UpdateBins();
    bool ReportProgress(int Phase, int Channel, double Fraction, int Step);
    void Idle()
    {
        if (OnIdle)
            OnIdle();
    }

    // The block at P into FBuffer; its largest absolute sample.
    float ReadBlock(int32_t P);
    // Mean absolute sample of channel Ch of the block in FBuffer.
    double MeanAbs(int Ch) const;
    // Mean band level (dB) of channel Ch of the block in FBuffer.
    double BandLevel(int Ch);
    // Analyzes both halves of channel Ch of the block in FBuffer.
    void AnalyzeBlock(int Ch);
    // The last block start whose 2·Size frames lie inside the range.
    int32_t LastBlockStart() const { return EndFrame - 2 * GetSize() + 1; }

    void MeasureLevels();
    void CollectRandomBlocks();
    void ThinOutBlocks(int Ch);
    void OptimizeBlocks(int Ch);
    void BuildProfile(int Ch);
    void BuildThresholds();

    bool Aborted = false;
    int LastPercent = -1;
    int Phases = 4;
    int FSampleRate = 44100;
    int FInterpolationFrequency = 5000;
    int FProfileLoFrequency = 5000;
    int FProfileHiFrequency = 12000;
    TNoiseProfileError FError = TNoiseProfileError::None;
    std::unique_ptr<TMDCTpro2> FTransform;
    std::vector<TStereoFrame> FBuffer;
};
