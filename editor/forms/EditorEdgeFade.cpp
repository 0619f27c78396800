#include "editor/forms/EditorEdgeFade.h"

#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The share of the filtered frame at frame i of a window of n frames.
double FilteredWeight(int64_t i, int64_t n)
{
    if (n < 2)
        return 0.0;
    return (1.0 - std::cos(double(i) * std::numbers::pi / double(n - 1))) / 2.0;
}

float Mix(float Kept, float Filtered, double W)
{
    return float((1.0 - W) * Kept + W * Filtered);
}

// Mixes Kept into the frames from First with the filtered share W(i).
template <class TWeight>
void MixWindow(TWavTmp &Store, int32_t First, const std::vector<TStereoFrame> &Kept, int32_t Start, int32_t Stop,
               bool Left, bool Right, bool Stereo, TWeight W)
{
    const int n = int(Kept.size());
    if (n == 0)
        return;
    std::vector<TStereoFrame> frames(static_cast<size_t>(n));
    Store.ReadFrames(First, n, frames.data());
    // A window longer than a short selection reaches frames the filter never
    // saw; they keep their bits.
    const int from = std::max(0, Start - First), to = std::min(n - 1, Stop - First);
    for (int i = from; i <= to; ++i) {
        const double w = W(i, n);
        TStereoFrame &f = frames[size_t(i)];
        const TStereoFrame &k = Kept[size_t(i)];
        if (!Stereo) {
            if (Left)
                f.Left = f.Right = Mix(k.Left, f.Left, w);
            continue;
        }
        if (Left)
            f.Left = Mix(k.Left, f.Left, w);
        if (Right)
            f.Right = Mix(k.Right, f.Right, w);
    }
    Store.WriteFrames(First, n, frames.data());
}

} // namespace

int FadingFrames(int FadingMs, int Frequency)
{
    return std::max(0, int(std::lrint(double(FadingMs) / 1000.0 * Frequency)));
}

TEdgeFrames SaveEdgeFrames(TWavTmp &Store, int32_t NumSamples, int32_t Start, int32_t Stop, int F)
{
    TEdgeFrames edges;
    edges.Start = Start;
    edges.Stop = Stop;
    if (F <= 0 || NumSamples <= 0 || Start < 0 || Stop < Start || Stop >= NumSamples)
        return edges;
    if (Start > 0) {
        const int n = int(std::min<int64_t>(F, int64_t(NumSamples) - Start));
        edges.HeadFirst = Start;
        edges.Head.resize(size_t(n));
        Store.ReadFrames(Start, n, edges.Head.data());
    }
    if (Stop < NumSamples - 1) {
        const int n = int(std::min<int64_t>(F, int64_t(Stop) + 1));
        edges.TailFirst = Stop - n + 1;
        edges.Tail.resize(size_t(n));
        Store.ReadFrames(edges.TailFirst, n, edges.Tail.data());
    }
    return edges;
}

void CrossfadeEdges(TWavTmp &Store, const TEdgeFrames &Edges, bool Left, bool Right, bool Stereo)
{
    MixWindow(Store, Edges.HeadFirst, Edges.Head, Edges.Start, Edges.Stop, Left, Right, Stereo,
              [](int i, int n) { return FilteredWeight(i, n); });
    // The last frame of the selection is unfiltered again.
    MixWindow(Store, Edges.TailFirst, Edges.Tail, Edges.Start, Edges.Stop, Left, Right, Stereo,
              [](int i, int n) { return n < 2 ? 0.0 : 1.0 - FilteredWeight(i, n); });
}
