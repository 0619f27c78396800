// The compressors' logarithm and power against the library's, over the
// whole range of levels they see.
#include "filters/core/dynamics/FastLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FastLog, MatchesTheLibrary)
{
    double worstLog = 0, worstExp = 0;
    for (double x = std::ldexp(1.0, -40); x < 1e6; x *= 1.0007) {
        const float f = float(x);
        worstLog = std::max(worstLog, std::fabs(double(FastLog2(f)) - std::log2(double(f))));
    }
    for (double y = -120; y < 120; y += 0.0013) {
        const float f = float(y);
        worstExp = std::max(worstExp, std::fabs(double(FastExp2(f)) / std::exp2(double(f)) - 1));
    }
    // A thousandth of a dB is 1.7e-4 in log2 and 1.2e-4 relative.
    EXPECT_LE(worstLog, 5e-6);
    EXPECT_LE(worstExp, 5e-7);
    EXPECT_EQ(FastExp2(-1000.0f), std::ldexp(1.0f, -126));
    EXPECT_EQ(FastLog2(1.0f), 0.0f);
}

} // namespace
