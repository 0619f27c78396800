#pragma once
// The speed correction of a batch file: a record cut at one speed and
// digitised at another plays at the file's rate times From/To. The rate a
// choice stands for, and the file resampled to it from store to store.

#include <QString>

#include <cstdint>
#include <functional>

class TWavTmp;

namespace BatchSpeed {

// A side of a fixed choice ("33,33" or "45.00"); false when it is no number.
bool ParseSpeedText(const QString &Text, double &Value);
// 33.299 .. 33.334 stands for 100/3 revolutions a minute.
double SnapThirtyThree(double Value);
// The rate the choice plays a file of FileRate at: its own for choice 0 or
// a fixed choice that does not read; UserRate for choice 1; From/To x
// FileRate for a fixed choice "From --> To".
int SpeedTargetRate(int Choice, const QString &ChoiceText, int UserRate, int FileRate);

// Frames frames of Source at TargetRate into Dest from frame 0 on (both
// channels through the converter); progress every 4096 input frames, where
// Cancelled may end it. The frames written.
int32_t ResampleInto(TWavTmp &Source, TWavTmp &Dest, int32_t Frames, int SourceRate, int TargetRate,
                     const std::function<void(int Percent)> &OnProgress, const std::function<bool()> &Cancelled);

} // namespace BatchSpeed
