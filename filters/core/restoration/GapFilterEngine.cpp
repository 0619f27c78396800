#include "filters/core/restoration/GapFilterEngine.h"

#include "filters/core/framework/FilterRangeRun.h"
#include "filters/core/restoration/FrameRange.h"
#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using GS = TGapFilterSettings;
const TSettingsKey<GS> GapKeys[] = {
    {"DetectLimit", &GS::DetectLimit, GS::DetectLimitMin, GS::DetectLimitMax},
    {"MinGapWidth", &GS::MinGapWidth, GS::MinGapWidthMin, GS::MinGapWidthMax},
};

} // namespace

std::span<const TSettingsKey<GS>> TGapFilterSettings::Keys()
{
    return GapKeys;
}

void TGapFilterSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    LoadSettingsKeys(Ini, SectionName, *this, Keys());
}

void TGapFilterSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

namespace {

int32_t Frames(double Rate, double Seconds)
{
    return int32_t(std::lrint(Rate * Seconds));
}

// A sliding window of absolute sample values that tells whether every value
// lies within Limit of the window's mean. A fresh window counts as filled
// with huge values, so that it never looks flat before it is full. The
// extremes are kept in monotonic queues, so a step costs the same whatever
// the window's length.
class TFlatWindow {
public:
    void Reset(int Size)
    {
        FSize = Size;
        FValues.assign(size_t(Size), 0.0f);
        FPos = 0;
        FUnfilled = Size;
        FSum = 0.0;
        FSinceSum = 0;
        FIndex = 0;
        FMax.Reset(Size);
        FMin.Reset(Size);
    }

    void Push(float V)
    {
        const float old = FValues[size_t(FPos)];
        FValues[size_t(FPos)] = V;
        if (++FPos == FSize)
            FPos = 0;
        if (FUnfilled > 0)
            --FUnfilled;
        else
            FSum -= old;
        FSum += V;
        // Rounding of the running sum never outlives one window.
        if (++FSinceSum >= FSize) {
            FSinceSum = 0;
            if (FUnfilled == 0) {
                FSum = 0.0;
                for (float v : FValues)
                    FSum += v;
            }
        }
        FMax.Push(FIndex, V, FSize, [](float a, float b) { return a <= b; });
        FMin.Push(FIndex, V, FSize, [](float a, float b) { return a >= b; });
        ++FIndex;
    }

    bool Flat(double Limit) const
    {
        if (FUnfilled > 0)
            return false;
        const double hi = FMax.Front(), lo = FMin.Front();
        if (hi - lo > 2.0 * Limit)
            return false;
        const double mean = FSum / FSize;
        return hi - mean <= Limit && mean - lo <= Limit;
    }

private:
    // Indexes and values of the window's candidates for its extreme, the
    // extreme at the front.
    class TQueue {
    public:
        void Reset(int Size)
        {
            FIndexes.assign(size_t(Size) + 1, 0);
            FItems.assign(size_t(Size) + 1, 0.0f);
            FHead = FCount = 0;
        }
        template <typename TDominated>
        void Push(int64_t Index, float V, int Size, TDominated Dominated)
        {
            const int cap = int(FItems.size());
            while (FCount > 0 && Dominated(FItems[size_t(Back())], V))
                --FCount;
            const int at = (FHead + FCount) % cap;
            FIndexes[size_t(at)] = Index;
            FItems[size_t(at)] = V;
            ++FCount;
            while (FIndexes[size_t(FHead)] <= Index - Size) {
                FHead = (FHead + 1) % cap;
                --FCount;
            }
        }
        float Front() const { return FItems[size_t(FHead)]; }

    private:
        int Back() const { return (FHead + FCount - 1) % int(FItems.size()); }
        std::vector<int64_t> FIndexes;
        std::vector<float> FItems;
        int FHead = 0;
        int FCount = 0;
    };

    int FSize = 0;
    std::vector<float> FValues;
    int FPos = 0;
    int FUnfilled = 0;
    double FSum = 0.0;
    int FSinceSum = 0;
    int64_t FIndex = 0;
    TQueue FMax;
    TQueue FMin;
};

} // namespace

TRangeFilterResult TGapFilterEngine::Process(TFrameRange &Range, const TFilterFormat &Format,
                                             const TRangeFilterEvents &Events)
{
    FFormat = Format;
    const double r = std::max(Format.Frequency, 1);
    // At least one frame each, so that no rate divides by zero.
    FCrossFade = std::max(1, Frames(r, 0.002));
    FCompareLength = std::max(1, Frames(r, 0.005));
    FMaxSearch = std::max(1, Frames(r, 0.05));
    // A window of one frame is flat everywhere.
    FGapWindow = std::max(2, Frames(r, FSettings.MinGapWidth / 10000.0));
    FLimit = std::pow(10.0, FSettings.DetectLimit / 20.0);
    FRange = &Range;
    FEvents = &Events;
    FModified = false;
    FCancelled = false;

    int last = 0;
    for (int c = 0; c < 2 && !FCancelled; ++c) {
        if (!Format.Processes(c))
            continue;
        last = c;
        if (!ScanChannel(c))
            FCancelled = true;
    }
    if (!FCancelled)
        Events.Progress(last, Range.End());

    FRange = nullptr;
    FEvents = nullptr;
    return RangeFilterResult(Range, !FCancelled, FModified);
}

