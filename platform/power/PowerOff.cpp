/*
 * Asks logind over the system bus to power the machine off, behind an interface whose
 * implementation can be swapped. powerControl() picks the installed override or, with none set,
 * the logind object, which is built on first use. The override is a plain pointer, neither owned
 * nor locked, so whoever installs one keeps it alive until it is replaced.
 */
#include "platform/power/PowerOff.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace kls {

PowerControl::~PowerControl() = default;

namespace {

// logind decides by its own policy whether this user may power off; the
// call is not interactive, so no password prompt appears.
class LogindPowerControl : public PowerControl {
public:
    bool powerOff(QString *error) override
    {
        QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
        if (!manager.isValid()) {
            if (error)
                *error = manager.lastError().message();
            return false;
        }
        const QDBusMessage reply = manager.call(QStringLiteral("PowerOff"), false);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (error)
                *error = reply.errorMessage();
            return false;
        }
        return true;
    }
};

LogindPowerControl &logind()
{
    static LogindPowerControl instance;
    return instance;
}

PowerControl *current = nullptr;

} // namespace

PowerControl &powerControl()
{
    return current ? *current : logind();
}

// A nullptr result means no override was set, so passing the result back restores the earlier
// state.
PowerControl *setPowerControl(PowerControl *Control)
{
    PowerControl *previous = current;
    current = Control;
    return previous;
}

} // namespace kls
