/*
 * Plain conversions between record speeds, percents, slider positions and sample rates, none of
 * which keep state.
 */
#include "editor/core/SpeedConvert.h"

#include <algorithm>
#include <cmath>

// The unit is a 3000th of a turn per minute: 33 1/3 × 3000 is exactly 100000.
int32_t VinylSpeedThirds(int Index)
{
    switch (Index) {
    case 0:
        return 48000;
    case 1:
        return 100000;
    case 2:
        return 135000;
    default:
        return 234000;
    }
}

int32_t VinylRecordSpeed(int Index)
{
    static constexpr int32_t Speeds[] = {16000, 33333, 45000};
    return Index >= 0 && Index < 3 ? Speeds[Index] : 78000;
}

int VinylIniValue(int Index)
{
    // Out-of-range indexes are clamped, so -1 gives 16, while VinylRecordSpeed answers 78000 for
    // it.
    static constexpr int Values[] = {16, 33, 45, 78};
    return Values[std::clamp(Index, 0, 3)];
}

int VinylIndexOfIniValue(int Value)
{
    for (int i = 0; i < 4; ++i)
        if (VinylIniValue(i) == Value)
            return i;
    return -1;
}

double SpeedPercent(int32_t Rate, int32_t Source)
{
    return Source > 0 ? double(Rate) / Source * 100.0 : 0.0;
}

int SpeedTrackBarPosition(double Percent)
{
    if (Percent >= 100)
        return int(std::lrint(std::min(Percent, 200.0)));
    // The lower half has half-percent steps: 75 percent is position 50.
    return int(std::lrint((std::max(Percent, 50.0) - 50.0) * 2.0));
}

double SpeedPercentOfTrackBar(int Position)
{
    return Position >= 100 ? double(Position) : Position / 2.0 + 50.0;
}

int32_t SpeedSourceOfPercent(int32_t Rate, double Percent)
{
    // The inverse of SpeedPercent: 44100 at 50 percent gives 88200.
    return Percent > 0 ? int32_t(std::lrint(Rate / (Percent / 100.0))) : 0;
}

double PitchRatio(int Semitones, int Cents)
{
    return std::exp2((Semitones * 100.0 + Cents) / 1200.0);
}
