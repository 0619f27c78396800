/*
 * Settings travel between the record and the ini through one key table that serves both
 * directions. The speed correction first reduces the chosen item or percent to a whole-number
 * ratio, which the resampling then uses to fill a second store. Scaling to a peak works in place
 * instead and reads the store completely before it changes a frame.
 */
#include "editor/core/PreProcessSteps.h"

#include "editor/core/RangeWalk.h"
#include "editor/core/SpeedConvert.h"
#include "foundation/core/config/SettingsKeys.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The record speed pairs of items 1..12 as vinyl indexes (16, 33⅓, 45, 78).
constexpr int SpeedPairs[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 2}, {1, 3},
                                   {2, 0}, {2, 1}, {2, 3}, {3, 0}, {3, 1}, {3, 2}};

// The index is not checked; it has to be 0..3, as the entries of SpeedPairs are.
QString SpeedText(int Vinyl)
{
    static const char *const Texts[] = {"16 rpm", "33 1/3 rpm", "45 rpm", "78 rpm"};
    return QLatin1String(Texts[Vinyl]);
}

} // namespace

namespace {

using TPre = TWavEditorPreProcessSettings;

// The scaling keys exist only for a record that scales (see the header).
void ReadAutoScale(TCustomIniFile &Ini, const QString &Section, TPre &S, const TSettingsKey<TPre>::TUnreadable &)
{
    // A missing key yields the record's default, such as 90 percent, and not the value S held
    // before.
    const TPre d;
    S.AutoScale = Ini.ReadBool(Section, QStringLiteral("AutoScale"), d.AutoScale);
    S.AutoScalePercent = Ini.ReadInteger(Section, QStringLiteral("AutoScalePercent"), d.AutoScalePercent);
}

void WriteAutoScale(TCustomIniFile &Ini, const QString &Section, const TPre &S)
{
    // Keys already in the section are left as they are, not removed.
    if (S.AutoScalePercent < 0)
        return;
    Ini.WriteBool(Section, QStringLiteral("AutoScale"), S.AutoScale);
    Ini.WriteInteger(Section, QStringLiteral("AutoScalePercent"), S.AutoScalePercent);
}

// Ten rows for eleven keys: the last row handles both scaling keys through its own functions. A
// row added here takes part in loading and saving alike.
constexpr TSettingsKey<TPre> PreProcessKeys[] = {
    {"iRIAA", &TPre::iRIAA},
    {"iRIAAvolume", &TPre::iRIAAvolume},
    {"Resample", &TPre::Resample},
    {"ResampleIndex", &TPre::ResampleIndex},
    {"ResamplePercentX100", &TPre::ResamplePercentX100},
    {"Equalization", &TPre::Equalization},
    {"EqualizationType", &TPre::EqualizationType},
    {"EqualizationVolume", &TPre::EqualizationVolume},
    {"EqualizationRumbleFilter", &TPre::EqualizationRumbleFilter},
    {"AutoScale", &ReadAutoScale, &WriteAutoScale},
};

} // namespace

void LoadPreProcessSettings(TCustomIniFile &Ini, const QString &Section, TWavEditorPreProcessSettings &S)
{
    ReadSettingsKeys(Ini, Section, S, PreProcessKeys);
}

void SavePreProcessSettings(TCustomIniFile &Ini, const QString &Section, const TWavEditorPreProcessSettings &S)
{
    SaveSettingsKeys(Ini, Section, S, PreProcessKeys);
}

QString PreProcessResampleItemText(int Index)
{
    if (Index < 1 || Index >= PreProcessResampleItems)
        return QString();
    const auto &pair = SpeedPairs[Index - 1];
    return SpeedText(pair[0]) + QStringLiteral(" --> ") + SpeedText(pair[1]);
}

bool PreProcessSpeedRatio(int Index, int32_t PercentX100, int32_t &Source, int32_t &Dest)
{
    Index = std::clamp(Index, 0, PreProcessResampleItems - 1);
    if (Index == 0) {
        // The percent is checked for item 0 only; the record speeds ignore it. On failure Source
        // and Dest stay untouched.
        if (PercentX100 < 2000 || PercentX100 > 50000)
            return false;
        Source = PercentX100;
        Dest = 10000;
    } else {
        // Played at the first speed, it should have been the second: the
        // sound slows down by second ÷ first.
        Source = VinylSpeedThirds(SpeedPairs[Index - 1][1]);
        Dest = VinylSpeedThirds(SpeedPairs[Index - 1][0]);
    }
    // Both numbers are positive here, so the divisor is at least 1. Item 5 (33 1/3 to 45) gives
    // 135000 and 100000, reduced to 27 and 20; 125 percent gives 12500 and 10000, reduced to 5 and
    // 4.
    const int32_t common = std::gcd(Source, Dest);
    Source /= common;
    Dest /= common;
    return true;
}

bool ResampleForSpeed(TWavTmp &Store, int32_t Count, bool Stereo, int32_t Source, int32_t Dest, TWavTmp &Target,
                      int32_t &Written, const TConvertProgress &Progress)
{
    // Set before the conversion runs, so after a cancel it still holds the planned length and not
    // the frames really converted.
    Written = ConvertTarget(Count, Source, Dest);
    const TConvertJob job{Source, Dest, Stereo, Stereo, nullptr};
    return ConvertIntoNewStore(Store, Count, Target, Written, job, Progress);
}

bool ScaleToPeak(TWavTmp &Store, int32_t Count, bool Stereo, int Percent, const TConvertProgress &Progress)
{
    if (Count <= 0)
        return true;
    // Maps a pass's own 0..100 to half of the whole: 50 percent of the second pass is reported as
    // 75. Cancel is handed through by reference, so the caller can stop either pass.
    auto half = [&](int Offset) -> TRangeStepEvent {
        return [&Progress, Offset](int32_t, int P, bool &Cancel) {
            if (Progress)
                Progress(Offset + P / 2, Cancel);
        };
    };
    // The largest magnitude, negative excursions included: a peak taken from
    // positive samples alone would drive a deeper negative one past full scale.
    float peak = 1.0f / 32767.0f;
    const bool measured = ReadRange(Store, 0, Count - 1, half(0), [&](int32_t, const TStereoFrame *F, int N) {
        for (int i = 0; i < N; ++i) {
            peak = std::max(peak, std::abs(F[i].Left));
            if (Stereo)
                peak = std::max(peak, std::abs(F[i].Right));
        }
    });
    if (!measured)
        return false;
    // A peak of 0.5 and 90 percent give a gain of 1.8. The starting value of peak keeps the
    // divisor above zero.
    const float gain = float(Percent * 0.01 / double(peak));
    const bool scaled = WalkRange(Store, 0, Count - 1, half(50), [&](int32_t, TStereoFrame *F, int N) {
        for (int i = 0; i < N; ++i) {
            F[i].Left *= gain;
            // Left is already scaled at this point, so a mono copy must not be multiplied again.
            F[i].Right = Stereo ? F[i].Right * gain : F[i].Left;
        }
    });
    // The walk reports before each run and so never reaches 100 itself. A cancel set here comes
    // too late to matter.
    if (scaled && Progress) {
        bool ignored = false;
        Progress(100, ignored);
    }
    // Also reached when the scaling pass was cancelled, with the runs before the cancel already
    // scaled.
    Store.Flush();
    return scaled;
}
