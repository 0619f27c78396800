#pragma once
// Captured 16-bit frames that tell their own index, so that a recording can
// be checked frame by frame for losses and doubles: left = (n mod 16384) -
// 8192, right = ((n div 16384) mod 16384) - 8192; a mono frame carries the
// low part alone and is told by its position in the file or document.

#include "devices/core/WavType.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace recordtest {

inline int16_t PatternSample(int64_t Frame, int Channel)
{
    return int16_t(Channel == 0 ? (Frame % 16384) - 8192 : ((Frame / 16384) % 16384) - 8192);
}

// Fills captured bytes from their byte offset (whole frames or not).
inline std::function<void(uint8_t *, int, int64_t)> PatternGenerator(int Channels)
{
    return [Channels](uint8_t *Dest, int Bytes, int64_t Offset) {
        const int frameBytes = 2 * Channels;
        for (int i = 0; i < Bytes; ++i) {
            const int64_t pos = Offset + i;
            const int64_t frame = pos / frameBytes;
            const int within = int(pos % frameBytes);
            const auto v = uint16_t(PatternSample(frame, within / 2));
            Dest[i] = uint8_t(within % 2 == 0 ? v & 0xFF : v >> 8);
        }
    };
}

// The index a stereo frame tells; for mono the low part only.
inline int64_t FrameIndex(const TStereoFrame &Frame, int Channels)
{
    const int64_t low = std::lrint(Frame.Left * 32768.0f) + 8192;
    if (Channels == 1)
        return low;
    const int64_t high = std::lrint(Frame.Right * 32768.0f) + 8192;
    return high * 16384 + low;
}

// The frame indices of a 16-bit stereo file, as sox (the reference tool)
// reads its samples.
inline std::vector<int64_t> SoxFrameIndices(const QString &File)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"), {File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                      QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-")});
    sox.waitForFinished(60000);
    const QByteArray pcm = sox.readAllStandardOutput();
    std::vector<int64_t> out(size_t(pcm.size() / 4));
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t lr[2];
        std::memcpy(lr, pcm.constData() + i * 4, 4);
        out[i] = (int64_t(lr[1]) + 8192) * 16384 + (int64_t(lr[0]) + 8192);
    }
    return out;
}

// Half a second of a known noise at 44.1 kHz, the same every time.
inline std::vector<TStereoFrame> KnownNoise(size_t Frames = 22050)
{
    std::vector<TStereoFrame> signal(Frames);
    uint32_t seed = 12345;
    for (auto &f : signal) {
        seed = seed * 1664525u + 1013904223u;
        const float l = float(int(seed >> 16) - 32768) / 65536.0f;
        seed = seed * 1664525u + 1013904223u;
        const float r = float(int(seed >> 16) - 32768) / 65536.0f;
        f = TStereoFrame{l, r};
    }
    return signal;
}

// The normalised cross-correlation of N frames of Signal from From with the
// recording, at the best lag, in one channel.
inline double BestCorrelation(const std::vector<TStereoFrame> &Signal, size_t From, size_t N,
                              const std::vector<TStereoFrame> &Recorded, bool Left)
{
    auto at = [Left](const std::vector<TStereoFrame> &v, size_t i) { return double(Left ? v[i].Left : v[i].Right); };
    double ss = 0;
    for (size_t i = 0; i < N; ++i)
        ss += at(Signal, From + i) * at(Signal, From + i);
    double best = 0;
    for (size_t lag = 0; lag + N <= Recorded.size(); ++lag) {
        double sd = 0, dd = 0;
        for (size_t i = 0; i < N; ++i) {
            sd += at(Signal, From + i) * at(Recorded, lag + i);
            dd += at(Recorded, lag + i) * at(Recorded, lag + i);
        }
        if (dd > 0)
            best = std::max(best, sd / std::sqrt(ss * dd));
    }
    return best;
}

} // namespace recordtest
