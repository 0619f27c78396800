#pragma once
// Bringing a stretch of audio into a document: inserted at a position with
// crossfades at both ends, or mixed over the document from a position with
// fades, a volume and a choice of channels. The source's frames are used as
// they are (no rate or resolution conversion). Both operations can also
// produce their result frame by frame without touching the document, for a
// preview that sounds exactly like the result.

#include "editor/core/RangeWalk.h"

#include <cstdint>

class TWavTmp;
struct TRangeProgress;
struct TWav;

// Frames Offset .. Offset + Size - 1 of Store; a mono source is used for
// both channels.
struct TInsOvlSource {
    TWavTmp *Store = nullptr;
    int32_t Offset = 0;
    int32_t Size = 0;
    bool Stereo = true;
};

struct TInsertParams {
    int32_t Position = 0;
    int32_t TopGap = 0; // frames of the head crossfade
    int32_t EndGap = 0; // frames of the tail crossfade
    bool FadeLog = false;
};

// The shape of an insert into a document of Length frames.
struct TInsertPlan {
    bool Valid = false;  // something is inserted
    int32_t Growth = 0;  // M = Size - TopGap - EndGap frames
    int32_t Tail = 0;    // frames of the tail crossfade that lie inside the document
    int32_t First = 0;   // first inserted frame, Position + TopGap
    int32_t Last = -1;   // last inserted frame
};

// Nothing is inserted when the fades are together as long as the source or
// longer, or when the head crossfade does not start and end inside the
// document. The tail crossfade runs over the document frames that follow
// the insert, and is shortened to what the document has there: it never
// reaches past the lengthened document's end.
TInsertPlan PlanInsert(int32_t Length, const TInsOvlSource &Source, const TInsertParams &Params);

// The insert: head crossfade over Position .. First - 1, the source's middle
// inserted at First, tail crossfade over the frames after it. The document's
// length grows by the plan's Growth. Returns the plan; Valid false when
// nothing changed (also when the store refused the insert).
TInsertPlan InsertWithCrossfade(TWav &Wav, const TInsOvlSource &Source, const TInsertParams &Params,
                                const TRangeProgress &Progress);

struct TOverlayParams {
    int32_t Position = 0;
    int Volume = 32767; // amplitude 0..32767
    int32_t TopGap = 0, EndGap = 0;
    bool FadeLog = false;
    bool CrossFade = false;  // the document fades out where the source fades in
    bool Mono = false;       // the source mixed down to mono first
    bool MakeLonger = false; // the document may grow to hold the whole source
    bool Channel[2] = {true, true}; // the document channels that receive the source
};

struct TOverlayPlan {
    int32_t Stop = -1;     // E, the last frame mixed
    bool Longer = false;   // the document grows to Stop + 1 frames
    int32_t FadeInEnd = 0; // Fi
    int32_t FadeOutStart = 0; // Fo
    bool FadeIn = false, FadeOut = false;
};

TOverlayPlan PlanOverlay(int32_t Length, const TInsOvlSource &Source, const TOverlayParams &Params);

// The overlay of the plan's range; a longer document takes its new length.
// False when a step cancelled it: the frames mixed so far stay, and the
// length covers the frames written.
bool OverlayMix(TWav &Wav, const TInsOvlSource &Source, const TOverlayParams &Params, const TRangeStepEvent &OnStep);

// The result the operation would produce, frames From .. From + Count - 1
// of it (silence past its end), with the document unchanged. ResultLength
// gives the result's length in frames.
void InsertResultFrames(TWav &Wav, const TInsOvlSource &Source, const TInsertParams &Params, int32_t From, int Count,
                        TStereoFrame *Out);
void OverlayResultFrames(TWav &Wav, const TInsOvlSource &Source, const TOverlayParams &Params, int32_t From,
                         int Count, TStereoFrame *Out);
int32_t InsertResultLength(const TWav &Wav, const TInsOvlSource &Source, const TInsertParams &Params);
int32_t OverlayResultLength(const TWav &Wav, const TInsOvlSource &Source, const TOverlayParams &Params);
