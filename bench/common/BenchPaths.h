#pragma once
// Programs of this build tree, found from where the running benchmark lies:
// the benchmarks in build/bench, the programs in build/bin. Found at run time
// rather than compiled in, so that a benchmark's source is the same in every
// clone and comes from the compiler cache of another.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace klsbench {

// The folder of the running benchmark.
inline QString BenchFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

// A program of build/bin.
inline QString ProgramFile(const QString &Name)
{
    return QDir::cleanPath(BenchFolder() + QStringLiteral("/../bin/") + Name);
}

// Another benchmark's program, beside the running one.
inline QString BenchFile(const QString &Name)
{
    return BenchFolder() + QLatin1Char('/') + Name;
}

} // namespace klsbench
