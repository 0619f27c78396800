/*
 * Inserts or mixes source audio into a document in two stages: a plan works out the affected
 * frames from lengths and parameters alone, then the frames are computed from that plan. The
 * writing functions and the preview functions share the plans and the per-frame helpers, which is
 * what keeps a preview equal to the result. A change to a gain or a channel rule therefore belongs
 * in the helpers. Positions are widened to 64 bits where sums could pass the 32-bit range, and a
 * refused plan leaves the document as it is.
 */
#include "editor/core/InsertOverlay.h"

#include "editor/core/FadeGain.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <vector>

namespace {

float Mean(const TStereoFrame &F)
{
    return (F.Left + F.Right) * 0.5f;
}

// A source frame as the document takes it: a mono source on both sides; into
// a mono document the mean of a stereo source's channels, as the insert of
// the middle part does.
TStereoFrame AsDocumentFrame(TStereoFrame S, bool SourceStereo, bool DocStereo)
{
    // This has to come before the mean: with the right side filled from the left, the mean of a
    // mono source is the source itself.
    if (!SourceStereo)
        S.Right = S.Left;
    if (!DocStereo)
        S.Left = S.Right = Mean(S);
    return S;
}

TStereoFrame Blend(const TStereoFrame &S, const TStereoFrame &D, double G, bool DocStereo)
{
    TStereoFrame r;
    r.Left = float(G * S.Left + (1.0 - G) * D.Left);
    r.Right = DocStereo ? float(G * S.Right + (1.0 - G) * D.Right) : r.Left;
    return r;
}

// Gives silence for a missing store or an index outside 0..Length - 1. Calls for the source pass
// INT64_MAX, so there the caller's plan has to keep the index inside the source.
TStereoFrame ReadAt(TWavTmp *Store, int64_t Index, int64_t Length)
{
    TStereoFrame f{0.0f, 0.0f};
    if (Store && Index >= 0 && Index < Length)
        Store->ReadFrame(int32_t(Index), f);
    return f;
}

// The source's share of head frame k: rising from 0 over the head window.
double HeadGain(int32_t K, const TInsertParams &P)
{
    // A linear head of 4 frames gives 0, 0.25, 0.5 and 0.75; the first inserted frame after it is
    // the source alone.
    return FadeGain(int64_t(P.Position) + K, P.Position, int64_t(P.Position) + P.TopGap, true, P.FadeLog);
}

// The document's share of tail frame k: rising over a window of Tail + 1.
double TailGain(int32_t K, int32_t Tail, const TInsertParams &P)
{
    // With a linear Tail of 3 the document's shares are 0, 0.25 and 0.5, so the first tail frame
    // is still all source and joins the inserted middle without a step in gain.
    return FadeGain(K, 0, int64_t(Tail) + 1, true, P.FadeLog);
}

TStereoFrame HeadFrame(TWav &Wav, const TInsOvlSource &Src, const TInsertParams &P, int32_t K)
{
    const TStereoFrame s = AsDocumentFrame(ReadAt(Src.Store, int64_t(Src.Offset) + K, INT64_MAX), Src.Stereo, Wav.Stereo);
    const TStereoFrame d = ReadAt(Wav.Tmp.get(), int64_t(P.Position) + K, Wav.NumSamples);
    return Blend(s, d, HeadGain(K, P), Wav.Stereo);
}

// D is the document frame that the tail frame k mixes with.
TStereoFrame TailFrame(const TWav &Wav, const TInsOvlSource &Src, const TInsertParams &P, int32_t Tail, int32_t K,
                       const TStereoFrame &D)
{
    // The tail starts right after the source's middle part, at Size - EndGap. When the document
    // shortens the tail, the first Tail of these EndGap frames are used and the fade is fitted to
    // them.
    const TStereoFrame s = AsDocumentFrame(
        ReadAt(Src.Store, int64_t(Src.Offset) + Src.Size - P.EndGap + K, INT64_MAX), Src.Stereo, Wav.Stereo);
    return Blend(s, D, 1.0 - TailGain(K, Tail, P), Wav.Stereo);
}

double OverlayGain(const TOverlayPlan &Plan, const TOverlayParams &P, int64_t I)
{
    if (Plan.FadeIn && I < Plan.FadeInEnd)
        return FadeGain(I, P.Position, Plan.FadeInEnd, true, P.FadeLog);
    if (Plan.FadeOut && I > Plan.FadeOutStart)
        return FadeGain(I, Plan.FadeOutStart, Plan.Stop, false, P.FadeLog);
    return 1.0;
}

TStereoFrame OverlayFrame(const TOverlayPlan &Plan, const TOverlayParams &P, int64_t I, TStereoFrame S,
                          const TStereoFrame &D, bool SourceStereo, bool DocStereo)
{
    const double t = P.Volume / 32767.0 * OverlayGain(Plan, P, I);
    if (P.Mono)
        S.Left = S.Right = Mean(S);
    // Starts from the document's frame, so a channel that is not selected keeps its sound. A mono
    // document looks at Channel[0] alone.
    TStereoFrame r = D;
    const int channels = DocStereo ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        if (!P.Channel[c])
            continue;
        float src;
        // A mono document takes the mean of a stereo source; a mono source feeds its left value to
        // both channels.
        if (!DocStereo && SourceStereo)
            src = Mean(S);
        else if (SourceStereo || c == 0)
            src = c == 0 ? S.Left : S.Right;
        else
            src = S.Left;
        const float d = c == 0 ? D.Left : D.Right;
        // With d 0.8, src 0.6 and t 0.5, a crossfade gives 0.7 and a plain mix 1.1; the sum is not
        // limited here.
        const float v = P.CrossFade ? float(d * (1.0 - t) + t * src) : float(d + t * src);
        (c == 0 ? r.Left : r.Right) = v;
    }
    if (!DocStereo)
        r.Right = r.Left;
    return r;
}

} // namespace

