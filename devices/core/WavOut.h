#pragma once
// Playback branch of the device component.

#include "devices/core/WavIO.h"

class TWavOut : public TWavIO {
public:
    using TWavIO::TWavIO;
    // Bytes that must be queued before playback begins.
    virtual int GetPreProcessLimit() = 0;
    virtual void SetPreProcessLimit(int Value) = 0;
    // Bytes queued and not yet played.
    virtual int64_t GetPreProcess() = 0;
    // True when the output has run dry; setting true clears the device buffer.
    virtual bool GetEmpty() = 0;
    virtual void SetEmpty(bool Value) = 0;
};
