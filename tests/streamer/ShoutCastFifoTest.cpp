/*
 * Checks the ring of tagged byte payloads on its own, with no network or decoder. SetCount sizes
 * the ring, Put stores a payload with its tag, and Get hands back the oldest one, returning the
 * bytes copied. The tests fill it until it refuses, wrap it round with payloads of changing
 * length, and resize it with data inside.
 */
#include "streamer/core/KlarisonicStreamerShoutCastFifo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Bytes(int Length, uint8_t Fill)
{
    return std::vector<uint8_t>(size_t(Length), Fill);
}

} // namespace

// A full ring refuses the new slot and counts it; what it holds is read
// back whole and in order, never overwritten.
TEST(ShoutCastFifo, AFullRingRefusesNewSlotsAndKeepsUnreadOnes)
{
    TKlarisonicStreamerShoutCastFifo fifo;
    // One slot stays free to tell a full ring from an empty one, so a count of 4 holds three
    // payloads.
    fifo.SetCount(4);
    for (int i = 0; i < 3; ++i) {
        const auto data = Bytes(10 + i, uint8_t(i + 1));
        EXPECT_TRUE(fifo.Put(uint8_t(i % 2), data.data(), int(data.size())));
    }
    const auto extra = Bytes(50, 0xEE);
    EXPECT_FALSE(fifo.Put(0, extra.data(), int(extra.size())));
    EXPECT_FALSE(fifo.Put(1, extra.data(), int(extra.size())));
    EXPECT_EQ(fifo.Dropped(), 2);
    EXPECT_EQ(fifo.Queued(), 3);
    for (int i = 0; i < 3; ++i) {
        uint8_t tag = 99, buffer[64] = {};
        ASSERT_EQ(fifo.Get(tag, buffer, sizeof buffer), 10 + i);
        EXPECT_EQ(tag, i % 2);
        EXPECT_EQ(buffer[0], i + 1);
        // Payload i is 10 + i bytes long, so index 9 + i is its last byte: 11 for the 12 bytes of
        // i = 2.
        EXPECT_EQ(buffer[9 + i], i + 1);
    }
    uint8_t tag = 42, buffer[4];
    EXPECT_EQ(fifo.Get(tag, buffer, sizeof buffer), 0);
    EXPECT_EQ(tag, 42) << "an empty ring leaves the tag alone";
    // Room again after reading.
    EXPECT_TRUE(fifo.Put(0, extra.data(), int(extra.size())));
}

TEST(ShoutCastFifo, SlotsAreReusedCutAndCounted)
{
    struct Case {
        const char *Name;
        int First, Second, Max, Expected;
    } cases[] = {
        {"a reused slot gives only the shorter new payload", 300, 5, 4096, 5},
        {"Max below the payload copies Max bytes", 300, 200, 17, 17},
        {"an empty payload", 10, 0, 4096, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TKlarisonicStreamerShoutCastFifo fifo;
        fifo.SetCount(2);
        uint8_t tag = 0;
        std::vector<uint8_t> buffer(4096);
        // Different fills show which payload a byte came from: a 0xAA after the wrap would be left
        // over from the first.
        const auto first = Bytes(c.First, 0xAA), second = Bytes(c.Second, 0x55);
        ASSERT_TRUE(fifo.Put(0, first.data(), c.First));
        ASSERT_EQ(fifo.Get(tag, buffer.data(), 4096), c.First);
        // One slot free of two: the ring wraps and the same slot comes back.
        ASSERT_TRUE(fifo.Put(1, second.data(), c.Second));
        // The empty payload makes Get return 0, so only a negative result fails here.
        ASSERT_TRUE(fifo.Get(tag, buffer.data(), 4096) >= 0);
        ASSERT_TRUE(fifo.Put(1, second.data(), c.Second));
        // Cleared so that bytes of the earlier reads can't pass for this one's.
        std::fill(buffer.begin(), buffer.end(), 0);
        EXPECT_EQ(fifo.Get(tag, buffer.data(), c.Max), c.Expected);
        EXPECT_EQ(tag, 1);
        if (c.Expected > 0) {
            EXPECT_EQ(buffer[size_t(c.Expected - 1)], 0x55);
        }
        EXPECT_EQ(buffer[size_t(c.Expected)], 0) << "nothing past the payload or Max";
        // Get returns 0 for an empty payload as for an empty ring, so the count is what shows the
        // slot was taken. A cut payload is used up too: after 17 of 200 bytes the rest is gone.
        EXPECT_EQ(fifo.Queued(), 0) << "the slot is used up";
    }
}

TEST(ShoutCastFifo, NoSlotsTakesNothingAndResizingEmpties)
{
    TKlarisonicStreamerShoutCastFifo fifo;
    uint8_t tag = 7, byte = 1, buffer[4];
    EXPECT_FALSE(fifo.Put(0, &byte, 1));
    EXPECT_EQ(fifo.Get(tag, buffer, 4), 0);
    fifo.SetCount(8);
    EXPECT_TRUE(fifo.Put(0, &byte, 1));
    fifo.SetCount(8);
    EXPECT_EQ(fifo.Queued(), 1) << "the same count keeps the content";
    // Unlike the repeated 8 above, a different count discards the queued byte, even though the
    // ring grows.
    fifo.SetCount(16);
    EXPECT_EQ(fifo.Queued(), 0);
    EXPECT_EQ(fifo.Get(tag, buffer, 4), 0);
}
