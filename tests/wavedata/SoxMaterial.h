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

// Seconds of the mixture at Rate, 1 or 2 channels, interleaved floats
// (peaks at -3 dBFS), the same on every run, written through a file in
// Folder. Empty when sox fails.
inline std::vector<float> Mixture(const QString &Folder, int Rate, int Channels, double Seconds)
{
    const QString file = Folder + "mixture.raw";
    // -R seeds sox's noise generator, so every run tests the same material.
    QStringList args = {"-R", "-n", "-r", QString::number(Rate), "-c", "6", "-b", "32", "-e", "floating-point",
                        "-t", "raw", file, "synth", QString::number(Seconds), "pluck", "%-12", "pluck",
                        "%-5", "pluck", "%0", "pluck", "%4", "triangle", "%-24", "pinknoise", "remix", "-m"};
    if (Channels == 2)
        args << "1,3,5" << "2,4,6";
    else
        args << "1-6";
    args << "gain" << "-n" << "-3";
    QProcess sox;
    sox.start("sox", args);
    if (!sox.waitForFinished(60000) || sox.exitStatus() != QProcess::NormalExit || sox.exitCode() != 0)
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    QFile::remove(file);
    return samples;
}

} // namespace soxmaterial
