#pragma once
// Copies into and out of a byte ring, wrapping at its end. Free of Qt, so the
// sound-device library can use it too.

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kls {

// Copies Len bytes out of a ring of Size bytes, starting at position At.
inline void RingRead(const uint8_t *Ring, int Size, int64_t At, void *Dest, int Len)
{
    const int start = int(At % Size);
    const int first = std::min(Len, Size - start);
    std::memcpy(Dest, Ring + start, size_t(first));
    std::memcpy(static_cast<uint8_t *>(Dest) + first, Ring, size_t(Len - first));
}

// Copies Len bytes into a ring of Size bytes, starting at position At.
inline void RingWrite(uint8_t *Ring, int Size, int64_t At, const void *Src, int Len)
{
    const int start = int(At % Size);
    const int first = std::min(Len, Size - start);
    std::memcpy(Ring + start, Src, size_t(first));
    std::memcpy(Ring, static_cast<const uint8_t *>(Src) + first, size_t(Len - first));
}

} // namespace kls
