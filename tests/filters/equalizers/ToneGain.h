#pragma once
// The gain of a processor at one frequency: a steady tone of Frames frames
// plus four times the latency, measured past twice the latency, where
// transforms and filters have settled.

#include "filters/core/framework/RealTimeProcessor.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <vector>

inline double ToneGainDb(TRealTimeProcessor &P, int Rate, double Hz, int Frames)
{
    const int n = Frames + 4 * P.GetSampleDelay();
    const std::vector<float> x = dsptest::Sine(n, Hz, Rate, 0.25);
    std::vector<TStereoFrame> f = dsptest::ToFrames(x, 1);
    P.ResetState();
    P.ProcessStereo(f.data(), n);
    std::vector<float> y(n);
    for (int i = 0; i < n; ++i)
        y[i] = f[i].Left;
    const int from = 2 * P.GetSampleDelay(), count = n - from;
    return dsptest::Db(dsptest::ToneAmplitude(y.data() + from, count, 1, Hz, Rate) /
                       dsptest::ToneAmplitude(x.data() + from, count, 1, Hz, Rate));
}
