/*
 * Supplies the slider frequencies for a given count and rate, and turns a slider block into one
 * linear gain per point of the response. BuildEqualizerCurve uses Bits, Range and the gains as
 * they stand, so a block should go through Normalize first, and its frequencies are expected in
 * rising order.
 */
#include "filters/core/equalizers/EqualizerCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// Hz, for rates of 40 kHz and above; row n - 1 for NumSlider n.
const int32_t SliderTable[10][10] = {
    {1000},
    {0, 22050},
    {0, 5000, 22050},
    {0, 3000, 8000, 22050},
    {0, 2000, 4000, 8000, 22050},
    {0, 2000, 4000, 8000, 12000, 22050},
    {0, 1000, 2000, 4000, 8000, 12000, 22050},
    {0, 1000, 2000, 4000, 8000, 12000, 16000, 22050},
    {0, 1000, 2000, 3000, 5000, 8000, 12000, 16000, 22050},
    {0, 500, 1000, 2000, 3000, 5000, 8000, 12000, 16000, 22050},
};

} // namespace

// The top slider's 22050 Hz becomes 11025 at a rate of 32000 and 5512 at 16000. An Index beyond
// the sliders in use gives 0.
int TEqualizerSliderBlock::TableFrequency(int NumSlider, int Index, int Rate)
{
    NumSlider = std::clamp(NumSlider, 1, MaxSliders);
    int f = SliderTable[NumSlider - 1][std::clamp(Index, 0, MaxSliders - 1)];
    if (Rate < 40000)
        f /= 2;
    if (Rate < 20000)
        f /= 2;
    return f;
}

void TEqualizerSliderBlock::TableFrequencies(int Rate)
{
    for (int n = 0; n < MaxSliders; ++n)
        Freq[n] = TableFrequency(NumSlider, n, Rate);
}

void TEqualizerSliderBlock::Normalize()
{
    Mode = Mode == 0 ? 0 : 1;
    Bits = std::clamp(Bits, 5, 14);
    // Before the loop, since the gains are held to it: with Range 20 a gain of 30 becomes 20.
    Range = std::clamp(Range, 10, 100);
    Volume = std::clamp(Volume, -20, 20);
    NumSlider = std::clamp(NumSlider, 1, MaxSliders);
    for (int n = 0; n < MaxSliders; ++n) {
        Gain[n] = std::clamp(Gain[n], -Range, Range);
        Freq[n] = std::max(Freq[n], 0);
    }
}

void BuildEqualizerCurve(const TEqualizerSliderBlock &Block, int Rate, float *Response)
{
    const int count = std::min(Block.NumSlider, TEqualizerSliderBlock::MaxSliders);
    if (count <= 0 || Block.Freq[count - 1] <= 0 || Rate <= 0)
        return;
    const int n = std::min(Block.Points(), TEqualizerSliderBlock::MaxPoints);
    const double half = Rate / 2.0;
    const double vol = std::pow(10.0, Block.Volume / 20.0);
    std::fill(Response, Response + n, 0.0f);
    // Frequencies come from preset files: any positive 32-bit number, so
    // the positions are worked out in double and held to the points.
    if (count == 1) {
        // A single slider opens just one point and leaves the rest silent: 1000 Hz at a rate of
        // 44100 with 2048 points is point 93.
        const int k = int(std::clamp(std::nearbyint(n * double(Block.Freq[0]) / half), 0.0, double(n - 1)));
        Response[k] = float(std::pow(10.0, Block.Gain[0] / 20.0) * vol);
        return;
    }
    double x[TEqualizerSliderBlock::MaxSliders];
    for (int i = 0; i < count; ++i)
        x[i] = n * double(Block.Freq[i]) / half;
    // Range 20 at volume 0 gives 0.1 outside the sliders.
    const float floorGain = float(std::pow(10.0, -Block.Range / 20.0) * vol);
    int seg = 0; // the segment x[seg]..x[seg + 1] of point k
    for (int k = 0; k < n; ++k) {
        if (k < x[0] || k > x[count - 1]) {
            Response[k] = floorGain;
            continue;
        }
        // k only grows, so seg never has to go back and one pass covers the whole curve.
        while (seg < count - 2 && x[seg + 1] < k)
            ++seg;
        const double span = x[seg + 1] - x[seg];
        // Two sliders at the same frequency would divide by zero; the later one's gain is taken
        // instead.
        const double t = span > 0.0 ? (k - x[seg]) / span : 1.0;
        const double db = Block.Gain[seg] + (Block.Gain[seg + 1] - Block.Gain[seg]) * t;
        Response[k] = float(std::pow(10.0, db / 20.0) * vol);
    }
}
