#pragma once
// Shutting the computer down and powering it off, in place of the Windows
// shutdown privilege and call.

#include <QString>

namespace kls {

class PowerControl {
public:
    virtual ~PowerControl();
    // Asks the system to power off; false (with *error) when it refused.
    virtual bool powerOff(QString *error) = 0;
};

// The one in use: logind over the system bus unless a test set another.
PowerControl &powerControl();
// Puts Control in place (nullptr restores logind); returns the previous one set.
PowerControl *setPowerControl(PowerControl *Control);

} // namespace kls
