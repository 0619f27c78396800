#pragma once
// Notes the power-off instead of doing it, while it lives (the engine
// tests have their own beside their fixture, out of reach of this folder).

#include "platform/power/PowerOff.h"

class PowerRecorder : public kls::PowerControl {
public:
    PowerRecorder() { FPrevious = kls::setPowerControl(this); }
    ~PowerRecorder() override { kls::setPowerControl(FPrevious); }
    bool powerOff(QString *) override
    {
        ++Asked;
        return true;
    }
    int Asked = 0;

private:
    kls::PowerControl *FPrevious = nullptr;
};
