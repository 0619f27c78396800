#pragma once
// A named filter chain of the batch ("template"): filter ids or plug-in
// names with the user profile of each step, stored in the program ini one
// section per template, and the store that lists, numbers, finds and
// deletes the named ones. Three names are reserved and never stored:
// "(none)" (no filters), "(default)" (the track processor's own current
// filter settings) and "(user)" (a chain kept in memory for one batch).

#include <QString>
#include <QStringList>

#include <vector>

class TCustomIniFile;

class TTrackProcessorBatchTemplate {
public:
    void Clear();
    void Add(const QString &Filter, const QString &Profile);
    int Count() const { return int(Filters.size()); }

    // A missing section or key reads as an empty chain.
    void LoadFromIni(TCustomIniFile &Ini, const QString &Section);
    // Leaves no keys of former, higher steps and no empty profile keys.
    void SaveToIni(TCustomIniFile &Ini, const QString &Section) const;

    // Same length; the order is the order in which the filters run.
    QStringList Filters;
    QStringList Profiles;
};

// Reserved names and the ini layout of the named templates.
namespace BatchTemplates {

inline const QString None = QStringLiteral("(none)");
inline const QString Default = QStringLiteral("(default)");
inline const QString User = QStringLiteral("(user)");
// Section of the "(user)" chain in its private in-memory ini.
inline const QString UserSection = QStringLiteral("FilterTemplate");
inline const QString SectionPrefix = QStringLiteral("Trackprocessor.BatchWizard.FilterTemplate");
constexpr int MaxNumber = 9999;

bool IsReserved(const QString &Name);
// "Trackprocessor.BatchWizard.FilterTemplate.0003" for 3.
QString SectionOf(int Number);

struct TEntry {
    int Number = 0;
    QString Name;
};

// The stored templates with a non-empty name, in the order of their sections.
std::vector<TEntry> List(TCustomIniFile &Ini);
// The lowest number no stored template uses; -1 when all are taken.
int FreeNumber(TCustomIniFile &Ini);
// Stores Template under Name as a new template; its number, or -1 when
// every number is taken (nothing stored then).
int Store(TCustomIniFile &Ini, const QString &Name, const TTrackProcessorBatchTemplate &Template);
// Erases the template's whole section.
void Delete(TCustomIniFile &Ini, int Number);

// Fills Template from a choice of the element page: a reserved name (any
// letter case) or a stored template's name; an unknown name gives an empty
// chain. UserIni holds the "(user)" chain; without it that chain is empty.
void Resolve(const QString &Choice, TCustomIniFile &Ini, TCustomIniFile *UserIni,
             TTrackProcessorBatchTemplate &Template);

} // namespace BatchTemplates
