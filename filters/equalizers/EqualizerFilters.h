#pragma once
// The descriptors of the frequency filters: the 10-band and the graphic
// equalizer, the band filters (low-pass, high-pass, band-pass, band-stop),
// the rumble and the notch filter.

#include "filters/framework/FilterDescriptor.h"

struct TBandFilterSettings;
struct TEqualizer10Settings;
struct TEqualizerProfile;
struct TNotchFilterSettings;
struct TRumbleFilterSettings;
enum class TBandFilterKind;

const TFilterDescriptorOf<TEqualizer10Settings> &Equalizer10FilterDescriptor();
const TFilterDescriptorOf<TEqualizerProfile> &EqualizerFilterDescriptor();
const TFilterDescriptorOf<TBandFilterSettings> &BandFilterDescriptor(TBandFilterKind Kind);
const TFilterDescriptorOf<TRumbleFilterSettings> &RumbleFilterDescriptor();
const TFilterDescriptorOf<TNotchFilterSettings> &NotchFilterDescriptor();
