/*
 * Turns filter ids, display names, list indexes and plug-in paths into filter forms. The built-in
 * table is put together once, from the registry's descriptors and the form makers held here;
 * plug-ins are asked for from the plug-in list on each call, and PluginKinds holds the makers of
 * the kinds registered by prefix. A lookup by name tries the plug-ins first, then the built-in
 * filters through their texts. Plug-in forms go through LoadedForm, so a caller gets a loaded form
 * or nullptr.
 */
#include "filters/forms/framework/KlsFilter.h"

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
#include "filters/core/dynamics/DynamicFilters.h"
#include "filters/core/effects/EffectFilters.h"
#include "filters/core/equalizers/BandFilterSettings.h"
#include "filters/core/equalizers/EqualizerFilters.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "filters/core/restoration/RestorationFilters.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "filters/forms/restoration/KlsFilterClick.h"
#include "filters/forms/restoration/KlsFilterDCOffset.h"
#include "filters/forms/restoration/KlsFilterDNR.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"
#include "filters/forms/restoration/KlsFilterFFTNoise.h"
#include "filters/forms/restoration/KlsFilterGap.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"

#include <QFileInfo>
#include <QListWidget>

#include <map>
#include <memory>

namespace {

// Gives every form class a plain function of the same type, so that one table can hold them all;
// TForm must be constructible from the owner alone.
template <class TForm>
TFilterForm *Make(QWidget *Owner)
{
    return new TForm(Owner);
}

// The window of each built-in filter, by its descriptor; which filters have
// one and their order are the registry's alone (FilterRegistry.h).
struct TFormRow {
    const TFilterDescriptor &Descriptor;
    TFilterFormMaker Make;
};

// Matches by the descriptor's address, not its id, so the functions named here and the registry
// must hand out the same objects; a copy would find no row. The rows keep references, so the
// descriptors must also live as long as the program uses the table.
TFilterFormMaker FormOf(const TFilterDescriptor &Descriptor)
{
    static const TFormRow rows[] = {
        {ClickFilterDescriptor(), &Make<TClickFilter>},
        {GapFilterDescriptor(), &Make<TGapFilterForm>},
        {DCOffsetFilterDescriptor(), &Make<TDCOffsetFilter>},
        {FFTNoiseFilterDescriptor(), &Make<TFFTNoiseFilterForm>},
        {FFTDNRFilterDescriptor(), &Make<TFFTDNRFilterForm>},
        {DNRFilterDescriptor(), &Make<TDNRFilter>},
        {Equalizer10FilterDescriptor(), &Make<TEqualizerFilter10>},
        {EqualizerFilterDescriptor(), &Make<TEqualizerFilter>},
        {BandFilterDescriptor(TBandFilterKind::LowPass), &Make<TLopassFilter>},
        {BandFilterDescriptor(TBandFilterKind::HighPass), &Make<THipassFilter>},
        {BandFilterDescriptor(TBandFilterKind::BandPass), &Make<TBandpassFilter>},
        {BandFilterDescriptor(TBandFilterKind::BandStop), &Make<TBandstopFilter>},
        {RumbleFilterDescriptor(), &Make<TRumbleFilterForm>},
        {NotchFilterDescriptor(), &Make<TNotchFilterForm>},
        {StereoExpanderFilterDescriptor(), &Make<TStereoExpanderFilter>},
        {VibratoTremoloFilterDescriptor(), &Make<TVibratoTremoloFilterForm>},
        {DynamicFilterDescriptor(), &Make<TKlsDynamicFilterForm>},
        {MultiBandDynamicFilterDescriptor(), &Make<TKlsMultiBandDynamicFilterForm>},
        {EchoFilterDescriptor(), &Make<TKlsEchoFilterForm>},
        {ReverbFilterDescriptor(), &Make<TKlsReverbFilterForm>},
        {LimiterFilterDescriptor(), &Make<TLimiterFilterForm>},
        {DeEsserFilterDescriptor(), &Make<TDeEsserFilterForm>},
    };
    for (const TFormRow &row : rows)
        if (&row.Descriptor == &Descriptor)
            return row.Make;
    return nullptr;
}

// Built on the first call and kept. Rows stand in registry order, so a registry index is also an
// index here, and the third field is that index plus one. The id pointers are stored as they are,
// not copied. A filter without a window gets a null maker.
const std::vector<TFilterDef> &Filters()
{
    static const std::vector<TFilterDef> filters = [] {
        std::vector<TFilterDef> rows;
        for (int i = 0; i < FilterDescriptorCount(); ++i) {
            const TFilterDescriptor &d = FilterDescriptorAt(i);
            rows.push_back({int(d.Category()), d.IdLatin1(), i + 1, FilterUsesAt(i).HasWindow ? FormOf(d) : nullptr});
        }
        return rows;
    }();
    return filters;
}

// A missing text comes back as a "?(" placeholder.
QString UsableText(const QString &Text)
{
    // Just the first character is tested, so any text that begins with a question mark counts as
    // missing.
    return Text.startsWith(QLatin1Char('?')) ? QString() : Text;
}

void OpenFilterTexts(TTxtRsc &Texts)
{
    Texts.SetLanguage(GetProgramLanguage());
    Texts.SetFileName(ProgramFolder() + QStringLiteral("klsfilter.txr"));
}

// In the order of the category numbers, which start at 1: category 3 reads entry 2, "caFrequency".
const char *const CategoryKeys[FilterCategoryCount] = {"caRepair", "caNoise", "caFrequency", "caEffect", "caPlugin"};

// The form makers of other plug-in kinds, by upper-case prefix.
std::map<QString, TPluginFormMaker> &PluginKinds()
{
    static std::map<QString, TPluginFormMaker> kinds;
    return kinds;
}

// Compares the start of Name in upper case with each stored prefix: "vst:Gate" is cut to "vst:",
// raised to "VST:" and matches. The map runs in key order, so where one prefix begins another, the
// shorter one wins. The pointer leads into the map and holds until that kind is erased.
const TPluginFormMaker *KindOf(const QString &Name)
{
    for (const auto &[prefix, maker] : PluginKinds())
        if (Name.left(prefix.size()).toUpper() == prefix)
            return &maker;
    return nullptr;
}

// The plug-in files carry no extension in settings written elsewhere.
QString WithExtension(const QString &Path)
{
    // "gate" becomes "gate.so"; "gate.dll" stays, and so does "gate.v2", since whatever follows
    // the last dot counts as an extension.
    return QFileInfo(Path).suffix().isEmpty() ? Path + QStringLiteral(".so") : Path;
}

// Takes ownership of Form at once: a form that fails to load is deleted here rather than left
// behind as a child of its owner. A maker may return null, which gives nullptr too.
TFilterForm *LoadedForm(TPluginFilterForm *Form, const QString &Path)
{
    std::unique_ptr<TPluginFilterForm> form(Form);
    if (!form || !form->LoadPlugin(Path))
        return nullptr;
    return form.release();
}

} // namespace

