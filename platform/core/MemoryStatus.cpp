/*
 * Fills the memory status record from the kernel, either out of /proc or through sysinfo().
 * Callers of readMemoryStatusFromSource get the installed source if there is one and the /proc
 * reader otherwise; the sysinfo() reader is not a fallback there and has to be called by name.
 * Both readers leave dwLength as it was and return false before touching the record when their
 * main source fails.
 */
#include "platform/core/MemoryStatus.h"

#include <QFile>
#include <QByteArray>

#include <mutex>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace kls {

namespace {

quint64 addressSpace()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return limit.rlim_cur;
    return quint64(1) << 47; // user address space of x86-64 and arm64
}

// Whole per cent, rounded down: total 8000 and available 2050 give 595000 / 8000 = 74. The early
// return prevents a division by zero and an unsigned wrap when available exceeds total.
quint32 loadOf(quint64 total, quint64 available)
{
    if (total == 0 || available >= total)
        return 0;
    return quint32((total - available) * 100 / total);
}

// Guards installedSource, which may be replaced while another thread reads the status.
std::mutex sourceMutex;
MemoryStatusSource installedSource;

} // namespace

bool readKbFields(const char *path, std::initializer_list<std::pair<const char *, quint64 *>> fields)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    int found = 0;
    for (const auto &[name, target] : fields) {
        // The colon makes the name match whole, so a field whose name merely begins the same is
        // not taken.
        const QByteArray prefix = QByteArray(name) + ':';
        for (const QByteArray &line : lines) {
            if (!line.startsWith(prefix))
                continue;
            QByteArray rest = line.mid(prefix.size()).trimmed();
            if (rest.endsWith(" kB"))
                rest.chop(3);
            bool ok = false;
            // "MemTotal:   16384 kB" leaves "16384" here and stores 16777216.
            const quint64 kb = rest.trimmed().toULongLong(&ok);
            if (ok) {
                *target = kb * 1024;
                ++found;
            }
            // Only the first line of that name counts, even if its number does not parse.
            break;
        }
    }
    // On false, the targets that did parse have already been written.
    return found == int(fields.size());
}

bool readProcMemoryStatus(TMemoryStatusEx &status)
{
    quint64 total = 0, available = 0, swapTotal = 0, swapFree = 0;
    if (!readKbFields("/proc/meminfo", {{"MemTotal", &total}, {"MemAvailable", &available},
                                        {"SwapTotal", &swapTotal}, {"SwapFree", &swapFree}}))
        return false;
    quint64 vmSize = 0;
    // The result is ignored on purpose: without VmSize the value stays 0 and the whole address
    // space is reported as available.
    readKbFields("/proc/self/status", {{"VmSize", &vmSize}});
    status.dwMemoryLoad = loadOf(total, available);
    status.ullTotalPhys = total;
    status.ullAvailPhys = available;
    status.ullTotalPageFile = total + swapTotal;
    status.ullAvailPageFile = available + swapFree;
    status.ullTotalVirtual = addressSpace();
    status.ullAvailVirtual = vmSize < status.ullTotalVirtual ? status.ullTotalVirtual - vmSize : 0;
    status.ullAvailExtendedVirtual = 0;
    return true;
}

bool readSysinfoMemoryStatus(TMemoryStatusEx &status)
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return false;
    // The counts are in units of mem_unit bytes; a unit of 0 is taken as 1 so that the amounts do
    // not vanish.
    const quint64 unit = info.mem_unit ? info.mem_unit : 1;
    status.ullTotalPhys = quint64(info.totalram) * unit;
    status.ullAvailPhys = (quint64(info.freeram) + quint64(info.bufferram)) * unit;
    status.dwMemoryLoad = loadOf(status.ullTotalPhys, status.ullAvailPhys);
    status.ullTotalPageFile = status.ullTotalPhys + quint64(info.totalswap) * unit;
    status.ullAvailPageFile = status.ullAvailPhys + quint64(info.freeswap) * unit;
    status.ullTotalVirtual = addressSpace();
    status.ullAvailVirtual = status.ullTotalVirtual;
    status.ullAvailExtendedVirtual = 0;
    return true;
}

void setMemoryStatusSource(MemoryStatusSource source)
{
    std::lock_guard lock(sourceMutex);
    installedSource = std::move(source);
}

bool readMemoryStatusFromSource(TMemoryStatusEx &status)
{
    MemoryStatusSource source;
    {
        // The source is copied under the lock and called after its release, so it may itself
        // install another source without a deadlock.
        std::lock_guard lock(sourceMutex);
        source = installedSource;
    }
    return source ? source(status) : readProcMemoryStatus(status);
}

} // namespace kls
