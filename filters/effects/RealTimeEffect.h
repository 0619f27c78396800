#pragma once
// What every real-time effect offers its hosts (the effects rack, the
// recorder's real-time filters, the offline runs): the rate and the stereo
// flag of the stream, a reset before a new stream, blocks of frames or mono
// samples changed in place, and the latency of the output.

#include "devices/core/WavType.h"

class TRealTimeEffect {
public:
    virtual ~TRealTimeEffect() = default;

    // Sample rate in Hz; recomputes every time constant and delay length.
    virtual void SetFrequency(int Rate) = 0;
    int Frequency() const { return FFrequency; }
    // True: two independent channels; false: mono content in the left
    // channel, the right output a copy of the left.
    virtual void SetStereo(bool Value) { FStereo = Value; }
    bool Stereo() const { return FStereo; }
    // The channels to change (0 left, 1 right); those outside pass unchanged.
    // Mono content is changed in channel 0 only.
    void SetChannelRange(int First, int Last)
    {
        FFirstChannel = First;
        FLastChannel = Last;
    }
    int FirstChannel() const { return FFirstChannel; }
    int LastChannel() const { return FStereo ? FLastChannel : 0; }

    // Clears delay lines, filter memories and followers: a new stream starts.
    virtual void ResetState() = 0;
    // Count frames in place, in order; Count may be 0.
    virtual void ProcessStereo(TStereoFrame *Frames, int Count) = 0;
    // Count mono samples in place, each handled as a frame with equal
    // channels, the left result kept; the stereo flag is false meanwhile and
    // restored afterwards.
    virtual void ProcessMono(float *Samples, int Count);
    // Output frame i corresponds to input frame i minus this many frames.
    virtual int GetSampleDelay() const { return 0; }

protected:
    int FFrequency = 44100;
    bool FStereo = true;
    int FFirstChannel = 0;
    int FLastChannel = 1;
};
