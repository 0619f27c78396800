// The built-in filter table: creating a filter form by its id, through its
// display name in the program's text file, with the filter's stored
// settings; ids that are unknown or whose form does not exist yet; and a
// text file without the names.
#include "filters/forms/framework/KlsFilter.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/dynamics/KlsFilterDeEsser.h"
#include "filters/forms/dynamics/KlsFilterDynamic.h"
#include "filters/forms/dynamics/KlsFilterLimiter.h"
#include "filters/forms/dynamics/KlsFilterMultiBandDynamic.h"
#include "filters/forms/effects/KlsFilterEcho.h"
#include "filters/forms/effects/KlsFilterReverb.h"
#include "filters/forms/effects/KlsFilterStereoExpander.h"
#include "filters/forms/effects/KlsFilterVibratoTremolo.h"
#include "filters/forms/equalizers/KlsFilterBandPass.h"
#include "filters/forms/equalizers/KlsFilterEqualizer.h"
#include "filters/forms/equalizers/KlsFilterEqualizer10.h"
#include "filters/forms/equalizers/KlsFilterNotch.h"
#include "filters/forms/equalizers/KlsFilterRumble.h"
#include "filters/forms/restoration/KlsFilterClick.h"
#include "filters/forms/restoration/KlsFilterDCOffset.h"
#include "filters/forms/restoration/KlsFilterDNR.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"
#include "filters/forms/restoration/KlsFilterFFTNoise.h"
#include "filters/forms/restoration/KlsFilterGap.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/core/text/Txtrsc.h"

#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using doctest::DocTest;

