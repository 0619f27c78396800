/*
 * Converts float audio between two rates by reading a cubic spline at fractional positions in a
 * ring of the last eight values per channel. Init has to run first: it derives the step, the
 * curvatures and the filters from the public settings, and until then input is merely copied. Both
 * public conversions end in Resample, which filters after interpolating when the rate goes up and
 * before it when the rate goes down. Ring, filters and position carry over between calls, and mono
 * calls share them with the first channel of stereo calls.
 */
#include "wavedata/dsp/WavResample.h"

#include "devices/core/WavType.h"
#include "wavedata/dsp/Faltung.h"
#include "wavedata/dsp/WavSpline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ResampleStereo walks frames as plain floats, so padding or an extra field would shift the
// samples.
static_assert(sizeof(TStereoFrame) == 2 * sizeof(float), "frames are pairs of floats");

namespace {
constexpr int ResponseCount = 32;
}

TWavResample::TWavResample() = default;

TWavResample::~TWavResample()
{
    FreeFilters();
}

void TWavResample::FreeFilters()
{
    FFilters[0].reset();
    FFilters[1].reset();
    FSpline.reset();
}

void TWavResample::Init()
{
    // This drops the second filter too, so a change from stereo to mono leaves no stale one
    // behind.
    FreeFilters();
    FInFrequency = std::max(1, InFrequency);
    FOutFrequency = std::max(1, OutFrequency);
    FStereo = Stereo;
    FStep = static_cast<double>(FInFrequency) / FOutFrequency;
    FUpsampling = FOutFrequency > FInFrequency;
    FRatio = FUpsampling ? static_cast<double>(FInFrequency) / FOutFrequency
                         : static_cast<double>(FOutFrequency) / FInFrequency;
    std::memset(FHistory, 0, sizeof FHistory);
    FHistoryPos = 0;
    // Going down, the first output waits for input: 48000 to 16000 has a step of 3, and three
    // inputs take the position to 2, 1 and 0 before a value is written.
    FPosition = FUpsampling ? 0.0 : FStep;
    FSpline = std::make_unique<TWavSpline>();
    // One solve per unit impulse gives each value's share of the curvature; Y2[2] and Y2[3] belong
    // to the two knots that enclose the point being read.
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < 6; ++j)
            FSpline->Y[j] = j == k ? 1.0 : 0.0;
        FSpline->Prepare();
        FCurvature[0][k] = FSpline->Y2[2];
        FCurvature[1][k] = FSpline->Y2[3];
    }

    // Brick-wall response up to the lower rate's Nyquist frequency.
    float response[ResponseCount];
    // Cut down to whole bins: 44100 to 22050 passes 16 of the 32, 48000 to 44100 passes 29 (from
    // 29.4).
    const int pass = static_cast<int>(ResponseCount * FRatio);
    for (int i = 0; i < ResponseCount; ++i)
        response[i] = i < pass ? 1.0f : 0.0f;
    const int channels = FStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        FFilters[c] = std::make_unique<TFaltung>(response, ResponseCount, false);
}

int TWavResample::ResampleStereo(const TStereoFrame *Src, TStereoFrame *Dst, int Count)
{
    return Resample(reinterpret_cast<const float *>(Src), Count, false, reinterpret_cast<float *>(Dst));
}

int TWavResample::ResampleMono(const float *Src, float *Dst, int Count)
{
    return Resample(Src, Count, true, Dst);
}

// The spline through the six oldest of the eight held values, read at the
// current fraction between the third and the fourth of them, as weights of
// those six values.
void TWavResample::Weights(double *W) const
{
    const double b = FPosition, a = 1.0 - b;
    // Both terms vanish at b = 0, where the result is exactly the third value; at b = 0.5 each
    // curvature counts with -0.0625.
    const double ca = (a * a * a - a) / 6.0, cb = (b * b * b - b) / 6.0;
    for (int k = 0; k < 6; ++k)
        W[k] = ca * FCurvature[0][k] + cb * FCurvature[1][k];
    W[2] += a;
    W[3] += b;
}

double TWavResample::Interpolate(int Channel, const double *W) const
{
    const double *history = FHistory[Channel];
    double sum = 0.0;
    // FHistoryPos is the slot to be overwritten next, hence the oldest value; the mask wraps the
    // index at eight.
    for (int k = 0; k < 6; ++k)
        sum += W[k] * history[(FHistoryPos + k) & 7];
    return sum;
}

int TWavResample::Resample(const float *Src, int Count, bool Mono, float *Dst)
{
    if (Count <= 0)
        return 0;
    const int channels = (FStereo && !Mono) ? 2 : 1;
    // Frame mode walks pairs of floats; mono mode single floats.
    const int stride = Mono ? 1 : 2;

    // Equal rates, or no Init yet: copy, leaving history and filters untouched.
    if (FInFrequency == FOutFrequency || !FSpline) {
        if (Mono) {
            std::memmove(Dst, Src, sizeof(float) * Count);
        } else {
            for (int i = 0; i < Count; ++i) {
                const float left = Src[2 * i];
                Dst[2 * i] = left;
                Dst[2 * i + 1] = FStereo ? Src[2 * i + 1] : left;
            }
        }
        return Count;
    }

    int written = 0;
    if (FUpsampling) {
        for (int i = 0; i < Count; ++i) {
            for (int c = 0; c < channels; ++c)
                FHistory[c][FHistoryPos] = Src[i * stride + c];
            FHistoryPos = (FHistoryPos + 1) & 7;
            // The loop below ends at 1 or more, and only the fraction carries over. A step of 0.5
            // writes at 0 and 0.5, ends at 1.0 and starts the next input at 0 again.
            FPosition -= std::floor(FPosition);
            while (FPosition < 1.0) {
                float *out = Dst + written * stride;
                double w[6];
                Weights(w);
                for (int c = 0; c < channels; ++c)
                    out[c] = FFilters[c]->Process(static_cast<float>(Interpolate(c, w)));
                if (!Mono && channels == 1)
                    out[1] = out[0];
                ++written;
                FPosition += FStep;
            }
        }
    } else {
        for (int i = 0; i < Count; ++i) {
            for (int c = 0; c < channels; ++c)
                FHistory[c][FHistoryPos] = FFilters[c]->Process(Src[i * stride + c]);
            FHistoryPos = (FHistoryPos + 1) & 7;
            // Each input brings the read point one sample nearer. With a step of 2.5, outputs
            // follow inputs 2, 5 and 7.
            FPosition -= 1.0;
            // A single test is enough, because the step exceeds 1 here and puts the position past
            // 1 again after each write.
            if (FPosition < 1.0) {
                float *out = Dst + written * stride;
                double w[6];
                Weights(w);
                for (int c = 0; c < channels; ++c)
                    out[c] = static_cast<float>(Interpolate(c, w));
                if (!Mono && channels == 1)
                    out[1] = out[0];
                ++written;
                FPosition += FStep;
            }
        }
    }
    return written;
}
