#include "wavedata/core/dsp/WavSpline.h"

void TWavSpline::Prepare()
{
    // Tridiagonal solve of the natural spline at unit spacing (ends have
    // zero curvature). Index i here is abscissa i + 1.
    double u[6];
    Y2[0] = 0.0;
    u[0] = 0.0;
    for (int i = 1; i <= 4; ++i) {
        const double p = 0.5 * Y2[i - 1] + 2.0;
        Y2[i] = -0.5 / p;
        u[i] = (3.0 * ((Y[i + 1] - Y[i]) - (Y[i] - Y[i - 1])) - 0.5 * u[i - 1]) / p;
    }
    Y2[5] = 0.0;
    for (int k = 4; k >= 0; --k)
        Y2[k] = Y2[k] * Y2[k + 1] + u[k];
}

double TWavSpline::Interpolate(double X) const
{
    int lo = static_cast<int>(X); // trunc
    if (lo < 1)
        lo = 1;
    else if (lo > 5)
        lo = 5;
    const int hi = lo + 1;
    const double a = hi - X;
    const double b = X - lo;
    return a * Y[lo - 1] + b * Y[hi - 1] + ((a * a * a - a) * Y2[lo - 1] + (b * b * b - b) * Y2[hi - 1]) / 6.0;
}
