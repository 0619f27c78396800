/*
 * Packs and unpacks bit fields in a caller's array of 32-bit words, filling each word from its
 * lowest bit up. Writing and reading move the same FPosition, so Reset must come between writing a
 * stream and reading it back from the start. Past the last word no memory is touched: FOverrun is
 * set and stays set until Reset, while the position still advances.
 */
#include "wavedata/core/uac/UacBitStream.h"

void TUacBitStream::SetBuffer(uint32_t *Words, size_t WordCount)
{
    FWords = Words;
    // A null buffer gets capacity 0, so later calls overrun instead of dereferencing it.
    FWordCount = Words ? WordCount : 0;
    Reset();
}

void TUacBitStream::Reset()
{
    FPosition = 0;
    FOverrun = false;
}

void TUacBitStream::WriteBit(unsigned Bit)
{
    const size_t word = FPosition >> 5;
    const unsigned shift = FPosition & 31;
    if (word < FWordCount) {
        if (Bit & 1u)
            FWords[word] |= 1u << shift;
        else
            FWords[word] &= ~(1u << shift);
    } else {
        FOverrun = true;
    }
    ++FPosition;
    // A word filled bit by bit is followed by a fresh one; a word reached by
    // a seek or by WriteBits keeps what the buffer holds.
    if ((FPosition & 31) == 0 && word + 1 < FWordCount)
        FWords[word + 1] = 0;
}

void TUacBitStream::WriteBits(uint32_t Value, int Count)
{
    if (Count <= 0)
        return;
    if (Count > 32)
        Count = 32;
    while (Count > 0) {
        const size_t word = FPosition >> 5;
        const unsigned shift = FPosition & 31;
        // Splits at word ends: 5 bits at position 30 go as 2 into this word, then 3 into the next.
        const int take = Count < static_cast<int>(32 - shift) ? Count : static_cast<int>(32 - shift);
        // Shifting a 32-bit value by 32 is undefined, hence the separate full-word case.
        const uint32_t mask = (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1u)) << shift;
        if (word < FWordCount)
            FWords[word] = (FWords[word] & ~mask) | ((Value << shift) & mask);
        else
            FOverrun = true;
        Value = take == 32 ? 0 : Value >> take;
        FPosition += take;
        Count -= take;
    }
}

void TUacBitStream::ByteAlign()
{
    // At position 13 this writes 3 zero bits, reaching 16; an aligned position stays put.
    if (FPosition & 7)
        WriteBits(0, 8 - (FPosition & 7));
}

uint32_t TUacBitStream::ReadBits(int Count)
{
    if (Count <= 0)
        return 0;
    if (Count > 32)
        Count = 32;
    uint32_t value = 0;
    int got = 0;
    while (got < Count) {
        const size_t word = FPosition >> 5;
        const unsigned shift = FPosition & 31;
        const int take = (Count - got) < static_cast<int>(32 - shift) ? (Count - got) : static_cast<int>(32 - shift);
        // Bits past the end read as 0.
        uint32_t bits = 0;
        if (word < FWordCount)
            bits = FWords[word] >> shift;
        else
            FOverrun = true;
        if (take < 32)
            bits &= (1u << take) - 1u;
        value |= bits << got;
        got += take;
        FPosition += take;
    }
    return value;
}
