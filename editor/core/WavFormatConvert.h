#pragma once
// Converting a whole document into a new store: another sample rate (or the
// ratio of two record speeds), another channel mode, optionally through a
// pitch transposer first; and the pitch shift that transposes a store in
// place. The caller owns both stores and swaps them once a conversion has
// finished, so a cancelled one leaves the document as it was. No windows:
// progress and cancel come through the callback.

#include <cstdint>
#include <functional>
#include <memory>

class TWavTmp;
class TWavTransposerBaseStereo;

// Percent done; setting Cancel stops the run.
using TConvertProgress = std::function<void(int Percent, bool &Cancel)>;

struct TConvertJob {
    // The resampler's rates: only their ratio matters (record speeds may be
    // given in any common unit).
    int32_t SourceRate = 44100;
    int32_t DestRate = 44100;
    bool SourceStereo = true;
    bool DestStereo = true;
    // Runs over the source before the resampler when set (not owned).
    TWavTransposerBaseStereo *Transposer = nullptr;
};

// round(Dest ÷ Source × Count): the converted length.
int32_t ConvertTarget(int64_t Count, double Source, double Dest);

// Writes Target frames converted from the source's frames 0 .. Count − 1
// into Dest (open, empty) from its frame 0. Stereo to mono mixes both
// channels, (left + right) × 0.5; a mono result carries its channel on both
// sides. False when cancelled (Dest then holds a part).
bool ConvertIntoNewStore(TWavTmp &Source, int32_t Count, TWavTmp &Dest, int32_t Target, const TConvertJob &Job,
                         const TConvertProgress &Progress);

// Transposes frames 0 .. Count − 1 of Store in place by the transposer's
// ratio; the length stays. A cancel leaves the frames done transposed and
// returns false.
bool ShiftPitchInPlace(TWavTmp &Store, int32_t Count, bool Stereo, TWavTransposerBaseStereo &Transposer,
                       const TConvertProgress &Progress);

// The transposer of a conversion: Mode 1 the outside time-stretch library's,
// otherwise the suite's own; reset and ready for the first frame.
std::unique_ptr<TWavTransposerBaseStereo> CreateTransposer(int Mode, int Quality, bool Stereo, int32_t Rate,
                                                           double Ratio);