int BuiltInFilterCount()
{
    return int(Filters().size());
}

const TFilterDef &BuiltInFilter(int Index)
{
    // The checked access throws for a bad index; a negative one turns into a huge size_t and
    // throws as well.
    return Filters().at(size_t(Index));
}

QString GetFilterText(const QString &Key)
{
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
    for (const TFilterDef &filter : Filters()) {
        if (UsableText(TextResource.GetText(QLatin1String(filter.Id))) == Name)
            return filter.Make(Owner);
    }
    return nullptr;
}

TFilterForm *CreateFilterFormById(QWidget *Owner, const QString &Id)
{
    const int index = FilterDescriptorIndex(Id);
    // A negative index means an unknown id. A known filter can still lack a maker, hence the
    // second test before the call.
    const TFilterFormMaker make = index < 0 ? nullptr : BuiltInFilter(index).Make;
    return make ? make(Owner) : nullptr;
}

QString FilterCategoryKey(int Category)
{
    if (Category < 1 || Category > FilterCategoryCount)
        return QString();
    return QLatin1String(CategoryKeys[Category - 1]);
}

int GetFilterCount()
{
    return BuiltInFilterCount() + ListFilterPlugins(nullptr);
}

void GetFilterInfo(int Index, QString &Category, QString &Name)
{
    Category.clear();
    Name.clear();
    if (Index < 0 || Index >= GetFilterCount())
        return;
    TTxtRsc texts;
    OpenFilterTexts(texts);
    if (Index < BuiltInFilterCount()) {
        Category = UsableText(texts.GetText(FilterCategoryKey(Filters()[size_t(Index)].Category)));
        Name = UsableText(texts.GetText(QLatin1String(Filters()[size_t(Index)].Id)));
    } else {
        Category = UsableText(texts.GetText(FilterCategoryKey(FilterPluginCategory)));
        // Plug-in indexes carry on where the built-in ones end: with 22 built-in filters, index 22
        // is entry 0.
        Name = FilterPluginEntries()[size_t(Index - BuiltInFilterCount())].Name;
    }
}

