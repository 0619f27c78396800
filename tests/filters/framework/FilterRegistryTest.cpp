// The registry's rows against the lists its users kept by hand before they
// read them from it: the remote control's words, the effects rack's places,
// the recorder's filter list and EFFECT 0's order. The expected values are
// those lists, written out here.
#include "filters/core/effects/EffectsChain.h"
#include "filters/core/effects/EffectsRackEngines.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"

#include <QSet>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TWords = std::vector<std::pair<const char *, const char *>>;

// A QStringList compares by length and order as well as content, so one EXPECT_EQ against the
// result catches a missing, extra or moved id.
QStringList Ids(std::initializer_list<const char *> Names)
{
    QStringList ids;
    for (const char *name : Names)
        ids << QLatin1String(name);
    return ids;
}

// Looks up the expected words first, then counts the words in the registry's rows, then tries
// strings that must find nothing. The lookups alone would not notice a word added to a row.
TEST(FilterRegistry, TheRemoteWordsNameTheFiltersTheyAlwaysNamed)
{
    const TWords process = {
        {"DECLICK", "fiClickPop"}, {"GAP", "fiGap"},       {"FFTNOISE", "fiFFTNoise"},
        {"FFTDNR", "fiFFTDNR"},    {"DNR", "fiDNR"},       {"EQUALIZER", "fiEqu"},
        {"LOPASS", "fiLoPass"},    {"HIPASS", "fiHiPass"}, {"BANDPASS", "fiBandPass"},
        {"BANDSTOP", "fiBandStop"}, {"RUMBLE", "fiRumpel"}, {"NOTCH", "fiNotch"},
        {"STEREOEXPANDER", "fiStereoExpander"}, {"DYNAMIC", "fiDynamic"}, {"ECHO", "fiEcho"},
        {"REVERB", "fiReverb"},
    };
    // Ten words for eight filters: VIBRATO, TREMOLO and VIBRATOTREMOLO all lead to
    // fiVibratoTremolo, so a filter's row must be able to hold several effect words.
    const TWords effect = {
        {"FFTDNR", "fiFFTDNR"},     {"EQUALIZER", "fiEqu"},
        {"REVERB", "fiReverb"},     {"ECHO", "fiEcho"},
        {"DYNAMIC", "fiDynamic"},   {"STEREOEXPANDER", "fiStereoExpander"},
        {"VIBRATO", "fiVibratoTremolo"}, {"TREMOLO", "fiVibratoTremolo"},
        {"VIBRATOTREMOLO", "fiVibratoTremolo"}, {"LIMITER", "fiLimiter"},
    };
    for (const auto &[word, id] : process) {
        EXPECT_EQ(FilterIdOfProcessWord(QLatin1String(word)), QLatin1String(id)) << word;
        // A word may map to the right text and still lead nowhere; the id must also belong to a
        // registered filter.
        EXPECT_NE(FindFilterDescriptor(QLatin1String(id)), nullptr) << id;
    }
    for (const auto &[word, id] : effect) {
        EXPECT_EQ(FilterIdOfEffectWord(QLatin1String(word)), QLatin1String(id)) << word;
        EXPECT_NE(FindFilterDescriptor(QLatin1String(id)), nullptr) << id;
    }
    // No row names a word beyond these.
    int processWords = 0, effectWords = 0;
    // A row has at most one process word but a set of effect word slots, where null marks an
    // unused one. Each comparison adds 0 or 1 to its count.
    for (int i = 0; i < FilterDescriptorCount(); ++i) {
        processWords += FilterUsesAt(i).ProcessWord != nullptr;
        for (const char *word : FilterUsesAt(i).EffectWords)
            effectWords += word != nullptr;
    }
    // The loops above found each expected word, so an equal count leaves no room for another. A
    // seventeenth process word, or one of the sixteen repeated in a second row, would fail here.
    EXPECT_EQ(processWords, int(process.size()));
    EXPECT_EQ(effectWords, int(effect.size()));

    struct Case {
        const char *word;
        const char *why;
    } none[] = {
        {"", "empty"},
        {"notch", "the words are upper case"},
        {"LIMITER", "EDIT PROCESS FILTER never named the limiter"},
        {"fiNotch", "an id is no word"},
    };
    // An unknown word gives an empty string. QString compares null and empty as equal, so callers
    // should test for emptiness and not rely on which of the two comes back.
    for (const Case &c : none)
        EXPECT_EQ(FilterIdOfProcessWord(QLatin1String(c.word)), QString()) << c.word << ": " << c.why;
    EXPECT_EQ(FilterIdOfEffectWord(QStringLiteral("NOTCH")), QString()) << "no effect of the rack";
    EXPECT_EQ(FilterIdOfEffectWord(QStringLiteral("0")), QString());
}

