#pragma once
// Capture branch of the device component.

#include "devices/core/WavIO.h"

class TWavInp : public TWavIO {
public:
    using TWavIO::TWavIO;
};
