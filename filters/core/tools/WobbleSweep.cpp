/*
 * Generates the sweep sample by sample and remembers the last ones in a ring. Start works out the
 * length and the step from Rate, Low, High and Period, so it must be called after they change;
 * NextSample calls it again when the period is over, which also empties the ring.
 */
#include "filters/core/tools/WobbleSweep.h"

#include <cmath>
#include <numbers>

void TSampleRing::Clear()
{
    std::fill(FValues.begin(), FValues.end(), 0.0f);
    FNext = 0;
}

void TSampleRing::Push(float Value)
{
    FValues[FNext] = Value;
    FNext = (FNext + 1) % Size();
}

void TSampleRing::CopyOut(float *Out) const
{
    const int n = Size();
    // FNext is the slot to be overwritten next and so holds the oldest value.
    for (int i = 0; i < n; ++i)
        Out[i] = FValues[(FNext + i) % n];
}

bool TWobbleRange::Parse(const QString &Low, const QString &High, const QString &Period, double Rate,
                         TWobbleRange &Out)
{
    bool okLow = false, okHigh = false, okPeriod = false;
    const double low = Low.trimmed().toDouble(&okLow);
    const double high = High.trimmed().toDouble(&okHigh);
    const double period = Period.trimmed().toDouble(&okPeriod);
    // The negated tests also refuse NaN.
    if (!okLow || !(low >= 1.0))
        return false;
    if (!okHigh || !(high - low >= 100.0) || !(high <= Rate / 2.0))
        return false;
    if (!okPeriod || !(period >= 1.0 && period <= 100.0))
        return false;
    Out = TWobbleRange{low, high, period};
    return true;
}

void TWobbleSweep::SetVolume(int Db)
{
    Amplitude = 32768.0 * std::pow(10.0, Db / 20.0);
}

void TWobbleSweep::Start()
{
    FG = Low;
    if (HasDocument) {
        FLength = std::llrint(Rate * Period);
        // Half the rise per sample: the phase is time times g, so the
        // frequency heard, the phase's slope, rises twice as fast as g.
        FStep = (High - Low) / Period / Rate / 2.0;
    }
    Fifo.Clear();
    FCounter = 0;
}

float TWobbleSweep::NextSample(bool OutsideSignal)
{
    if (OutsideSignal || !HasDocument)
        return 0.0f;
    // The phase multiplies the elapsed time by the current FG: in a sweep from 10 to 22050 Hz, FG
    // ends near 11030 while the tone reaches 22050.
    const float s = float(std::sin(FCounter / Rate * 2.0 * std::numbers::pi * FG) * Amplitude / 32767.0);
    Fifo.Push(s);
    FG += FStep;
    ++FCounter;
    if (FCounter >= FLength)
        Start();
    return s;
}
