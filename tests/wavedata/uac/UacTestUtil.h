#pragma once
// Helpers of the codec tests: test material made by sox, whole-signal encode
// and decode through the frame coder, and signal-to-noise figures.

#include "wavedata/uac/UacEncoder.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace uactest {

// A music-like mixture (plucked chord, a bass triangle and pink noise) made
// by sox at Rate, 1 or 2 channels, interleaved floats. Empty when sox fails.
inline std::vector<float> SoxMixture(const QString &Folder, int Rate, int Channels, double Seconds)
{
    const QString file = Folder + "mixture.raw";
    QStringList args = {"-n", "-r", QString::number(Rate), "-c", "6", "-b", "32", "-e", "floating-point",
                        "-t", "raw", file, "synth", QString::number(Seconds), "pluck", "%-12", "pluck",
                        "%-5", "pluck", "%0", "pluck", "%4", "triangle", "%-24", "pinknoise", "remix", "-m"};
    if (Channels == 2)
        args << "1,3,5" << "2,4,6";
    else
        args << "1-6";
    args << "gain" << "-n" << "-3";
    QProcess sox;
    sox.start("sox", args);
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Frames of a whole signal, padded with silence to whole UAC frames.
struct Encoded {
    std::vector<std::vector<uint8_t>> Frames;
    size_t Bytes = 0;
};

inline Encoded EncodeAll(TUacFrameEncoder &Encoder, std::vector<float> Signal)
{
    const int channels = Encoder.Stereo() ? 2 : 1;
    const size_t perFrame = static_cast<size_t>(Encoder.FramesPerFrame()) * channels;
    Signal.resize((Signal.size() + perFrame - 1) / perFrame * perFrame, 0.0f);
    Encoded encoded;
    std::vector<uint8_t> buffer(UacMaxFrameBytes);
    for (size_t at = 0; at < Signal.size(); at += perFrame) {
        const int bytes = Encoder.EncodeFrame(Signal.data() + at, buffer.data());
        encoded.Frames.emplace_back(buffer.begin(), buffer.begin() + bytes);
        encoded.Bytes += bytes;
    }
    return encoded;
}

inline std::vector<float> DecodeAll(const Encoded &Frames, int Channels)
{
    TUacFrameDecoder decoder;
    std::vector<float> out;
    std::vector<float> buffer(16 * UacStepSamples);
    for (const auto &frame : Frames.Frames) {
        const int n = decoder.DecodeFrame(frame.data(), frame.size(), buffer.data(), buffer.size());
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<size_t>(n) * Channels);
    }
    return out;
}

// SNR in dB of Decoded against Input, Decoded lagging by Lag frames.
inline double SnrDb(const std::vector<float> &Input, const std::vector<float> &Decoded, int Channels, int Lag)
{
    double signal = 0.0, noise = 0.0;
    const size_t frames = std::min(Input.size() / Channels, Decoded.size() / Channels - Lag);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < Channels; ++c) {
            const double x = Input[i * Channels + c], y = Decoded[(i + Lag) * Channels + c];
            signal += x * x;
            noise += (x - y) * (x - y);
        }
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

} // namespace uactest
