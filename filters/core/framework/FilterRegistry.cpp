#include "filters/core/framework/FilterRegistry.h"

#include "filters/core/dynamics/DynamicFilters.h"
#include "filters/core/effects/EffectFilters.h"
#include "filters/core/equalizers/BandFilterSettings.h"
#include "filters/core/equalizers/EqualizerFilters.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/restoration/RestorationFilters.h"

#include <array>
#include <memory>

namespace {

using TMaker = const TFilterDescriptor &(*)();

// The filter table's order; a filter joins by its row here.
const std::array<TMaker, 22> Filters = {{
    []() -> const TFilterDescriptor & { return ClickFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return GapFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return DCOffsetFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return FFTNoiseFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return FFTDNRFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return DNRFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return Equalizer10FilterDescriptor(); },
    []() -> const TFilterDescriptor & { return EqualizerFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return BandFilterDescriptor(TBandFilterKind::LowPass); },
    []() -> const TFilterDescriptor & { return BandFilterDescriptor(TBandFilterKind::HighPass); },
    []() -> const TFilterDescriptor & { return BandFilterDescriptor(TBandFilterKind::BandPass); },
    []() -> const TFilterDescriptor & { return BandFilterDescriptor(TBandFilterKind::BandStop); },
    []() -> const TFilterDescriptor & { return RumbleFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return NotchFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return StereoExpanderFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return VibratoTremoloFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return DynamicFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return MultiBandDynamicFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return EchoFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return ReverbFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return LimiterFilterDescriptor(); },
    []() -> const TFilterDescriptor & { return DeEsserFilterDescriptor(); },
}};

} // namespace

int FilterDescriptorCount()
{
    return int(Filters.size());
}

const TFilterDescriptor &FilterDescriptorAt(int Index)
{
    return Filters.at(size_t(Index))();
}

int FilterDescriptorIndex(const QString &Id)
{
    if (Id.isEmpty())
        return -1;
    for (size_t i = 0; i < Filters.size(); ++i)
        if (Filters[i]().Id().compare(Id, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFilterDescriptor *FindFilterDescriptor(const QString &Id)
{
    const int index = FilterDescriptorIndex(Id);
    return index < 0 ? nullptr : &FilterDescriptorAt(index);
}

std::unique_ptr<TRealTimeProcessor> NewRealTimeFilter(const QString &Id, int Frequency, bool Stereo)
{
    const TFilterDescriptor *descriptor = FindFilterDescriptor(Id);
    return descriptor ? NewStoredRealTime(*descriptor, Frequency, Stereo) : nullptr;
}

std::unique_ptr<TRealTimeProcessor> NewStoredRealTime(const TFilterDescriptor &Descriptor, int Frequency, bool Stereo)
{
    if (!Descriptor.RealTime())
        return nullptr;
    const std::unique_ptr<TFilterSetup> setup = Descriptor.NewSetup();
    setup->LoadProfile(QString());
    std::unique_ptr<TRealTimeProcessor> processor = setup->NewRealTime();
    if (processor) {
        processor->SetFrequency(Frequency);
        processor->SetStereo(Stereo);
    }
    return processor;
}
