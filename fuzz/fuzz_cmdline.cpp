// The program's command line: the input is the arguments, separated by NUL
// bytes (8-bit, as the system hands them over).
// - Every non-empty argument of the first 999 after the program's own name
//   lands in exactly one list, in argument order: a switch (starting with
//   "-", upper-case) or a file (unchanged, not starting with "-").
// - Each switch is found by CmdLineSwitchPresent.

#include "FuzzSupport.h"

#include "foundation/core/config/KlsCmdLine.h"
#include "platform/core/TextUtil.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 65536)
        return 0;
    QStringList arguments{QStringLiteral("klarisonic")};
    for (const QByteArray &a : QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)).split('\0'))
        arguments.append(kls::decode8Bit(a));
    ParseCommandLine(arguments);
    const QStringList &switches = CmdLineSwitches();
    const QStringList &files = CmdLineFiles();

    qsizetype s = 0, f = 0;
    for (qsizetype i = 1; i < arguments.size() && i <= 999; ++i) {
        const QString &a = arguments[i];
        if (a.isEmpty())
            continue;
        if (f < files.size() && files[f] == a) {
            FUZZ_CHECK(!a.startsWith(QLatin1Char('-')), a);
            ++f;
            continue;
        }
        FUZZ_CHECK(s < switches.size(), QStringLiteral("argument %1 is in neither list: ").arg(i) + a);
        const QString &w = switches[s++];
        // The switch is the argument, "/" taken as "-", upper-cased.
        FUZZ_CHECK(w.startsWith(QLatin1Char('-')) && w == w.toUpper(), w);
        FUZZ_CHECK(w.mid(1) == a.mid(1).toUpper(), w + QLatin1String(" from ") + a);
        FUZZ_CHECK(a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/')), a);
        FUZZ_CHECK(CmdLineSwitchPresent(w), w);
    }
    FUZZ_CHECK(s == switches.size() && f == files.size(),
               QStringLiteral("%1 switches and %2 files left over").arg(switches.size() - s).arg(files.size() - f));
    return 0;
}
