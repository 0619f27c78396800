#pragma once
// The process-wide list of plug-ins the filter chooser offers: the suite's
// own DSP plug-ins found in the program's "Plugins/" folder (each checked in
// a child process first), then the entries of other plug-in kinds (VST
// plug-ins) that their hosts add. Built on first use, kept for the run.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct TFilterPluginEntry {
    QString Name;      // as listed ("VST:" + name for VST plug-ins)
    QString Path;      // the plug-in file
    bool RealTime = false;
    QString ShortName; // the name in real-time lists
};

struct TRefusedPlugin {
    QString Path;
    QString Reason;
};

// Adds the entries of another plug-in kind after the folder scan; the lister
// appends its entries (for example "VST:" + name, always real-time). Takes
// effect at the next scan, so hosts register before the first use. A kind
// added again replaces its lister; a removed kind lists nothing from the
// next scan on.
void AddFilterPluginLister(const QString &Kind, std::function<void(std::vector<TFilterPluginEntry> &Entries)> Lister);
void RemoveFilterPluginLister(const QString &Kind);

// For listers: a file of their kind that is left out, with its reason
// (also sent to the log).
void RefuseFilterPlugin(const QString &Path, const QString &Reason);

// The list, scanned on first use from ProgramFolder() + "Plugins/".
const std::vector<TFilterPluginEntry> &FilterPluginEntries();
// The files the scan refused, each with its reason (also sent to the log).
const std::vector<TRefusedPlugin> &RefusedFilterPlugins();
// Scans Folder (ending in "/") instead, now: the program's first use does it
// with its own folder; tests point it at theirs.
void ScanFilterPlugins(const QString &Folder);

// The listed names in list order; their count.
int ListFilterPlugins(QStringList *Names);
// Appends the paths and short names of the real-time plug-ins, then sorts
// both lists together by the names (ByName) or by the paths; their count.
int ListRealTimePlugins(QStringList &Paths, QStringList &Names, bool ByName);
// Exchange sort of Keys, ascending, ignoring case; the entry of Others with
// the same index moves along with each swap.
void SortPairedStrings(QStringList &Keys, QStringList &Others);
