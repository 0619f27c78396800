#pragma once
// A ring of variable-length slots, each a tag byte and a payload (one MP3
// frame or one metadata block), guarded by a lock so that it may be filled
// and drained from different threads. A full ring refuses new slots and
// counts them: unread slots are never overwritten.

#include <cstdint>
#include <mutex>
#include <vector>

class TKlarisonicStreamerShoutCastFifo {
public:
    TKlarisonicStreamerShoutCastFifo() = default;
    ~TKlarisonicStreamerShoutCastFifo();

    // N slots (one is kept free to tell full from empty); empties the ring
    // when N differs from the count held.
    void SetCount(int N);
    int Count() const;
    // False (and the slot counted as dropped) when the ring is full or has
    // no slots.
    bool Put(uint8_t Tag, const uint8_t *Data, int Length);
    // The oldest slot: its tag and up to Max payload bytes; the slot is used
    // up either way. 0 and Tag untouched when the ring is empty.
    int Get(uint8_t &Tag, uint8_t *Buffer, int Max);
    // Slot Index (0: the oldest) of those waiting, left in place: its tag
    // and up to Max payload bytes; 0 and Tag untouched beyond them.
    int Peek(int Index, uint8_t &Tag, uint8_t *Buffer, int Max) const;
    // Slots waiting to be read.
    int Queued() const;
    // Slots refused because the ring was full.
    int64_t Dropped() const;
    void Clear();

private:
    void ClearLocked();

    mutable std::mutex FLock;
    std::vector<std::vector<uint8_t>> FSlots;
    std::vector<int> FLengths;
    int FRead = 0;
    int FWrite = 0;
    int64_t FDropped = 0;
};
