#pragma once
// The sweep of the wobble generator: a sine whose frequency rises linearly
// from a low to a high frequency over a period and then starts again, with
// the last 4096 samples kept for measuring the sweep itself.

#include <QString>

#include <cstdint>
#include <vector>

// A ring of the last Size values, read oldest first.
class TSampleRing {
public:
    explicit TSampleRing(int Size) : FValues(Size, 0.0f) {}
    int Size() const { return int(FValues.size()); }
    void Clear();
    void Push(float Value);
    // The values oldest first into Out (Size values).
    void CopyOut(float *Out) const;

private:
    std::vector<float> FValues;
    int FNext = 0;
};

// The three range edits as numbers, and whether they make a usable sweep.
struct TWobbleRange {
    double Low = 0.0;
    double High = 0.0;
    double Period = 0.0;
    // The low frequency at least 1 Hz, the high one parsing, at least 100 Hz
    // above the low one and at most half the rate, the period 1 to 100 s.
    static bool Parse(const QString &Low, const QString &High, const QString &Period, double Rate,
                      TWobbleRange &Out);
};

class TWobbleSweep {
public:
    static constexpr int FifoSize = 4096;

    double Rate = 44100.0;
    bool HasDocument = false;
    double Low = 10.0;
    double High = 22050.0;
    double Period = 10.0;
    double Amplitude = 3276.0; // of 32768 full scale

    TSampleRing Fifo{FifoSize};

    // The amplitude for a volume in dB.
    void SetVolume(int Db);
    // Back to the low frequency with an empty history.
    void Start();
    // The next sample (full scale 1.0); 0 while an outside signal is
    // measured or no document gives the rate.
    float NextSample(bool OutsideSignal);

    uint32_t Counter() const { return FCounter; }
    int64_t Length() const { return FLength; }

private:
    double FG = 10.0;
    double FStep = 0.0;
    int64_t FLength = 0;
    uint32_t FCounter = 0;
};
