/*
 * Builds and serves one process-wide list of usable plug-ins and one of refused files. The first
 * query triggers a scan, which walks the folder tree, probes each shared object and then lets the
 * registered listers append their entries. Later queries return the same stored vectors until
 * ScanFilterPlugins is called again. The real-time list is filtered and sorted from these entries
 * on each call.
 */
#include "filters/core/plugins/FilterPluginList.h"

#include "filters/core/plugins/DspPluginLoader.h"
#include "foundation/core/config/KlsCfg.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

struct TPluginLists {
    bool Scanned = false;
    std::vector<TFilterPluginEntry> Entries;
    std::vector<TRefusedPlugin> Refused;
    // Each kind's lister, by the kind's name, in the order they came.
    std::vector<std::pair<QString, std::function<void(std::vector<TFilterPluginEntry> &)>>> Listers;
};

TPluginLists &Lists()
{
    // Made on the first call, so a lister can be registered even while other static objects are
    // still being set up.
    static TPluginLists lists;
    return lists;
}

// Codec plug-ins and the old vendor folder lie below the top folder and are
// no DSP plug-ins; deeper folders of those names are scanned.
bool SkippedTopFolder(const QString &Name)
{
    const QString name = Name.toLower();
    return name == QLatin1String("codecs") || name == QLatin1String("marventis");
}

// Folder must end in a slash, because paths are joined by plain appending. Subfolders come before
// the folder's own files, each group by name, so Plugins/b/x.so is listed ahead of Plugins/a.so.
void ScanFolder(const QString &Folder, bool Top, TPluginLists &Lists)
{
    const QDir dir(Folder);
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &sub : folders) {
        if (Top && SkippedTopFolder(sub.fileName()))
            continue;
        ScanFolder(Folder + sub.fileName() + QLatin1Char('/'), false, Lists);
    }
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString path = Folder + file.fileName();
        const TDspPluginProbe probe = ProbeDspPlugin(path);
        if (!probe.Ok) {
            RefuseFilterPlugin(path, probe.Error);
            continue;
        }
        Lists.Entries.push_back({probe.Name, path, probe.RealTime, probe.ShortName});
    }
}

TPluginLists &ScannedLists()
{
    TPluginLists &lists = Lists();
    if (!lists.Scanned)
        ScanFilterPlugins(ProgramFolder() + QStringLiteral("Plugins/"));
    return lists;
}

} // namespace

void AddFilterPluginLister(const QString &Kind, std::function<void(std::vector<TFilterPluginEntry> &Entries)> Lister)
{
    // Removing first means a replaced lister moves to the end of the order.
    RemoveFilterPluginLister(Kind);
    Lists().Listers.emplace_back(Kind, std::move(Lister));
}

void RemoveFilterPluginLister(const QString &Kind)
{
    auto &listers = Lists().Listers;
    std::erase_if(listers, [&Kind](const auto &Lister) { return Lister.first == Kind; });
}

void RefuseFilterPlugin(const QString &Path, const QString &Reason)
{
    qWarning().noquote() << "Plug-in" << Path << "refused:" << Reason;
    Lists().Refused.push_back({Path, Reason});
}

void ScanFilterPlugins(const QString &Folder)
{
    TPluginLists &lists = Lists();
    // Set before the work starts, so a lister that asks for the entries gets the list as far as it
    // is built and does not start another scan.
    lists.Scanned = true;
    // The vectors are emptied and refilled in place, so references handed out earlier show the new
    // content, while iterators and element pointers from before are no longer valid.
    lists.Entries.clear();
    lists.Refused.clear();
    // A missing folder is no error: the listers still run and may fill the list alone.
    if (QFileInfo(Folder).isDir())
        ScanFolder(Folder, true, lists);
    for (const auto &[kind, lister] : lists.Listers)
        lister(lists.Entries);
}

const std::vector<TFilterPluginEntry> &FilterPluginEntries()
{
    return ScannedLists().Entries;
}

const std::vector<TRefusedPlugin> &RefusedFilterPlugins()
{
    return ScannedLists().Refused;
}

int ListFilterPlugins(QStringList *Names)
{
    const auto &entries = FilterPluginEntries();
    if (Names)
        for (const TFilterPluginEntry &entry : entries)
            Names->append(entry.Name);
    return int(entries.size());
}

int ListRealTimePlugins(QStringList &Paths, QStringList &Names, bool ByName)
{
    int count = 0;
    for (const TFilterPluginEntry &entry : FilterPluginEntries()) {
        if (!entry.RealTime)
            continue;
        Paths.append(entry.Path);
        Names.append(entry.ShortName);
        ++count;
    }
    // The sort covers the whole lists, including what the caller had in them, so both should come
    // in with equal lengths.
    if (ByName)
        SortPairedStrings(Names, Paths);
    else
        SortPairedStrings(Paths, Names);
    return count;
}

void SortPairedStrings(QStringList &Keys, QStringList &Others)
{
    // Keys b, C, a with Others 1, 2, 3: a swaps with b, giving a, C, b and 3, 2, 1; then b swaps
    // with C, giving a, b, C and 3, 1, 2.
    for (qsizetype i = 0; i < Keys.size(); ++i)
        for (qsizetype j = i + 1; j < Keys.size(); ++j)
            if (Keys[j].compare(Keys[i], Qt::CaseInsensitive) < 0) {
                Keys.swapItemsAt(i, j);
                // Where Others is shorter, the keys still get sorted and only pairs present in
                // both lists move together.
                if (j < Others.size() && i < Others.size())
                    Others.swapItemsAt(i, j);
            }
}
