/*
 * Answers which filters exist and where each one is offered, from one constant table that pairs a
 * descriptor function with the filter's uses. Lookups by id, command word or place walk the table
 * row by row, and the ordered lists are derived from the place numbers in it. Real-time processors
 * are built by going from id to descriptor, then to a setup with its profile loaded, and from
 * there to the processor.
 */
#include "filters/core/framework/FilterRegistry.h"

#include "filters/core/dynamics/DynamicFilters.h"
#include "filters/core/effects/EffectsChain.h"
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

// Holds a function instead of a descriptor, so building the table calls none of them; a descriptor
// is fetched when a lookup needs it.
struct TFilterRow {
    TMaker Descriptor;
    TFilterUses Uses;
};

constexpr std::array<const char *, 3> NoWords{};
// Places count from 0, so -1 matches no position when the lists are put in order.
constexpr int None = -1;

template <auto Fn>
const TFilterDescriptor &Of()
{
    return Fn();
}
// The kind is a template argument because TMaker takes no parameters; each kind thus gets a
// function of its own to stand in the table.
template <TBandFilterKind Kind>
const TFilterDescriptor &Band()
{
    return BandFilterDescriptor(Kind);
}

// The filter table's order; a filter joins by its row here. Columns: EDIT
// PROCESS FILTER's word, EFFECT's words and its place in EFFECT 0's order,
// the effects rack's place, the place in the recorder's list, a window.
const std::array<TFilterRow, 22> Filters = {{
    {&Of<ClickFilterDescriptor>, {"DECLICK", NoWords, None, None, None, true}},
    {&Of<GapFilterDescriptor>, {"GAP", NoWords, None, None, None, true}},
    {&Of<DCOffsetFilterDescriptor>, {nullptr, NoWords, None, None, None, true}},
    {&Of<FFTNoiseFilterDescriptor>, {"FFTNOISE", NoWords, None, None, None, true}},
    {&Of<FFTDNRFilterDescriptor>, {"FFTDNR", {"FFTDNR"}, 7, TEffectsChain::FFTDNRFilter, 7, true}},
    {&Of<DNRFilterDescriptor>, {"DNR", NoWords, None, None, None, true}},
    {&Of<Equalizer10FilterDescriptor>, {nullptr, NoWords, None, TEffectsChain::Equalizer10, None, true}},
    {&Of<EqualizerFilterDescriptor>, {"EQUALIZER", {"EQUALIZER"}, 0, TEffectsChain::Equalizer, 0, true}},
    {&Band<TBandFilterKind::LowPass>, {"LOPASS", NoWords, None, None, None, true}},
    {&Band<TBandFilterKind::HighPass>, {"HIPASS", NoWords, None, None, None, true}},
    {&Band<TBandFilterKind::BandPass>, {"BANDPASS", NoWords, None, None, None, true}},
    {&Band<TBandFilterKind::BandStop>, {"BANDSTOP", NoWords, None, None, None, true}},
    {&Of<RumbleFilterDescriptor>, {"RUMBLE", NoWords, None, None, None, true}},
    {&Of<NotchFilterDescriptor>, {"NOTCH", NoWords, None, None, None, true}},
    {&Of<StereoExpanderFilterDescriptor>,
     {"STEREOEXPANDER", {"STEREOEXPANDER"}, 4, TEffectsChain::StereoExpander, 3, true}},
    {&Of<VibratoTremoloFilterDescriptor>,
     {nullptr, {"VIBRATOTREMOLO", "VIBRATO", "TREMOLO"}, 5, TEffectsChain::VibratoTremolo, 4, true}},
    {&Of<DynamicFilterDescriptor>, {"DYNAMIC", {"DYNAMIC"}, 3, TEffectsChain::Dynamic, 5, true}},
    {&Of<MultiBandDynamicFilterDescriptor>, {nullptr, NoWords, None, TEffectsChain::MultiBandDynamic, None, true}},
    {&Of<EchoFilterDescriptor>, {"ECHO", {"ECHO"}, 2, TEffectsChain::Echo, 2, true}},
    {&Of<ReverbFilterDescriptor>, {"REVERB", {"REVERB"}, 1, TEffectsChain::Reverb, 1, true}},
    {&Of<LimiterFilterDescriptor>, {nullptr, {"LIMITER"}, 6, TEffectsChain::Limiter, 6, true}},
    {&Of<DeEsserFilterDescriptor>, {nullptr, NoWords, None, TEffectsChain::DeEsser, None, true}},
}};

