/*
 * Ties filter ids to their forms and display names through one fixed table and a text file. Forms
 * are found by display name: CreateFilterFormById turns the id into its text, and
 * CreateBuiltInFilterForm compares that with the text of each row's id. Both steps use the same
 * text resource, so the two texts come from the same language. An id without a text therefore
 * creates no form.
 */
#include "filters/framework/forms/KlsFilter.h"

#include "filters/equalizers/forms/KlsFilterBandPass.h"
#include "filters/equalizers/forms/KlsFilterEqualizer.h"
#include "filters/equalizers/forms/KlsFilterEqualizer10.h"
#include "filters/equalizers/forms/KlsFilterNotch.h"
#include "filters/equalizers/forms/KlsFilterRumpel.h"
#include "filters/restoration/forms/KlsFilterClick.h"
#include "filters/restoration/forms/KlsFilterDCOffset.h"
#include "filters/restoration/forms/KlsFilterDNR.h"
#include "filters/restoration/forms/KlsFilterFFTNoise.h"
#include "filters/restoration/forms/KlsFilterGap.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/text/Txtrsc.h"

#include <array>

namespace {

// Each instance is a plain function with the same signature, so the table can hold makers of
// different form classes. The class needs a constructor that takes the owner.
template <class TForm>
TFilterForm *Make(QWidget *Owner)
{
    return new TForm(Owner);
}

// A filter joins by giving its row the maker of its form.
const std::array<TFilterDef, 22> Filters = {{
    {1, "fiClickPop", 1, &Make<TClickFilter>},
    {1, "fiGap", 2, &Make<TGapFilterForm>},
    {1, "fiDCOffs", 3, &Make<TDCOffsetFilter>},
    {2, "fiFFTNoise", 4, &Make<TFFTNoiseFilterForm>},
    {2, "fiFFTDNR", 5, nullptr},
    {2, "fiDNR", 6, &Make<TDNRFilter>},
    {3, "fiEqu10", 7, &Make<TEqualizerFilter10>},
    {3, "fiEqu", 8, &Make<TEqualizerFilter>},
    {3, "fiLoPass", 9, &Make<TLopassFilter>},
    {3, "fiHiPass", 10, &Make<THipassFilter>},
    {3, "fiBandPass", 11, &Make<TBandpassFilter>},
    {3, "fiBandStop", 12, &Make<TBandstopFilter>},
    {3, "fiRumpel", 13, &Make<TRumpelFilter>},
    {3, "fiNotch", 14, &Make<TNotchFilterForm>},
    {4, "fiStereoExpander", 15, nullptr},
    {4, "fiVibratoTremolo", 16, nullptr},
    {4, "fiDynamic", 17, nullptr},
    {4, "fiMultiBandDynamic", 18, nullptr},
    {4, "fiEcho", 19, nullptr},
    {4, "fiReverb", 20, nullptr},
    {4, "fiLimiter", 21, nullptr},
    {4, "fiDeEsser", 22, nullptr},
}};

// A missing text comes back as a "?(" placeholder.
QString UsableText(const QString &Text)
{
    // Any text that begins with "?" counts as missing and becomes empty, a name that
    // CreateBuiltInFilterForm rejects.
    return Text.startsWith(QLatin1Char('?')) ? QString() : Text;
}

void OpenFilterTexts(TTxtRsc &Texts)
{
    Texts.SetLanguage(GetProgramLanguage());
    Texts.SetFileName(ProgramFolder() + QStringLiteral("klsfilter.txr"));
}

} // namespace

int BuiltInFilterCount()
{
    return int(Filters.size());
}

const TFilterDef &BuiltInFilter(int Index)
{
    // An index out of range throws std::out_of_range; a negative one does too, as the cast turns
    // it into a huge value.
    return Filters.at(size_t(Index));
}

QString GetFilterText(const QString &Key)
{
    // A new resource for each call takes the program language as it is at that moment.
    TTxtRsc texts;
    OpenFilterTexts(texts);
    return UsableText(texts.GetText(Key));
}

TFilterForm *CreateBuiltInFilterForm(QWidget *Owner, const TTxtRsc &TextResource, const QString &Name)
{
    // Without texts every id would read as empty and the first filter would
    // answer for any name.
    if (Name.isEmpty())
        return nullptr;
    for (const TFilterDef &filter : Filters) {
        // The first row with this text decides. If it has no maker the result is null, and later
        // rows with the same text are not tried.
        if (UsableText(TextResource.GetText(QLatin1String(filter.Id))) == Name)
            return filter.Make ? filter.Make(Owner) : nullptr;
    }
    return nullptr;
}

TFilterForm *CreateFilterFormById(QWidget *Owner, const QString &Id)
{
    TTxtRsc texts;
    OpenFilterTexts(texts);
    return CreateBuiltInFilterForm(Owner, texts, UsableText(texts.GetText(Id)));
}
