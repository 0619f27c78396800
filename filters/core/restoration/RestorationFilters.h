#pragma once
// The descriptors of the restoration filters: click and pop, gap and DC
// offset (repair), the FFT noise filter, the FFT dynamic and the dynamic
// noise reduction (noise).

#include "filters/core/framework/FilterDescriptor.h"

struct TClickFilterSettings;
struct TDCOffsetSettings;
struct TDNRFilterSettings;
struct TFFTDNRFilterSettings;
struct TFFTNoiseFilterSettings;
struct TGapFilterSettings;

const TFilterDescriptorOf<TClickFilterSettings> &ClickFilterDescriptor();
const TFilterDescriptorOf<TGapFilterSettings> &GapFilterDescriptor();
const TFilterDescriptorOf<TDCOffsetSettings> &DCOffsetFilterDescriptor();
const TFilterDescriptorOf<TFFTNoiseFilterSettings> &FFTNoiseFilterDescriptor();
const TFilterDescriptorOf<TFFTDNRFilterSettings> &FFTDNRFilterDescriptor();
const TFilterDescriptorOf<TDNRFilterSettings> &DNRFilterDescriptor();

// The FFT dynamic noise reduction's job; with ByPass it gives out the
// input, delayed as the result would be (the window's bypass, never stored).
std::unique_ptr<TFilterJob> NewFFTDNRJob(const TFFTDNRFilterSettings &Settings, bool ByPass);