TInsertPlan PlanInsert(int32_t Length, const TInsOvlSource &Source, const TInsertParams &Params)
{
    TInsertPlan plan;
    // With Length 1000, Position 950, Size 300, TopGap 20 and EndGap 50, 230 frames are inserted
    // at 970..1199 and the tail is cut from 50 to the 30 document frames left. Position equal to
    // Length is allowed when TopGap is 0, which appends.
    const int64_t m = int64_t(Source.Size) - Params.TopGap - Params.EndGap;
    if (!Source.Store || m <= 0 || Params.TopGap < 0 || Params.EndGap < 0 || Params.Position < 0
        || int64_t(Params.Position) + Params.TopGap > Length)
        return plan;
    plan.Valid = true;
    plan.Growth = int32_t(m);
    plan.First = Params.Position + Params.TopGap;
    plan.Last = int32_t(plan.First + m - 1);
    plan.Tail = int32_t(std::min<int64_t>(Params.EndGap, int64_t(Length) - plan.First));
    return plan;
}

TInsertPlan InsertWithCrossfade(TWav &Wav, const TInsOvlSource &Source, const TInsertParams &Params,
                                const TRangeProgress &Progress)
{
    const TInsertPlan plan = PlanInsert(Wav.NumSamples, Source, Params);
    if (!plan.Valid || !Wav.Tmp)
        return {};
    // The head is computed from the untouched document but written after the insert has succeeded,
    // so a refused insert leaves no half-made crossfade behind.
    std::vector<TStereoFrame> head(size_t(Params.TopGap));
    for (int32_t k = 0; k < Params.TopGap; ++k)
        head[size_t(k)] = HeadFrame(Wav, Source, Params, k);
    const int grown = InsertWaveRange(Wav, Source.Store, Source.Offset + Params.TopGap, plan.First, plan.Last, false,
                                      false, Progress);
    if (grown <= 0)
        return {};
    Wav.Tmp->WriteFrames(Params.Position, int(head.size()), head.data());
    // The document frames after the insert are its former frames from First.
    std::vector<TStereoFrame> tail(size_t(plan.Tail));
    if (plan.Tail > 0)
        Wav.Tmp->ReadFrames(plan.Last + 1, plan.Tail, tail.data());
    // Each buffer entry holds the document's frame until its mix replaces it, so no second buffer
    // is needed.
    for (int32_t k = 0; k < plan.Tail; ++k)
        tail[size_t(k)] = TailFrame(Wav, Source, Params, plan.Tail, k, tail[size_t(k)]);
    if (plan.Tail > 0)
        Wav.Tmp->WriteFrames(plan.Last + 1, plan.Tail, tail.data());
    Wav.Tmp->Flush();
    return plan;
}

