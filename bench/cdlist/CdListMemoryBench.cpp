// The memory a CD list takes to read, as both burners read it: each list is
// read in a child process of its own, which prints its peak memory and what
// it still holds after the read, beside the same for a plain 99-track list
// read in the same run. The junk list is 3 MB of stray sections (about
// 150,000 of them) before the 99 tracks, within the 4 MB cap on a list file.
#include "cdengine/core/CDBurnListFile.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

QByteArray tracks()
{
    QByteArray text = "[CD]\r\nTitle=Bench\r\n";
    for (int n = 1; n <= 99; ++n)
        text += QStringLiteral("[Track%1]\r\nFile=/music/track %1.wav\r\nTitle=Track %1\r\n")
                    .arg(n, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    return text;
}

// Reads the list in a child; prints its figures; false when the read failed.
bool measure(const char *What, const QString &File, int Tracks)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const long before = residentKb();
        TCDBurnList list;
        const bool ok = ReadCDBurnList(File, list) == TCDBurnListError::None && list.Tracks.size() == Tracks;
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-34s peak %7ld KB   held after the read %7ld KB   (%lld tracks)\n", What,
                    usage.ru_maxrss - before, residentKb() - before, static_cast<long long>(list.Tracks.size()));
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.kcd"), junk = dir.filePath("junk.kcd");
    const QByteArray list = tracks();
    QByteArray stray;
    for (int i = 0; stray.size() + list.size() < 3 * 1024 * 1024; ++i)
        stray += QStringLiteral("[junk%1]\r\nx=%1\r\n").arg(i).toUtf8();
    for (const auto &[file, bytes] : {std::pair {plain, list}, std::pair {junk, stray + list}}) {
        FILE *f = std::fopen(file.toLocal8Bit().constData(), "wb");
        if (!f || std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f) != size_t(bytes.size()))
            return 1;
        std::fclose(f);
    }
    std::printf("memory above the process's own before the read (a list holds at most 99 tracks)\n");
    const bool ok = measure("a plain 99-track list (reference)", plain, 99) &&
                    measure("the same among junk sections", junk, 99);
    std::printf("junk list: %lld bytes; goal: its peak within a few MB of the plain list's\n",
                static_cast<long long>(stray.size() + list.size()));
    return ok ? 0 : 1;
}