// The ids of the rows that have a place in Place's order, in that order.
QStringList IdsInOrder(int TFilterUses::*Place)
{
    // Places must run from 0 without a gap, since the first place no row has ends the list: with
    // no row at 3, those at 4 and above would be lost. If two rows share a place, the later one
    // wins. The Dynamic row has 3 for EFFECT and 5 for the recorder, so it comes fourth in one
    // list and sixth in the other.
    QStringList ids;
    for (int place = 0;; ++place) {
        const TFilterRow *found = nullptr;
        for (const TFilterRow &row : Filters)
            if (row.Uses.*Place == place)
                found = &row;
        if (!found)
            return ids;
        ids << found->Descriptor().Id();
    }
}

} // namespace

int FilterDescriptorCount()
{
    return int(Filters.size());
}

const TFilterDescriptor &FilterDescriptorAt(int Index)
{
    // An index outside the table throws std::out_of_range; a negative one turns into a huge size_t
    // and throws as well.
    return Filters.at(size_t(Index)).Descriptor();
}

const TFilterUses &FilterUsesAt(int Index)
{
    return Filters.at(size_t(Index)).Uses;
}

int FilterDescriptorIndex(const QString &Id)
{
    if (Id.isEmpty())
        return -1;
    for (size_t i = 0; i < Filters.size(); ++i)
        if (Filters[i].Descriptor().Id().compare(Id, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFilterDescriptor *FindFilterDescriptor(const QString &Id)
{
    const int index = FilterDescriptorIndex(Id);
    // The caller does not own the result; null means an empty or unknown id.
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
    // The profile has to be loaded before NewRealTime, so that the processor is made from a setup
    // that already has its settings. The setup is destroyed on return, so the processor must not
    // depend on it afterwards.
    setup->LoadProfile(QString());
    std::unique_ptr<TRealTimeProcessor> processor = setup->NewRealTime();
    // NewRealTime may give nothing, and that null is passed on to the caller.
    if (processor) {
        processor->SetFrequency(Frequency);
        processor->SetStereo(Stereo);
    }
    return processor;
}

QString FilterIdOfProcessWord(const QString &Word)
{
    // Rows without a word are skipped before the comparison, which is case-sensitive: "GAP" finds
    // its filter, "gap" gives an empty string.
    for (const TFilterRow &row : Filters)
        if (row.Uses.ProcessWord && Word == QLatin1String(row.Uses.ProcessWord))
            return row.Descriptor().Id();
    return QString();
}

QString FilterIdOfEffectWord(const QString &Word)
{
    for (const TFilterRow &row : Filters)
        for (const char *word : row.Uses.EffectWords)
            if (word && Word == QLatin1String(word))
                return row.Descriptor().Id();
    return QString();
}

QStringList RecorderFilterIds()
{
    return IdsInOrder(&TFilterUses::RecorderPlace);
}

QStringList RemoteEffectIds()
{
    return IdsInOrder(&TFilterUses::EffectPlace);
}

QString RackPlaceFilterId(int Place)
{
    for (const TFilterRow &row : Filters)
        if (Place >= 0 && row.Uses.RackPlace == Place)
            return row.Descriptor().Id();
    return QString();
}

int FilterRackPlace(const QString &Id)
{
    for (const TFilterRow &row : Filters)
        if (row.Uses.RackPlace >= 0 && Id == QLatin1String(row.Descriptor().IdLatin1()))
            return row.Uses.RackPlace;
    return -1;
}