int32_t InsertResultLength(const TWav &Wav, const TInsOvlSource &Source, const TInsertParams &Params)
{
    const TInsertPlan plan = PlanInsert(Wav.NumSamples, Source, Params);
    return Wav.NumSamples + (plan.Valid ? plan.Growth : 0);
}

void InsertResultFrames(TWav &Wav, const TInsOvlSource &Source, const TInsertParams &Params, int32_t From, int Count,
                        TStereoFrame *Out)
{
    const TInsertPlan plan = PlanInsert(Wav.NumSamples, Source, Params);
    const int64_t length = int64_t(Wav.NumSamples) + (plan.Valid ? plan.Growth : 0);
    // Each result frame falls into one of these cases, in order: outside the result, before the
    // head, head, inserted middle, and the document after the insert with its tail.
    for (int i = 0; i < Count; ++i) {
        const int64_t r = int64_t(From) + i;
        TStereoFrame &f = Out[i];
        if (r < 0 || r >= length) {
            f = {0.0f, 0.0f};
        } else if (!plan.Valid || r < Params.Position) {
            f = ReadAt(Wav.Tmp.get(), r, Wav.NumSamples);
        } else if (r < plan.First) {
            f = HeadFrame(Wav, Source, Params, int32_t(r - Params.Position));
        } else if (r <= plan.Last) {
            f = AsDocumentFrame(ReadAt(Source.Store, Source.Offset + Params.TopGap + (r - plan.First), INT64_MAX),
                                Source.Stereo, Wav.Stereo);
        } else {
            const int64_t j = r - plan.Growth; // the frame's index before the insert
            const TStereoFrame d = ReadAt(Wav.Tmp.get(), j, Wav.NumSamples);
            // With First 970 and Growth 230, result frame 1200 has index 970 in the unchanged
            // document and is tail frame 0. Beyond the tail the document's frame passes through.
            f = j - plan.First < plan.Tail ? TailFrame(Wav, Source, Params, plan.Tail, int32_t(j - plan.First), d) : d;
        }
    }
}

TOverlayPlan PlanOverlay(int32_t Length, const TInsOvlSource &Source, const TOverlayParams &Params)
{
    TOverlayPlan plan;
    const int64_t p = Params.Position, a = Source.Size;
    if (!Source.Store || a <= 0 || p < 0)
        return plan;
    int64_t e;
    // For Length 1000 and Position 900, a Size of 50 ends at 949. A Size of 300 ends at 1199 with
    // MakeLonger and is cut at 999 without it.
    if (a < int64_t(Length) - p)
        e = a + p - 1;
    else if (Params.MakeLonger && a + p - 1 > int64_t(Length) - 1) {
        e = a + p - 1;
        plan.Longer = true;
    } else
        e = int64_t(Length) - 1;
    // A position past the end with no growth allowed leaves nothing to mix. The upper bound keeps
    // Stop + 1, the new length, within 32 bits.
    if (e < p || e > INT32_MAX - 1)
        return TOverlayPlan();
    plan.Stop = int32_t(e);
    plan.FadeIn = Params.TopGap >= 1;
    // Both fades are cut to the mixed range, so a gap longer than the range gives one fade over
    // its whole length.
    plan.FadeInEnd = int32_t(std::min<int64_t>(p + std::max(0, Params.TopGap), e));
    plan.FadeOut = Params.EndGap >= 1;
    plan.FadeOutStart = int32_t(std::max<int64_t>(e - std::max(0, Params.EndGap), p));
    return plan;
}