bool TGapFilterEngine::ScanChannel(int C)
{
    enum TState { Start, Search, Inside, Behind, Repair };
    const int32_t end = FRange->End();
    const int32_t f = FGapWindow;
    TFlatWindow window;
    window.Reset(f);
    TFrameReader reader(*FRange);

    int32_t pos = FRange->Start();
    int32_t gapStart = 0, gapEnd = 0, after = 0;
    TState state = Start;
    TProgressSteps steps;
    for (;;) {
        if (steps.Due()) {
            FEvents->Progress(C, std::min(pos, end));
            if (FEvents->Cancelled())
                return false;
        }
        if (state == Start) {
            gapStart = gapEnd = after = 0;
            state = Search;
            continue;
        }
        if (state != Repair) {
            if (pos > end) {
                state = Repair;
                continue;
            }
            window.Push(std::fabs(ChannelSample(reader.Frame(pos), C)));
            ++pos;
            if (state == Behind)
                ++after;
            const bool flat = window.Flat(FLimit);
            if (state == Search && flat) {
                gapStart = pos - f;
                state = Inside;
            } else if (state == Inside && !flat) {
                gapEnd = pos - 1;
                state = Behind;
            } else if (state == Behind && (flat || after >= FMaxSearch)) {
                state = Repair;
            }
            continue;
        }
        if (gapStart > 0 && gapEnd > 0) {
            RepairGap(C, gapStart, gapEnd, after);
            if (FCancelled)
                return false;
            pos = gapEnd + 1;
            FModified = true;
        }
        if (pos > end)
            return true;
        state = Start;
    }
}

int32_t TGapFilterEngine::BestLag(int32_t Origin, int Direction, int32_t First, int32_t Last) const
{
    const int32_t w = FCompareLength;
    int32_t best = First;
    double bestSum = std::numeric_limits<double>::infinity();
    for (int32_t k = First; k <= Last; ++k) {
        double sum = 0.0;
        for (int32_t n = 0; n < w; ++n) {
            const double d = X(Origin + Direction * n) - X(Origin + Direction * (k + n));
            sum += d * d;
        }
        if (sum < bestSum) {
            bestSum = sum;
            best = k;
        }
    }
    return best;
}

void TGapFilterEngine::RepairGap(int C, int32_t S, int32_t E, int32_t A)
{
    const int32_t x = FCrossFade, w = FCompareLength, m = FMaxSearch;
    const int32_t l = E - S + 1, t = l + 2 * x;
    // Too little audio before the gap to measure a period, or no period short
    // enough to search.
    if (S < x + m || m - w - 1 < x)
        return;
    const int32_t p0 = S - x;
    // Behind the gap only frames of the range count; past its end is nothing
    // to compare with.
    A = std::min(A, FRange->End() - E - x - w + 2);

    FXFirst = p0 - m;
    const int32_t last = E + x + std::max(A + w, 1);
    std::vector<TStereoFrame> frames(size_t(last - FXFirst + 1));
    FRange->Read(FXFirst, int(frames.size()), frames.data());
    FX.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        FX[i] = ChannelSample(frames[i], C);

    if (FEvents->Cancelled()) {
        FCancelled = true;
        return;
    }
    // The last period before the gap, repeated forward.
    const int32_t pb = BestLag(p0, -1, x, m - w - 1);
    FFwd.resize(size_t(t));
    for (int32_t i = 0; i < t; ++i)
        FFwd[size_t(i)] = X(p0 - pb + i % pb);

    // The first period after it, repeated backward. The last frame written
    // is q0 itself, so it takes the value one period on, x[q0 + pa].
    if (2 * w + x > A) {
        FBwd = FFwd;
    } else {
        const int32_t q0 = E + x;
        const int32_t pa = BestLag(q0, 1, x, A - 1);
        FBwd.resize(size_t(t));
        for (int32_t i = 0; i < t; ++i)
            FBwd[size_t(t - 1 - i)] = X(q0 + pa - i % pa);
    }
    if (FEvents->Cancelled()) {
        FCancelled = true;
        return;
    }

    FOut.resize(size_t(t));
    for (int32_t i = 0; i < x; ++i) {
        const double g = double(i) / x;
        FOut[size_t(i)] = float((1 - g) * X(p0 + i) + g * FFwd[size_t(i)]);
    }
    for (int32_t i = 0; i < l; ++i) {
        const double g = double(i) / l;
        FOut[size_t(x + i)] = float((1 - g) * FFwd[size_t(x + i)] + g * FBwd[size_t(x + i)]);
    }
    for (int32_t i = 0; i < x; ++i) {
        const double g = double(i) / x;
        FOut[size_t(x + l + i)] = float((1 - g) * FBwd[size_t(x + l + i)] + g * X(p0 + x + l + i));
    }
    // Only channel C changes; a mono document repeats it on the right.
    TStereoFrame *out = frames.data() + (p0 - FXFirst);
    for (int32_t i = 0; i < t; ++i)
        ChannelSample(out[i], C) = FOut[size_t(i)];
    TFilterRangeRun::KeepUnselected(FFormat, out, out, t);
    FRange->Write(p0, t, out);
}
