#pragma once
// The descriptors of the effects: stereo expander, vibrato/tremolo, echo
// and reverb.

#include "filters/core/framework/FilterDescriptor.h"

struct TEchoSettings;
struct TReverbSettings;
struct TStereoExpanderSettings;
struct TVibratoTremoloSettings;

const TFilterDescriptorOf<TStereoExpanderSettings> &StereoExpanderFilterDescriptor();
const TFilterDescriptorOf<TVibratoTremoloSettings> &VibratoTremoloFilterDescriptor();
const TFilterDescriptorOf<TEchoSettings> &EchoFilterDescriptor();
const TFilterDescriptorOf<TReverbSettings> &ReverbFilterDescriptor();