int32_t OverlayResultLength(const TWav &Wav, const TInsOvlSource &Source, const TOverlayParams &Params)
{
    const TOverlayPlan plan = PlanOverlay(Wav.NumSamples, Source, Params);
    return plan.Longer ? plan.Stop + 1 : Wav.NumSamples;
}

bool OverlayMix(TWav &Wav, const TInsOvlSource &Source, const TOverlayParams &Params, const TRangeStepEvent &OnStep)
{
    const TOverlayPlan plan = PlanOverlay(Wav.NumSamples, Source, Params);
    // Nothing to mix counts as done, because false is kept for a cancel.
    if (plan.Stop < 0 || !Wav.Tmp)
        return true;
    const int32_t length = Wav.NumSamples;
    // The last frame mixed so far, which after a cancel can lie before plan.Stop.
    int64_t written = -1;
    std::vector<TStereoFrame> src;
    const bool done = WalkRange(*Wav.Tmp, Params.Position, plan.Stop, OnStep,
                                [&](int32_t First, TStereoFrame *Frames, int Count) {
                                    src.resize(size_t(Count));
                                    Source.Store->ReadFrames(Source.Offset + (First - Params.Position), Count, src.data());
                                    for (int k = 0; k < Count; ++k) {
                                        const int64_t i = int64_t(First) + k;
                                        // The store may hold stale frames past the document's end.
                                        const TStereoFrame d = i < length ? Frames[k] : TStereoFrame{0.0f, 0.0f};
                                        Frames[k] = OverlayFrame(plan, Params, i, src[size_t(k)], d, Source.Stereo,
                                                                 Wav.Stereo);
                                    }
                                    written = int64_t(First) + Count - 1;
                                });
    // The length follows what was mixed: from 1000 frames, a cancel after frame 1099 gives 1100,
    // and one after frame 949 leaves 1000.
    if (plan.Longer)
        Wav.NumSamples = int32_t(std::max<int64_t>(length, written + 1));
    Wav.Modified = true;
    Wav.Tmp->Flush();
    return done;
}

void OverlayResultFrames(TWav &Wav, const TInsOvlSource &Source, const TOverlayParams &Params, int32_t From, int Count,
                         TStereoFrame *Out)
{
    const TOverlayPlan plan = PlanOverlay(Wav.NumSamples, Source, Params);
    const int64_t length = plan.Longer ? int64_t(plan.Stop) + 1 : Wav.NumSamples;
    for (int i = 0; i < Count; ++i) {
        const int64_t r = int64_t(From) + i;
        if (r < 0 || r >= length) {
            Out[i] = {0.0f, 0.0f};
            continue;
        }
        // Past the document's end this is silence, matching the zero frames that OverlayMix puts
        // in place of stale ones.
        const TStereoFrame d = ReadAt(Wav.Tmp.get(), r, Wav.NumSamples);
        // Frames outside the mixed range pass through; a refused plan has Stop -1, which makes
        // that the whole document.
        if (plan.Stop < 0 || r < Params.Position || r > plan.Stop) {
            Out[i] = d;
            continue;
        }
        const TStereoFrame s = ReadAt(Source.Store, Source.Offset + (r - Params.Position), INT64_MAX);
        Out[i] = OverlayFrame(plan, Params, r, s, d, Source.Stereo, Wav.Stereo);
    }
}
