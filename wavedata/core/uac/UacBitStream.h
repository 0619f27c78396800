#pragma once
// Bit writer and reader of the UAC codec over a caller-owned array of 32-bit
// little-endian words. Bit p is bit (p mod 32) of word p div 32, counted from
// the least significant bit, so byte k of the stream holds bits 8k .. 8k+7;
// values go least significant bit first. Reads past the end of the buffer
// give 0 bits and writes past it are dropped; Overrun tells that it happened.

#include <cstddef>
#include <cstdint>

class TUacBitStream {
public:
    // Attaches a buffer of WordCount words and moves to bit 0.
    void SetBuffer(uint32_t *Words, size_t WordCount);
    // Position 0; clears the overrun mark.
    void Reset();

    // Sets or clears the bit at the position; when that fills a word, the
    // next word starts from 0.
    void WriteBit(unsigned Bit);
    // Count (0..32) bits of Value, least significant first, overwriting the
    // bits at the position and keeping the ones after them.
    void WriteBits(uint32_t Value, int Count);
    // 0 bits up to the next multiple of 8.
    void ByteAlign();

    unsigned ReadBit()
    {
        const size_t word = FPosition >> 5;
        unsigned bit = 0;
        if (word < FWordCount)
            bit = (FWords[word] >> (FPosition & 31)) & 1u;
        else
            FOverrun = true;
        ++FPosition;
        return bit;
    }
    uint32_t ReadBits(int Count);

    void SeekBit(uint32_t Position) { FPosition = Position; }
    uint32_t Position() const { return FPosition; }
    bool Overrun() const { return FOverrun; }

private:
    uint32_t *FWords = nullptr;
    size_t FWordCount = 0;
    uint32_t FPosition = 0;
    bool FOverrun = false;
};
