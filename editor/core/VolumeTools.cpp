/*
 * Changes or measures a range of stored frames by handing a small per-frame function to WalkRange
 * or ReadRange, which supply the frames in runs and pass on a cancel as false. Fades and silence
 * share ChangeFrame, which picks the channels; loudness scaling picks them itself. MeasureRange
 * feeds the engine that ScaleRange later reads, so measuring comes first.
 */
#include "editor/core/VolumeTools.h"

#include "editor/core/FadeGain.h"
#include "editor/core/KlsLoudness.h"

#include <cmath>

namespace {

// Applies F to the samples of the channels the range changes.
template <class TSample>
void ChangeFrame(TStereoFrame &Frame, const TLevelRange &Range, TSample F)
{
    // A mono frame obeys Left alone and Right is not consulted. F runs once and its result goes to
    // both sides, so even random noise is the same left and right.
    if (!Range.Stereo) {
        if (Range.Left)
            Frame.Left = Frame.Right = F(Frame.Left, 0);
        return;
    }
    if (Range.Left)
        Frame.Left = F(Frame.Left, 0);
    if (Range.Right)
        Frame.Right = F(Frame.Right, 1);
}

} // namespace

bool FadeRange(TWavTmp &Store, const TLevelRange &Range, bool FadeIn, int Level, bool Log, const TRangeStepEvent &OnStep)
{
    const double l = double(Level) / 32767.0;
    return WalkRange(Store, Range.Start, Range.Stop, OnStep, [&](int32_t First, TStereoFrame *Frames, int Count) {
        for (int i = 0; i < Count; ++i) {
            // Level 16384 gives l of about 0.5: a curve value of 0 then yields gain 0.5, and 1
            // yields 1. First + i is the document frame, so the curve runs on unbroken from one
            // run of frames to the next.
            const double g = (1.0 - l) * FadeGain(int64_t(First) + i, Range.Start, Range.Stop, FadeIn, Log) + l;
            ChangeFrame(Frames[i], Range, [g](float X, int) { return float(X * g); });
        }
    });
}

TNoiseSource::TNoiseSource() : FGenerator(std::random_device{}()) {}

float TNoiseSource::operator()()
{
    // The float distribution may round up to its upper end: keep below it.
    float x;
    do
        x = FUniform(FGenerator);
    while (x >= 1.0f);
    return x * 0.0001f;
}

bool FillSilenceRange(TWavTmp &Store, const TLevelRange &Range, bool Noise, TNoiseSource &Source,
                      const TRangeStepEvent &OnStep)
{
    // Ignores the old sample; each call draws a new value, which makes the channels of a stereo
    // document differ.
    auto sample = [&](float, int) { return Noise ? Source() : 0.0f; };
    return WalkRange(Store, Range.Start, Range.Stop, OnStep, [&](int32_t, TStereoFrame *Frames, int Count) {
        for (int i = 0; i < Count; ++i)
            ChangeFrame(Frames[i], Range, sample);
    });
}

void MakeSilenceFrames(TStereoFrame *Frames, int Count, bool Stereo, bool Noise, TNoiseSource &Source)
{
    for (int i = 0; i < Count; ++i) {
        if (!Noise) {
            Frames[i] = {0.0f, 0.0f};
            continue;
        }
        Frames[i].Left = Source();
        Frames[i].Right = Stereo ? Source() : Frames[i].Left;
    }
}

bool MeasureRange(TWavTmp &Store, const TLevelRange &Range, TKlsLoudness &Loudness, const TRangeStepEvent &OnStep)
{
    return ReadRange(Store, Range.Start, Range.Stop, OnStep, [&](int32_t, const TStereoFrame *Frames, int Count) {
        for (int i = 0; i < Count; ++i)
            Loudness.Measure(Frames[i]);
    });
}

bool ScaleRange(TWavTmp &Store, const TLevelRange &Range, const TKlsLoudness &Loudness, const TRangeStepEvent &OnStep)
{
    return WalkRange(Store, Range.Start, Range.Stop, OnStep, [&](int32_t, TStereoFrame *Frames, int Count) {
        for (int i = 0; i < Count; ++i) {
            TStereoFrame out;
            // The engine gets the whole frame even when one channel is kept; the choice is made
            // only when copying back.
            Loudness.Process(Frames[i], out);
            if (Range.Left)
                Frames[i].Left = out.Left;
            if (Range.Stereo && Range.Right)
                Frames[i].Right = out.Right;
            else if (!Range.Stereo)
                Frames[i].Right = Frames[i].Left;
        }
    });
}
