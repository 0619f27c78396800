#include "platform/core/PendingFiles.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileLock.h"
#include "platform/core/Folders.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kls {

namespace {

QString listFile()
{
    const QString folder = userDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Klarisonic/unfinished-files");
}

// At most a megabyte, read in small pieces: files under /proc tell no size,
// and reading the whole limit at once took (and mapped) a megabyte for
// every line of a few bytes, four times in every save.
QByteArray readSmallFile(const QString &Path)
{
    constexpr qsizetype Limit = 1 << 20;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    char piece[4096];
    while (bytes.size() < Limit) {
        const qint64 n = file.read(piece, qint64(std::min<qsizetype>(sizeof piece, Limit - bytes.size())));
        if (n <= 0)
            break;
        bytes.append(piece, qsizetype(n));
    }
    return bytes;
}

QByteArray bootId()
{
    static const QByteArray id = readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return id;
}

// The start time of a process in clock ticks since the boot (field 22 of its
// stat line); empty when it does not run.
QByteArray startTimeOf(qint64 Pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(Pid));
    // The name in parentheses may hold blanks and parentheses itself.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

// One line of the list: boot, process number, start time, path (percent-encoded,
// as a name may hold blanks and line breaks).
struct Entry {
    QByteArray Boot, Pid, Start, Path;
    QByteArray line() const { return Boot + ' ' + Pid + ' ' + Start + ' ' + Path + '\n'; }
    bool alive() const
    {
        bool ok = false;
        const qint64 pid = Pid.toLongLong(&ok);
        return ok && pid > 0 && Boot == bootId() && !Start.isEmpty() && startTimeOf(pid) == Start;
    }
};

Entry ownEntry(const QString &Path)
{
    const qint64 pid = ::getpid();
    return {bootId(), QByteArray::number(pid), startTimeOf(pid), QFile::encodeName(Path).toPercentEncoding()};
}

QList<Entry> readEntries(const QString &List)
{
    QList<Entry> entries;
    for (const QByteArray &line : readSmallFile(List).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && !f[3].isEmpty())
            entries.append({f[0], f[1], f[2], f[3]});
    }
    return entries;
}

void writeEntries(const QString &List, const QList<Entry> &Entries)
{
    if (Entries.isEmpty()) {
        QFile::remove(List);
        return;
    }
    QByteArray bytes;
    for (const Entry &e : Entries)
        bytes += e.line();
    writeFileAtomically(List, bytes);
}

// Names the program forms for such files: ".<name>.XXXXXX" beside a target,
// "~kls…~<ext>" in a temporary folder.
bool OwnTemporaryName(const QString &Name)
{
    if (Name.startsWith(QLatin1String("~kls")))
        return Name.indexOf(QLatin1Char('~'), 4) > 4;
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return Name.startsWith(QLatin1Char('.')) && dot > 0 && Name.size() - dot - 1 == 6;
}

} // namespace

void notePendingFile(const QString &Path)
{
    const QString list = listFile();
    if (list.isEmpty() || !createFolders(QFileInfo(list).path()))
        return;
    FileLock lock(list);
    QList<Entry> entries = readEntries(list);
    entries.append(ownEntry(Path));
    writeEntries(list, entries);
}

void forgetPendingFile(const QString &Path)
{
    const QString list = listFile();
    if (list.isEmpty() || !QFileInfo::exists(list))
        return;
    FileLock lock(list);
    QList<Entry> entries = readEntries(list);
    const Entry own = ownEntry(Path);
    entries.removeIf([&own](const Entry &e) { return e.line() == own.line(); });
    writeEntries(list, entries);
}

int removeStalePendingFiles()
{
    const QString list = listFile();
    if (list.isEmpty() || !QFileInfo::exists(list))
        return 0;
    FileLock lock(list);
    QList<Entry> entries = readEntries(list);
    int removed = 0;
    entries.removeIf([&removed](const Entry &e) {
        if (e.alive())
            return false;
        const QByteArray path = QByteArray::fromPercentEncoding(e.Path);
        struct stat st {};
        // Only a regular file under one of our names, never what a link points at.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)
            && OwnTemporaryName(QFileInfo(QFile::decodeName(path)).fileName()) && ::unlink(path.constData()) == 0)
            ++removed;
        return true;
    });
    writeEntries(list, entries);
    return removed;
}

} // namespace kls
