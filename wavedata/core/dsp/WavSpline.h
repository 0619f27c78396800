#pragma once
// Natural cubic spline through six samples at unit spacing; the resampler and
// the pitch effects interpolate with it.

class TWavSpline {
public:
    // The six sample values at the abscissae 1 .. 6: Y[0] is the value at 1.
    // The owner writes them before each Prepare.
    double Y[6] = {};
    // Second derivatives computed by Prepare, indexed like Y.
    double Y2[6] = {};

    // Computes Y2 from Y.
    void Prepare();
    // Value at X, 1 <= X < 6 (X outside is taken to the nearest end segment).
    double Interpolate(double X) const;
};
