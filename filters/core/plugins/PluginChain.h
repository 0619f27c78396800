#pragma once
// The plug-in rack's processing: the switched-on plug-ins' processors by
// their place in the rack's list, owned by the rack (a plug-in's window only
// edits them). Every played block goes through them in list order on the
// player's thread; a change of the places waits for the block at work, and a
// block for the change.

#include "devices/core/WavType.h"

#include <mutex>
#include <vector>

class TRealTimeProcessor;

class TPluginChain {
public:
    // Places 0..Count-1, all empty.
    void Resize(int Count);
    int Count() const;
    // Puts Processor (or nothing) at Index; false for an unknown index.
    bool SetItem(int Index, TRealTimeProcessor *Processor);
    TRealTimeProcessor *Item(int Index) const;
    bool HasActive() const;

    // A stream begins: every processor forgets the last one.
    void ResetState();
    // The stream ends (a plug-in is told so).
    void EndStream();
    // The summed delay of the occupied places, in frames.
    int GetSampleDelay() const;
    // In place through every occupied place in list order; Frames are Count
    // floats of mono samples when Stereo is false.
    void ProcessBlock(TStereoFrame *Frames, int Count, bool Stereo);

    // Held while the places change, so that no block runs half the old set.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(FLock); }
    // The same lock, for an editor that changes a running processor.
    std::recursive_mutex &Lock() const { return FLock; }

private:
    std::vector<TRealTimeProcessor *> FItems;
    mutable std::recursive_mutex FLock;
};
