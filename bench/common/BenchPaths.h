#pragma once
// Programs of this build tree, found from where the running benchmark lies:
// the benchmarks in build/bench, the programs in build/bin. Found at run time
// rather than compiled in, so that a benchmark's source is the same in every
// clone and comes from the compiler cache of another.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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

// A folder for sockets (a runtime folder, a sound server's), for the owner
// only and removed with the object. It lies in $TMPDIR when the sockets put
// there still fit a socket's address (107 bytes), else in /tmp: a long
// TMPDIR must not keep a benchmark from starting its programs.
class TSocketFolder {
public:
    // Room: the longest path the sockets add below the folder.
    explicit TSocketFolder(const QString &Name, int Room = 64)
    {
        const QString pattern = QStringLiteral("/kls-%1-XXXXXX").arg(Name);
        for (const QString &parent : {QDir::tempPath(), QStringLiteral("/tmp")}) {
            if (QFile::encodeName(parent + pattern).size() + Room > 107)
                continue;
            m_dir = std::make_unique<QTemporaryDir>(parent + pattern);
            if (m_dir->isValid())
                break;
            m_dir.reset();
        }
        if (m_dir)
            QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool IsValid() const { return m_dir != nullptr; }
    QString Path() const { return m_dir ? m_dir->path() : QString(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace klsbench
