/*
 * Converts sample rate, channel mode and pitch by streaming frames through an optional transposer
 * and a resampler. ConvertIntoNewStore writes to a second store, while ShiftPitchInPlace reads and
 * writes the same one. Both first reset the transposer and then make up for its delay, the one by
 * feeding frames ahead and dropping the output, the other by writing each result that many frames
 * earlier. ConvertTarget gives the length to pass as Target, and CreateTransposer the object to
 * pass in.
 */
#include "editor/core/WavFormatConvert.h"

#include "devices/core/WavType.h"
#include "filters/core/tools/WavTranspose.h"
#include "filters/core/tools/WavTransposeRubberBand.h"
#include "wavedata/core/dsp/WavResample.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int ReadFrames = 128;
constexpr int32_t ProgressStep = 65536;

// Returns false when the callback asked to cancel; without a callback the run goes on. A Total of
// 0 reports 0 percent instead of dividing by it.
bool Report(const TConvertProgress &Progress, int64_t Done, int64_t Total)
{
    bool cancel = false;
    if (Progress)
        Progress(Total > 0 ? int(Done * 100 / Total) : 0, cancel);
    return !cancel;
}

} // namespace

int32_t ConvertTarget(int64_t Count, double Source, double Dest)
{
    if (Source <= 0 || Dest <= 0 || Count <= 0)
        return 0;
    // 1000 frames from 44100 to 48000 give 1088.4, so 1088. The clamp comes before the cast, as a
    // double beyond the int32_t range must not be converted.
    const double target = std::nearbyint(Dest / Source * double(Count));
    return int32_t(std::clamp(target, 0.0, double(INT32_MAX)));
}

bool ConvertIntoNewStore(TWavTmp &Source, int32_t Count, TWavTmp &Dest, int32_t Target, const TConvertJob &Job,
                         const TConvertProgress &Progress)
{
    // Mono goes through the resampler's one channel: a stereo source is
    // mixed down first, so both channels reach the result.
    const bool mix = Job.SourceStereo && !Job.DestStereo;
    TWavResample resample;
    resample.Stereo = Job.DestStereo && Job.SourceStereo;
    resample.InFrequency = std::max(1, Job.SourceRate);
    resample.OutFrequency = std::max(1, Job.DestRate);

    std::vector<TStereoFrame> in(ReadFrames);
    // The most one block of 128 may produce, with 2 frames to spare: 22050 to 44100 gives 256 + 2
    // = 258.
    const int outCapacity =
        int(int64_t(ReadFrames) * resample.OutFrequency / resample.InFrequency) + 2;
    std::vector<TStereoFrame> out(size_t(std::max(outCapacity, ReadFrames)));

    auto read = [&](int32_t At) {
        Source.ReadFrames(At, ReadFrames, in.data());
        // Frames past the document are silence, whatever the store holds there.
        for (int i = 0; i < ReadFrames; ++i) {
            TStereoFrame &f = in[size_t(i)];
            if (int64_t(At) + i >= Count)
                f = {0.0f, 0.0f};
            else if (!Job.SourceStereo)
                f.Right = f.Left;
        }
    };

    int32_t position = 0;
    if (Job.Transposer) {
        Job.Transposer->Reset();
        const int32_t delay = Job.Transposer->GetSampleDelay();
        TStereoFrame discard;
        // Whole blocks are read but only the delay's worth is fed: a delay of 300 feeds 128, 128
        // and 44. The main loop then starts at frame 300, inside the third block, so no frame is
        // lost or fed twice.
        for (int32_t p = 0; p < delay; p += ReadFrames) {
            read(p);
            for (int i = 0; i < std::min(ReadFrames, delay - p); ++i)
                Job.Transposer->ProcessFrame(in[size_t(i)], discard);
        }
        // Its output lags by the delay: what comes out from here on starts
        // with the source's frame 0.
        position = delay;
    }
    resample.Init();
    // The resampler delays its output by Lag frames: dropped, so the result
    // stays in step with the source and keeps its end.
    int skip = resample.Lag();
    int64_t written = 0;
    int64_t nextReport = 0;
    // Target ends the loop, not Count. Once the source is used up, read supplies silence, which
    // pushes out what the transposer and resampler still hold.
    while (written < Target) {
        if (written >= nextReport) {
            // Asked before the first write and then about every 65536 frames written, so a cancel
            // takes effect only at these points.
            if (!Report(Progress, written, Target))
                return false;
            nextReport = written + ProgressStep;
        }
        read(position);
        if (Job.Transposer)
            for (TStereoFrame &f : in) {
                TStereoFrame o;
                Job.Transposer->ProcessFrame(f, o);
                f = o;
            }
        if (mix)
            for (TStereoFrame &f : in)
                f.Left = (f.Left + f.Right) * 0.5f;
        int produced = resample.ResampleStereo(in.data(), out.data(), ReadFrames);
        int first = std::min(skip, produced);
        skip -= first;
        // Cuts the last block so that exactly Target frames are written; it is 0 while the whole
        // block falls into the lag.
        const int keep = int(std::min<int64_t>(produced - first, Target - written));
        if (keep > 0) {
            if (!resample.Stereo)
                for (int i = first; i < first + keep; ++i)
                    out[size_t(i)].Right = out[size_t(i)].Left;
            Dest.WriteFrames(int32_t(written), keep, out.data() + first);
            written += keep;
        }
        position += ReadFrames;
    }
    Dest.Flush();
    Report(Progress, Target, Target);
    return true;
}

