#pragma once
// What every real-time effect offers, so that the effects rack, the recorder
// filters and the offline runs drive any of them alike: told the rate and
// whether the frames carry two channels, reset before a stream, then fed
// blocks of frames (or mono samples) to change in place, in order.
//
// The rules every effect keeps:
// - A block may hold any number of frames, 0 and 1 included; an effect reads
//   and writes only the Count frames given, and the output of a stream does
//   not depend on how it was cut into blocks.
// - SetFrequency may come between any two blocks: every time constant and
//   delay length follows the new rate (a delay line whose length changes
//   starts silent).
// - ResetState forgets the stream: after it the output depends only on what
//   comes next (delay lines, filter memories and level followers cleared).
//   Callers reset on a seek and before a new stream.
// - Output frame i is input frame i - GetSampleDelay(), so whoever writes the
//   output back into a document shifts it by that many frames.
// - Finite input gives finite output.
// The windows of the effects add settings profiles and their close and
// minimize events on top; the engine needs none of them.

#include "devices/core/WavType.h"
#include "filters/core/framework/FilterEngine.h"

#include <algorithm>
#include <memory>

class TRealTimeProcessor {
public:
    virtual ~TRealTimeProcessor() = default;

    // Sample rate in Hz (rates below 1 count as 1); a new object runs at
    // 44100.
    virtual void SetFrequency(int Rate) { FFrequency = std::max(Rate, 1); }
    int Frequency() const { return FFrequency; }
    // True: the frames carry two independent channels. False: mono content,
    // processed from the left channel, and the right output is a copy of the
    // left one.
    virtual void SetStereo(bool Value) { FStereo = Value; }
    bool Stereo() const { return FStereo; }

    virtual void ResetState() = 0;
    // The stream ends (a plug-in is told so); the next reset or block begins
    // a new one. Nothing to do for an effect that holds only its memories.
    virtual void EndStream() {}
    virtual void ProcessStereo(TStereoFrame *Frames, int Count) = 0;
    // Count mono samples in place: each goes through as a frame with equal
    // channels and the left result is kept. The stereo flag is false for the
    // duration (without the rebuild a SetStereo may cause) and restored after.
    virtual void ProcessMono(float *Samples, int Count)
    {
        const bool stereo = FStereo;
        FStereo = false;
        constexpr int chunk = 256;
        TStereoFrame frames[chunk];
        while (Count > 0) {
            const int n = std::min(Count, chunk);
            for (int i = 0; i < n; ++i)
                frames[i] = TStereoFrame{Samples[i], Samples[i]};
            ProcessStereo(frames, n);
            for (int i = 0; i < n; ++i)
                Samples[i] = frames[i].Left;
            Samples += n;
            Count -= n;
        }
        FStereo = stereo;
    }
    // The latency in frames.
    virtual int GetSampleDelay() const { return 0; }

protected:
    int FFrequency = 44100;
    bool FStereo = true;
};

// Runs a real-time processor as a filter engine, so the range runner applies
// an effect offline with its delay compensated and the unselected channels
// kept. Without Align each block is written back where it was read (the
// reverb's offline run: its dry part is undelayed).
class TRealTimeFilterEngine final : public TFilterEngine {
public:
    explicit TRealTimeFilterEngine(TRealTimeProcessor &Processor, bool Align = true)
        : FProcessor(Processor), FAlign(Align)
    {
    }
    // The engine owns the processor.
    explicit TRealTimeFilterEngine(std::unique_ptr<TRealTimeProcessor> Processor, bool Align = true)
        : FProcessor(*Processor), FAlign(Align), FOwned(std::move(Processor))
    {
    }

    void Start(const TFilterFormat &Format) override
    {
        FProcessor.SetFrequency(Format.Frequency);
        FProcessor.SetStereo(Format.Stereo);
        FProcessor.ResetState();
    }
    void ProcessBlock(TStereoFrame *Frames, int Count) override { FProcessor.ProcessStereo(Frames, Count); }
    int SampleDelay() const override { return FAlign ? FProcessor.GetSampleDelay() : 0; }

private:
    TRealTimeProcessor &FProcessor;
    bool FAlign;
    std::unique_ptr<TRealTimeProcessor> FOwned;
};