TEST(FilterRegistry, TheRealTimeListsKeepTheirOrder)
{
    // The two lists hold the same eight ids in different orders: here fiDynamic follows
    // fiVibratoTremolo, in the remote's list it comes before fiStereoExpander. Neither list can
    // stand in for the other.
    EXPECT_EQ(RecorderFilterIds(), Ids({"fiEqu", "fiReverb", "fiEcho", "fiStereoExpander", "fiVibratoTremolo",
                                        "fiDynamic", "fiLimiter", "fiFFTDNR"}));
    EXPECT_EQ(RemoteEffectIds(), Ids({"fiEqu", "fiReverb", "fiEcho", "fiDynamic", "fiStereoExpander",
                                      "fiVibratoTremolo", "fiLimiter", "fiFFTDNR"}));
    // Every filter EFFECT switches has a place in the rack.
    for (const QString &id : RemoteEffectIds())
        EXPECT_GE(FilterRackPlace(id), 0) << id.toStdString();
}

TEST(FilterRegistry, EachRackPlaceRunsItsFilter)
{
    const std::pair<int, const char *> places[] = {
        {TEffectsChain::Equalizer10, "fiEqu10"},
        {TEffectsChain::Equalizer, "fiEqu"},
        {TEffectsChain::Reverb, "fiReverb"},
        {TEffectsChain::Echo, "fiEcho"},
        {TEffectsChain::StereoExpander, "fiStereoExpander"},
        {TEffectsChain::VibratoTremolo, "fiVibratoTremolo"},
        {TEffectsChain::Dynamic, "fiDynamic"},
        {TEffectsChain::MultiBandDynamic, "fiMultiBandDynamic"},
        {TEffectsChain::Limiter, "fiLimiter"},
        {TEffectsChain::DeEsser, "fiDeEsser"},
        {TEffectsChain::FFTDNRFilter, "fiFFTDNR"},
    };
    // A place added to the rack without a row here stops the test before the loop, so the table
    // cannot silently fall behind.
    ASSERT_EQ(std::size(places), size_t(TEffectsChain::ItemCount));
    for (const auto &[place, id] : places) {
        EXPECT_EQ(RackPlaceFilterId(place), QLatin1String(id)) << place;
        // The way back from id to place must agree with the way forward, which makes the mapping
        // one to one over all places.
        EXPECT_EQ(EffectsRackPlaceOf(QLatin1String(id)), place) << id;
    }
    // -1 and ItemCount are the nearest values outside the valid places 0 to ItemCount - 1; both
    // must give an empty id.
    EXPECT_EQ(RackPlaceFilterId(-1), QString());
    EXPECT_EQ(RackPlaceFilterId(TEffectsChain::ItemCount), QString());
    EXPECT_EQ(EffectsRackPlaceOf(QStringLiteral("fiNotch")), -1) << "registered, not in the rack";
    // The registry's own lookup accepts ids in any case, but this one does not, so an id must be
    // passed here in its registered spelling.
    EXPECT_EQ(EffectsRackPlaceOf(QStringLiteral("fiequ")), -1) << "the rack's ids are exact";
    EXPECT_EQ(EffectsRackPlaceOf(QString()), -1);
}

// Everything the live chains run really runs in real time.
TEST(FilterRegistry, WhatTheLiveChainsRunRunsInRealTime)
{
    // The sources overlap, and the set keeps each id once. The rack adds fiEqu10,
    // fiMultiBandDynamic and fiDeEsser to the eight ids of the lists.
    QSet<QString> live;
    for (const QString &id : RecorderFilterIds() + RemoteEffectIds())
        live.insert(id);
    for (int place = 0; place < TEffectsChain::ItemCount; ++place)
        live.insert(RackPlaceFilterId(place));
    for (const QString &id : live) {
        const TFilterDescriptor *descriptor = FindFilterDescriptor(id);
        // Must be an ASSERT, as the next line dereferences the pointer.
        ASSERT_NE(descriptor, nullptr) << id.toStdString();
        EXPECT_TRUE(descriptor->RealTime()) << id.toStdString();
    }
}

} // namespace
