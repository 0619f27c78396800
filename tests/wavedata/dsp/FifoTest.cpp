/*
 * Checks a ring buffer in its float and integer forms: Put overwrites the oldest value, Get(0)
 * reads the oldest one held, and a new length clears the contents.
 */
#include "wavedata/core/dsp/Fifo.h"

#include <gtest/gtest.h>

namespace {

TEST(Fifo, RingIsADelayOfSizeSamples)
{
    TSingleFifo ring;
    EXPECT_EQ(ring.Get(0), 0.0f);
    ring.Put(1.0f); // nothing to hold yet
    ring.SetSize(4);
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        ring.Put(v);
    EXPECT_EQ(ring.Get(0), 2.0f);
    EXPECT_EQ(ring.Get(1), 3.0f);
    EXPECT_EQ(ring.Get(3), 5.0f);
    EXPECT_EQ(ring.Get(99), 5.0f);
    EXPECT_EQ(ring.Get(-3), 2.0f);
    // Five values in four slots wrap once, leaving slot 1 next.
    EXPECT_EQ(ring.Pos(), 1);

    ring.SetSize(4); // same length keeps the contents
    EXPECT_EQ(ring.Get(0), 2.0f);
    ring.SetSize(3);
    EXPECT_EQ(ring.Pos(), 0);
    EXPECT_EQ(ring.Get(2), 0.0f);

    TIntegerFifo delay;
    delay.SetSize(3);
    for (int i = 1; i <= 10; ++i) {
        // Reading before writing gives a delay of three: at i = 4 it returns 1.
        EXPECT_EQ(delay.Get(0), i > 3 ? i - 3 : 0);
        delay.Put(i);
    }
    delay.Clear();
    EXPECT_EQ(delay.Get(2), 0);
}

} // namespace
