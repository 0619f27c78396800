/*
 * Passes the request and its error text to the platform's power control.
 */
#include "foundation/config/KlsShutdownComputer.h"

#include "platform/power/PowerOff.h"

bool ShutdownComputer(QString *Error)
{
    return kls::powerControl().powerOff(Error);
}
