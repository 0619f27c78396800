#pragma once
// The effects rack's processing chain: eleven places in a fixed order, each
// empty or holding a real-time processor that someone else owns (an effect's
// window or the rack itself). The chain forwards the real-time processor
// contract to the occupied places in list order, keeps the stream's rate,
// stereo flag and device block size so that a processor put in later starts
// with them, and lets every block pass unchanged while the rack closes.
// Blocks are processed on the player's thread: a change of the places waits
// for the block at work, and a block for the change.

#include "devices/core/WavType.h"

#include <array>
#include <mutex>

class TRealTimeProcessor;

class TEffectsChain {
public:
    // The places, in list and processing order.
    enum TItem : int {
        Equalizer10,
        Equalizer,
        Reverb,
        Echo,
        StereoExpander,
        VibratoTremolo,
        Dynamic,
        MultiBandDynamic,
        Limiter,
        DeEsser,
        FFTDNRFilter,
        ItemCount
    };
    // The text key of a place's name and the ini section its effect keeps
    // its settings in; null outside 0..10.
    static const char *Key(int Index);
    static const char *Section(int Index);

    // Puts Processor (or nothing) at Index and gives it the stream's rate and
    // stereo flag. False for an unknown index.
    bool SetItem(int Index, TRealTimeProcessor *Processor);
    TRealTimeProcessor *Item(int Index) const;
    bool HasActiveEffects() const;

    // Each stores the value and passes rate and stereo flag to every
    // occupied place; ignored while closing.
    void SetFrequency(int Rate);
    void SetStereo(bool Value);
    int Frequency() const { return FFrequency; }
    bool Stereo() const { return FStereo; }
    // The playback device's block size in frames (stored even while
    // closing).
    void SetBlockSize(int Frames) { FBlockSize = Frames; }
    int BlockSize() const { return FBlockSize; }
    // Rate and stereo flag to the processor at Index, if any.
    void Refresh(int Index);

    // Every occupied place but the 10-band equalizer, which keeps its state.
    void ResetState();
    // The sum of the occupied places' delays; 0 while closing.
    int GetSampleDelay() const;
    // In place through every occupied place in list order.
    void ProcessStereo(TStereoFrame *Frames, int Count);
    // The same, passing over the stereo expander.
    void ProcessMono(float *Samples, int Count);

    // Empty and open, at 44100 Hz in stereo with no block size: as made.
    void Restart();
    // While set, every stream operation returns at once.
    void SetClosing(bool Value)
    {
        const std::lock_guard hold(FLock);
        FClosing = Value;
    }
    // Held while a processor of the chain changes its state from outside.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(FLock); }
    bool Closing() const { return FClosing; }

private:
    std::array<TRealTimeProcessor *, ItemCount> FItems{};
    int FFrequency = 44100;
    bool FStereo = true;
    int FBlockSize = 0;
    bool FClosing = false;
    mutable std::recursive_mutex FLock;
};
