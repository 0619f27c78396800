/*
 * Takes captured sound from the input block by block, filters it in place and writes it either to
 * the document's store or, when Saver is set, straight to a file. Pump drains whole blocks and
 * PumpRest the shorter remainder; both go through HandleBlock, which applies delay, pause, length
 * limit and splitting before WriteFrames. A split that is due holds further frames in FSplitRest
 * until FinishSplit has the next file. A result other than None tells the caller why pumping
 * stopped or what it must do next.
 */
#include "mainwindow/core/KlsRecordPump.h"

#include "devices/core/WavInp.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"
#include "wavedata/core/store/WavTmpStream.h"

#include <algorithm>
#include <cmath>

namespace {

// The store's backing stream, whose refused writes the pump watches.
TWavTmpStream *StreamOf(TWavTmp *Tmp)
{
    return Tmp && Tmp->Cache() && Tmp->Cache()->Map() ? Tmp->Cache()->Map()->Stream() : nullptr;
}

} // namespace

// Averages the distance between a fast and a slow running mean of the rectified signal. Both start
// at the first sample, so a steady level gives 0 and only changes within the block raise the
// result.
float TKlsRecordPump::BlockLevel(const TStereoFrame *Frames, int Count, bool Stereo)
{
    if (Count <= 0)
        return 0.0f;
    auto x = [&](int i) {
        return Stereo ? std::fabs(Frames[i].Left + Frames[i].Right) / 2.0f : std::fabs(Frames[i].Left);
    };
    float fast = x(0);
    float slow = fast;
    double sum = 0.0;
    for (int i = 0; i < Count; ++i) {
        const float v = x(i);
        fast = (fast * 9.0f + v) / 10.0f;
        slow = (v + slow * 49.0f) / 50.0f;
        sum += std::fabs(fast - slow);
    }
    return float(sum / Count);
}

int64_t TKlsRecordPump::SizeLimitMs(int BytesPerSample, int Channels, int Rate)
{
    // 16-bit stereo at 44100 Hz has 4 bytes a frame: about 536870912 frames or 12173944 ms, less
    // the 10 second margin 12163944 ms.
    const double framesToLimit = 2147483647.0 / double(std::max(1, BytesPerSample * Channels));
    return int64_t(std::nearbyint(framesToLimit / std::max(1, Rate) * 1000.0)) - 10000;
}

bool TKlsRecordPump::WriteFrames(const TStereoFrame *Frames, int Count)
{
    if (Count <= 0)
        return true;
    if (!Saver) {
        // A block the store cannot write is refused without a question from
        // now on (a peak pass may meet it first); the pump stops at it.
        TWavTmpStream *stream = StreamOf(Tmp);
        if (stream) {
            stream->SetRefuseFailedWrites(true);
            if (stream->WriteFailed())
                return false;
        }
        if (Stereo) {
            Tmp->WriteFrames(int32_t(Length), Count, Frames);
        } else {
            // The left sample in both channels.
            TStereoFrame mono[BlockFrames];
            // Holds one block, so Count must not exceed BlockFrames on this path; HandleBlock
            // hands over no more than that.
            for (int i = 0; i < Count; ++i)
                mono[i] = TStereoFrame{Frames[i].Left, Frames[i].Left};
            Tmp->WriteFrames(int32_t(Length), Count, mono);
        }
        if ((stream && stream->WriteFailed()) || Tmp->Aborted() || !Tmp->Opened())
            return false;
        // Counted only after the write has held, so Length, the next write position, never passes
        // over refused frames.
        DataSize += int64_t(Count) * BytesPerFrame;
        Length += Count;
        return true;
    }
    bool ok = true;
    if (Stereo) {
        ok = Saver->WriteSamples(Frames, Count);
    } else {
        for (int i = 0; i < Count && ok; ++i)
            ok = Saver->WriteSample(TStereoFrame{Frames[i].Left, Frames[i].Left});
    }
    if (!ok)
        return false;
    if (OnFileFrames)
        OnFileFrames(Frames, Count);
    Length += Count;
    DataSize = Saver->GetFileSize();
    return true;
}

// Undoes the refusal mode WriteFrames switched on and clears the failure mark, which would
// otherwise make its next call fail at once.
void TKlsRecordPump::ReleaseStore(TWavTmp *Tmp)
{
    if (TWavTmpStream *stream = StreamOf(Tmp)) {
        stream->SetRefuseFailedWrites(false);
        stream->ClearWriteFailed();
    }
}

