#pragma once
// Capture branch of the device component.

#include "devices/core/WavIO.h"

class TWavInp : public TWavIO {
public:
    using TWavIO::TWavIO;
    // Frames lost since the start because the reader fell a whole ring
    // behind: never handed out as captured data.
    virtual int64_t GetOverrunFrames() { return 0; }
};
