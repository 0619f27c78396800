/*
 * Mixes two echoes into a block of frames in place. Settings arrive as whole milliseconds, percent
 * and decibels, and Normalize holds them in range; Recompute turns them into the frame counts and
 * linear factors that ProcessStereo uses. SetFrequency sizes the rings and has to come before the
 * first Recompute, which bounds the delays by the ring size.
 */
#include "filters/core/effects/Echo.h"

#include "foundation/core/config/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace {

using TEchoKey = TSettingsKey<TEchoSettings>;
using ES = TEchoSettings;
// Mode: 0 normal, 1 linked, any other value stereo.
const TEchoKey EchoKeys[] = {
    {"Mode", &ES::Mode},
    {"Delay1", &ES::Delay1, 0, ES::MaxDelay},
    {"Delay2", &ES::Delay2, 0, ES::MaxDelay},
    {"Feedback1", &ES::Feedback1, 0, 100},
    {"Feedback2", &ES::Feedback2, 0, 100},
    {"LVolume1", &ES::LVolume1, -90, 0},
    {"RVolume1", &ES::RVolume1, -90, 0},
    {"LVolume2", &ES::LVolume2, -90, 0},
    {"RVolume2", &ES::RVolume2, -90, 0},
    {"MasterVolume", &ES::MasterVolume, -6, 0, 6},
};

// Decibels to an amplitude factor: 0 gives 1, -6 about 0.501, and -90 about 0.00003, which is
// faint but not zero.
float Gain(int Db)
{
    return float(std::pow(10.0, Db / 20.0));
}

} // namespace

std::span<const TEchoKey> TEchoSettings::Keys()
{
    return EchoKeys;
}

void TEchoSettings::Normalize()
{
    // The master volume is one of two steps.
    MasterVolume = MasterVolume == -6 ? -6 : 0;
    ClampSettingsKeys(*this, Keys());
}

void TEchoSettings::Load(TCustomIniFile &Ini, const QString &SectionName)
{
    ReadSettingsKeys(Ini, SectionName, *this, Keys());
    Normalize();
}

void TEchoSettings::Save(TCustomIniFile &Ini, const QString &SectionName) const
{
    SaveSettingsKeys(Ini, SectionName, *this, Keys());
}

TEchoProcessor::TEchoProcessor()
{
    // The rate comes first: with FRingSize still 0, the clamp in Recompute would have an upper
    // bound of -1, below its lower one.
    SetFrequency(44100);
    SetSettings(FSettings);
}

void TEchoProcessor::SetSettings(const TEchoSettings &Settings)
{
    FSettings = Settings;
    FSettings.Normalize();
    Recompute();
}

void TEchoProcessor::SetFrequency(int Rate)
{
    FFrequency = std::max(Rate, 1);
    // A delay of k frames reads the item put k frames ago, which the ring
    // still holds when it has k + 1 cells.
    FRingSize = int(std::nearbyint(double(TEchoSettings::MaxDelay) / 1000.0 * FFrequency)) + 1;
    for (TUnit &u : FUnit)
        u.Ring.assign(FRingSize, 0.0f);
    // Pos may lie past the end of a ring that has just become shorter.
    ResetState();
    Recompute();
}

void TEchoProcessor::Recompute()
{
    const TEchoSettings &s = FSettings;
    const int delays[2] = {s.Delay1, s.Delay2};
    const int feedbacks[2] = {s.Feedback1, s.Feedback2};
    const int lefts[2] = {s.LVolume1, s.LVolume2}, rights[2] = {s.RVolume1, s.RVolume2};
    for (int n = 0; n < 2; ++n) {
        TUnit &u = FUnit[n];
        // 500 ms at 44100 Hz gives 22050 frames; the longest delay, 1000 ms, gives 44100 in a ring
        // of 44101 cells.
        u.Delay = std::clamp(int(std::nearbyint(delays[n] / 1000.0 * FFrequency)), 0, FRingSize - 1);
        u.Feedback = feedbacks[n] / 100.0f;
        u.LeftGain = Gain(lefts[n]);
        u.RightGain = Gain(rights[n]);
    }
    FMaster = Gain(s.MasterVolume);
}

void TEchoProcessor::ResetState()
{
    for (TUnit &u : FUnit) {
        std::fill(u.Ring.begin(), u.Ring.end(), 0.0f);
        u.Pos = 0;
    }
}

void TEchoProcessor::ProcessStereo(TStereoFrame *Frames, int Count)
{
    TUnit &u1 = FUnit[0], &u2 = FUnit[1];
    const int mode = FSettings.Mode;
    for (int i = 0; i < Count; ++i) {
        TStereoFrame &f = Frames[i];
        // Both inputs are taken before the frame is overwritten. In mono the right one is the
        // left, so mid equals it too.
        const float l = f.Left, r = FStereo ? f.Right : f.Left;
        const float mid = (l + r) * 0.5f;
        // What each unit receives besides its feedback.
        const float in1 = mode == 0 || mode == 1 ? mid : l;
        // A unit without delay gives its input of this frame, and no
        // feedback can circle in no time.
        float d1 = 0.0f, fb1 = 0.0f;
        if (u1.Delay > 0) {
            // With Pos at 100 and a delay of 22050 frames, Tap gets -21950 and wraps to cell 22151
            // of 44101.
            d1 = u1.Tap();
            fb1 = d1 * u1.Feedback;
        } else {
            d1 = in1;
        }
        // Linked, the second unit repeats the first one's output: delays of 500 and 250 ms put its
        // first echo at 750 ms.
        const float in2 = mode == 0 ? mid : mode == 1 ? d1 : r;
        float d2 = 0.0f, fb2 = 0.0f;
        if (u2.Delay > 0) {
            d2 = u2.Tap();
            fb2 = d2 * u2.Feedback;
        } else {
            d2 = in2;
        }
        // The taps are read before this, since Receive moves Pos. A unit without delay still
        // records, so a delay set later finds the recent input.
        u1.Receive(in1 + fb1);
        u2.Receive(in2 + fb2);
        const float lo = FMaster * (l + d1 * u1.LeftGain + d2 * u2.LeftGain);
        f.Left = lo;
        f.Right = FStereo ? FMaster * (r + d1 * u1.RightGain + d2 * u2.RightGain) : lo;
    }
}
