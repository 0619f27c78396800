#include "editor/core/FadeGain.h"

#include <cmath>

double FadeGain(int64_t Pos, int64_t Start, int64_t Stop, bool Rising, bool Log)
{
    if (Pos < Start)
        return 0.0;
    if (Pos > Stop)
        return 1.0;
    // A window of one position has nowhere to fade: it is at its end.
    if (Stop <= Start)
        return 1.0;
    const double span = double(Stop - Start);
    double x = Rising ? double(Pos - Start) / span : double(Stop - Pos) / span;
    if (Log)
        x = (std::pow(10.0, x) - 1.0) / 9.0;
    return x;
}
