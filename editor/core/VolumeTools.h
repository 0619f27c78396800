#pragma once
// The level tools of the editor over a range of the store: fades along the
// editor's curves, silence or faint noise, and scaling by the loudness
// engine. Each changes only the channels given (on a mono document the right
// sample follows the left), reports through OnStep at store-block boundaries
// and returns false when a step cancelled it (what was written stays).

#include "editor/core/RangeWalk.h"

#include <cstdint>
#include <functional>
#include <random>

class TKlsLoudness;

struct TLevelRange {
    int32_t Start = 0, Stop = -1; // the frames to change
    bool Left = true, Right = true;
    bool Stereo = true; // the document's channels
};

// Frame i of the range times (1 - L) x FadeGain(i, Start, Stop, FadeIn, Log)
// + L with L = Level / 32767: a fade-in rises from L to full level, a
// fade-out falls from full level to L.
bool FadeRange(TWavTmp &Store, const TLevelRange &Range, bool FadeIn, int Level, bool Log, const TRangeStepEvent &OnStep);

// The faint noise that stands for silence where digital zero is not wanted:
// uniform in 0 <= x < 0.0001 (below -80 dB of full scale, never negative).
class TNoiseSource {
public:
    TNoiseSource();
    float operator()();

private:
    std::minstd_rand FGenerator;
    std::uniform_real_distribution<float> FUniform{0.0f, 1.0f};
};

// The range becomes silence: zeros, or noise with Noise (each channel its
// own; a mono document's right sample a copy of the left).
bool FillSilenceRange(TWavTmp &Store, const TLevelRange &Range, bool Noise, TNoiseSource &Source,
                      const TRangeStepEvent &OnStep);

// Frames of silence for inserting: Count zero or noise frames.
void MakeSilenceFrames(TStereoFrame *Frames, int Count, bool Stereo, bool Noise, TNoiseSource &Source);

// The measuring pass of the loudness engine over the range (after Restart;
// FinishMeasure is the caller's). OnStep reports 0..100 of this pass.
bool MeasureRange(TWavTmp &Store, const TLevelRange &Range, TKlsLoudness &Loudness, const TRangeStepEvent &OnStep);
// The scaling pass: every frame through the engine's Process; the left
// sample replaced when Left, the right one on a stereo document when Right.
bool ScaleRange(TWavTmp &Store, const TLevelRange &Range, const TKlsLoudness &Loudness, const TRangeStepEvent &OnStep);
