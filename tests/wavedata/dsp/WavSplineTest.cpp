#include "wavedata/core/dsp/WavSpline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Knot values with turns in both directions.
const double kValues[6] = {0.3, -1.2, 0.8, 2.5, -0.4, 0.1};

// A spline prepared over kValues.
TWavSpline preparedSpline()
{
    TWavSpline spline;
    for (int k = 0; k < 6; ++k)
        spline.Y[k] = kValues[k];
    spline.Prepare();
    return spline;
}

TEST(WavSpline, PassesThroughKnotsAndReproducesLines)
{
    TWavSpline spline = preparedSpline();
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(spline.Interpolate(x), kValues[x - 1]) << x;

    for (int k = 0; k < 6; ++k)
        spline.Y[k] = 2.0 * (k + 1) - 3.0;
    spline.Prepare();
    EXPECT_DOUBLE_EQ(spline.Interpolate(3.5), 4.0);
    EXPECT_DOUBLE_EQ(spline.Interpolate(1.25), -0.5);
}

// A natural cubic spline has zero curvature at its ends and a continuous
// slope and curvature at every inner knot.
TEST(WavSpline, IsNaturalAndSmoothAtInnerKnots)
{
    const TWavSpline spline = preparedSpline();
    EXPECT_EQ(spline.Y2[0], 0.0);
    EXPECT_EQ(spline.Y2[5], 0.0);

    const double h = 1e-5;
    for (int knot = 2; knot <= 5; ++knot) {
        SCOPED_TRACE(knot);
        const double left = (spline.Interpolate(knot - h) - spline.Interpolate(knot - 2 * h)) / h;
        const double right = (spline.Interpolate(knot + 2 * h) - spline.Interpolate(knot + h)) / h;
        EXPECT_NEAR(left, right, 1e-3);
        const double curvLeft = (spline.Interpolate(knot - 2 * h) - 2 * spline.Interpolate(knot - h) +
                                 spline.Interpolate(knot)) / (h * h);
        EXPECT_NEAR(curvLeft, spline.Y2[knot - 1], 1e-2);
    }
}

} // namespace
