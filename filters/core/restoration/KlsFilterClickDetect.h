#pragma once
// Streaming detectors of the short disturbances of record and tape
// transfers in one channel: clicks (broadband impulses of 0.5 to 5 ms) and
// pops (lower, longer thumps of 2 to 30 ms). Both compare a short-time
// spectral strength at the middle of a history window (10 ms for clicks,
// 200 ms for pops) with the strength around it, and report an event after
// it has ended, in frames of the document.

#include "wavedata/core/dsp/Fifo.h"
#include "wavedata/core/dsp/Fft.h"

#include <cstdint>

class TVirtualClickDetector {
public:
    virtual ~TVirtualClickDetector() = default;

    // Sets every size for the sample rate and resets to the last reset
    // position; nothing happens when the rate is unchanged.
    virtual void SetFrequency(int Hz) = 0;
    // The level as the user sets it (both detectors take 2 to 50).
    virtual void SetThreshold(float Level);
    // Every sample is then analysed for Level only; nothing is detected.
    // Sizes follow only a new rate; the flag itself acts per sample.
    virtual void SetAnalysisOnly(bool Value);
    // Frames an event may lag behind the newest sample.
    virtual int GetDelay() const = 0;
    // Position is the document frame of the next sample fed.
    virtual void Reset(int32_t Position) = 0;
    // Feeds one sample; true exactly when an event has just ended, which is
    // then in EventStart, PeakPos and EventEnd with its strength in PeakValue.
    virtual bool Detect(float Sample) = 0;

    int Frequency() const { return FFrequency; }
    float Threshold() const { return FThreshold; }
    float ActiveThreshold() const { return FActiveThreshold; }
    bool AnalysisOnly() const { return FAnalysisOnly; }
    // While set, nothing is detected until the history is full.
    bool WarmUp() const { return FWarmUp; }
    void SetWarmUp(bool Value) { FWarmUp = Value; }
    int32_t ResetPosition() const { return FResetPosition; }
    bool InEvent() const { return FInEvent; }
    int32_t MinWidth() const { return FMinWidth; }
    int32_t MaxWidth() const { return FMaxWidth; }
    // Mean spectral strength of the last analysis.
    float Level() const { return FLevel; }
    float Value() const { return FValue; }
    float PeakValue() const { return FPeakValue; }
    int32_t PeakPos() const { return FPeakPos; }
    int32_t EventStart() const { return FEventStart; }
    int32_t EventEnd() const { return FEventEnd; }
    // Frames between the newest sample and the analysed position.
    int32_t Lag() const { return FLag; }
    int32_t InputLag() const { return FInputLag; }
    int32_t Count() const { return FCount; }

protected:
    TVirtualClickDetector();

    // Sets the rate; false when the rate is unchanged.
    bool ApplyFrequency(int Hz);
    // Restarts counting at Position.
    void ResetCount(int32_t Position);
    // Turns Value into events, with hysteresis, at the analysed position.
    bool RunEventMachine();

    bool FAnalysisOnly = false;
    bool FWarmUp = true;
    int FFrequency = 0;
    float FThreshold = 0.0f;
    float FActiveThreshold = 0.0f;
    int32_t FResetPosition = 0;
    bool FInEvent = false;
    int32_t FMinWidth = 0;
    int32_t FMaxWidth = 0;
    float FLevel = 0.0f;
    float FValue = 0.0f;
    float FPeakValue = 0.0f;
    int32_t FPeakPos = 0;
    int32_t FEventStart = 0;
    int32_t FEventEnd = 0;
    int32_t FLag = 0;
    int32_t FInputLag = 0;
    int32_t FCount = 0;
};

class TClickDetector : public TVirtualClickDetector {
public:
    TClickDetector();

    void SetFrequency(int Hz) override;
    int GetDelay() const override { return FDelayFrames; }
    void Reset(int32_t Position) override;
    bool Detect(float Sample) override;

    // 32 points, of which bins 3..12 (about 4.1 to 16.5 kHz at 44.1 kHz)
    // are analysed.
    static constexpr int TransformSize = 32;
    static constexpr int LoBin = TransformSize / 2 / 5;
    static constexpr int HiBin = TransformSize / 2 * 3 / 4;
    // Analysed samples between two analyses.
    int Step() const { return FStep; }
    int HistoryLength() const { return FHistoryLength; }

private:
    static constexpr int Bins = HiBin - LoBin + 1;
    void PushHistory(int Bin, float Power);
    void SumHistory(int Bin);

    int32_t FDelayFrames = 0;
    int FStep = 1;
    int FStepMask = 0;
    TSingleFifo FInput;
    TFFT FFFT;
    int32_t FSpectra = 0;
    int FHistoryLength = 0;
    TSingleFifo FHistory[Bins];
    // Sums of the history's two outer stretches (entries 0..Near and
    // Far..H - 1), kept as it slides and summed afresh once per length.
    int FNear = 0;
    int FFar = 0;
    double FNearSum[Bins] = {};
    double FFarSum[Bins] = {};
    int FSinceSum = 0;
};

class TPopDetector : public TVirtualClickDetector {
public:
    TPopDetector();

    void SetFrequency(int Hz) override;
    void SetThreshold(float Level) override;
    int GetDelay() const override { return FDelayFrames; }
    void Reset(int32_t Position) override;
    bool Detect(float Sample) override;

    int TransformSize() const { return FN; }
    int Step() const { return FStep; }
    int HistoryLength() const { return FHistoryLength; }

private:
    // The largest history entry of First..Last (entries counted from the oldest).
    float HistoryMax(int First, int Last) const;

    int32_t FDelayFrames = 0;
    int FN = 0;
    int FStep = 1;
    int FStepMask = 0;
    TSingleFifo FHistory;
    TSingleFifo FInput;
    TFFT FFFT;
    int32_t FValues = 0;
    int FHistoryLength = 0;
    bool FPreRoll = true;
    float FInputScale = 1.0f;
};
