// The reverb measured from its impulse responses: the decay time that its
// feedback gives over the loop of its ring, the room staying at its
// millisecond positions at another rate, the levels of the dry and the
// reverberated part, and the crossed stereo image.
#include "filters/core/effects/Reverb.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The wet impulse response of a room (mono content), Frames long.
std::vector<double> Response(TReverbSettings Settings, int Rate, int Frames)
{
    TReverbProcessor r;
    Settings.OriginalVolume = -60;
    Settings.ReverbVolume = 0;
    r.SetSettings(Settings);
    r.SetFrequency(Rate);
    r.SetStereo(false);
    r.ResetState();
    std::vector<TStereoFrame> f(Frames, TStereoFrame{0.0f, 0.0f});
    f[0] = {1.0f, 1.0f};
    r.ProcessStereo(f.data(), Frames);
    std::vector<double> y(Frames);
    for (int i = 0; i < Frames; ++i)
        y[i] = f[i].Left;
    y[0] -= 0.001; // the dry part at -60 dB
    return y;
}

// The loop over which the feedback gain applies once, in frames: the ring
// and the feedback low-pass's 8 frames; the medium room's loop runs through
// both its rings and applies the gain twice.
double LoopFrames(int Typ, int Rate)
{
    auto f = [Rate](double Ms) { return std::nearbyint(Ms / 1000.0 * Rate); };
    return Typ == 1 ? f(128) + 8 : Typ == 2 ? (f(138) + f(248) + 8) / 2 : f(285) + 8;
}

// Energy and energy centre (s) of the low part of Y (two poles at 300 Hz),
// where the feedback's low-pass passes everything.
void LowEnergy(const std::vector<double> &Y, int Rate, double &Energy, double &Centre)
{
    const double a = std::exp(-2.0 * M_PI * 300.0 / Rate);
    double s1 = 0.0, s2 = 0.0, te = 0.0;
    Energy = 0.0;
    for (size_t i = 0; i < Y.size(); ++i) {
        s1 = (1 - a) * Y[i] + a * s1;
        s2 = (1 - a) * s1 + a * s2;
        Energy += s2 * s2;
        te += s2 * s2 * double(i) / Rate;
    }
    Centre = te / Energy;
}

TEST(Reverb, DecayTimeFollowsTheFeedbackOverTheLoop)
{
    // Each pass of the loop (length L) scales the low part by the feedback
    // g, so 60 dB take 3 L / -log10 g. Measured: the response with feedback
    // is the one without it repeated every L with the energy scaled by
    // q = g² each time, which moves its energy centre by L q / (1 - q) and
    // multiplies its energy by 1 / (1 - q); q from the centre gives the
    // decay time, q from the energy the gain.
    constexpr int Rate = 44100;
    for (int typ : {1, 2, 3}) {
        const double loop = LoopFrames(typ, Rate) / Rate;
        TReverbSettings s;
        s.Typ = typ;
        s.Feedback = 0;
        double e0, c0;
        LowEnergy(Response(s, Rate, Rate), Rate, e0, c0);
        for (int feedback : {50, 70, 90}) {
            s.Feedback = feedback;
            const double g = feedback / 100.0;
            const double expected = 3.0 * loop / -std::log10(g);
            double e, c;
            LowEnergy(Response(s, Rate, int(2.5 * expected * Rate) + Rate), Rate, e, c);
            const double q = (c - c0) / (loop + c - c0);
            const double measured = 6.0 * loop / -std::log10(q);
            EXPECT_NEAR(measured, expected, 0.15 * expected) << "room " << typ << " feedback " << feedback;
            EXPECT_NEAR(std::sqrt(1.0 - e0 / e), g, 0.05) << "room " << typ << " feedback " << feedback;
        }
    }
}

