/*
 * Reads this process's memory counters from /proc/self/status or an installed source and adds a
 * peak of committed memory that is remembered between calls. The source fills a local record, so
 * the caller's stays unchanged on failure. One mutex guards both the source and the remembered
 * peak.
 */
#include "platform/core/ProcessMemory.h"

#include "platform/core/MemoryStatus.h"

#include <algorithm>
#include <mutex>

namespace kls {

namespace {

std::mutex processSourceMutex;
ProcessMemorySource installedProcessSource;
quint64 largestPagefileUsage = 0;

bool readStatus(TProcessMemoryCounters &Counters)
{
    quint64 rss = 0, hwm = 0, data = 0;
    if (!readKbFields("/proc/self/status", {{"VmRSS", &rss}, {"VmHWM", &hwm}, {"VmData", &data}}))
        return false;
    Counters.WorkingSetSize = rss;
    // Keeps the peak from ever being below the current size.
    Counters.PeakWorkingSetSize = std::max(hwm, rss);
    Counters.PagefileUsage = data;
    return true;
}

} // namespace

bool readProcessMemory(TProcessMemoryCounters &Counters, quint32 Size)
{
    if (Size < sizeof(TProcessMemoryCounters))
        return false;
    ProcessMemorySource source;
    {
        std::lock_guard lock(processSourceMutex);
        source = installedProcessSource;
    }
    TProcessMemoryCounters read;
    if (!(source ? source(read) : readStatus(read)))
        return false;
    // Locked a second time because the source ran unlocked; readings of 50, 80 and 60 report peaks
    // of 50, 80 and 80.
    std::lock_guard lock(processSourceMutex);
    largestPagefileUsage = std::max({largestPagefileUsage, read.PagefileUsage, read.PeakPagefileUsage});
    read.PeakPagefileUsage = largestPagefileUsage;
    // The caller's cb survives the copy of the whole record.
    read.cb = Counters.cb;
    Counters = read;
    return true;
}

void setProcessMemorySource(ProcessMemorySource Source)
{
    std::lock_guard lock(processSourceMutex);
    installedProcessSource = std::move(Source);
    // A peak seen through the former source must not show up in readings from the new one.
    largestPagefileUsage = 0;
}

} // namespace kls

bool QueryProcessMemory(TProcessMemoryCounters &Counters, quint32 Size)
{
    return kls::readProcessMemory(Counters, Size);
}
