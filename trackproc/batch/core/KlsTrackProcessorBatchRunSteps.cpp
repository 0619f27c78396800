/*
 * Works out the numbers and path checks around a batch run, with no state kept between calls.
 * Output paths are built from the format's extension and a folder ending in a separator. They then
 * arrive grouped per file, and one check looks for tracks aimed at the same file while another
 * lists targets already on disk. Both checks start from ticked files only.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace BatchRun {

TPasses PassesFor(bool Scan, bool Process)
{
    TPasses p;
    p.ScanOnly = Scan && !Process;
    // With neither flag set, First is 2 and Last is 1, an empty range, so a loop from First to
    // Last does nothing.
    p.First = Scan ? 1 : 2;
    p.Last = Process ? 2 : 1;
    return p;
}

int TotalPercent(int Percent, int UnitsDone, int TotalUnits)
{
    if (TotalUnits <= 0)
        return 0;
    // Half done with the second of four units, (50 / 100 + 1) / 4 gives 37.5, which rounds to 38.
    return int(std::lround((Percent / 100.0 + UnitsDone) / TotalUnits * 100.0));
}

QString OutputExtension(const QString &FormatText)
{
    const QString name = FormatText.trimmed();
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    return QLatin1Char('.') + (blank < 0 ? name : name.left(blank)).toLower();
}

QString WithSeparator(const QString &Folder)
{
    if (Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')))
        return Folder;
    return Folder + QLatin1Char('/');
}

namespace {

QString Expanded(const QString &Path)
{
    // Resolved by text alone, so the target need not exist yet.
    return QDir::cleanPath(QFileInfo(Path).absoluteFilePath()).toCaseFolded();
}

} // namespace

TDuplicate FindDuplicateTarget(const std::vector<TFileTracks> &Files)
{
    std::vector<QStringList> expanded;
    expanded.reserve(Files.size());
    for (const TFileTracks &f : Files) {
        QStringList paths;
        for (const QString &p : f.Paths)
            paths << Expanded(p);
        expanded.push_back(paths);
    }
    TDuplicate d;
    for (size_t a = 0; a < Files.size(); ++a) {
        if (!Files[a].Ticked)
            continue;
        const QStringList &own = expanded[a];
        for (int i = 0; i < own.size(); ++i)
            for (int j = i + 1; j < own.size(); ++j)
                if (own[i] == own[j])
                    return {true, true, int(a), i, int(a), j};
        // Starts at 0 rather than a + 1: an earlier unticked file is skipped as a, so only this
        // pass compares against it.
        for (size_t b = 0; b < Files.size(); ++b) {
            if (b == a)
                continue;
            for (int i = 0; i < own.size(); ++i)
                for (int j = 0; j < expanded[b].size(); ++j)
                    if (own[i] == expanded[b][j])
                        return {true, false, int(a), i, int(b), j};
        }
    }
    return d;
}

QStringList ExistingTargets(const std::vector<TFileTracks> &Files)
{
    constexpr int Shown = 20;
    QStringList list;
    int found = 0;
    for (const TFileTracks &f : Files) {
        if (!f.Ticked)
            continue;
        for (const QString &p : f.Paths) {
            if (!QFileInfo::exists(p))
                continue;
            // Counting goes on past the limit, so 25 existing files give 20 paths and one "...".
            ++found;
            if (found <= Shown)
                list << p;
            else if (found == Shown + 1)
                list << QStringLiteral("...");
        }
    }
    return list;
}

} // namespace BatchRun
