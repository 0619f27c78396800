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
    // While playing: the earliest count of bytes written (as
    // GetBufferByteCount counts them) from which what is queued may still be
    // written anew, because the sound system has not taken it yet. Nothing
    // may (GetBufferByteCount) unless the output can.
    virtual int64_t GetRewriteLimit() { return GetBufferByteCount(); }
    // The next Write goes to byte count At (from the limit up to what was
    // written): it replaces what is queued from there. Until it does, what
    // was queued plays on, so nothing falls silent meanwhile. False, and
    // nothing changes, when At is out of reach.
    virtual bool Rewrite(int64_t At)
    {
        (void)At;
        return false;
    }
};
