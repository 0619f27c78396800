#pragma once
// The rate converter the JACK devices use when a driver cannot run at the
// requested rate. The converter itself lives above the device layer; whoever
// provides it installs a factory here at start-up. Without one such a device
// cannot start.

#include <functional>
#include <memory>

struct TStereoFrame;

class TWavIOResampler {
public:
    virtual ~TWavIOResampler() = default;
    virtual void Reset() = 0;
    // Feeds one frame; writes the frames that became ready (at most MaxOut)
    // into Out and returns their number.
    virtual int Process(const TStereoFrame &In, TStereoFrame *Out, int MaxOut) = 0;
};

using TWavIOResamplerFactory =
    std::function<std::unique_ptr<TWavIOResampler>(int FromRate, int ToRate, bool Stereo)>;

void SetWavIOResamplerFactory(TWavIOResamplerFactory Factory);
// Null when no factory is installed.
std::unique_ptr<TWavIOResampler> CreateWavIOResampler(int FromRate, int ToRate, bool Stereo);
