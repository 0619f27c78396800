/*
 * Turns a stream of stereo frames into a list of track ranges. The first scan feeds the frames in
 * order through a splitter, which is then kept as the object's state; later scans only apply new
 * parameters and have it rescan its levels. Both paths end in the same step, which copies the
 * splitter's tracks into ranges clipped to the audio actually read. Forget must come before a
 * different recording is scanned, or the old levels would answer for it.
 */
#include "trackproc/core/KlsTrackProcessorScan.h"

#include "devices/core/WavType.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One store block per read: the store hands it over whole.
constexpr int ReadRun = 65536;
constexpr qint64 ProgressInterval = 20; // ms

} // namespace

TTrackProcessorScan::TTrackProcessorScan() = default;
TTrackProcessorScan::~TTrackProcessorScan() = default;

void TTrackProcessorScan::Forget()
{
    FSplit.reset();
    FTracks.clear();
}

// Needs an existing splitter; the minimum length is turned from seconds into milliseconds, so 90
// becomes 90000.
void TTrackProcessorScan::Apply(const TTrackProcessorScanParams &Params)
{
    FSplit->SetGapTime(Params.PauseMs);
    FSplit->SetMinTrackTime(Params.MinTrackLenS * 1000);
    FSplit->SetThreshold(Params.TriggerDB);
}

int64_t TTrackProcessorScan::ReadAll(const TReader &Read, int32_t Length, const TProgress &OnProgress)
{
    std::vector<TStereoFrame> frames(static_cast<size_t>(ReadRun));
    kls::Clock &clock = kls::clock();
    qint64 last = clock.now();
    int32_t i = 0;
    while (i < Length) {
        const int want = int(std::min<int64_t>(ReadRun, int64_t(Length) - i));
        const int n = Read(i, frames.data(), want);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        // The count is capped at the request, so a reader that reports too much cannot push the
        // splitter past the buffer.
        FSplit->ProcessFrames(frames.data(), std::min(n, want));
        i += std::min(n, want);
        const qint64 now = clock.now();
        if (OnProgress && now - last >= ProgressInterval) {
            last = now;
            if (!OnProgress(int(std::lrint(100.0 * double(i) / double(Length)))))
                return -1;
        }
    }
    return i;
}

bool TTrackProcessorScan::Scan(TWavTmp *Store, int32_t Length, int Frequency, bool Stereo,
                               const TTrackProcessorScanParams &Params, const TProgress &OnProgress)
{
    const TReader read = [Store](int32_t Position, TStereoFrame *Frames, int Count) {
        // Without a store the frames read as silence.
        if (Store)
            Store->ReadFrames(Position, Count, Frames);
        else
            std::fill(Frames, Frames + Count, TStereoFrame{});
        return Count;
    };
    return Scan(read, Length, Frequency, Stereo, Params, OnProgress);
}

bool TTrackProcessorScan::Scan(const TReader &Read, int32_t Length, int Frequency, bool Stereo,
                               const TTrackProcessorScanParams &Params, const TProgress &OnProgress)
{
    FTracks.clear();
    bool stopped = false;
    if (FSplit) {
        Apply(Params);
        // Grid, frequency and channel mode stay as the first scan set them; new values for these
        // take effect only after Forget.
        FSplit->Rescan(Params.TriggerAuto);
    } else {
        FSplit = std::make_unique<TTrackSplit>();
        FSplit->SetGrid(1, Params.TimeGrid);
        FSplit->SetFrequency(Frequency);
        FSplit->SetStereo(Stereo);
        Apply(Params);
        // OnTrack is looked up at each call, so a handler may be set or replaced after the
        // splitter was made.
        FSplit->OnTrack = [this](TTrackSplit *Sender, int Index, int32_t Start, int32_t End) {
            if (OnTrack)
                OnTrack(Sender, Index, Start, End);
        };
        const int64_t read = ReadAll(Read, Length, OnProgress);
        stopped = read < 0;
        if (!stopped) {
            // A short (damaged) source ends where its audio ends.
            FAudioLength = int32_t(read);
            FSplit->Finish();
            // The automatic threshold comes from the levels just measured.
            if (Params.TriggerAuto)
                FSplit->Rescan(true);
        }
    }
    if (stopped) {
        // Levels of a partial read must not survive, or the next scan would take them for the
        // whole recording.
        Forget();
        return false;
    }
    FThreshold = FSplit->Threshold();
    Length = std::min(Length, FAudioLength);
    const int count = FSplit->GetTrackCount();
    for (int i = 0; i < count; ++i) {
        TTrackProcessorRange r;
        r.Stop = std::min(FSplit->GetTrackEnd(i), Length - 1);
        const int32_t start = FSplit->GetTrackStart(i);
        // A track starting on the last frame is moved back by one: with Length 1000, start 999
        // becomes 998 and Stop is 999.
        r.Start = start < Length - 1 ? start : Length - 2;
        FTracks.push_back(r);
    }
    // The splitter measures whole blocks and closes the track still open at
    // the end on the grid point before the frames it did not measure; those
    // frames belong to that track (the recording's end is no pause).
    if (count > 0) {
        const int64_t measured = int64_t(FSplit->Levels().size()) * FSplit->BlockLength();
        // The sum is made in 64 bits and capped before narrowing, so a long recording cannot
        // overflow the frame position.
        const int32_t closedAtEnd = FSplit->SnapToGrid(int32_t(std::min<int64_t>(measured + 1, std::numeric_limits<int32_t>::max()))) - 1;
        // If closedAtEnd is 58799, a last track ending there or later is extended to the final
        // frame, while one ending at 50000 was closed by a pause and keeps its end.
        if (FSplit->GetTrackEnd(count - 1) >= closedAtEnd)
            FTracks.back().Stop = Length - 1;
    }
    return true;
}
