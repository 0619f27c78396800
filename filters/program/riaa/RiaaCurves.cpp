/*
 * Turns three time constants into a digital playback filter and runs samples through it. Design
 * computes the bass, treble and rumble sections and then a gain that puts 1 kHz at the requested
 * level; Process sends each sample through them in that order. Magnitude and ResponseDb evaluate
 * the same coefficients without touching the delay state, which is how Design measures its own
 * result. A TEqualizer holds the state of one channel, so a stereo stream needs two.
 */
#include "filters/program/riaa/RiaaCurves.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <numbers>

namespace riaa {

namespace {

// Names and texts without any trade name: each curve says what it does.
const TCurve Curves[] = {
    {U"RIAA", U"Standard long-play curve: 3180 \u00b5s, 318 \u00b5s, 75 \u00b5s (bass shelf 50 Hz, turnover 500 Hz, "
              U"-13.7 dB at 10 kHz).",
     3180e-6, 318e-6, 75e-6},
    {U"Turnover 500 Hz, -16 dB", U"Early long-play curve: 1590 \u00b5s, 318 \u00b5s, 100 \u00b5s (bass shelf 100 Hz, "
                                 U"turnover 500 Hz, -16 dB at 10 kHz).",
     1590e-6, 318e-6, 100e-6},
    {U"Turnover 500 Hz, -10.5 dB", U"3180 \u00b5s, 318 \u00b5s, 50 \u00b5s (bass shelf 50 Hz, turnover 500 Hz, "
                                   U"-10.5 dB at 10 kHz).",
     3180e-6, 318e-6, 50e-6},
    {U"Turnover 400 Hz, -12 dB", U"3180 \u00b5s, 398 \u00b5s, 61.3 \u00b5s (bass shelf 50 Hz, turnover 400 Hz, "
                                 U"-12 dB at 10 kHz).",
     3180e-6, 398e-6, 61.3e-6},
    {U"Turnover 250 Hz, -5 dB", U"Late shellac records: 3180 \u00b5s, 636 \u00b5s, 23.4 \u00b5s (bass shelf 50 Hz, "
                                U"turnover 250 Hz, -5 dB at 10 kHz).",
     3180e-6, 636e-6, 23.4e-6},
    {U"Turnover 500 Hz, flat treble", U"3180 \u00b5s, 318 \u00b5s (bass shelf 50 Hz, turnover 500 Hz, no treble "
                                      U"roll-off).",
     3180e-6, 318e-6, 0.0},
    {U"Turnover 300 Hz, flat treble", U"Shellac records: 3180 \u00b5s, 531 \u00b5s (bass shelf 50 Hz, turnover "
                                      U"300 Hz, no treble roll-off).",
     3180e-6, 531e-6, 0.0},
};

using Complex = std::complex<double>;

// A T3 of 0 makes the last factor 1, so flat-treble curves need no special case.
Complex Analog(const TCurve &C, double Frequency)
{
    const Complex s(0.0, 2.0 * std::numbers::pi * Frequency);
    return (1.0 + s * C.T2) / ((1.0 + s * C.T1) * (1.0 + s * C.T3));
}

double Db(double X)
{
    return 20.0 * std::log10(X);
}

// |(1 + q z^-1) / (1 - p z^-1)| at W radians per sample.
double FirstOrderMagnitude(double P, double Q, double W)
{
    const Complex z1 = std::polar(1.0, -W);
    return std::abs((1.0 + Q * z1) / (1.0 - P * z1));
}

// Pole p and zero q of the treble section: the largest deviation from
// 1 / (1 + s T3) over 20 Hz to 20 kHz (below 0.45 of the rate), both taken
// relative to 1 kHz, made as small as a grid and a pattern search around
// the impulse-invariant pole find it.
void FitTreble(double T3, double Rate, double &P, double &Q)
{
    // At 44100 Hz this gives 19845 Hz, at 48000 Hz the full 20000 Hz.
    const double top = std::min(20000.0, 0.45 * Rate);
    constexpr int Points = 48;
    double w[Points], want[Points];
    const double w1k = 2.0 * std::numbers::pi * 1000.0 / Rate;
    const double want1k = -10.0 * std::log10(1.0 + std::pow(2.0 * std::numbers::pi * 1000.0 * T3, 2));
    for (int i = 0; i < Points; ++i) {
        const double f = 20.0 * std::pow(top / 20.0, double(i) / (Points - 1));
        w[i] = 2.0 * std::numbers::pi * f / Rate;
        want[i] = -10.0 * std::log10(1.0 + std::pow(2.0 * std::numbers::pi * f * T3, 2)) - want1k;
    }
    auto worst = [&](double p, double q) {
        // The huge deviation keeps the search to poles inside the unit circle, where the section
        // is stable.
        if (std::abs(p) >= 0.9999 || std::abs(q) >= 0.9999)
            return 1e9;
        const double at1k = Db(FirstOrderMagnitude(p, q, w1k));
        double e = 0;
        for (int i = 0; i < Points; ++i)
            e = std::max(e, std::abs(Db(FirstOrderMagnitude(p, q, w[i])) - at1k - want[i]));
        return e;
    };
    // The deviation has kinks where its largest point moves: a coarse grid
    // first, so the refinement starts near the best valley.
    const double p0 = std::exp(-1.0 / (T3 * Rate));
    // For 75 µs at 44100 Hz, p0 is exp(-1 / 3.3075), about 0.739, so the grid covers poles from
    // 0.339 to 0.939. With best measured here first, the search can only improve on this pole.
    double p = p0, q = 0;
    double best = worst(p, q);
    for (double gp = std::max(-0.95, p0 - 0.4); gp <= std::min(0.995, p0 + 0.2); gp += 0.01)
        for (double gq = -0.95; gq <= 0.95; gq += 0.02) {
            const double e = worst(gp, gq);
            if (e < best) {
                best = e;
                p = gp;
                q = gq;
            }
        }
    // Tries the eight neighbours, moves to the first that is better and looks again at the same
    // step; only when none is better is the step halved. Each move lowers best, and 17 halvings
    // take 0.01 below 1e-7, which ends the loop.
    for (double step = 0.01; step > 1e-7;) {
        bool moved = false;
        for (int dp = -1; dp <= 1 && !moved; ++dp)
            for (int dq = -1; dq <= 1 && !moved; ++dq) {
                if (dp == 0 && dq == 0)
                    continue;
                const double e = worst(p + dp * step, q + dq * step);
                if (e < best) {
                    best = e;
                    p += dp * step;
                    q += dq * step;
                    moved = true;
                }
            }
        if (!moved)
            step /= 2;
    }
    P = p;
    Q = q;
}

} // namespace

// The plug-in uses row 0 for its RIAA setting and row numbers as parameter values, so a row
// inserted before others changes what a given number selects.
int CurveCount()
{
    return int(std::size(Curves));
}

const TCurve &Curve(int Index)
{
    return Curves[std::clamp(Index, 0, CurveCount() - 1)];
}

double CurveDb(const TCurve &C, double Frequency)
{
    return Db(std::abs(Analog(C, Frequency))) - Db(std::abs(Analog(C, 1000.0)));
}

double TEqualizer::TSection::Tick(double X)
{
    // Transposed direct form II: y needs the old Z1, and Z1 the old Z2, so these steps cannot be
    // reordered.
    const double y = B0 * X + Z1;
    Z1 = B1 * X - A1 * y + Z2;
    Z2 = B2 * X - A2 * y;
    return y;
}

double TEqualizer::TSection::Magnitude(double W) const
{
    const Complex z1 = std::polar(1.0, -W), z2 = z1 * z1;
    return std::abs((B0 + B1 * z1 + B2 * z2) / (1.0 + A1 * z1 + A2 * z2));
}

void TEqualizer::Design(const TCurve &C, double Rate, double GainDb, bool Rumble)
{
    FRate = Rate;
    // Bass: (1 + s T2) / (1 + s T1), s = 2 Rate (1 - z^-1) / (1 + z^-1).
    const double k = 2.0 * Rate;
    // With RIAA at 48000 Hz, k T1 is 305.28 and k T2 is 30.528, so B0 is 31.528 / 306.28, about
    // 0.103. The gain at 0 Hz is 1, since B0 + B1 equals 1 + A1.
    const double a0 = 1.0 + k * C.T1;
    FBass = TSection();
    FBass.B0 = (1.0 + k * C.T2) / a0;
    FBass.B1 = (1.0 - k * C.T2) / a0;
    FBass.A1 = (1.0 - k * C.T1) / a0;
    FTreble = TSection();
    if (C.T3 > 0) {
        double p, q;
        FitTreble(C.T3, Rate, p, q);
        // Scales the section to gain 1 at 0 Hz. Tick subtracts A1, hence the negated pole below.
        const double g = (1.0 - p) / (1.0 + q);
        FTreble.B0 = g;
        FTreble.B1 = g * q;
        FTreble.A1 = -p;
    }
    FUseRumble = Rumble;
    FRumble = TSection();
    if (Rumble) {
        // Butterworth high-pass at 20 Hz (Q = 1/sqrt 2).
        const double w0 = 2.0 * std::numbers::pi * 20.0 / Rate;
        // This is sin(w0) / (2 Q) with that Q. B1 comes out as -2 B0, so the numerator sums to 0
        // at 0 Hz and a constant offset is removed.
        const double alpha = std::sin(w0) / std::numbers::sqrt2;
        const double c = std::cos(w0), n = 1.0 + alpha;
        FRumble.B0 = (1.0 + c) / 2.0 / n;
        FRumble.B1 = -(1.0 + c) / n;
        FRumble.B2 = FRumble.B0;
        FRumble.A1 = -2.0 * c / n;
        FRumble.A2 = (1.0 - alpha) / n;
    }
    // ResponseDb includes FGain, so the gain of an earlier design must go first. If the sections
    // give -20 dB at 1 kHz and GainDb is 6, FGain becomes 10^(26/20), about 19.95.
    FGain = 1.0;
    const double at1k = ResponseDb(1000.0);
    FGain = std::pow(10.0, (GainDb - at1k) / 20.0);
    Reset();
}

// Clears only the delay state; the coefficients stay, so a new stream can begin without another
// fit.
void TEqualizer::Reset()
{
    for (TSection *s : {&FBass, &FTreble, &FRumble})
        s->Z1 = s->Z2 = 0;
}

float TEqualizer::Process(float X)
{
    double y = FTreble.Tick(FBass.Tick(double(X)));
    if (FUseRumble)
        y = FRumble.Tick(y);
    return float(y * FGain);
}

double TEqualizer::ResponseDb(double Frequency) const
{
    const double w = 2.0 * std::numbers::pi * Frequency / FRate;
    double m = FBass.Magnitude(w) * FTreble.Magnitude(w) * FGain;
    if (FUseRumble)
        m *= FRumble.Magnitude(w);
    return Db(m);
}

} // namespace riaa
