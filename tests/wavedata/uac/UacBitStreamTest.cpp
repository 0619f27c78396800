#include "wavedata/core/uac/UacBitStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::vector<uint32_t> &Words, size_t Count)
{
    std::vector<uint8_t> bytes(Count);
    for (size_t i = 0; i < Count; ++i)
        bytes[i] = static_cast<uint8_t>(Words[i / 4] >> (8 * (i % 4)));
    return bytes;
}

TEST(UacBitStream, ValuesGoLeastSignificantBitFirstIntoLittleEndianBytes)
{
    std::vector<uint32_t> words(4, 0);
    TUacBitStream s;
    s.SetBuffer(words.data(), words.size());
    s.WriteBits(0x1234, 16);
    EXPECT_EQ(Bytes(words, 2), (std::vector<uint8_t>{0x34, 0x12}));

    // Three bits, then a value across the word boundary.
    s.WriteBits(0x5, 3);
    s.WriteBits(0xABCDEF, 24);
    s.WriteBit(1);
    s.ByteAlign();
    EXPECT_EQ(s.Position(), 48u);
    s.SeekBit(0);
    EXPECT_EQ(s.ReadBits(16), 0x1234u);
    EXPECT_EQ(s.ReadBits(3), 0x5u);
    EXPECT_EQ(s.ReadBits(24), 0xABCDEFu);
    EXPECT_EQ(s.ReadBit(), 1u);
    EXPECT_EQ(s.ReadBits(4), 0u); // alignment bits
    EXPECT_FALSE(s.Overrun());

    s.SeekBit(0);
    s.WriteBits(0xFFFFFFFF, 32);
    s.SeekBit(0);
    EXPECT_EQ(s.ReadBits(32), 0xFFFFFFFFu);
}

TEST(UacBitStream, WriteBitsKeepsLaterBitsAndWriteBitClearsANewWord)
{
    std::vector<uint32_t> words(3, 0xFFFFFFFFu);
    TUacBitStream s;
    s.SetBuffer(words.data(), words.size());
    // Rewriting a 16-bit field in the middle leaves its neighbours alone.
    s.SeekBit(8);
    s.WriteBits(0, 16);
    EXPECT_EQ(words[0], 0xFF0000FFu);
    // A word reached by a seek is the buffer's: single bits change only
    // themselves, at its start as anywhere.
    s.SeekBit(32);
    s.WriteBit(0);
    s.WriteBit(0);
    EXPECT_EQ(words[1], 0xFFFFFFFCu);
    // Filling a word bit by bit starts the next one from 0; WriteBits
    // crossing into a word keeps its later bits.
    s.SeekBit(62);
    s.WriteBit(1);
    s.WriteBit(0);
    EXPECT_EQ(words[1], 0x7FFFFFFCu);
    EXPECT_EQ(words[2], 0u);
    s.Reset();
    std::fill(words.begin(), words.end(), 0xFFFFFFFFu);
    s.SeekBit(30);
    s.WriteBits(0, 4);
    EXPECT_EQ(words[0], 0x3FFFFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFCu);
}

TEST(UacBitStream, ReadsAndWritesPastTheBufferAreHarmless)
{
    std::vector<uint32_t> words(3, 0);
    words[1] = 0xAAAAAAAAu;
    TUacBitStream s;
    s.SetBuffer(words.data(), 2); // only two words belong to the stream
    s.SeekBit(60);
    EXPECT_EQ(s.ReadBits(8), 0xAu); // four real bits, then zeros
    EXPECT_TRUE(s.Overrun());
    EXPECT_EQ(s.ReadBit(), 0u);

    s.Reset();
    EXPECT_FALSE(s.Overrun());
    s.SeekBit(62);
    s.WriteBits(0xF, 4);
    s.WriteBit(1);
    EXPECT_TRUE(s.Overrun());
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[1] >> 30, 3u);
}

} // namespace
