// The mini spectrum on hand-built signals: a full-scale tone fills its band
// and leaves far bands low; silence lets every band fall by a sixth of its
// level per look.
#include "streamer/core/KlarisonicStreamerFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A tone on the centre of FFT bin Bin (44100 Hz, 512 points), 16-bit stereo.
std::vector<int16_t> Tone(int Bin, double Amplitude)
{
    std::vector<int16_t> s(2 * TKlarisonicStreamerFFT::Size);
    for (int i = 0; i < TKlarisonicStreamerFFT::Size; ++i)
        s[2 * i] = s[2 * i + 1] = int16_t(std::lrint(Amplitude * std::sin(2 * M_PI * Bin * i / 512.0)));
    return s;
}

} // namespace

TEST(StreamerSpectrum, AToneFillsItsBandAndSilenceDecays)
{
    // Bins per band from bin 0: 1 1 1 2 1 1 2 2 2 2 2 3 3 4 4 6 6 8 11 12 15 21 29 41,
    // so bin 100 lies in band 21 (bins 89 to 109), bin 150 in band 23 (bins 139 to
    // 179) and bin 4 in band 3 (bins 3 and 4).
    struct Case {
        int Bin, Band;
    } cases[] = {{100, 21}, {4, 3}, {150, 23}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bin);
        TKlarisonicStreamerFFT fft;
        fft.MaxLevel = 13;
        const std::vector<int16_t> tone = Tone(c.Bin, 32767);
        fft.AnalysePcm(tone.data(), true, 0);
        EXPECT_EQ(fft.GetLevel(c.Band), 13);
        for (int far : {0, 1, 2, 10, 23}) {
            if (std::abs(far - c.Band) > 3) {
                EXPECT_LE(fft.GetLevel(far), 4) << "band " << far;
            }
        }

        // Silence: -60 dB and below give 0, so the level keeps five sixths.
        const std::vector<int16_t> silence(2 * TKlarisonicStreamerFFT::Size, 0);
        double expected = 13;
        for (int look = 0; look < 5; ++look) {
            fft.AnalysePcm(silence.data(), true, 0);
            expected = expected * 5 / 6;
            EXPECT_EQ(fft.GetLevel(c.Band), std::lrint(expected)) << "look " << look;
        }
        fft.Clear();
        EXPECT_EQ(fft.GetLevel(c.Band), 0);
    }
    // Mono samples feed both channels (bin 50: band 17, bins 43 to 50): the same level as the stereo tone.
    TKlarisonicStreamerFFT mono;
    std::vector<int16_t> m(TKlarisonicStreamerFFT::Size);
    for (int i = 0; i < TKlarisonicStreamerFFT::Size; ++i)
        m[i] = int16_t(std::lrint(1000 * std::sin(2 * M_PI * 50 * i / 512.0)));
    mono.AnalysePcm(m.data(), false, 0);
    TKlarisonicStreamerFFT stereo;
    const std::vector<int16_t> s = Tone(50, 1000);
    stereo.AnalysePcm(s.data(), true, 0);
    EXPECT_EQ(mono.GetLevel(17), stereo.GetLevel(17));
    EXPECT_GT(mono.GetLevel(17), 0);
}
