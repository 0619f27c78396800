#pragma once
// The playback equalisation curves of the RIAA plug-in and the filter that
// plays them: each curve is a bass shelf (T1), a bass turnover (T2) and a
// treble roll-off (T3), H(s) = (1 + s T2) / ((1 + s T1)(1 + s T3)), shown
// at 0 dB at 1 kHz. Pure numeric code.

#include <cstdint>

namespace riaa {

struct TCurve {
    const char32_t *Name;
    const char32_t *Description;
    double T1, T2, T3; // seconds; T3 = 0: no treble roll-off
};

int CurveCount();
// Index clamped to the table.
const TCurve &Curve(int Index);

// The analogue curve's gain in dB at Frequency, 0 dB at 1 kHz.
double CurveDb(const TCurve &Curve, double Frequency);

// One channel's cascade: the bass section by the bilinear transform, the
// treble section a first-order filter fitted to the analogue roll-off up to
// 20 kHz (the bilinear one sinks towards the Nyquist frequency), the whole
// scaled to Gain at 1 kHz, and optionally a second-order high-pass at 20 Hz
// against rumble.
class TEqualizer {
public:
    void Design(const TCurve &Curve, double Rate, double GainDb, bool Rumble);
    void Reset();
    float Process(float X);
    // The digital response in dB at Frequency (for checks).
    double ResponseDb(double Frequency) const;

private:
    struct TSection {
        double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
        double Z1 = 0, Z2 = 0;
        double Tick(double X);
        double Magnitude(double W) const;
    };
    TSection FBass, FTreble, FRumble;
    bool FUseRumble = false;
    double FGain = 1;
    double FRate = 44100;
};

} // namespace riaa
