#pragma once
// Known signals fed to the displays, and ways of measuring their pictures.

#include "devices/core/WavType.h"
#include "devices/core/WavIO.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace displaytest {

// The colour the displays draw their traces in.
inline const QColor Aqua(0, 255, 255);

// A stereo tone: Left = a sin(w n), Right = b sin(w n + phase).
inline std::vector<TStereoFrame> Tone(int Count, double Hz, int Rate, float A, float B, double PhaseDeg = 0,
                                      double StartDeg = 0)
{
    std::vector<TStereoFrame> v(Count);
    const double w = 2 * std::numbers::pi * Hz / Rate;
    const double ph = PhaseDeg * std::numbers::pi / 180, st = StartDeg * std::numbers::pi / 180;
    for (int i = 0; i < Count; ++i)
        v[i] = {float(A * std::sin(w * i + st)), float(B * std::sin(w * i + st + ph))};
    return v;
}

inline std::vector<TStereoFrame> WhiteNoise(int Count, float Amp, unsigned Seed = 7)
{
    std::mt19937 gen(Seed);
    std::uniform_real_distribution<float> d(-Amp, Amp);
    std::vector<TStereoFrame> v(Count);
    for (auto &f : v)
        f = {d(gen), d(gen)};
    return v;
}

// The smallest rectangle holding every pixel of colour C (null when none).
inline QRect BoundsOf(const QImage &Img, QColor C)
{
    QRect r;
    const QRgb want = C.rgb();
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x)
            if ((Img.pixel(x, y) & 0xffffff) == (want & 0xffffff))
                r |= QRect(x, y, 1, 1);
    return r;
}

inline bool Has(const QImage &Img, int x, int y, QColor C)
{
    return (Img.pixel(x, y) & 0xffffff) == (C.rgb() & 0xffffff);
}

// A device whose clock and live frames the test sets: no sound card runs here.
class TScriptedDevice : public TWavIO {
public:
    TScriptedDevice()
    {
        SetFrequency(44100);
        SetBitsPerSample(16);
        SetChannels(2);
    }
    void SetBufferSize(int) override {}
    int64_t GetByteCount() override { return Bytes; }
    int64_t GetBufferByteCount() override { return Bytes; }
    void SetOpen(bool) override {}
    void DoSetStart(bool) override {}
    bool LiveFloat(TStereoFrame *Frames, int Count) override
    {
        ++LiveReads;
        LastCount = Count;
        for (int i = 0; i < Count; ++i)
            Frames[i] = i < int(Live.size()) ? Live[i] : TStereoFrame{0, 0};
        return true;
    }
    void SetTimeMs(int64_t Ms) { Bytes = Ms * 44100 * 4 / 1000; }

    int64_t Bytes = 0;
    int LiveReads = 0;
    int LastCount = 0;
    std::vector<TStereoFrame> Live;
};

} // namespace displaytest
