#pragma once
// Decoded blocks of a compressed loader (ADPCM blocks, UAC frames), each
// covering a range of frames. A lookup tries the current entry, then the
// others; a miss hands out the entry used least recently (the lowest index
// among equals) for the caller to fill.

#include <cstdint>

template <class TPayload, int EntryCount = 4>
class TWavDecodedCache {
public:
    struct TEntry {
        uint32_t Stamp = 0;
        int64_t First = -1; // -1: empty
        int64_t Last = -1;
        TPayload Data;
    };

    // The entry covering Frame, made current; nullptr when none does.
    TEntry *Find(int64_t Frame)
    {
        TEntry &current = FEntries[FCurrent];
        if (Frame >= current.First && Frame <= current.Last)
            return &current;
        for (int i = 0; i < EntryCount; ++i) {
            if (Frame >= FEntries[i].First && Frame <= FEntries[i].Last) {
                FCurrent = i;
                FEntries[i].Stamp = ++FCounter;
                return &FEntries[i];
            }
        }
        return nullptr;
    }

    // The least recently used entry, emptied, stamped and made current.
    TEntry &Replace()
    {
        int victim = 0;
        for (int i = 1; i < EntryCount; ++i) {
            if (FEntries[i].Stamp < FEntries[victim].Stamp)
                victim = i;
        }
        FCurrent = victim;
        TEntry &entry = FEntries[victim];
        entry.Stamp = ++FCounter;
        entry.First = entry.Last = -1;
        return entry;
    }

    // Every entry empty, the payloads kept.
    void Clear()
    {
        for (TEntry &entry : FEntries) {
            entry.Stamp = 0;
            entry.First = entry.Last = -1;
        }
        FCurrent = 0;
        FCounter = 0;
    }

    static constexpr int Count = EntryCount;
    TEntry *Entries() { return FEntries; }

private:
    TEntry FEntries[EntryCount];
    int FCurrent = 0;
    uint32_t FCounter = 0;
};
