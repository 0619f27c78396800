#include "devices/core/WavType.h"

#include <cmath>
#include <cstring>

namespace {

// Round half to even in the default rounding mode, after clipping.
inline long clipRound(double y, double lo, double hi)
{
    if (!(y >= lo)) // also catches NaN
        y = (y != y) ? 0.0 : lo;
    else if (y > hi)
        y = hi;
    return std::lrint(y);
}

inline int32_t readInt24(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24) >> 8;
}

inline int16_t readInt16(const uint8_t *p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

inline int32_t readInt32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

template <int Width> inline void writeSample(uint8_t *p, float x)
{
    if constexpr (Width == 1) {
        p[0] = FloatToByte(x);
    } else if constexpr (Width == 2) {
        const uint16_t v = static_cast<uint16_t>(FloatToSmallInt(x));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    } else if constexpr (Width == 3) {
        const uint32_t v = static_cast<uint32_t>(FloatToInt24(x));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        const uint32_t v = static_cast<uint32_t>(FloatToInt(x));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

// Writes Full whole frames, then the left sample of the next one when Half.
template <int Width>
void stereoToPcmLoop(const TStereoFrame *frames, int full, bool half, bool stereo, uint8_t *out)
{
    if (stereo) {
        for (int i = 0; i < full; ++i, out += 2 * Width) {
            writeSample<Width>(out, frames[i].Left);
            writeSample<Width>(out + Width, frames[i].Right);
        }
    } else {
        for (int i = 0; i < full; ++i, out += Width)
            writeSample<Width>(out, frames[i].Left);
    }
    if (half)
        writeSample<Width>(out, frames[full].Left);
}

// One loop per width so the compiler can keep the inner loop tight.
template <int Width>
void pcmToStereoLoop(const uint8_t *src, int frames, int channels, TStereoFrame *out)
{
    const int stride = Width * channels;
    auto sample = [](const uint8_t *p) -> float {
        if constexpr (Width == 1)
            return ByteToFloat(p[0]);
        else if constexpr (Width == 2)
            return SmallIntToFloat(readInt16(p));
        else if constexpr (Width == 3)
            return Int24ToFloat(readInt24(p));
        else
            return IntToFloat(readInt32(p));
    };
    if (channels == 1) {
        for (int i = 0; i < frames; ++i, src += stride) {
            const float v = sample(src);
            out[i].Left = v;
            out[i].Right = v;
        }
    } else if (channels == 2) {
        // A fixed stride lets the compiler convert several frames at once.
        for (int i = 0; i < frames; ++i) {
            out[i].Left = sample(src + 2 * Width * i);
            out[i].Right = sample(src + 2 * Width * i + Width);
        }
    } else {
        for (int i = 0; i < frames; ++i, src += stride) {
            out[i].Left = sample(src);
            out[i].Right = sample(src + Width);
        }
    }
}

} // namespace

float ByteToFloat(uint8_t v) { return (static_cast<int>(v) - 128) * (1.0f / 128.0f); }
float SmallIntToFloat(int16_t v) { return v * (1.0f / 32768.0f); }
float Int24ToFloat(int32_t v) { return IntToFloat(static_cast<int32_t>(static_cast<uint32_t>(v) << 8)); }
float IntToFloat(int32_t v) { return static_cast<float>(v * (1.0 / 2147483648.0)); }

uint8_t FloatToByte(float x) { return static_cast<uint8_t>(clipRound(x * 128.0, -128.0, 127.0) + 128); }
int16_t FloatToSmallInt(float x) { return static_cast<int16_t>(clipRound(x * 32768.0, -32768.0, 32767.0)); }
int32_t FloatToInt24(float x) { return static_cast<int32_t>(clipRound(x * 8388608.0, -8388608.0, 8388607.0)); }
int32_t FloatToInt(float x)
{
    return static_cast<int32_t>(clipRound(x * 2147483647.0, -2147483648.0, 2147483647.0));
}

int PcmToStereo(const void *Data, int Bytes, int BitsPerSample, TStereoFrame *Frames, int Channels)
{
    const int width = (BitsPerSample / 8);
    if (width < 1 || width > 4 || Channels < 1 || Bytes <= 0)
        return 0;
    const int frames = Bytes / (Channels * width);
    const auto *src = static_cast<const uint8_t *>(Data);
    switch (width) {
    case 1: pcmToStereoLoop<1>(src, frames, Channels, Frames); break;
    case 2: pcmToStereoLoop<2>(src, frames, Channels, Frames); break;
    case 3: pcmToStereoLoop<3>(src, frames, Channels, Frames); break;
    default: pcmToStereoLoop<4>(src, frames, Channels, Frames); break;
    }
    return frames;
}

int StereoToPcm(const TStereoFrame *Frames, int Count, int Capacity, void *Dest, int Channels,
                int BitsPerSample)
{
    const int width = BitsPerSample / 8;
    if (Count < 1 || Channels < 1 || width < 1 || width > 4 || Capacity <= 0)
        return 0;
    const bool stereo = Channels >= 2;
    const int frameBytes = width * (stereo ? 2 : 1);
    const int full = Count < Capacity / frameBytes ? Count : Capacity / frameBytes;
    // Conversion stops when Capacity is filled, which may be after a left sample.
    const bool half = stereo && full < Count && Capacity - full * frameBytes >= width;
    auto *out = static_cast<uint8_t *>(Dest);
    switch (width) {
    case 1: stereoToPcmLoop<1>(Frames, full, half, stereo, out); break;
    case 2: stereoToPcmLoop<2>(Frames, full, half, stereo, out); break;
    case 3: stereoToPcmLoop<3>(Frames, full, half, stereo, out); break;
    default: stereoToPcmLoop<4>(Frames, full, half, stereo, out); break;
    }
    return full * frameBytes + (half ? width : 0);
}

void StereoToMono(TStereoFrame *Frames, int Count)
{
    auto *mono = reinterpret_cast<float *>(Frames);
    for (int i = 0; i < Count; ++i) {
        const TStereoFrame f = Frames[i];
        mono[i] = (f.Left + f.Right) * 0.5f;
    }
}

void MonoToStereo(float *Samples, int Count)
{
    auto *frames = reinterpret_cast<TStereoFrame *>(Samples);
    for (int i = Count - 1; i >= 0; --i) {
        const float v = Samples[i];
        frames[i].Left = v;
        frames[i].Right = v;
    }
}
