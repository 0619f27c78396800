/*
 * Keeps the ring as two indices over equally long vectors of slots and payload lengths: Put writes
 * at FWrite, Get reads at FRead, and equal indices mean empty. The lock is held for one call at a
 * time, so a Queued followed by a Put or Get is not a single step when several threads use the
 * ring.
 */
#include "streamer/core/KlarisonicStreamerShoutCastFifo.h"

#include <algorithm>
#include <cstring>

TKlarisonicStreamerShoutCastFifo::~TKlarisonicStreamerShoutCastFifo() = default;

void TKlarisonicStreamerShoutCastFifo::SetCount(int N)
{
    std::lock_guard lock(FLock);
    N = std::max(N, 0);
    if (N == int(FSlots.size()))
        return;
    // The indices go back to 0 before the resize, since old ones could lie beyond a shorter ring;
    // the dropped count is kept.
    ClearLocked();
    FSlots.assign(size_t(N), {});
    FLengths.assign(size_t(N), 0);
}

int TKlarisonicStreamerShoutCastFifo::Count() const
{
    std::lock_guard lock(FLock);
    return int(FSlots.size());
}

bool TKlarisonicStreamerShoutCastFifo::Put(uint8_t Tag, const uint8_t *Data, int Length)
{
    std::lock_guard lock(FLock);
    const int n = int(FSlots.size());
    Length = std::max(Length, 0);
    // With 4 slots, FRead 0 and FWrite 3, the next write position is 0, so the ring refuses while
    // holding 3. Testing n first avoids a modulo by zero.
    if (n == 0 || (FWrite + 1) % n == FRead) {
        ++FDropped;
        return false;
    }
    auto &slot = FSlots[size_t(FWrite)];
    // A reused buffer may be longer than its payload, so FLengths, not the vector's size, tells
    // the length.
    if (slot.size() < size_t(Length) + 1)
        slot.resize(size_t(Length) + 1);
    slot[0] = Tag;
    if (Length > 0)
        std::memcpy(slot.data() + 1, Data, size_t(Length));
    FLengths[size_t(FWrite)] = Length;
    FWrite = (FWrite + 1) % n;
    return true;
}

int TKlarisonicStreamerShoutCastFifo::Get(uint8_t &Tag, uint8_t *Buffer, int Max)
{
    std::lock_guard lock(FLock);
    const int n = int(FSlots.size());
    if (n == 0 || FRead == FWrite)
        return 0;
    const auto &slot = FSlots[size_t(FRead)];
    Tag = slot[0];
    const int count = std::clamp(FLengths[size_t(FRead)], 0, std::max(Max, 0));
    if (count > 0)
        std::memcpy(Buffer, slot.data() + 1, size_t(count));
    FRead = (FRead + 1) % n;
    return count;
}

int TKlarisonicStreamerShoutCastFifo::Peek(int Index, uint8_t &Tag, uint8_t *Buffer, int Max) const
{
    std::lock_guard lock(FLock);
    const int n = int(FSlots.size());
    // Adding n keeps the difference from going negative after a wrap: with n 4, FRead 3 and FWrite
    // 1, two slots wait, 3 and 0.
    if (n == 0 || Index < 0 || Index >= (FWrite - FRead + n) % n)
        return 0;
    const int at = (FRead + Index) % n;
    const auto &slot = FSlots[size_t(at)];
    Tag = slot[0];
    const int count = std::clamp(FLengths[size_t(at)], 0, std::max(Max, 0));
    if (count > 0)
        std::memcpy(Buffer, slot.data() + 1, size_t(count));
    return count;
}

int TKlarisonicStreamerShoutCastFifo::Queued() const
{
    std::lock_guard lock(FLock);
    const int n = int(FSlots.size());
    return n == 0 ? 0 : (FWrite - FRead + n) % n;
}

int64_t TKlarisonicStreamerShoutCastFifo::Dropped() const
{
    std::lock_guard lock(FLock);
    return FDropped;
}

void TKlarisonicStreamerShoutCastFifo::Clear()
{
    std::lock_guard lock(FLock);
    ClearLocked();
}

void TKlarisonicStreamerShoutCastFifo::ClearLocked()
{
    // The swap gives the memory back, which clear() would not. The caller must already hold FLock,
    // which cannot be locked twice by one thread.
    for (auto &slot : FSlots)
        std::vector<uint8_t>().swap(slot);
    std::fill(FLengths.begin(), FLengths.end(), 0);
    FRead = 0;
    FWrite = 0;
}
