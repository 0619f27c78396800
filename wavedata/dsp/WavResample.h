#pragma once
// Sample-rate converter: spline interpolation over a short history plus a
// 64-tap low-pass at the lower rate's Nyquist frequency. Converts a stream in
// pieces without seams.

#include <memory>

struct TStereoFrame;
class TWavSpline;
class TFaltung;

class TWavResample {
public:
    TWavResample();
    ~TWavResample();
    TWavResample(const TWavResample &) = delete;
    TWavResample &operator=(const TWavResample &) = delete;

    // Set these, then call Init; changes take effect at the next Init.
    bool Stereo = true;
    int InFrequency = 44100;
    int OutFrequency = 44100;

    // Prepares the converter for the set rates and restarts from silence.
    // Rates below 1 count as 1.
    void Init();
    void FreeFilters();

    // Convert Count frames (or samples) and return how many were written to
    // Dst, which must hold Count · OutFrequency / InFrequency + 1 of them.
    int ResampleStereo(const TStereoFrame *Src, TStereoFrame *Dst, int Count);
    int ResampleMono(const float *Src, float *Dst, int Count);

    bool Upsampling() const { return FUpsampling; }
    // Lower rate / higher rate (<= 1).
    double Ratio() const { return FRatio; }
    double Step() const { return FStep; }

private:
    int Resample(const float *Src, int Count, bool Mono, float *Dst);
    // Spline weights of the six oldest held values for the current position.
    void Weights(double *W) const;
    double Interpolate(int Channel, const double *W) const;

    bool FUpsampling = false;
    std::unique_ptr<TWavSpline> FSpline;
    // The spline's curvatures are linear in its six values: row k holds the
    // curvature at knot 3 (k = 0) and knot 4 (k = 1) per unit value, so one
    // set of weights per output frame serves every channel.
    double FCurvature[2][6] = {};
    double FRatio = 1.0;
    std::unique_ptr<TFaltung> FFilters[2];
    double FHistory[2][8] = {};
    int FHistoryPos = 0;
    double FStep = 1.0;
    double FPosition = 0.0;
    // The rates and channel count in force since the last Init.
    int FInFrequency = 44100;
    int FOutFrequency = 44100;
    bool FStereo = true;
};
