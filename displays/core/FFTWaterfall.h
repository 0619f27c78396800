#pragma once
// The 3-D spectrum waterfall: a ring of up to 200 spectra drawn in
// perspective, frequency to the right, time into the depth, amplitude
// upwards, with its amplitude grid and frequency and time axes.

#include "displays/core/CachedPicture.h"
#include "displays/core/Plot3D.h"

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class TFFT;
struct TStereoFrame;

class TFFTWaterfall {
public:
    static constexpr int MaxPlots = 200;
    static constexpr int MaxBins = 2048;

    TFFTWaterfall();
    ~TFFTWaterfall();

    int SampleRate = 44100;
    int IntervalMs = 50;
    int GainDb = 20;          // -40..40, for spectra stored afterwards
    bool LogA = false;        // amplitude in dB over 120 dB
    bool LogF = false;        // frequency axis log10(5x + 1) / log10 6
    int FrequencyLow = 0;     // Hz
    int FrequencyHigh = 22000;
    static constexpr double LogRangeDb = 120;

    int Size() const { return FSize; }
    // 128..4096, rounded down to a power of two; a new size zeroes the ring.
    void SetSize(int Size);
    int NumPlots() const { return FNumPlots; }
    // 50..200 in steps of 50; a new count zeroes the ring.
    void SetNumPlots(int Count);
    // Zeroes the ring.
    void Clear();

    // One spectrum of the first Size frames (the mean of both channels when
    // Stereo, else the left one) into the ring; an empty block stores nothing.
    void Analyse(const TStereoFrame *Frames, int Count, bool Stereo);
    // A stored value: Age 0 is the newest spectrum.
    float Value(int Age, int Bin) const;

    // The bins shown: From after its adjustment, first and last bin.
    struct TBinWindow {
        double From, To;
        int First, Last;
    };
    TBinWindow BinWindow() const;

    // The whole scene on a W x H picture.
    void Draw(QPainter &P, int W, int H);

    // Ticks of a span from Start on, at most 20; their step is 1, 2 or 5
    // times a power of ten.
    static std::vector<double> AxisTicks(double Span, double Start);
    static double LogFrequencyPosition(double X);

private:
    // The black ground, the amplitude grid and the axes with their labels.
    void DrawAxes(const TBinWindow &Win);

    std::unique_ptr<TFFT> FFFT;
    TPlot3D FPlot;
    TCachedPicture FAxes;
    int FSize = 0;
    int FNumPlots = 100;
    int FWritePos = 0;
    std::vector<float> FRing;
    std::vector<float> FLogTable;
    std::vector<Vec3> FPoints;
};
