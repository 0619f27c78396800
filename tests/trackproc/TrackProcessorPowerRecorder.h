#pragma once
// Notes the power-off instead of doing it, while it lives. Shared by the
// window's and the engine's tests (kls_power_test_support).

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
