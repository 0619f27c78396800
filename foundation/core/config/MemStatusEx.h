#pragma once
// The memory status with a fallback for systems that lack the detailed one.

#include "platform/core/MemoryStatus.h"

// Fills Status (its length field stays as the caller set it) from the
// detailed source; when that is not available, from the older one, with the
// available extended virtual memory 0. Callers use only the amounts.
bool ReadMemoryStatus(TMemoryStatusEx &Status);