namespace {

// Forms are made through CreateFilterFormById, CreateBuiltInFilterForm or a row's own Make, and
// the result is judged by its dynamic type, its descriptor or its stored settings. The registry
// tests walk the rows by index and read the names straight from klsfilter.txr, while the later
// ones use literal ids and names that must not match. Forms arrive as raw pointers parented to
// FOwner, and the tests put each one they expect into a unique_ptr. It is destroyed at the end of
// its scope, before the fixture's FOwner, so Qt takes it off the owner's child list and it is not
// deleted twice.
class FilterTable : public DocTest {
protected:
    filtertest::TSettingsFolder FSettings;
    QWidget FOwner;
};

TEST_F(FilterTable, EveryIdHasOneRowAndADisplayNameInBothLanguages)
{
    // One set of names per language: the same word may serve in both languages, but not for two
    // filters within one.
    QSet<QString> ids, names[2];
    for (int i = 0; i < BuiltInFilterCount(); ++i) {
        const TFilterDef &filter = BuiltInFilter(i);
        // Kind counts from 1 while rows count from 0, so row 0 must hold Kind 1 and row 21 Kind
        // 22. Moving or inserting a row without renumbering fails here.
        EXPECT_EQ(filter.Kind, i + 1) << filter.Id;
        ids.insert(QLatin1String(filter.Id));
        for (int language = 0; language < 2; ++language) {
            TTxtRsc texts;
            texts.SetLanguage(language);
            texts.SetFileName(ProgramFolder() + QStringLiteral("klsfilter.txr"));
            const QString name = texts.GetText(QLatin1String(filter.Id));
            // A leading question mark is taken as the sign that the text file has no entry for
            // this id in this language.
            EXPECT_FALSE(name.startsWith(QLatin1Char('?'))) << filter.Id << " language " << language;
            names[language].insert(name);
        }
    }
    // The count is fixed on purpose of the check: a filter added to the table needs this number
    // and the three set sizes below raised together. A set drops duplicates, so two rows sharing
    // an id would leave 21 entries instead of 22.
    EXPECT_EQ(BuiltInFilterCount(), 22);
    EXPECT_EQ(ids.size(), 22);
    // A name two filters shared would always create the first of them.
    EXPECT_EQ(names[0].size(), 22);
    EXPECT_EQ(names[1].size(), 22);
}

// Every filter of the registry that has a window opens its own, by id and
// by its row: the window runs the descriptor the registry holds there.
TEST_F(FilterTable, EveryFilterOpensTheWindowOfItsOwnDescriptor)
{
    // The loop uses one index for both tables, so unequal lengths must stop the test before a row
    // is read that one of them lacks.
    ASSERT_EQ(BuiltInFilterCount(), FilterDescriptorCount());
    for (int i = 0; i < FilterDescriptorCount(); ++i) {
        const TFilterDescriptor &descriptor = FilterDescriptorAt(i);
        SCOPED_TRACE(descriptor.IdLatin1());
        EXPECT_EQ(BuiltInFilter(i).Id, descriptor.IdLatin1());
        ASSERT_TRUE(FilterUsesAt(i).HasWindow);
        std::unique_ptr<TFilterForm> byId(CreateFilterFormById(&FOwner, descriptor.Id()));
        ASSERT_NE(byId, nullptr);
        // The addresses are compared, not the contents: the window has to hold the registry's own
        // descriptor object, and an equal copy would fail.
        EXPECT_EQ(byId->Descriptor(), &descriptor);
        ASSERT_NE(BuiltInFilter(i).Make, nullptr);
        // Make bypasses the lookup by id, so a row wired to another filter's constructor shows up
        // here even if the lookup itself is right.
        std::unique_ptr<TFilterForm> byRow(BuiltInFilter(i).Make(&FOwner));
        EXPECT_EQ(byRow->Descriptor(), &descriptor);
    }
}

TEST_F(FilterTable, TheDCOffsetFilterComesWithItsStoredSettingsInEitherLanguage)
{
    // The ini is written before a form exists, because the form is expected to come out of its
    // creation with the stored value already in the spin edit.
    ASSERT_TRUE(FSettings.WriteIni("[DCOffsetFilter]\nFrequency=35\n"));
    for (int language : {0, 1}) {
        // The lookup goes from the id through a display name, which changes with the language, so
        // the id is resolved afresh under each one. Both rounds must find the same filter and the
        // same 35.
        SetProgramLanguage(language);
        std::unique_ptr<TFilterForm> form(CreateFilterFormById(&FOwner, QStringLiteral("fiDCOffs")));
        auto *dc = dynamic_cast<TDCOffsetFilter *>(form.get());
        // An assertion rather than an expectation, since dc is dereferenced on the next line.
        ASSERT_NE(dc, nullptr) << "language " << language;
        EXPECT_EQ(dc->sedFrequency->Value(), 35);
        EXPECT_EQ(form->parent(), &FOwner);
    }
}

TEST_F(FilterTable, TheRestorationFiltersComeAsTheirOwnForms)
{
    // A dynamic_cast of a null pointer is null again, so the one check catches both a form that
    // was not created and a form of the wrong class.
    std::unique_ptr<TFilterForm> click(CreateFilterFormById(&FOwner, QStringLiteral("fiClickPop")));
    EXPECT_NE(dynamic_cast<TClickFilter *>(click.get()), nullptr);
    std::unique_ptr<TFilterForm> gap(CreateFilterFormById(&FOwner, QStringLiteral("fiGap")));
    EXPECT_NE(dynamic_cast<TGapFilterForm *>(gap.get()), nullptr);
    std::unique_ptr<TFilterForm> noise(CreateFilterFormById(&FOwner, QStringLiteral("fiFFTNoise")));
    EXPECT_NE(dynamic_cast<TFFTNoiseFilterForm *>(noise.get()), nullptr);
    // These four ids share the class TBandpassFilter, so the type alone cannot tell them apart.
    // Kind() shows that each id also got its own variant.
    struct Band {
        const char *id;
        TBandFilterKind kind;
    } bands[] = {{"fiLoPass", TBandFilterKind::LowPass},
                 {"fiHiPass", TBandFilterKind::HighPass},
                 {"fiBandPass", TBandFilterKind::BandPass},
                 {"fiBandStop", TBandFilterKind::BandStop}};
    for (const Band &b : bands) {
        std::unique_ptr<TFilterForm> form(CreateFilterFormById(&FOwner, QLatin1String(b.id)));
        auto *band = dynamic_cast<TBandpassFilter *>(form.get());
        ASSERT_NE(band, nullptr) << b.id;
        EXPECT_EQ(band->Kind(), b.kind) << b.id;
    }
    std::unique_ptr<TFilterForm> rumble(CreateFilterFormById(&FOwner, QStringLiteral("fiRumpel")));
    EXPECT_NE(dynamic_cast<TRumbleFilterForm *>(rumble.get()), nullptr);
    std::unique_ptr<TFilterForm> notch(CreateFilterFormById(&FOwner, QStringLiteral("fiNotch")));
    EXPECT_NE(dynamic_cast<TNotchFilterForm *>(notch.get()), nullptr);
    std::unique_ptr<TFilterForm> dnr(CreateFilterFormById(&FOwner, QStringLiteral("fiDNR")));
    EXPECT_NE(dynamic_cast<TDNRFilter *>(dnr.get()), nullptr);
    std::unique_ptr<TFilterForm> fftDnr(CreateFilterFormById(&FOwner, QStringLiteral("fiFFTDNR")));
    EXPECT_NE(dynamic_cast<TFFTDNRFilterForm *>(fftDnr.get()), nullptr);
}

TEST_F(FilterTable, TheEqualizersComeAsTheirOwnForms)
{
    std::unique_ptr<TFilterForm> equ10(CreateFilterFormById(&FOwner, QStringLiteral("fiEqu10")));
    EXPECT_NE(dynamic_cast<TEqualizerFilter10 *>(equ10.get()), nullptr);
    // The section name is where the two equalizers' settings part: were it the same for both, each
    // would overwrite the other's values in the ini.
    EXPECT_EQ(equ10->GetSectionName(), QStringLiteral("Equalizer10"));
    std::unique_ptr<TFilterForm> equ(CreateFilterFormById(&FOwner, QStringLiteral("fiEqu")));
    EXPECT_NE(dynamic_cast<TEqualizerFilter *>(equ.get()), nullptr);
    EXPECT_EQ(equ->GetSectionName(), QStringLiteral("Equalizer"));
}

TEST_F(FilterTable, TheEffectsComeAsTheirOwnForms)
{
    // Returns an owning pointer, so each form below lives until the end of the test and all of
    // them exist side by side under FOwner.
    const auto make = [this](const char *Id) {
        return std::unique_ptr<TFilterForm>(CreateFilterFormById(&FOwner, QLatin1String(Id)));
    };
    auto expander = make("fiStereoExpander");
    EXPECT_NE(dynamic_cast<TStereoExpanderFilter *>(expander.get()), nullptr);
    // The cast above would also accept a class derived from TStereoExpanderFilter, so the
    // real-time form is ruled out separately.
    EXPECT_EQ(dynamic_cast<TStereoExpanderRealTime *>(expander.get()), nullptr) << "the offline one";
    auto vibrato = make("fiVibratoTremolo");
    EXPECT_NE(dynamic_cast<TVibratoTremoloFilterForm *>(vibrato.get()), nullptr);
    auto dynamics = make("fiDynamic");
    EXPECT_NE(dynamic_cast<TKlsDynamicFilterForm *>(dynamics.get()), nullptr);
    auto echo = make("fiEcho");
    EXPECT_NE(dynamic_cast<TKlsEchoFilterForm *>(echo.get()), nullptr);
    auto reverb = make("fiReverb");
    EXPECT_NE(dynamic_cast<TKlsReverbFilterForm *>(reverb.get()), nullptr);
    auto multiband = make("fiMultiBandDynamic");
    EXPECT_NE(dynamic_cast<TKlsMultiBandDynamicFilterForm *>(multiband.get()), nullptr);
    auto limiter = make("fiLimiter");
    EXPECT_NE(dynamic_cast<TLimiterFilterForm *>(limiter.get()), nullptr);
    auto deesser = make("fiDeEsser");
    EXPECT_NE(dynamic_cast<TDeEsserFilterForm *>(deesser.get()), nullptr);
}

TEST_F(FilterTable, IdsThatAreNoFilterGiveNone)
{
    struct Case {
        const char *id;
        const char *why;
    } cases[] = {
        {"fiNoSuchFilter", "not listed"},
        {"", "empty"},
        {"caRepair", "a category, not a filter"},
    };
    // Nothing is owned when the lookup fails, so the plain null pointer can be compared without a
    // unique_ptr.
    for (const Case &c : cases)
        EXPECT_EQ(CreateFilterFormById(&FOwner, QLatin1String(c.id)), nullptr) << c.id << ": " << c.why;
}

TEST_F(FilterTable, ATextFileWithoutNamesCreatesNothing)
{
    // Without the names every id reads the same, so a lookup must not fall
    // on the first filter of the table.
    TTxtRsc none;
    none.SetLanguage(1);
    // The file does not exist, yet the object stays usable: the calls below pass it on and ask it
    // for a text.
    none.SetFileName(ProgramFolder() + QStringLiteral("no-such-file.txr"));
    EXPECT_EQ(CreateBuiltInFilterForm(&FOwner, none, QString()), nullptr);
    // The name passed here is whatever the nameless file returns for a real id. A plain comparison
    // of names would match it against row 0, whose name reads the same.
    EXPECT_EQ(CreateBuiltInFilterForm(&FOwner, none, none.GetText(QStringLiteral("fiDCOffs"))), nullptr);

    TTxtRsc english;
    english.SetLanguage(1);
    english.SetFileName(ProgramFolder() + QStringLiteral("klsfilter.txr"));
    // The counterpart with a readable file: the same function finds the filter by its English
    // name, so the null results above come from the lacking names and not from the call.
    std::unique_ptr<TFilterForm> byName(CreateBuiltInFilterForm(&FOwner, english, QStringLiteral("DC offset")));
    EXPECT_NE(dynamic_cast<TDCOffsetFilter *>(byName.get()), nullptr);
    // GetFilterText answers an unknown id with an empty string, unlike the marked text that
    // TTxtRsc::GetText is checked for in the first test.
    EXPECT_EQ(GetFilterText(QStringLiteral("fiNoSuchFilter")), QString());
}

} // namespace
