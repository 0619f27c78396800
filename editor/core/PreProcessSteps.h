#pragma once
// Processing on load without windows: the settings record of the four steps
// and its ini keys, the speed correction's ratio, the resampling into a new
// store and the volume scaling to a peak target. The two steps that need the
// RIAA plug-in are in PreProcessPlugin.h.

#include "editor/core/WavFormatConvert.h"

#include <QString>

#include <cstdint>

class TCustomIniFile;
class TWavTmp;

struct TWavEditorPreProcessSettings {
    bool iRIAA = false;
    int32_t iRIAAvolume = -15; // dB
    bool Resample = false;
    int32_t ResampleIndex = 0; // 0 percent, 1..12 record speeds
    int32_t ResamplePercentX100 = 10000;
    bool Equalization = false;
    int32_t EqualizationType = 0;
    int32_t EqualizationVolume = -15; // dB
    bool EqualizationRumbleFilter = false;
    bool AutoScale = false;
    int32_t AutoScalePercent = 90; // below 0: no scaling keys in the ini
};

// The eleven keys; "AutoScale" and "AutoScalePercent" are written only when
// AutoScalePercent >= 0.
void LoadPreProcessSettings(TCustomIniFile &Ini, const QString &Section, TWavEditorPreProcessSettings &Settings);
void SavePreProcessSettings(TCustomIniFile &Ini, const QString &Section,
                            const TWavEditorPreProcessSettings &Settings);

// The items of the speed correction's list: 0 the percent rule, 1..12 the
// record speed pairs.
constexpr int PreProcessResampleItems = 13;
// "16 rpm --> 33 1/3 rpm" and so on; empty for 0 and outside.
QString PreProcessResampleItemText(int Index);

// The speed correction as the ratio of two whole numbers: the document is
// taken as sampled at Rate × Source ÷ Dest and resampled to Rate, so it
// becomes Dest ÷ Source times as long. Record speeds in thirds of a turn
// per minute keep 33⅓ exact; Index is clamped to 0..12. False for a percent
// outside 20..500 % (PercentX100 2000..50000).
bool PreProcessSpeedRatio(int Index, int32_t PercentX100, int32_t &Source, int32_t &Dest);

// Resamples frames 0 .. Count − 1 of Store into Dest (open, empty) by the
// ratio; Written is the new length. False when cancelled.
bool ResampleForSpeed(TWavTmp &Store, int32_t Count, bool Stereo, int32_t Source, int32_t Dest, TWavTmp &Target,
                      int32_t &Written, const TConvertProgress &Progress);

// Scales frames 0 .. Count − 1 so that the largest magnitude of either
// channel becomes Percent of full scale (a mono document's right sample
// becomes its scaled left one). The peak starts at 1 ÷ 32767, so silence
// stays silent. Progress: the measuring pass 0..50, the scaling pass
// 50..100. False when cancelled (the measuring pass changes nothing).
bool ScaleToPeak(TWavTmp &Store, int32_t Count, bool Stereo, int Percent, const TConvertProgress &Progress);
