#pragma once
// Modified discrete cosine transform with 50 % overlap for block-wise
// spectral filtering without block edges: a hop of S samples in, S
// coefficients out; the way back gives a hop of S samples one hop later.

#include "devices/core/WavType.h"

#include <algorithm>
#include <memory>
#include <vector>

class TMDCT {
public:
    TMDCT() = default;
    virtual ~TMDCT() = default;
    TMDCT(const TMDCT &) = delete;
    TMDCT &operator=(const TMDCT &) = delete;

    // The hop length S (coefficients per block); 0 until set.
    int Size() const { return FSize; }
    // A new size reallocates and clears; 0 frees everything.
    virtual void SetSize(int S);
    // Zeroes the history and the overlap.
    virtual void Clear();

    // In: S new samples; Out: S coefficients
    // X[k] = (4/N)·sum over n < N of x[n]·w[n]·cos(2·pi/N·(n + 1/2 + N/4)·(k + 1/2)), N = 2S,
    // over the last two hops x.
    void Forward(const float *In, float *Out);
    // In: S coefficients; Out: S samples, the windowed inverse overlapped with
    // the second half of the previous one.
    void Inverse(const float *In, float *Out);

    // Window[j] = sin(pi·j/(2S - 1)), 2S values.
    const std::vector<float> &Window() const { return FWindow; }

private:
    // Type IV cosine transform of S values, unscaled: Out[k] = sum In[n]·cos(pi/S·(n + 1/2)·(k + 1/2)).
    void CosineIV(const float *In, float *Out);

    int FSize = 0;
    std::vector<float> FWindow;
    std::vector<float> FFrame;
    std::vector<float> FHistory;
    std::vector<float> FSynth;
    std::vector<float> FOverlap;
    // Work areas of the transform: folded block, its result, complex halves.
    std::vector<float> FFold;
    std::vector<float> FFolded;
    std::vector<float> FWork;
};

// Two channel transforms (the right one only while Stereo) behind one input
// and one output array of frames; a mono pair copies Left into Right.
template <typename TChannel>
class TMDCTStereoPair {
public:
    TMDCTStereoPair() : FLeft(std::make_unique<TChannel>()) {}

    int Size() const { return FSize; }
    int HSize() const { return FSize / 2; }
    void SetSize(int S)
    {
        FSize = std::max(S, 0);
        Input.assign(FSize, TStereoFrame{0.0f, 0.0f});
        Output.assign(FSize, TStereoFrame{0.0f, 0.0f});
        ForEachChannel([this](TChannel &C) { C.SetSize(FSize); });
    }
    bool Stereo() const { return FStereo; }
    // True creates the right channel with the current size, False frees it.
    void SetStereo(bool Value)
    {
        FStereo = Value;
        if (Value && !FRight) {
            FRight = std::make_unique<TChannel>();
            FRight->SetSize(FSize);
        } else if (!Value) {
            FRight.reset();
        }
    }
    void Clear()
    {
        ForEachChannel([](TChannel &C) { C.Clear(); });
    }

    std::vector<TStereoFrame> Input, Output;
    TChannel &Left() { return *FLeft; }
    TChannel *Right() { return FRight.get(); }

protected:
    // F on the left channel, then on the right one while there is one.
    template <class F> void ForEachChannel(F f)
    {
        f(*FLeft);
        if (FRight)
            f(*FRight);
    }
    // Input frames into the channels' inputs.
    void Split()
    {
        for (int k = 0; k < FSize; ++k) {
            FLeft->Input[k] = Input[k].Left;
            if (FRight)
                FRight->Input[k] = Input[k].Right;
        }
    }
    // The channels' outputs into Output frames.
    void Join()
    {
        for (int k = 0; k < FSize; ++k) {
            Output[k].Left = FLeft->Output[k];
            Output[k].Right = FRight ? FRight->Output[k] : FLeft->Output[k];
        }
    }

private:
    std::unique_ptr<TChannel> FLeft;
    std::unique_ptr<TChannel> FRight;
    int FSize = 0;
    bool FStereo = false;
};
