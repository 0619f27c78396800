#pragma once
// Where built-in filters are named and created: one table of the filter ids
// ("fiClickPop" ...) with their categories and the form each creates. A
// filter whose form is not built yet keeps its row without a maker, so it is
// listed and never created. The display name of a filter is the text of its
// id in "klsfilter.txr".

#include <QString>

class QWidget;
class TFilterForm;
class TTxtRsc;

// Makes the form of one filter, owned by Owner.
using TFilterFormMaker = TFilterForm *(*)(QWidget *Owner);

struct TFilterDef {
    int Category;      // 1 repair, 2 noise, 3 frequency, 4 effect
    const char *Id;    // the filter id, also the key of its display name
    int Kind;          // 1..22, the table position plus one
    TFilterFormMaker Make; // nullptr while the filter's form does not exist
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

// The form of the filter with this id, with its stored settings; nullptr for
// an unknown id or one whose form does not exist yet. The id is looked up
// through its display name in "klsfilter.txr".
TFilterForm *CreateFilterFormById(QWidget *Owner, const QString &Id);
