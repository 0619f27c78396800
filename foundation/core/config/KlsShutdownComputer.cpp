/*
 * Passes power-off requests to the platform and keeps a separate process-wide flag, which
 * ShutdownComputer itself does not set.
 */
#include "foundation/core/config/KlsShutdownComputer.h"

#include "platform/power/PowerOff.h"

#include <atomic>

bool ShutdownComputer(QString *Error)
{
    return kls::powerControl().powerOff(Error);
}

namespace {
std::atomic<bool> ShuttingDown{false};
} // namespace

bool ComputerShuttingDown()
{
    return ShuttingDown;
}

void SetComputerShuttingDown(bool Value)
{
    ShuttingDown = Value;
}