QString FilterIdByName(const QString &Name)
{
    if (Name.isEmpty())
        return QString();
    TTxtRsc texts;
    OpenFilterTexts(texts);
    // The comparison is exact, case included, and if two filters share a text the first in table
    // order answers.
    for (const TFilterDef &filter : Filters())
        if (UsableText(texts.GetText(QLatin1String(filter.Id))) == Name)
            return QLatin1String(filter.Id);
    return QString();
}

void FillFilterList(int Category, const TTxtRsc &Texts, QListWidget *ListBox)
{
    ListBox->clear();
    if (Category == FilterPluginCategory) {
        QStringList names;
        ListFilterPlugins(&names);
        ListBox->addItems(names);
        return;
    }
    // A filter without a text still adds an empty row, so the row numbers keep matching the
    // filters of the category.
    for (const TFilterDef &filter : Filters())
        if (filter.Category == Category)
            ListBox->addItem(UsableText(Texts.GetText(QLatin1String(filter.Id))));
}

// A listed plug-in hides a built-in filter of the same name. Once the name is found in the list
// the result stands: if that plug-in does not load, nullptr comes back and the built-in filters
// are not tried.
TFilterForm *CreateFilterFormByName(QWidget *Owner, const QString &Name)
{
    for (const TFilterPluginEntry &entry : FilterPluginEntries())
        if (entry.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return CreatePluginFilterFormByName(Owner, Name);
    TTxtRsc texts;
    OpenFilterTexts(texts);
    return CreateBuiltInFilterForm(Owner, texts, Name);
}

bool ConfigureFilterProfile(QWidget *Owner, const QString &Name, const QString &Fallback, QString &Profile)
{
    std::unique_ptr<TFilterForm> form;
    // Tries Name as an id, Name as a display name, then Fallback in the same two ways; the first
    // form made ends the search. The form belongs to this function and is deleted on every return.
    for (const QString &n : {Name, Fallback}) {
        if (!form && !n.isEmpty())
            form.reset(CreateFilterFormById(Owner, n));
        if (!form && !n.isEmpty())
            form.reset(CreateFilterFormByName(Owner, n));
    }
    if (!form)
        return false;
    if (!Profile.isEmpty())
        form->SetUserProfile(Profile);
    if (!form->Configure())
        return false;
    const QString chosen = form->GetUserProfile();
    // Confirming without choosing another profile also gives false: opened on "Voice" and closed
    // with OK on "Voice", there is nothing for the caller to store.
    if (chosen == Profile)
        return false;
    Profile = chosen;
    return true;
}

TFilterForm *CreatePluginFilterFormByName(QWidget *Owner, const QString &Name)
{
    for (const TFilterPluginEntry &entry : FilterPluginEntries()) {
        if (entry.Name.compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        // The prefix picks the form class; a name with no registered prefix is loaded into the
        // plain plug-in form.
        if (const TPluginFormMaker *maker = KindOf(Name))
            return LoadedForm((*maker)(Owner), entry.Path);
        return LoadedForm(new TPluginFilterForm(Owner), entry.Path);
    }
    return nullptr;
}

TFilterForm *CreateVstFilterFormByDll(QWidget *Owner, const QString &Path)
{
    // The lookup is exact, and works because registration stores prefixes in upper case.
    const auto kind = PluginKinds().find(QStringLiteral("VST:"));
    if (kind == PluginKinds().end())
        return nullptr;
    return LoadedForm(kind->second(Owner), WithExtension(Path));
}

TFilterForm *CreatePluginFilterFormByDll(QWidget *Owner, const QString &Path)
{
    // Each candidate gets a new form, since LoadedForm has deleted the one that failed. The VST
    // attempt starts again from Path as given, not from a candidate.
    for (const QString &candidate : DspPluginCandidates(Path))
        if (TFilterForm *form = LoadedForm(new TPluginFilterForm(Owner), candidate))
            return form;
    return CreateVstFilterFormByDll(Owner, Path);
}

void RegisterFilterPluginKind(const QString &Prefix,
                              std::function<void(std::vector<TFilterPluginEntry> &Entries)> Lister,
                              TPluginFormMaker Maker)
{
    // Upper case is needed because KindOf raises the name before comparing; a prefix stored as
    // "vst:" would match nothing. Registering a prefix again replaces its maker.
    PluginKinds()[Prefix.toUpper()] = std::move(Maker);
    AddFilterPluginLister(Prefix.toUpper(), std::move(Lister));
}

void UnregisterFilterPluginKind(const QString &Prefix)
{
    // Raised to upper case as at registration, so "vst:" removes what was stored as "VST:"; a
    // prefix with no maker leaves the map unchanged.
    PluginKinds().erase(Prefix.toUpper());
    RemoveFilterPluginLister(Prefix.toUpper());
}