TEST(Reverb, RoomsKeepTheirMillisecondPositionsAtAnyRate)
{
    // The first arrival and the energy centre of each room lie at the same
    // time at 44.1 and at 48 kHz.
    for (int typ : {1, 2, 3}) {
        TReverbSettings s;
        s.Typ = typ;
        s.Feedback = 30;
        s.Delay = 20;
        double first[2], centre[2];
        int n = 0;
        for (int rate : {44100, 48000}) {
            const std::vector<double> y = Response(s, rate, rate);
            double e = 0.0, te = 0.0;
            first[n] = -1.0;
            for (int i = 0; i < rate; ++i) {
                if (first[n] < 0 && std::fabs(y[i]) > 1e-4)
                    first[n] = double(i) / rate;
                e += y[i] * y[i];
                te += y[i] * y[i] * i / rate;
            }
            centre[n++] = te / e;
        }
        EXPECT_NEAR(first[0], first[1], 0.0005) << typ;
        EXPECT_NEAR(centre[0], centre[1], 0.002) << typ;
        EXPECT_GT(first[0], 0.020) << typ; // not before the pre-delay
    }
}

TEST(Reverb, LevelsOfTheDryAndTheReverberatedParts)
{
    constexpr int Rate = 44100, N = Rate;
    const std::vector<float> x = dsptest::Sine(N, 440, Rate, 0.5);
    TReverbSettings s;
    s.ReverbVolume = -60;
    s.OriginalVolume = 0;
    TReverbProcessor r;
    r.SetSettings(s);
    std::vector<TStereoFrame> f = dsptest::ToFrames(x, 1);
    r.ProcessStereo(f.data(), N);
    double worst = 0.0;
    for (int i = 0; i < N; ++i)
        worst = std::max(worst, double(std::fabs(f[i].Left - x[i])));
    EXPECT_LT(worst, 0.5 * 0.01); // the reverb 60 dB down, at most 20 dB louder than its input

    // Dry at -6 dB alone: exactly half the input, before any reverb arrives.
    s.OriginalVolume = -6;
    s.ReverbVolume = -60;
    r.SetSettings(s);
    r.ResetState();
    f = dsptest::ToFrames(x, 1);
    r.ProcessStereo(f.data(), 100);
    EXPECT_NEAR(f[50].Left, x[50] * std::pow(10.0, -6 / 20.0), 1e-6);
}

TEST(Reverb, StereoRoomsAreCrossedUnlessMono)
{
    // A click on the left: its reverb sounds on the right only, the left
    // keeps its dry signal; with MonoReverb both sides get the same reverb.
    constexpr int Rate = 44100, N = Rate / 2;
    for (bool mono : {false, true}) {
        TReverbSettings s;
        s.MonoReverb = mono;
        s.ReverbVolume = 0;
        TReverbProcessor r;
        r.SetSettings(s);
        std::vector<TStereoFrame> f(N, TStereoFrame{0.0f, 0.0f});
        f[0].Left = 1.0f;
        r.ProcessStereo(f.data(), N);
        double left = 0.0, right = 0.0, diff = 0.0;
        for (int i = 1; i < N; ++i) {
            left += f[i].Left * f[i].Left;
            right += f[i].Right * f[i].Right;
            diff += (f[i].Left - f[i].Right) * (f[i].Left - f[i].Right);
        }
        EXPECT_EQ(f[0].Left, 1.0f);
        EXPECT_GT(right, 1e-3) << mono;
        if (mono)
            EXPECT_EQ(diff, 0.0);
        else
            EXPECT_EQ(left, 0.0);
    }
}

TEST(Reverb, SettingsHeldToTheirControls)
{
    TReverbSettings s;
    s.OriginalVolume = 5;
    s.ReverbVolume = -80;
    s.Feedback = 120;
    s.Delay = -3;
    s.Normalize();
    EXPECT_EQ(s.OriginalVolume, 0);
    EXPECT_EQ(s.ReverbVolume, -60);
    EXPECT_EQ(s.Feedback, 100);
    EXPECT_EQ(s.Delay, 0);
    for (int typ : {0, 3, 7}) {
        s.Typ = typ;
        EXPECT_EQ(s.RoomType(), TReverbRoomType::Large);
    }
}

} // namespace
