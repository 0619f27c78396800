// The suite's RIAA plug-in: playback equalisation of records by one of the
// curves of RiaaCurves, with a volume and an optional rumble filter, on
// 32-bit float frames, offline or in real time.
//
// Parameters: 0 and 1 the channel selection (1 = process); 10 (read) the
// number of curves; 91 selects the curve whose texts 100, 101, … (name) and
// 200, 201, … (description) give one character each, 0 after the last;
// 11 the curve, 12 the volume in dB, 13 1 for the RIAA curve whatever 11
// says (inverse RIAA) or 0 for curve 11, 14 the rumble filter; -1 puts
// 11 to 14 back to their defaults (RIAA, 0 dB, no rumble filter).

#include "filters/program/riaa/RiaaCurves.h"

#include "filters/core/plugins/KlsDspPluginApi.h"

#include <algorithm>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int NameFirst = 100, DescriptionFirst = 200, TextLimit = 100;

struct TState {
    bool Channel[2] = {true, true};
    int Curve = 0;
    int VolumeDb = 0;
    bool InverseRiaa = true;
    bool Rumble = false;
    int TextCurve = 0;
    bool Stereo = true;
    riaa::TEqualizer Filter[2];
};

TState &State()
{
    static TState state;
    return state;
}

void CopyText(char *Buffer, int32_t Size, const char *Text)
{
    if (!Buffer || Size <= 0)
        return;
    std::strncpy(Buffer, Text, size_t(Size) - 1);
    Buffer[Size - 1] = '\0';
}

int32_t CharAt(const char32_t *Text, int Index)
{
    for (int i = 0; Text[i]; ++i)
        if (i == Index)
            return int32_t(Text[i]);
    return 0;
}

} // namespace

EXPORT void Name(char *Buffer, int32_t Size)
{
    CopyText(Buffer, Size, "RIAA and record equalisation");
}

EXPORT void ShortName(char *Buffer, int32_t Size)
{
    CopyText(Buffer, Size, "RIAA");
}

// 6.50
EXPORT int32_t Version()
{
    return (6 << 24) | (50 << 16);
}

EXPORT int32_t Bits()
{
    return 32;
}

EXPORT int32_t Float()
{
    return 1;
}

EXPORT int32_t RealTime()
{
    return 1;
}

EXPORT int32_t SampleDelay()
{
    return 0;
}

EXPORT void SetParameter(int32_t Index, int32_t Value)
{
    TState &s = State();
    switch (Index) {
    case -1:
        s.Curve = 0;
        s.VolumeDb = 0;
        s.InverseRiaa = true;
        s.Rumble = false;
        break;
    case 0:
    case 1:
        s.Channel[Index] = Value != 0;
        break;
    case 11:
        s.Curve = std::clamp(int(Value), 0, riaa::CurveCount() - 1);
        break;
    case 12:
        s.VolumeDb = std::clamp(int(Value), -60, 20);
        break;
    case 13:
        s.InverseRiaa = Value != 0;
        break;
    case 14:
        s.Rumble = Value != 0;
        break;
    case 91:
        s.TextCurve = std::clamp(int(Value), 0, riaa::CurveCount() - 1);
        break;
    default:
        break;
    }
}

EXPORT int32_t GetParameter(int32_t Index)
{
    const TState &s = State();
    if (Index == 0 || Index == 1)
        return s.Channel[Index] ? 1 : 0;
    if (Index == 10)
        return riaa::CurveCount();
    if (Index >= NameFirst && Index < NameFirst + TextLimit)
        return CharAt(riaa::Curve(s.TextCurve).Name, Index - NameFirst);
    if (Index >= DescriptionFirst && Index < DescriptionFirst + 4 * TextLimit)
        return CharAt(riaa::Curve(s.TextCurve).Description, Index - DescriptionFirst);
    switch (Index) {
    case 11:
        return s.Curve;
    case 12:
        return s.VolumeDb;
    case 13:
        return s.InverseRiaa ? 1 : 0;
    case 14:
        return s.Rumble ? 1 : 0;
    default:
        return 0;
    }
}

EXPORT int32_t BeginProcess(int32_t SampleRate, int32_t Stereo, int32_t)
{
    if (SampleRate < 1000)
        return 0;
    TState &s = State();
    s.Stereo = Stereo != 0;
    const riaa::TCurve &curve = riaa::Curve(s.InverseRiaa ? 0 : s.Curve);
    // Both channels share the design (its fit takes a while).
    s.Filter[0].Design(curve, SampleRate, s.VolumeDb, s.Rumble);
    s.Filter[1] = s.Filter[0];
    return 1;
}

EXPORT int32_t Process(void *, int32_t)
{
    // Only 32-bit float blocks ("Bits" and "Float" say so); a host that
    // offers 16-bit ones gets a refusal.
    return 0;
}

EXPORT int32_t Process32(void *Buffer, int32_t Count)
{
    TState &s = State();
    auto *samples = static_cast<float *>(Buffer);
    for (int32_t i = 0; i < Count; ++i)
        for (int ch = 0; ch < (s.Stereo ? 2 : 1); ++ch)
            if (s.Channel[ch])
                samples[2 * i + ch] = s.Filter[ch].Process(samples[2 * i + ch]);
    return 1;
}

EXPORT int32_t EndProcess()
{
    return 1;
}
