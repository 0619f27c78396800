#pragma once
// Test material made by sox at test time: a music-like mixture of a plucked
// chord, a bass triangle and pink noise.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

namespace soxmaterial {

namespace detail {

// Runs sox with the mixture's synth chain; the output options come from the
// caller. Empty when sox fails.
inline std::vector<float> RunMixture(const QString &File, const QStringList &Head, int Channels, double Seconds)
{
    // -R seeds sox's noise generator, so every run tests the same material.
    QStringList args = Head;
    args << "-b" << "32" << "-e" << "floating-point" << "-t" << "raw" << File << "synth"
         << QString::number(Seconds) << "pluck" << "%-12" << "pluck" << "%-5" << "pluck" << "%0" << "pluck" << "%4"
         << "triangle" << "%-24" << "pinknoise" << "remix" << "-m";
    if (Channels == 2)
        args << "1,3,5" << "2,4,6";
    else
        args << "1-6";
    args << "gain" << "-n" << "-3";
    QProcess sox;
    sox.start("sox", args);
    if (!sox.waitForFinished(60000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return {};
    QFile in(File);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    QFile::remove(File);
    return samples;
}

} // namespace detail

// Seconds of the mixture at Rate, 1 or 2 channels, interleaved floats
// (peaks at -3 dBFS), the same on every run, written through a file in
// Folder. Empty when sox fails.
// sox writes this one with six output channels (the mix repeated), so read
// as Channels channels every frame comes 6 / Channels times over and the
// material lasts that many times longer. The codec figures of the suites that
// use it were measured on it as it is.
inline std::vector<float> Mixture(const QString &Folder, int Rate, int Channels, double Seconds)
{
    return detail::RunMixture(Folder + "mixture.raw", {"-R", "-n", "-r", QString::number(Rate), "-c", "6"}, Channels,
                              Seconds);
}

// The same mixture with exactly Channels channels: Seconds x Rate frames.
inline std::vector<float> MixtureFrames(const QString &Folder, int Rate, int Channels, double Seconds)
{
    return detail::RunMixture(Folder + "mixture.raw",
                              {"-R", "-r", QString::number(Rate), "-c", "6", "-n", "-r", QString::number(Rate), "-c",
                               QString::number(Channels)},
                              Channels, Seconds);
}

} // namespace soxmaterial
