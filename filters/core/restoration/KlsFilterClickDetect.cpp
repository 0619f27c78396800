/*
 * Finds clicks and pops in a stream of samples fed one at a time. Detect keeps the newest samples
 * in a ring, takes a spectrum every FStep samples and pushes its strength into a history. The
 * strength at the middle of that history, set against its outer stretches, becomes FValue, which
 * RunEventMachine in the base class turns into events. Positions are counted from the last Reset,
 * so Reset must come before a jump to another place. A new rate resizes the rings and therefore
 * ends in a Reset.
 */
#include "filters/core/restoration/KlsFilterClickDetect.h"

#include <algorithm>
#include <cmath>

namespace {

// Sizes in frames from seconds, halves to even; at least one frame.
int32_t AtLeastOneFrame(double Rate, double Seconds)
{
    return std::max<int32_t>(1, int32_t(std::lrint(Rate * Seconds)));
}

constexpr int DefaultFrequency = 44100;

// The ring's values, oldest first.
void CopyOldestFirst(const TSingleFifo &Fifo, float *Out)
{
    const auto &items = Fifo.Items();
    const auto pos = items.begin() + Fifo.Pos();
    Out = std::copy(pos, items.end(), Out);
    std::copy(items.begin(), pos, Out);
}

// Entry I of the ring counted from the oldest, for 0 <= I < Size.
float Entry(const TSingleFifo &Fifo, int I)
{
    I += Fifo.Pos();
    if (I >= Fifo.Size())
        I -= Fifo.Size();
    return Fifo.Items()[size_t(I)];
}

} // namespace

TVirtualClickDetector::TVirtualClickDetector()
{
    TVirtualClickDetector::SetThreshold(10.0f);
}

void TVirtualClickDetector::SetThreshold(float Level)
{
    FThreshold = Level;
    FActiveThreshold = Level;
}

void TVirtualClickDetector::SetAnalysisOnly(bool Value)
{
    FAnalysisOnly = Value;
    SetFrequency(FFrequency);
}

// Also refuses rates of 0 or less, so a caller returns before it touches a size. The initial rate
// of 0 lets the constructors' first call through.
bool TVirtualClickDetector::ApplyFrequency(int Hz)
{
    if (Hz == FFrequency || Hz <= 0)
        return false;
    FFrequency = Hz;
    return true;
}

void TVirtualClickDetector::ResetCount(int32_t Position)
{
    FResetPosition = Position;
    FCount = 0;
    FPeakValue = 0.0f;
    FInEvent = false;
}

bool TVirtualClickDetector::RunEventMachine()
{
    // FValue describes the middle of the history, not the newest sample, hence the lag.
    const int32_t p = FResetPosition + FCount - FLag;
    const float t = FActiveThreshold;
    if (!FInEvent) {
        if (FValue > t) {
            FInEvent = true;
            FPeakValue = FValue;
            FPeakPos = FEventStart = p;
        }
        return false;
    }
    // An event starts above t but ends only at 0.75 t or less, so a value wavering around t does
    // not split one disturbance into several.
    if (FValue > t * 0.75f) {
        if (FValue > FPeakValue) {
            FPeakValue = FValue;
            FPeakPos = p;
        }
        return false;
    }
    FInEvent = false;
    // The time from peak to decay, doubled, gives the width. With the peak at 1000 and the decay
    // at 1020 the width is 40 and the event 980..1040, provided 40 lies within the limits.
    int32_t width = std::max(std::min(2 * (p - FPeakPos), FMaxWidth), FMinWidth);
    // One half-width before the peak and one full width after it.
    FEventStart = std::max<int32_t>(FPeakPos - width / 2, 0);
    FEventEnd = FPeakPos + width;
    return true;
}

// ---------------------------------------------------------------- clicks

TClickDetector::TClickDetector()
{
    FInput.SetSize(TransformSize);
    FFFT.SetSize(TransformSize);
    FFFT.SetFilter(true);
    SetFrequency(DefaultFrequency);
    Reset(0);
}

void TClickDetector::SetFrequency(int Hz)
{
    if (!ApplyFrequency(Hz))
        return;
    const double rate = Hz;
    // The step must be a power of two, because Detect tests FCount against the mask. At 44.1 kHz
    // it is 4 and the history holds 110 spectra, about 10 ms.
    FStep = FAnalysisOnly ? 1 : TransformSize / 8;
    FStepMask = FStep - 1;
    FHistoryLength = AtLeastOneFrame(rate * 0.01, 1.0 / FStep);
    FDelayFrames = int32_t(std::lrint(FHistoryLength * 1.25 * FStep));
    FInputLag = TransformSize - TransformSize / 2;
    // Half a transform plus half a history: 16 + 4 * 110 / 2 = 236 frames at 44.1 kHz.
    FLag = FInputLag + FStep * FHistoryLength / 2;
    FMinWidth = AtLeastOneFrame(Hz, 0.0005);
    FMaxWidth = AtLeastOneFrame(Hz, 0.005);
    FNear = FHistoryLength * 4 / 10;
    FFar = FHistoryLength * 6 / 10;
    for (TSingleFifo &h : FHistory)
        h.SetSize(FHistoryLength);
    Reset(FResetPosition);
}

