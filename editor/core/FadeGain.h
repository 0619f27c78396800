#pragma once
// The gain curve of the editor's fades and crossfades.

#include <cstdint>

// 0 before Start, 1 after Stop; in between the share x of the way from Start
// to Stop (rising) or from Stop back to Start (falling), linear, or with Log
// (10^x - 1) / 9, which rises slowly first as the ear expects of a fade.
double FadeGain(int64_t Pos, int64_t Start, int64_t Stop, bool Rising, bool Log);
