#pragma once
// A real-time processor that may be told which channels to change, as the
// filter forms' channel selection and the rack's hosts do: channels outside
// the range pass unchanged.

#include "filters/core/framework/RealTimeProcessor.h"

class TRealTimeEffect : public TRealTimeProcessor {
public:
    // The channels to change (0 left, 1 right). Mono content is changed in
    // channel 0 only.
    void SetChannelRange(int First, int Last)
    {
        FFirstChannel = First;
        FLastChannel = Last;
    }
    int FirstChannel() const { return FFirstChannel; }
    int LastChannel() const { return FStereo ? FLastChannel : 0; }

protected:
    int FFirstChannel = 0;
    int FLastChannel = 1;
};
