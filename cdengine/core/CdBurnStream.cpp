/*
 * Makes silence by clearing the caller's buffer, with no position kept.
 */
#include "cdengine/core/CdBurnStream.h"

#include <cstring>

TCDBurnStream::~TCDBurnStream() = default;

int64_t TZeroStream::Read(void *Buffer, int64_t Count)
{
    if (Count > 0)
        std::memset(Buffer, 0, size_t(Count));
    return Count;
}
