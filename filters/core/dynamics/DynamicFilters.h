#pragma once
// The descriptors of the dynamics filters: the dynamics processor, the
// multiband compressor, the limiter and the de-esser.

#include "filters/core/framework/FilterDescriptor.h"

class TDynamicSettings;
struct TDeEsserSettings;
struct TLimiterSettings;
struct TMultiBandDynamicSettings;

const TFilterDescriptorOf<TDynamicSettings> &DynamicFilterDescriptor();
const TFilterDescriptorOf<TMultiBandDynamicSettings> &MultiBandDynamicFilterDescriptor();
const TFilterDescriptorOf<TLimiterSettings> &LimiterFilterDescriptor();
const TFilterDescriptorOf<TDeEsserSettings> &DeEsserFilterDescriptor();

// The de-esser's job; with ByPass it gives out the input, delayed as the
// result would be (the window's bypass, never stored).
std::unique_ptr<TFilterJob> NewDeEsserJob(const TDeEsserSettings &Settings, bool ByPass);
