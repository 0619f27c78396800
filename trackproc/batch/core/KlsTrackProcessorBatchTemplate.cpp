/*
 * Keeps a filter chain as two parallel lists, moves it to and from ini sections, and finds stored
 * chains by name. List scans the ini for template sections; FreeNumber and Resolve both build on
 * it, so each call sees the ini's current state. Store takes a free number, writes the name and
 * lets SaveToIni add the steps. Resolve goes the other way, from a choice to a loaded chain.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include "foundation/core/config/KlsStrLib.h"
#include "platform/core/IniFile.h"

#include <algorithm>
#include <set>

namespace {

// Step numbers have at least two digits: Filter01, Filter10, Filter100.
QString Step(int i)
{
    return ZeroPadInt(i, 2);
}

} // namespace

void TTrackProcessorBatchTemplate::Clear()
{
    Filters.clear();
    Profiles.clear();
}

void TTrackProcessorBatchTemplate::Add(const QString &Filter, const QString &Profile)
{
    Filters.append(Filter);
    Profiles.append(Profile);
}

void TTrackProcessorBatchTemplate::LoadFromIni(TCustomIniFile &Ini, const QString &Section)
{
    // Loading replaces the chain instead of extending it. With a missing or zero NumFilter the
    // loop does not run and the chain stays empty.
    Clear();
    const int n = Ini.ReadInteger(Section, "NumFilter", 0);
    for (int i = 1; i <= n; ++i) {
        const QString filter = Ini.ReadString(Section, "Filter" + Step(i), QString());
        // An empty step is skipped; the later steps move up.
        if (!filter.isEmpty())
            Add(filter, Ini.ReadString(Section, "FilterUserProfile" + Step(i), QString()));
    }
}

void TTrackProcessorBatchTemplate::SaveToIni(TCustomIniFile &Ini, const QString &Section) const
{
    // The former count must be read before NumFilter is overwritten below. Going from 5 steps to 3
    // deletes the keys of steps 4 and 5; without a former count, -1 keeps the loop from running.
    const int old = Ini.ReadInteger(Section, "NumFilter", -1);
    for (int i = Count() + 1; i <= old; ++i) {
        Ini.DeleteKey(Section, "Filter" + Step(i));
        Ini.DeleteKey(Section, "FilterUserProfile" + Step(i));
    }
    Ini.WriteInteger(Section, "NumFilter", Count());
    for (int i = 1; i <= Count(); ++i) {
        Ini.WriteString(Section, "Filter" + Step(i), Filters[i - 1]);
        // Both lists are public, so Profiles may be shorter than Filters; a missing entry counts
        // as an empty profile.
        const QString profile = i - 1 < Profiles.size() ? Profiles[i - 1] : QString();
        // Deleting the key keeps a profile of the section's former chain from being read back for
        // this step.
        if (profile.isEmpty())
            Ini.DeleteKey(Section, "FilterUserProfile" + Step(i));
        else
            Ini.WriteString(Section, "FilterUserProfile" + Step(i), profile);
    }
}

namespace BatchTemplates {

// Resolve tests these three names before it looks at stored ones, so a template stored under one
// of them could not be reached by its name.
bool IsReserved(const QString &Name)
{
    return Name.compare(None, Qt::CaseInsensitive) == 0 || Name.compare(Default, Qt::CaseInsensitive) == 0 ||
           Name.compare(User, Qt::CaseInsensitive) == 0;
}

QString SectionOf(int Number)
{
    return SectionPrefix + "." + ZeroPadInt(Number, 4);
}

std::vector<TEntry> List(TCustomIniFile &Ini)
{
    QStringList sections;
    Ini.ReadSections(sections);
    std::vector<TEntry> result;
    for (const QString &section : sections) {
        // The section must be the prefix, a point and at least one more character, which is where
        // the + 2 comes from.
        if (!section.startsWith(SectionPrefix, Qt::CaseInsensitive) || section.size() < SectionPrefix.size() + 2 ||
            section[SectionPrefix.size()] != '.')
            continue;
        const QString rest = section.mid(SectionPrefix.size() + 1);
        // Digits only: toInt alone would also take a sign, as in "-3".
        if (!std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
            continue;
        bool ok = false;
        const int number = rest.toInt(&ok);
        // A run of digits too long for an int fails here and the section is passed over.
        if (!ok)
            continue;
        const QString name = Ini.ReadString(section, "Name", QString());
        if (!name.isEmpty())
            result.push_back({number, name});
    }
    return result;
}

// Gaps are filled first: with 0, 1 and 3 in use the result is 2. A section without a name is not
// in List, so its number counts as free.
int FreeNumber(TCustomIniFile &Ini)
{
    std::set<int> used;
    for (const TEntry &e : List(Ini))
        used.insert(e.Number);
    for (int i = 0; i <= MaxNumber; ++i)
        if (!used.count(i))
            return i;
    return -1;
}

int Store(TCustomIniFile &Ini, const QString &Name, const TTrackProcessorBatchTemplate &Template)
{
    const int number = FreeNumber(Ini);
    if (number < 0)
        return -1;
    const QString section = SectionOf(number);
    // The free number may still have a nameless section; erasing it keeps its old keys out of the
    // new template.
    Ini.EraseSection(section);
    Ini.WriteString(section, "Name", Name);
    Template.SaveToIni(Ini, section);
    return number;
}

void Delete(TCustomIniFile &Ini, int Number)
{
    Ini.EraseSection(SectionOf(Number));
}

void Resolve(const QString &Choice, TCustomIniFile &Ini, TCustomIniFile *UserIni,
             TTrackProcessorBatchTemplate &Template)
{
    // Cleared before any test, so every early return and an unknown name leave an empty chain
    // rather than the previous one.
    Template.Clear();
    if (Choice.compare(None, Qt::CaseInsensitive) == 0)
        return;
    if (Choice.compare(Default, Qt::CaseInsensitive) == 0) {
        // The default choice is not expanded here: it becomes a single step with "(default)" as
        // both filter and profile.
        Template.Add(Default, Default);
        return;
    }
    if (Choice.compare(User, Qt::CaseInsensitive) == 0) {
        if (UserIni)
            Template.LoadFromIni(*UserIni, UserSection);
        return;
    }
    // Names compare without regard to case: a session stores them in lower case.
    for (const TEntry &e : List(Ini))
        if (e.Name.compare(Choice, Qt::CaseInsensitive) == 0) {
            // Store does not look for duplicate names; if two templates share one, the first in
            // section order is loaded.
            Template.LoadFromIni(Ini, SectionOf(e.Number));
            return;
        }
}

} // namespace BatchTemplates
