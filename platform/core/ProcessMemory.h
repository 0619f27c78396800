#pragma once
// The memory counters of this process, in the layout of the process-status
// record the suite was designed on. Amounts are bytes.

#include <QtGlobal>

#include <functional>

struct TProcessMemoryCounters {
    quint32 cb = sizeof(TProcessMemoryCounters);
    quint32 PageFaultCount = 0;
    quint64 PeakWorkingSetSize = 0; // the largest resident set so far (VmHWM)
    quint64 WorkingSetSize = 0;     // resident set (VmRSS)
    quint64 QuotaPeakPagedPoolUsage = 0;
    quint64 QuotaPagedPoolUsage = 0;
    quint64 QuotaPeakNonPagedPoolUsage = 0;
    quint64 QuotaNonPagedPoolUsage = 0;
    // Private memory the process has committed (VmData: heap, private
    // mappings, stacks), and the largest value read in this process so far:
    // the kernel keeps no peak of it.
    quint64 PagefileUsage = 0;
    quint64 PeakPagefileUsage = 0;
};

namespace kls {

// This process's counters from /proc/self/status; false when they cannot be
// read (Size smaller than the record included).
bool readProcessMemory(TProcessMemoryCounters &Counters, quint32 Size);

// Tests install a source of their own (nullptr: the real one again).
using ProcessMemorySource = std::function<bool(TProcessMemoryCounters &)>;
void setProcessMemorySource(ProcessMemorySource Source);

} // namespace kls

// The process-status call as the windows use it: false when the counters
// cannot be read.
bool QueryProcessMemory(TProcessMemoryCounters &Counters, quint32 Size);
