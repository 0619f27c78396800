#include "filters/core/framework/FilterRangeRun.h"

#include "platform/core/Clock.h"
#include "wavedata/core/dsp/LinearPrediction.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>

TFilterRangeRun::TFilterRangeRun(TFilterEngine &Engine, const TFilterFormat &Format)
    : FEngine(Engine)
    , FFormat(Format)
{
}

TFilterRangeRun::~TFilterRangeRun() = default;

void TFilterRangeRun::KeepUnselected(const TFilterFormat &Format, const TStereoFrame *Stored, TStereoFrame *Frames,
                                     int Count)
{
    if (!Format.Stereo)
        for (int i = 0; i < Count; ++i)
            Frames[i].Right = Frames[i].Left;
    if (Format.Channel[0] && Format.Channel[1])
        return;
    for (int i = 0; i < Count; ++i) {
        if (!Format.Channel[0])
            Frames[i].Left = Stored[i].Left;
        if (!Format.Channel[1])
            Frames[i].Right = Stored[i].Right;
    }
}

void TFilterRangeRun::ContinuePastEnd(TWavTmp &Store, int64_t First, int Count)
{
    const int64_t end = FFormat.DocumentFrames;
    const int64_t needed = First + Count - end;
    if (int64_t(FPastEnd.size()) < needed) {
        // Made once, long enough for every later block: a model of the
        // last tenth of a second or so of each channel, run on.
        constexpr int History = 4096, Order = 32;
        const int history = int(std::min<int64_t>(History, end));
        const int length = int(std::max<int64_t>(needed, 4 * int64_t(FWork.size())));
        std::vector<TStereoFrame> frames(static_cast<size_t>(history));
        Store.ReadFrames(int32_t(end - history), history, frames.data());
        std::vector<float> samples(static_cast<size_t>(history)), next(static_cast<size_t>(length));
        FPastEnd.assign(size_t(length), TStereoFrame{0, 0});
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < history; ++i)
                samples[size_t(i)] = ch == 0 ? frames[size_t(i)].Left : frames[size_t(i)].Right;
            PredictContinuation(samples.data(), history, Order, next.data(), length);
            for (int i = 0; i < length; ++i)
                (ch == 0 ? FPastEnd[size_t(i)].Left : FPastEnd[size_t(i)].Right) = next[size_t(i)];
        }
    }
    for (int i = int(std::max<int64_t>(0, end - First)); i < Count; ++i)
        FWork[size_t(i)] = FPastEnd[size_t(First + i - end)];
}

TFilterRunResult TFilterRangeRun::Run(TWavTmp &Store, int32_t StartFrame, int32_t EndFrame)
{
    FModified = false;
    if (!Store.Opened() || StartFrame < 0)
        return TFilterRunResult::Failed;
    if (EndFrame < StartFrame)
        return Cancelled() ? TFilterRunResult::Cancelled : TFilterRunResult::Done;

    FEngine.Start(FFormat);
    const int delay = std::max(FEngine.SampleDelay(), 0);
    const int fixed = FEngine.BlockFrames();
    const int block = fixed > 0 ? fixed : std::max(BlockFrames, 1);
    FStored.resize(size_t(block));
    FWork.resize(size_t(block));

    // Only a run that keeps a channel as it was needs the frames of before.
    const bool keepsStored = !(FFormat.Channel[0] && FFormat.Channel[1]);
    kls::Clock &clock = kls::clock();
    qint64 lastReport = clock.now();
    // The engine reads from its lead-in on and up to the frame whose output
    // is the range's last one; the output of input frame p belongs at
    // p - delay.
    const int64_t first = std::max<int64_t>(0, int64_t(StartFrame) - std::max(FEngine.LeadInFrames(), 0));
    const int64_t last = int64_t(EndFrame) + delay;
    const int64_t documentEnd = FFormat.DocumentFrames;
    // Only past a document that holds the whole range: a length that says
    // otherwise is not trusted with frames of the range.
    const bool continued = FEngine.ContinuesDocumentEnd() && documentEnd > EndFrame;
    FPastEnd.clear();
    int64_t written = 0;
    for (int64_t p = first; p <= last;) {
        if (p > first && clock.now() - lastReport >= ProgressInterval) {
            if (OnProgress)
                OnProgress(int32_t(std::min<int64_t>(StartFrame + written, EndFrame)));
            lastReport = clock.now();
            if (Cancelled())
                return TFilterRunResult::Cancelled;
        }
        int count = fixed > 0 ? block : int(std::min<int64_t>(block, last - p + 1));
        if (SingleFramesPastEnd && fixed <= 0)
            count = p <= EndFrame ? int(std::min<int64_t>(block, int64_t(EndFrame) - p + 1)) : 1;
        Store.ReadFrames(int32_t(p), count, FWork.data());
        if (continued && p + count > documentEnd)
            ContinuePastEnd(Store, p, count);
        if (delay == 0 && keepsStored)
            std::copy_n(FWork.data(), count, FStored.data());
        FEngine.ProcessBlock(FWork.data(), count);
        // The part of the output that belongs inside the range.
        const int64_t outFirst = std::max<int64_t>(p - delay, StartFrame);
        const int64_t outLast = std::min<int64_t>(p - delay + count - 1, EndFrame);
        if (outFirst <= outLast) {
            const int skip = int(outFirst - (p - delay));
            const int n = int(outLast - outFirst + 1);
            TStereoFrame *out = FWork.data() + skip;
            // What the output overwrites: read ahead of every write, so still
            // the frames of before.
            if (delay > 0 && keepsStored)
                Store.ReadFrames(int32_t(outFirst), n, FStored.data());
            const TStereoFrame *stored = FStored.data() + (delay > 0 ? 0 : skip);
            KeepUnselected(FFormat, stored, out, n);
            Store.WriteFrames(int32_t(outFirst), n, out);
            FModified = true;
            written += n;
        }
        p += count;
        if (Store.Aborted())
            return TFilterRunResult::Failed;
    }
    return Cancelled() ? TFilterRunResult::Cancelled : TFilterRunResult::Done;
}
