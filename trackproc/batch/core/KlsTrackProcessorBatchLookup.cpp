/*
 * Works out how the titles of a lookup are laid onto a file's tracks, and where those tracks begin
 * and end. The plan says which entry goes to which track and how many tracks there will be. The
 * marks are then placed from the given lengths, and tracks without a place share the remaining
 * audio. The lookup itself is a replaceable runner held here.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchLookup.h"

#include <algorithm>
#include <cmath>

TBatchLookupPlan PlanBatchLookupImport(int FirstTrack, int Count, const TBatchLookupResult &Result)
{
    TBatchLookupPlan plan;
    plan.NextLookupTrack = Result.FirstTrackNumber;
    plan.NewCount = Count;
    const int n = int(Result.Entries.size());
    if (n <= 0)
        return plan;
    plan.First = Result.FirstTrackNumber - FirstTrack;
    if (plan.First < 0) {
        // A title for a track before the file's first: there is no such track.
        plan.Refused = true;
        plan.First = 0;
        return plan;
    }
    const int selected = int(std::count_if(Result.Entries.begin(), Result.Entries.end(),
                                           [](const TBatchLookupEntry &e) { return e.Selected; }));
    // The list grows when needed but never shrinks. With FirstTrack 1, Count 3, a result from
    // track 3 and three of four entries selected, First is 2, NewCount becomes 5 and the next
    // lookup starts at 6.
    plan.NewCount = std::max(Count, plan.First + selected);
    int track = plan.First;
    for (int i = 0; i < n && track < plan.NewCount; ++i) {
        // Unselected entries use up no track, so the selected ones land on consecutive tracks.
        if (!Result.Entries[size_t(i)].Selected)
            continue;
        plan.EntryOfTrack.push_back(i);
        plan.NextLookupTrack = std::max(plan.NextLookupTrack, FirstTrack + track + 1);
        ++track;
    }
    return plan;
}

namespace {

TBatchLookupRunner &Runner()
{
    // A function-local static is built on first use, so it is ready even when called during static
    // initialisation.
    static TBatchLookupRunner runner;
    return runner;
}

} // namespace

void SetBatchLookupRunner(TBatchLookupRunner Runner_)
{
    Runner() = std::move(Runner_);
}

const TBatchLookupRunner &BatchLookupRunner()
{
    return Runner();
}

namespace {

int32_t Frames(int32_t Ms, int32_t SampleRate)
{
    return int32_t(std::lround(Ms / 1000.0 * SampleRate));
}

// The tracks from R on share what follows the start of track R - 1's span.
void Spread(std::vector<TBatchLookupMark> &Marks, int R, int32_t FrameCount)
{
    const int count = int(Marks.size());
    if (R >= count)
        return;
    const int n = count - R;
    int32_t a = 0;
    if (R > 0) {
        TBatchLookupMark &prev = Marks[size_t(R - 1)];
        if (prev.Start >= 0 && prev.Stop >= prev.Start) {
            // The previous track gives up all but the first of n + 1 equal parts. For 0..1000 in
            // 1001 frames with one new track, d is 500: it keeps 0..499 and the new one gets
            // 500..1000.
            const int32_t d = (prev.Stop - prev.Start) / (n + 1);
            a = prev.Start + d;
            prev.Stop = a - 1;
        } else if (prev.Stop >= 0) {
            a = prev.Stop + 1;
        }
    }
    // With two frames or fewer per track the new marks are left as they are.
    if (FrameCount - a <= 2 * n)
        return;
    const double span = double(FrameCount - a);
    for (int j = 0; j < n; ++j) {
        TBatchLookupMark &m = Marks[size_t(R + j)];
        m.Start = int32_t(std::lround(a + double(j) / n * span));
        // The same rounded boundary serves as this end and the next start, so there is no gap or
        // overlap.
        m.Stop = int32_t(std::lround(a + double(j + 1) / n * span)) - 1;
    }
}

} // namespace

std::vector<TBatchLookupMarkError> PlaceBatchLookupMarks(std::vector<TBatchLookupMark> &Marks, int First, int Last,
                                                         int OldCount, const std::vector<int32_t> *LengthsMs,
                                                         int32_t FrameCount, int32_t SampleRate)
{
    std::vector<TBatchLookupMarkError> errors;
    const int count = int(Marks.size());
    if (Last < First || First < 0 || Last >= count)
        return errors;
    // Without lengths only the tracks added after OldCount are spread.
    int R = OldCount;
    if (LengthsMs) {
        int32_t pos = First == 0 ? 0 : std::max(0, Marks[size_t(First - 1)].Stop + 1);
        bool stopped = false;
        for (int e = First; e <= Last; ++e) {
            const int32_t ms = size_t(e - First) < LengthsMs->size() ? (*LengthsMs)[size_t(e - First)] : -1;
            // Lengths under a second, or absent, leave the track's mark alone and do not move pos.
            if (ms <= 999)
                continue;
            if (pos >= FrameCount - 5) {
                errors.push_back({e + 1, true});
                stopped = true;
                R = e + 1;
                break;
            }
            const int32_t frames = Frames(ms, SampleRate);
            TBatchLookupMark m{pos, pos + frames - 1};
            if (m.Stop >= FrameCount) {
                m.Stop = FrameCount - 1;
                errors.push_back({e + 1, false});
            }
            Marks[size_t(e)] = m;
            // Moves on by the full length even when the end was cut, so the next track with a
            // length finds itself past the recording and stops the loop.
            pos += frames;
        }
        if (!stopped) {
            if (Last >= count - 1)
                return errors;
            if (pos < FrameCount - 1000) {
                // The track after the last titled one takes the whole remainder first; Spread then
                // divides it with the tracks behind it.
                Marks[size_t(Last + 1)] = {pos, FrameCount - 1};
                R = Last + 2;
            } else {
                errors.push_back({Last + 1, false});
                R = Last + 1;
            }
        }
    }
    Spread(Marks, R, FrameCount);
    return errors;
}
