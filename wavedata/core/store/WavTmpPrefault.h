#pragma once
// Fresh memory of the wave store faulted in ahead on background threads.
// A store that keeps the frames of before (for undo) writes a filter's output
// into memory the process never had; the system clears every page of it on
// first touch, which costs more than many filters do. Faulted in beside the
// writer, the clearing runs alongside the filtering instead of after it.
//
// Only page tables are filled (MADV_POPULATE_WRITE): what the memory holds is
// never read or written here, so the writer may reach a range while it is
// still being faulted in. Where the system cannot do that, nothing is done.

#include <cstddef>

class TWavTmpPrefault {
public:
    // Queues Bytes from Address on, for Owner; the range stays mapped until
    // Owner's Cancel returns.
    static void Request(const void *Owner, void *Address, size_t Bytes);
    // Drops what Owner queued and waits for the range being faulted in for it,
    // if any: after the call Owner may unmap its memory.
    static void Cancel(const void *Owner);
    // The ranges queued or being faulted in, for every owner.
    static int Pending();
};
