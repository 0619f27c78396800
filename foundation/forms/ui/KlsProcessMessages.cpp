/*
 * Event handlers run inside the caller's loop here, so they may change state it is using.
 */
#include "foundation/forms/ui/KlsProcessMessages.h"

#include "platform/core/Clock.h"

#include <QCoreApplication>

void ProcessMessagesAndSleep(quint16 Milliseconds)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (Milliseconds > 0)
        kls::clock().sleep(Milliseconds);
}
