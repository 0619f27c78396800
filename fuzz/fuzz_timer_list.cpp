// Timer lists: the input is a timer list file, loaded as the recording timer
// loads its file.
// - A file that is refused leaves the list held as it was and says why.
// - Every entry taken has a file name, a type of 0..8 and a start and stop.
// - What is taken, saved and loaded again is the same: entries (name, type,
//   times to the second, switch, address) and settings.

#include "FuzzSupport.h"

#include "devices/forms/KlsTimer.h"
#include "devices/forms/KlsTimerTypes.h"
#include "foundation/core/config/KlsCfg.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>

namespace {

struct TEntry {
    QString FileName, URL;
    qint64 Start = 0, Stop = 0;
    int Type = 0;
    bool Enabled = false;
    bool operator==(const TEntry &) const = default;
};

struct TList {
    QList<TEntry> Entries;
    QString DefaultExt, Prefix;
    int KBPS = 0, Bits = 0, Frequency = 0, Preliminary = 0;
    bool Stereo = false, StreamerVisible = false, Enabled = false;
    bool operator==(const TList &) const = default;
};

TList listOf(const TKlsTimer &Timer)
{
    TList l;
    for (int i = 0; i < Timer.Count(); ++i) {
        const TKlsTimerData &e = *Timer.List()->Get(i);
        l.Entries.append({e.FileName, e.URL, DateTimeMs(e.Start), DateTimeMs(e.Stop), e.Type, e.Enabled});
    }
    l.DefaultExt = Timer.DefaultExt;
    l.Prefix = Timer.Prefix;
    l.KBPS = Timer.KBPS;
    l.Bits = Timer.BitsPerSample;
    l.Frequency = Timer.Frequency;
    l.Preliminary = Timer.StreamerPreliminary;
    l.Stereo = Timer.Stereo;
    l.StreamerVisible = Timer.StreamerVisible;
    l.Enabled = Timer.Enabled();
    return l;
}

QString show(const TList &L)
{
    QString s = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                    .arg(L.DefaultExt, L.Prefix)
                    .arg(L.KBPS)
                    .arg(L.Bits)
                    .arg(L.Frequency)
                    .arg(L.Preliminary)
                    .arg(L.Stereo)
                    .arg(L.StreamerVisible)
                    .arg(L.Enabled);
    for (const TEntry &e : L.Entries)
        s += QStringLiteral("%1 %2 %3-%4 %5 %6\n").arg(e.FileName).arg(e.Type).arg(e.Start).arg(e.Stop).arg(e.Enabled).arg(e.URL);
    return s;
}

// A list the program wrote, held before the input is loaded.
const QByteArray Held = "[Config]\nEnabled=0\nDefaultExt=mp3\nPrefix=held\n[Timer1]\nEnabled=1\nType=8\n"
                        "Start=08:00:00\nStop=09:30:00\nFileName=<prefix>_<date>\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 16))
        return 0;
    static int argc = 1;
    static char name[] = "fuzz_timer_list";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        // The program's settings go below the scratch folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(klsfuzz::scratchFolder() + QStringLiteral("data")));
        auto *a = new QCoreApplication(argc, argv);
        InitKlsCfg();
        return a;
    }();
    (void)app;

    TKlsTimer timer;
    const QString held = klsfuzz::freshFile(".lst");
    klsfuzz::writeFile(held, Held);
    if (!timer.Load(held, false) || timer.Count() != 1)
        klsfuzz::fail("the held list loads", timer.LoadError());
    const TList before = listOf(timer);

    const QString input = klsfuzz::inputFile(Data, Size, ".lst");
    if (!timer.Load(input, false)) {
        FUZZ_CHECK(!timer.LoadError().isEmpty(), QStringLiteral("refused without a reason"));
        const TList now = listOf(timer);
        FUZZ_CHECK(now.Entries == before.Entries && now.Prefix == before.Prefix,
                   QStringLiteral("a refused file changed the list:\n") + show(now));
    } else {
        const TList loaded = listOf(timer);
        for (const TEntry &e : loaded.Entries) {
            FUZZ_CHECK(!e.FileName.isEmpty() && e.Type >= 0 && e.Type <= 8 && e.Start > 0 && e.Stop > 0, show(loaded));
        }
        const QString copy = klsfuzz::freshFile(".lst");
        timer.IniFileName = copy;
        if (!timer.Save())
            klsfuzz::fail("the list is saved", copy);
        TKlsTimer again;
        FUZZ_CHECK(again.Load(copy, false), again.LoadError() + QStringLiteral("\n") + QString::fromUtf8(klsfuzz::readFile(copy)));
        const TList reloaded = listOf(again);
        // Dates and times are written to the second.
        TList expected = loaded;
        for (TEntry &e : expected.Entries) {
            e.Start -= e.Start % 1000;
            e.Stop -= e.Stop % 1000;
        }
        TList got = reloaded;
        for (TEntry &e : got.Entries) {
            e.Start -= e.Start % 1000;
            e.Stop -= e.Stop % 1000;
        }
        FUZZ_CHECK(got == expected, QStringLiteral("loaded:\n") + show(loaded) + QStringLiteral("saved and loaded:\n")
                                        + show(reloaded) + QStringLiteral("file:\n")
                                        + QString::fromUtf8(klsfuzz::readFile(copy)));
        QFile::remove(copy);
    }
    QFile::remove(held);
    QFile::remove(input);
    return 0;
}
