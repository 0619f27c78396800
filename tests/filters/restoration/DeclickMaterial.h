#pragma once
// Damaged material for the restoration tests: sox's music-like mixture with
// clicks or drop-outs of known place, width and height added, and the
// measurements that compare a repair with the clean original.

#include "devices/core/WavType.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace declicktest {

// Seconds of sox's music-like mixture at Rate (a plucked chord with a bass
// triangle on the left; another chord with pink noise on the right; peaks at
// -3 dBFS), the same on every run, made once per rate and length through a
// file in Folder; above 48 kHz it is made at 48 kHz and resampled. Empty when sox fails. (The six voices are channels of the
// null input, so that the output holds two channels and every frame is a
// frame of its own.)
inline const std::vector<TStereoFrame> &Music(const QString &Folder, int Rate, double Seconds)
{
    static std::map<std::pair<int, double>, std::vector<TStereoFrame>> made;
    auto &frames = made[{Rate, Seconds}];
    if (!frames.empty())
        return frames;
    const QString file = Folder + "music.raw";
    QProcess sox;
    // sox plucks at 44.1 or 48 kHz only; higher rates are resampled from 48.
    const int synth = std::clamp(Rate, 44100, 48000);
    sox.start("sox", {"-R", "-r", QString::number(synth), "-c", "6", "-n", "-r", QString::number(Rate), "-b", "32",
                      "-e", "floating-point", "-t", "raw", file, "synth", QString::number(Seconds), "pluck", "%-12", "pluck", "%-5", "pluck", "%0",
                      "pluck", "%4", "triangle", "%-24", "pinknoise", "remix", "-m", "1,3,5", "2,4,6", "gain", "-n",
                      "-3"});
    if (!sox.waitForFinished(600000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return frames;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return frames;
    const QByteArray bytes = in.readAll();
    frames.resize(size_t(bytes.size()) / sizeof(TStereoFrame));
    std::memcpy(static_cast<void *>(frames.data()), bytes.constData(), frames.size() * sizeof(TStereoFrame));
    QFile::remove(file);
    return frames;
}

inline float &Sample(TStereoFrame &Frame, int Channel)
{
    return Channel == 0 ? Frame.Left : Frame.Right;
}

inline float Sample(const TStereoFrame &Frame, int Channel)
{
    return Channel == 0 ? Frame.Left : Frame.Right;
}

enum TClickShape { Rectangle, Decaying, Bipolar };

struct TClick {
    int Channel;
    int32_t Pos;   // first damaged frame
    int32_t Width; // frames
    float Height;  // signed peak
    TClickShape Shape;
    int32_t Centre() const { return Pos + Width / 2; }
};

// Value of the click I frames after its start.
inline float ClickValue(const TClick &Click, int I)
{
    switch (Click.Shape) {
    case Rectangle:
        return Click.Height;
    case Decaying:
        return Click.Height * float(std::exp(-3.0 * I / Click.Width));
    case Bipolar:
        return 2 * I < Click.Width ? Click.Height : -Click.Height;
    }
    return 0.0f;
}

// Count clicks spread over Seconds (at least Gap seconds apart, none in the
// first and last half second), each 1 to MaxWidth frames wide at 44.1 kHz and
// as long in time at Rate, of height MinHeight to MaxHeight with either sign.
// The same seed gives the same clicks at the same times at every rate.
inline std::vector<TClick> MakeClicks(int Rate, double Seconds, int Count, unsigned Seed, double MinHeight = 0.1,
                                      double MaxHeight = 0.6, double Gap = 0.15, int MaxWidth = 50)
{
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TClick> clicks;
    const double span = Seconds - 1.0;
    const double slot = span / Count;
    for (int i = 0; i < Count; ++i) {
        TClick c;
        const double t = 0.5 + i * slot + unit(rng) * std::max(0.0, slot - Gap);
        c.Channel = int(rng() % 2);
        const int width441 = 1 + int(rng() % unsigned(std::max(1, MaxWidth)));
        c.Width = std::max(1, int(std::lrint(width441 * Rate / 44100.0)));
        c.Pos = int32_t(std::lrint(t * Rate));
        c.Height = float(MinHeight + (MaxHeight - MinHeight) * unit(rng)) * (rng() % 2 ? 1.0f : -1.0f);
        c.Shape = TClickShape(rng() % 3);
        clicks.push_back(c);
    }
    return clicks;
}

inline void AddClicks(std::vector<TStereoFrame> &Frames, const std::vector<TClick> &Clicks)
{
    for (const TClick &c : Clicks) {
        for (int i = 0; i < c.Width && c.Pos + i < int32_t(Frames.size()); ++i)
            Sample(Frames[size_t(c.Pos + i)], c.Channel) += ClickValue(c, i);
    }
}

// A drop-out: frames Pos..Pos + Length - 1 of Channel (-1: both) read 0.
struct TGap {
    int Channel;
    int32_t Pos;
    int32_t Length;
};

// Count drop-outs of MinMs to MaxMs spread over Seconds (none in the first
// and last second), on one channel or both.
inline std::vector<TGap> MakeGaps(int Rate, double Seconds, int Count, unsigned Seed, double MinMs = 1.0,
                                  double MaxMs = 20.0)
{
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TGap> gaps;
    const double slot = (Seconds - 2.0) / Count;
    for (int i = 0; i < Count; ++i) {
        const double t = 1.0 + i * slot + unit(rng) * slot * 0.5;
        const double ms = MinMs + (MaxMs - MinMs) * unit(rng);
        gaps.push_back({int(rng() % 3) - 1, int32_t(std::lrint(t * Rate)), int32_t(std::lrint(ms * Rate / 1000.0))});
    }
    return gaps;
}

inline void AddGaps(std::vector<TStereoFrame> &Frames, const std::vector<TGap> &Gaps)
{
    for (const TGap &g : Gaps) {
        for (int32_t i = g.Pos; i < g.Pos + g.Length && i < int32_t(Frames.size()); ++i) {
            for (int c = 0; c < 2; ++c) {
                if (g.Channel < 0 || g.Channel == c)
                    Sample(Frames[size_t(i)], c) = 0.0f;
            }
        }
    }
}

// Sum of squared differences of channel C over First..Last.
inline double ErrorEnergy(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B, int C,
                          int64_t First, int64_t Last)
{
    double sum = 0.0;
    First = std::max<int64_t>(First, 0);
    Last = std::min<int64_t>(Last, int64_t(A.size()) - 1);
    for (int64_t i = First; i <= Last; ++i) {
        const double d = double(Sample(A[size_t(i)], C)) - Sample(B[size_t(i)], C);
        sum += d * d;
    }
    return sum;
}

inline double Energy(const std::vector<TStereoFrame> &A, int C, int64_t First, int64_t Last)
{
    double sum = 0.0;
    First = std::max<int64_t>(First, 0);
    Last = std::min<int64_t>(Last, int64_t(A.size()) - 1);
    for (int64_t i = First; i <= Last; ++i)
        sum += double(Sample(A[size_t(i)], C)) * Sample(A[size_t(i)], C);
    return sum;
}

inline double Db(double PowerRatio)
{
    return 10.0 * std::log10(std::max(PowerRatio, 1e-30));
}

} // namespace declicktest