void TClickDetector::Reset(int32_t Position)
{
    ResetCount(Position);
    FSpectra = 0;
    FInput.Clear();
    FFFT.Clear();
    for (int b = 0; b < Bins; ++b) {
        FHistory[b].Clear();
        FNearSum[b] = FFarSum[b] = 0.0;
    }
    FSinceSum = 0;
}

void TClickDetector::SumHistory(int Bin)
{
    const TSingleFifo &h = FHistory[Bin];
    double nearSum = 0.0, farSum = 0.0;
    for (int i = 0; i <= FNear; ++i)
        nearSum += h.Get(i);
    for (int i = FFar; i < FHistoryLength; ++i)
        farSum += h.Get(i);
    FNearSum[Bin] = nearSum;
    FFarSum[Bin] = farSum;
}

void TClickDetector::PushHistory(int Bin, float Power)
{
    TSingleFifo &h = FHistory[Bin];
    // The entry at 0 leaves the near stretch and the one after it moves in;
    // the entry at Far leaves the far stretch and the new one comes in.
    if (FNear + 1 < FHistoryLength) {
        // Both sums are updated before Put, which shifts the index of the entries they read.
        FNearSum[Bin] += double(Entry(h, FNear + 1)) - Entry(h, 0);
        FFarSum[Bin] += double(Power) - Entry(h, FFar);
        h.Put(Power);
    } else {
        // Reached only with a history of one entry, where no entry follows the near stretch.
        h.Put(Power);
        SumHistory(Bin);
    }
}

bool TClickDetector::Detect(float Sample)
{
    FInput.Put(Sample);
    ++FCount;
    if (!FAnalysisOnly && (FCount & FStepMask) != 0)
        return false;

    CopyOldestFirst(FInput, FFFT.Time());
    FFFT.Forward(false);

    // Rounding drift of the sliding sums never outlives one history length.
    const bool resum = !FAnalysisOnly && ++FSinceSum >= FHistoryLength;
    if (resum)
        FSinceSum = 0;
    double level = 0.0;
    for (int b = 0; b < Bins; ++b) {
        // The floor keeps digital silence harmless: equal floored powers give a ratio of 1 instead
        // of a division by zero.
        const float power = std::max(FFFT.GetPower(LoBin + b), 1e-12f);
        if (!FAnalysisOnly) {
            PushHistory(b, power);
            if (resum)
                SumHistory(b);
        }
        level += power;
    }
    FLevel = float(level / Bins);
    ++FSpectra;

    if (FAnalysisOnly)
        return false;
    if (FSpectra < FHistoryLength && FWarmUp) {
        FValue = 0.0f;
        return false;
    }

    float ratio[Bins];
    float centre[Bins];
    // At a length of 110 these are entries 0..44 and 66..109, 89 in all. The gap around the centre
    // entry 55 keeps a click from raising the mean it is measured against.
    const int surroundCount = (FNear + 1) + (FHistoryLength - FFar);
    double sum = 0.0;
    float maxCentre = 0.0f;
    for (int b = 0; b < Bins; ++b) {
        centre[b] = Entry(FHistory[b], FHistoryLength / 2);
        const double mean = (FNearSum[b] + FFarSum[b]) / surroundCount;
        const double r = mean > 0.0 ? centre[b] / mean : 0.0;
        ratio[b] = std::isfinite(r) ? float(r) : 0.0f;
        sum += ratio[b];
        maxCentre = std::max(maxCentre, centre[b]);
    }
    FValue = float(sum / Bins);
    if (!std::isfinite(FValue))
        FValue = 0.0f;

    // A click is broadband: at least three bins must rise with the mean.
    int broad = 0;
    // If one bin rises 100-fold and the other nine stay at 1, FValue is 10.9, but only that bin
    // exceeds a third of it, so a pure tone starting up is rejected.
    for (int b = 0; b < Bins; ++b) {
        if (ratio[b] > FValue * 0.333f && centre[b] > maxCentre * 0.02f)
            ++broad;
    }
    if (broad < 3)
        FValue = 0.0f;
    // Runs even when FValue was just set to 0, since that is what closes a running event.
    return RunEventMachine();
}

