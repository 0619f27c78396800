#pragma once
// Where filter windows are named and created: the built-in filters of the
// descriptor table (ids "fiClickPop" ..., their categories) with the form
// each creates, then the plug-ins (category 5, filter indexes 22 and up in
// list order). The display name of a filter is the text of its id in
// "klsfilter.txr"; an id finds its filter directly, never through that
// name.

#include <QString>

#include <functional>
#include <vector>

class QListWidget;
class QWidget;
class TFilterForm;
class TPluginFilterForm;
class TTxtRsc;
struct TFilterPluginEntry;

// Makes the form of one filter, owned by Owner.
using TFilterFormMaker = TFilterForm *(*)(QWidget *Owner);

struct TFilterDef {
    int Category;      // 1 repair, 2 noise, 3 frequency, 4 effect
    const char *Id;    // the filter id, also the key of its display name
    int Kind;          // 1..22, the table position plus one
    TFilterFormMaker Make;
};

// The 22 built-in filters in their fixed order.
int BuiltInFilterCount();
const TFilterDef &BuiltInFilter(int Index);

// The text of Key in "klsfilter.txr" in the program language; empty when the
// file has no such text.
QString GetFilterText(const QString &Key);

// The form of the first table entry whose id's text in TextResource equals
// Name, made with Owner; nullptr when none matches, when Name is empty, or
// when that filter's form does not exist yet.
TFilterForm *CreateBuiltInFilterForm(QWidget *Owner, const TTxtRsc &TextResource, const QString &Name);

// The form of the filter with this id (any case), with its stored settings;
// nullptr for an unknown id.
TFilterForm *CreateFilterFormById(QWidget *Owner, const QString &Id);

// The number of categories and the text key of one (1..5); empty for others.
constexpr int FilterCategoryCount = 5;
constexpr int FilterPluginCategory = 5;
QString FilterCategoryKey(int Category);
// 22 + the number of listed plug-ins.
int GetFilterCount();
// The category text and display name of filter Index (built-in or plug-in);
// both empty for an index out of range.
void GetFilterInfo(int Index, QString &Category, QString &Name);
// The id of the built-in filter whose display name is Name exactly; empty
// when none.
QString FilterIdByName(const QString &Name);
// Fills ListBox with the names of one category: the plug-ins for 5, else the
// built-in filters of that category in table order, named by Texts.
void FillFilterList(int Category, const TTxtRsc &Texts, QListWidget *ListBox);

// A listed plug-in by name (ignoring case) or a built-in filter by display
// name; nullptr when neither.
TFilterForm *CreateFilterFormByName(QWidget *Owner, const QString &Name);
// Configures a chain entry in its filter's own dialog: the form is made by
// id, else by name, from Name, then from Fallback; it opens on Profile
// (none when empty). True when the user confirmed and the profile then
// differs, with the new one in Profile; Profile stays as it was otherwise.
bool ConfigureFilterProfile(QWidget *Owner, const QString &Name, const QString &Fallback, QString &Profile);
// The form of a listed plug-in, loaded; nullptr for an unlisted name or one
// that does not load. A name starting "VST:" (any case) takes the form of
// the plug-in kind registered with that prefix.
TFilterForm *CreatePluginFilterFormByName(QWidget *Owner, const QString &Name);
// The DSP plug-in of Path (".so" added without an extension); failing that,
// any listed plug-in of that file name in another folder; failing that,
// Path as a VST plug-in.
TFilterForm *CreatePluginFilterFormByDll(QWidget *Owner, const QString &Path);
// Path (".so" added without an extension) as a VST plug-in; nullptr while no
// VST host is registered or when it does not load.
TFilterForm *CreateVstFilterFormByDll(QWidget *Owner, const QString &Path);

// Another kind of plug-in the chooser offers: Lister appends its entries
// (names starting with Prefix, e.g. "VST:" + name) after the folder scan;
// Maker makes an unloaded form for them, on which LoadPlugin (path) is
// called. Register before the chooser's first use.
using TPluginFormMaker = std::function<TPluginFilterForm *(QWidget *Owner)>;
void RegisterFilterPluginKind(const QString &Prefix,
                              std::function<void(std::vector<TFilterPluginEntry> &Entries)> Lister,
                              TPluginFormMaker Maker);
// Forgets the kind of Prefix (its forms and, from the next scan on, its
// entries).
void UnregisterFilterPluginKind(const QString &Prefix);
