#pragma once
// Tones made by sox for the filter dialogs' tests, and the amplitude of one
// frequency measured from a run's output.

#include "devices/core/WavType.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tonetest {

constexpr int Rate = 44100;

// What sox's seeded synth makes with SynthArgs (after "synth"), as float
// stereo frames at Rate; empty when sox fails.
inline std::vector<TStereoFrame> SoxFrames(const QStringList &SynthArgs)
{
    klstest::TempFolder folder;
    const QString file = folder.file("synth.raw");
    QProcess sox;
    sox.start(QStringLiteral("sox"), QStringList{"-R", "-n", "-t", "raw", "-r", QString::number(Rate), "-c", "2", "-b",
                                                 "32", "-e", "floating-point", file, "synth"} +
                                         SynthArgs);
    if (!sox.waitForFinished(60000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    std::vector<TStereoFrame> v(size_t(bytes.size()) / sizeof(TStereoFrame));
    std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(TStereoFrame));
    return v;
}

// Seconds of sox's wave of Shape ("sine", "square", …) at Hz and Amplitude,
// both channels; empty when sox fails.
inline std::vector<TStereoFrame> SoxWave(const char *Shape, double Hz, double Amplitude, double Seconds)
{
    return SoxFrames({QString::number(Seconds), QLatin1String(Shape), QString::number(Hz), "vol",
                      QString::number(Amplitude)});
}

// Seconds of sox's sines at the given frequencies (Hz), each at Amplitude,
// summed, both channels.
inline std::vector<TStereoFrame> SoxSines(const std::vector<double> &Hz, double Amplitude, int Seconds)
{
    std::vector<TStereoFrame> sum;
    for (double f : Hz) {
        const std::vector<TStereoFrame> v = SoxWave("sine", f, Amplitude, Seconds);
        if (v.empty())
            return {};
        if (sum.empty())
            sum.assign(v.size(), TStereoFrame{0, 0});
        if (v.size() != sum.size())
            return {};
        for (size_t i = 0; i < v.size(); ++i)
            sum[i] = {sum[i].Left + v[i].Left, sum[i].Right + v[i].Right};
    }
    return sum;
}

inline std::vector<TStereoFrame> SoxSine(double Hz, double Amplitude, int Seconds)
{
    return SoxSines({Hz}, Amplitude, Seconds);
}

// The amplitude of Hz in one second of the left channel from First on.
inline double Amplitude(const std::vector<TStereoFrame> &Frames, double Hz, size_t First)
{
    std::complex<double> sum;
    for (size_t i = First; i < First + Rate; ++i)
        sum += double(Frames[i].Left) * std::polar(1.0, -2 * M_PI * Hz * double(i) / Rate);
    return 2 * std::abs(sum) / Rate;
}

// 20·log10 of the amplitude of Hz in Out over that in In (one second from First).
inline double ChangeDb(const std::vector<TStereoFrame> &In, const std::vector<TStereoFrame> &Out, double Hz,
                       size_t First)
{
    return 20 * std::log10(Amplitude(Out, Hz, First) / Amplitude(In, Hz, First));
}

// Seconds of sox's seeded white noise at Amplitude (peak of its generator).
inline std::vector<TStereoFrame> SoxHiss(double Amplitude, int Seconds)
{
    return SoxFrames({QString::number(Seconds), "whitenoise", "vol", QString::number(Amplitude)});
}

// 10·log10 of the mean energy per frame of First..Last (both channels).
inline double EnergyDb(const std::vector<TStereoFrame> &Frames, size_t First, size_t Last)
{
    double sum = 0;
    for (size_t i = First; i <= Last; ++i)
        sum += double(Frames[i].Left) * Frames[i].Left + double(Frames[i].Right) * Frames[i].Right;
    return 10 * std::log10(sum / double(Last - First + 1) + 1e-30);
}

} // namespace tonetest