TRecordStop TKlsRecordPump::FinishSplit()
{
    if (!FSplitDue)
        return TRecordStop::None;
    FSplitDue = false;
    // Set before the waiting frames are written, so that they count towards the new file's length.
    SplitBase = Length;
    Saver = OnNextSplit ? OnNextSplit() : nullptr;
    if (!Saver)
        return TRecordStop::SplitFailed;
    const bool ok = WriteFrames(FSplitRest.data(), int(FSplitRest.size()));
    FSplitRest.clear();
    return ok ? TRecordStop::None : TRecordStop::WriteFailed;
}

TRecordStop TKlsRecordPump::Pump()
{
    if (!Input)
        return TRecordStop::None;
    if (FSplitDue && !DeferSplit)
        if (const TRecordStop stop = FinishSplit(); stop != TRecordStop::None)
            return stop;
    while (Input->Start() && Input->ReadFloat(FBuffer.data(), BlockFrames)) {
        const TRecordStop stop = HandleBlock(BlockFrames);
        if (stop != TRecordStop::None)
            return stop;
    }
    return FSplitDue ? TRecordStop::SplitDue : TRecordStop::None;
}

TRecordStop TKlsRecordPump::PumpRest()
{
    const TRecordStop stop = Pump();
    if (stop != TRecordStop::None || !Input || !Input->Start())
        return stop;
    // Captured and not yet taken, by the device's own counts.
    const int64_t held = (Input->GetByteCount() - Input->GetBufferByteCount()) / std::max(1, Input->FrameSize());
    // Pump has just taken the whole blocks, so only a remainder shorter than one is read here.
    if (held <= 0 || held >= BlockFrames || !Input->ReadFloat(FBuffer.data(), int(held)))
        return TRecordStop::None;
    return HandleBlock(int(held));
}

int64_t TKlsRecordPump::DiscardHeld(TWavInp &In, int64_t KeepFrames)
{
    const int frameSize = std::max(1, In.FrameSize());
    std::vector<uint8_t> scratch(size_t(4096) * size_t(frameSize));
    int64_t dropped = 0;
    while (In.Start()) {
        const int64_t held = (In.GetByteCount() - In.GetBufferByteCount()) / frameSize;
        // At most 4096 frames go at a time, and the count is taken anew each round. With 10000
        // held and 1000 to keep, rounds of 4096, 4096 and 808 drop 9000 if nothing more arrives.
        const int64_t n = std::min<int64_t>(held - std::max<int64_t>(KeepFrames, 0), 4096);
        if (n <= 0 || !In.Read(scratch.data(), int(n) * frameSize))
            break;
        dropped += n;
    }
    return dropped;
}

TRecordStop TKlsRecordPump::HandleBlock(int Count)
{
    TStereoFrame *frames = FBuffer.data();
    ++FBlocksRead;
    // The filters work in place, so the file, the level and OnBlock all get the filtered sound.
    for (TRealTimeProcessor *filter : Filters)
        if (filter)
            filter->ProcessStereo(frames, Count);
    bool written = false;
    if (FilterDelay > 0) {
        // The filters' start-up latency: passed through them, then dropped.
        FilterDelay = std::max(0, FilterDelay - Count);
    } else if (const int64_t length = Length + int64_t(FSplitRest.size());
               !Paused && (LengthLimit < 0 || length < LengthLimit)) {
        written = true;
        const int kept = LengthLimit < 0 ? Count : int(std::min<int64_t>(Count, LengthLimit - length));
        if (FSplitDue) {
            // The next split file is not open yet: the frames wait for it.
            FSplitRest.insert(FSplitRest.end(), frames, frames + kept);
        } else {
            int now = kept;
            if (Saver && SplitFiles && SplitLength > 0 && Length + kept - SplitBase > SplitLength)
                now = int(std::max<int64_t>(0, SplitLength - (Length - SplitBase)));
            if (!WriteFrames(frames, now))
                return TRecordStop::WriteFailed;
            if (Saver && SplitFiles && SplitLength > 0 && Length - SplitBase >= SplitLength) {
                FSplitRest.assign(frames + now, frames + kept);
                FSplitDue = true;
                // When deferred, Pump keeps reading, later blocks join FSplitRest, and the caller
                // finally gets SplitDue.
                if (!DeferSplit)
                    if (const TRecordStop stop = FinishSplit(); stop != TRecordStop::None)
                        return stop;
            }
        }
    }
    // Level and block callbacks also run for paused or dropped blocks; written tells OnBlock
    // whether the block was taken for the recording.
    if (MeasureLevel && OnLevel)
        OnLevel(BlockLevel(frames, Count, Stereo));
    if (OnBlock)
        OnBlock(frames, Count, written);
    return TRecordStop::None;
}
