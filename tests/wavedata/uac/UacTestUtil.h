#pragma once
// Helpers of the codec tests: whole-signal encode and decode through the
// frame coder, and signal-to-noise figures.

#include "wavedata/core/uac/UacEncoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace uactest {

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

} // namespace uactest
