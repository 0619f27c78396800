#pragma once
// The machine's memory status, in the layout of the extended memory-status
// record the suite was designed on. Amounts are bytes.

#include <QtGlobal>

#include <functional>
#include <initializer_list>
#include <utility>

struct TMemoryStatusEx {
    quint32 dwLength = sizeof(TMemoryStatusEx);
    quint32 dwMemoryLoad = 0;           // per cent of physical memory in use
    quint64 ullTotalPhys = 0;
    quint64 ullAvailPhys = 0;
    quint64 ullTotalPageFile = 0;       // commit limit: physical memory plus swap
    quint64 ullAvailPageFile = 0;
    quint64 ullTotalVirtual = 0;        // the process's address space
    quint64 ullAvailVirtual = 0;
    quint64 ullAvailExtendedVirtual = 0;
};

namespace kls {

// Reads the "Name:   value kB" lines of a /proc file into bytes; false
// unless every field was found.
bool readKbFields(const char *Path, std::initializer_list<std::pair<const char *, quint64 *>> Fields);

// From /proc/meminfo and /proc/self/status; false when they cannot be read.
bool readProcMemoryStatus(TMemoryStatusEx &status);

// From sysinfo(): the older, coarser source (no available virtual memory).
bool readSysinfoMemoryStatus(TMemoryStatusEx &status);

// The source readProcMemoryStatus stands for in the code that reads the
// status; tests install their own (nullptr: the real one again).
using MemoryStatusSource = std::function<bool(TMemoryStatusEx &)>;
void setMemoryStatusSource(MemoryStatusSource source);
bool readMemoryStatusFromSource(TMemoryStatusEx &status);

} // namespace kls