bool ShiftPitchInPlace(TWavTmp &Store, int32_t Count, bool Stereo, TWavTransposerBaseStereo &Transposer,
                       const TConvertProgress &Progress)
{
    constexpr int Chunk = 4096;
    Transposer.Reset();
    const int64_t delay = Transposer.GetSampleDelay();
    std::vector<TStereoFrame> in(Chunk), out(Chunk);
    // Output k belongs at frame k − delay; it is written behind the frames
    // still to be read, so working in place is safe.
    auto run = [&](int64_t First, int n, bool Zeros) {
        if (Zeros)
            std::fill(in.begin(), in.begin() + n, TStereoFrame{0.0f, 0.0f});
        else {
            Store.ReadFrames(int32_t(First), n, in.data());
            if (!Stereo)
                for (int i = 0; i < n; ++i)
                    in[size_t(i)].Right = in[size_t(i)].Left;
        }
        for (int i = 0; i < n; ++i)
            Transposer.ProcessFrame(in[size_t(i)], out[size_t(i)]);
        // With a delay of 1000 and Count 5000, the first chunk has at = -1000: its first 1000
        // outputs are dropped and 3096 go to frames 0..3095. The second chunk of 904 fills
        // 3096..3999.
        const int64_t at = First - delay;
        const int64_t from = std::max<int64_t>(0, -at);
        const int64_t to = std::min<int64_t>(n, int64_t(Count) - at);
        if (to > from)
            Store.WriteFrames(int32_t(at + from), int(to - from), out.data() + from);
    };
    for (int64_t p = 0; p < Count; p += Chunk) {
        if (!Report(Progress, std::max<int64_t>(0, p - delay), Count)) {
            // Chunks already written stay in the store, so they are flushed on a cancel too.
            Store.Flush();
            return false;
        }
        run(p, int(std::min<int64_t>(Chunk, Count - p)), false);
    }
    // Feeds the delay's worth of zeros to bring out the end still held in the transposer. In the
    // example above, 1000 zeros fill frames 4000..4999.
    for (int64_t p = Count; p < int64_t(Count) + delay; p += Chunk)
        run(p, int(std::min<int64_t>(Chunk, Count + delay - p)), true);
    Store.Flush();
    Report(Progress, Count, Count);
    return true;
}

std::unique_ptr<TWavTransposerBaseStereo> CreateTransposer(int Mode, int Quality, bool Stereo, int32_t Rate,
                                                           double Ratio)
{
    std::unique_ptr<TWavTransposerBaseStereo> t;
    if (Mode == 1)
        t = std::make_unique<TWavTransposerRubberBandStereo>();
    else
        t = std::make_unique<TWavTransposerStereo>();
    // Clamped before the cast, as -1 would otherwise turn into 255. Reset comes last, after all
    // settings are made.
    t->SetQuality(uint8_t(std::clamp(Quality, 0, 3)));
    t->SetFrequency(Rate);
    t->SetStereo(Stereo);
    t->SetRatio(Ratio);
    t->Reset();
    return t;
}