// ------------------------------------------------------------------ pops

TPopDetector::TPopDetector()
{
    TPopDetector::SetThreshold(10.0f);
    SetFrequency(DefaultFrequency);
    Reset(0);
}

void TPopDetector::SetFrequency(int Hz)
{
    if (!ApplyFrequency(Hz))
        return;
    const double rate = Hz;
    int halfWidth;
    if (rate > 29999) {
        FN = 512;
        halfWidth = 176;
    } else {
        FN = 256;
        halfWidth = 88;
    }
    FInput.SetSize(FN);
    FInputScale = float(FN);
    FFFT.SetSize(FN);
    FFFT.SetFilter(true);
    FFFT.SetWindowRange(FN / 2 - halfWidth, FN / 2 + halfWidth);
    FStep = FAnalysisOnly ? 1 : FN / 16;
    FStepMask = FStep - 1;
    // At 44.1 kHz the step is 32 and the history holds 276 values.
    FHistoryLength = AtLeastOneFrame(rate * 0.2, 1.0 / FStep);
    FHistory.SetSize(FHistoryLength);
    FDelayFrames = FStep * FHistoryLength * 2;
    FMinWidth = AtLeastOneFrame(Hz, 0.002);
    FMaxWidth = AtLeastOneFrame(Hz, 0.03);
    FInputLag = FN - FN / 2;
    FLag = FInputLag + (FHistoryLength / 2) * FStep;
    Reset(FResetPosition);
}

void TPopDetector::SetThreshold(float Level)
{
    TVirtualClickDetector::SetThreshold(Level);
    // The scale is exponential because the measured strength is a product of magnitudes: level 2
    // gives 1, 10 gives 10 and 50 gives a million.
    FActiveThreshold = std::pow(10.0f, Level * 0.125f - 0.25f);
}

void TPopDetector::Reset(int32_t Position)
{
    ResetCount(Position);
    FValues = 0;
    FInput.Clear();
    FFFT.Clear();
    FHistory.Clear();
    FPreRoll = true;
}

float TPopDetector::HistoryMax(int First, int Last) const
{
    const auto &items = FHistory.Items();
    const int size = FHistory.Size();
    float m = -1.0f;
    // An empty stretch gives -1, below any strength, so the other stretch decides in the caller's
    // maximum.
    if (First > Last || size == 0)
        return m;
    // Two contiguous pieces of the ring.
    int i = First + FHistory.Pos();
    if (i >= size)
        i -= size;
    // With 276 entries and the oldest at 270, entries 0..109 are read as 6 up to the ring's end
    // and 104 from its start.
    for (int n = Last - First + 1; n > 0;) {
        const int run = std::min(n, size - i);
        m = std::max(m, *std::max_element(items.begin() + i, items.begin() + i + run));
        n -= run;
        i = 0;
    }
    return m;
}

bool TPopDetector::Detect(float Sample)
{
    FInput.Put(Sample * FInputScale);
    ++FCount;
    if (!FAnalysisOnly && (FCount & FStepMask) != 0)
        return false;

    CopyOldestFirst(FInput, FFFT.Time());
    FFFT.Forward(false);

    if (FPreRoll) {
        // The analysis that ends the pre-roll is itself dropped; the history starts with the next
        // one.
        if (FCount >= FN - FLag)
            FPreRoll = false;
        return false;
    }

    // The band of a thump (about 0.7 to 1.4 kHz): the product rises far more
    // than a sum would when all of its bins rise together.
    double e = 1.0;
    // Nine bins at 512 points, five at 256. A doubling of all nine multiplies the product by 512.
    for (int b = FN / 64; b <= FN / 32; ++b)
        e *= FFFT.GetMagnitude(b);
    const float energy = std::isfinite(float(e)) ? float(e) : 0.0f;
    FHistory.Put(energy);
    FLevel = energy;
    ++FValues;

    if (FAnalysisOnly || (FValues < FHistoryLength && FWarmUp))
        return false;
    const int h = FHistoryLength;
    const float centre = FHistory.Get(h / 2);
    // The louder surround counts, not the mean, so one strong value on either side holds FValue
    // down. With an active threshold of 10, the centre must exceed 100 times that maximum.
    const float m = std::max(HistoryMax(0, h * 4 / 10 - 1), HistoryMax(h * 6 / 10 + 1, h - 1));
    const float v = m > 0.0f ? centre / m / 10.0f : 0.0f;
    FValue = std::isfinite(v) ? v : 0.0f;
    return RunEventMachine();
}
