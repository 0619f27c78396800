/*
 * Maps four priority classes to nice values and back, and reads or sets the calling thread's nice
 * value through them.
 */
#include "platform/core/ProcessPriority.h"

#include <cerrno>

#include <sys/resource.h>

namespace kls {

int niceOfClass(PriorityClass c)
{
    switch (c) {
    case PriorityClass::Idle: return 19;
    case PriorityClass::High: return -10;
    case PriorityClass::Realtime: return -20;
    case PriorityClass::Normal: break;
    }
    return 0;
}

PriorityClass classOfNice(int nice)
{
    if (nice >= 10)
        return PriorityClass::Idle;
    if (nice >= -5)
        return PriorityClass::Normal;
    if (nice >= -15)
        return PriorityClass::High;
    return PriorityClass::Realtime;
}

PriorityClass processPriorityClass()
{
    // -1 is both a valid nice value and getpriority's error return, so only errno, cleared
    // beforehand, tells them apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno ? PriorityClass::Normal : classOfNice(nice);
}

bool setProcessPriorityClass(PriorityClass c)
{
    return setpriority(PRIO_PROCESS, 0, niceOfClass(c)) == 0;
}

} // namespace kls
