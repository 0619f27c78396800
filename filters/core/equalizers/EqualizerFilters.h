#pragma once
// The descriptors of the frequency filters: the 10-band and the graphic
// equalizer, the band filters (low-pass, high-pass, band-pass, band-stop),
// the rumble and the notch filter.

#include "filters/core/framework/FilterDescriptor.h"

struct TBandFilterSettings;
struct TEqualizer10Settings;
struct TEqualizerProfile;
struct TNotchFilterSettings;
struct TRumbleFilterSettings;
enum class TBandFilterKind;

// The built-in presets' names: the texts of their keys in TextFile, a
// missing text the key itself.
QStringList EqualizerPresetNames(const char *TextFile, const char *(*Key)(int Index), int Count);

const TFilterDescriptorOf<TEqualizer10Settings> &Equalizer10FilterDescriptor();
const TFilterDescriptorOf<TEqualizerProfile> &EqualizerFilterDescriptor();
const TFilterDescriptorOf<TBandFilterSettings> &BandFilterDescriptor(TBandFilterKind Kind);
const TFilterDescriptorOf<TRumbleFilterSettings> &RumbleFilterDescriptor();
const TFilterDescriptorOf<TNotchFilterSettings> &NotchFilterDescriptor();
