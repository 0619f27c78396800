#pragma once
// Fresh memory of the wave store mapped and faulted in ahead on background
// threads. A store that keeps the frames of before (for undo) writes a
// filter's output into memory the process never had; the system clears every
// page of it on first touch, which costs more than many filters do. Done
// beside the writer, the clearing runs alongside the filtering instead of
// after it.

#include <functional>

class TWavTmpPrefault {
public:
    // Runs Job on one of three background threads, for Owner.
    static void Request(const void *Owner, std::function<void()> Job);
    // Drops the jobs Owner queued and waits for the one running for it, if
    // any: after the call no job of Owner's runs.
    static void Cancel(const void *Owner);
    // The jobs queued or running, for every owner.
    static int Pending();
    // Fills the page tables of Bytes from Address on (MADV_POPULATE_WRITE),
    // which are mapped, private and anonymous: what the memory holds is left
    // alone. Nothing on a system without it.
    static void Populate(void *Address, size_t Bytes);
};
