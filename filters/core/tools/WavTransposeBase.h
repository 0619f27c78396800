#pragma once
// The pitch transposers' common interface: a mono stream whose pitch changes
// by a ratio from 0.5 to 2 while its length stays, one sample in, one sample
// out, behind a fixed delay; and the stereo wrapper that runs one instance
// per channel. No Qt.

#include "devices/core/WavType.h"

#include <cstdint>
#include <memory>

class TWavTransposerBase {
public:
    virtual ~TWavTransposerBase() = default;

    int32_t Frequency() const { return FFrequency; }
    double Ratio() const { return FRatio; }
    uint8_t Quality() const { return FQuality; }

    virtual void SetQuality(uint8_t Value) { FQuality = Value; }
    virtual void SetRatio(double X) = 0;
    virtual void SetFrequency(int32_t F) = 0;
    // Samples by which the output lags the input.
    virtual int32_t GetSampleDelay() const = 0;
    virtual void Reset() = 0;
    virtual float ProcessSample(float X) = 0;
    // The input, unchanged, delayed by the transposer's line.
    virtual float BypassSample(float X) = 0;

protected:
    int32_t FFrequency = 44100;
    double FRatio = 1.0;
    uint8_t FQuality = 0;
};

class TWavTransposerBaseStereo {
public:
    virtual ~TWavTransposerBaseStereo();

    bool Stereo() const { return FStereo; }
    int32_t Frequency() const { return FFrequency; }
    double Ratio() const { return FRatio; }
    uint8_t Quality() const { return FQuality; }

    virtual void SetQuality(uint8_t Value);
    virtual void SetRatio(double X);
    virtual void SetFrequency(int32_t F);
    virtual int32_t GetSampleDelay() const;
    // True creates the right channel's instance with the stored rate and
    // ratio; false frees it.
    virtual void SetStereo(bool Value);
    virtual void Reset();
    // In mono the right output is the processed left one.
    virtual void ProcessFrame(const TStereoFrame &In, TStereoFrame &Out);
    virtual void BypassFrame(const TStereoFrame &In, TStereoFrame &Out);

protected:
    // Derived constructors create the left channel's instance.
    void Init();
    virtual std::unique_ptr<TWavTransposerBase> CreateChannel() const = 0;
    // Whether the channel instances follow the quality (else it is only
    // stored here).
    virtual bool PassesQuality() const { return false; }

    std::unique_ptr<TWavTransposerBase> FLeft, FRight;
    bool FStereo = false;
    int32_t FFrequency = 44100;
    double FRatio = 1.0;
    uint8_t FQuality = 0;
};
