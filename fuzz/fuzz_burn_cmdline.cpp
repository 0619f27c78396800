// The burners' command line, as the main program hands it to them: the
// input is a list of arguments separated by NUL bytes (UTF-8; no argument
// of a real command line holds a NUL).
// - Joined and split again, the arguments come back one for one, whatever
//   blanks, quotes, tabs or backslashes they hold; so does the text of a
//   remote command line ("KCDB"), sent as the main program sends it and
//   read with trailing NULs as a running burner reads it.
// - A remote list file name ("KCDL") arrives whole up to its NUL.
// - The input read as one command-line text splits into arguments that
//   survive the same round trip.
// - The parsed command line: names in lower case without their "-" or "/",
//   values parallel, a value only for a value switch and never a switch
//   itself, the list file the last argument that is neither.

#include "FuzzSupport.h"

#include "cdengine/core/CdBurnCmdLine.h"

#include <QStringList>

#include <cstdint>

namespace {

void CheckRoundTrip(const QStringList &Arguments, uint32_t Seed)
{
    if (Arguments.isEmpty())
        return;
    const QString text = TCDBurnCommandLine::JoinCommandLine(Arguments);
    const QStringList back = TCDBurnCommandLine::SplitCommandLine(text.trimmed());
    FUZZ_CHECK(back == Arguments, QStringLiteral("joined as [%1], split into %2 arguments, not %3")
                                      .arg(text)
                                      .arg(back.size())
                                      .arg(Arguments.size()));
    // The remote command line travels as the system's 8-bit text; a sender
    // may add NULs at its end.
    QByteArray bytes = text.toLocal8Bit();
    bytes.append(QByteArray(int(Seed % 4), '\0'));
    const QStringList remote = TCDBurnCommandLine::SplitCommandLine(TCDBurnCommandLine::RemoteText(bytes));
    FUZZ_CHECK(remote == Arguments, QStringLiteral("the remote text [%1] split differently").arg(text));
}

// Whether an argument is a switch: "-" always, "/" only before a known
// name (every absolute path starts with "/").
bool IsSwitch(const QString &Argument)
{
    static const QStringList known{
        QStringLiteral("devicelist"), QStringLiteral("speedlist"), QStringLiteral("device"),
        QStringLiteral("time"),       QStringLiteral("speed"),     QStringLiteral("empty"),
        QStringLiteral("disk"),       QStringLiteral("nopause"),   QStringLiteral("dao"),
        QStringLiteral("simulation"), QStringLiteral("autostart"), QStringLiteral("shutdown"),
        QStringLiteral("nosplash")};
    return Argument.startsWith(QLatin1Char('-')) ||
           (Argument.startsWith(QLatin1Char('/')) && known.contains(Argument.mid(1).toLower()));
}

void CheckParse(const QStringList &Arguments)
{
    TCDBurnCommandLine line;
    line.Parse(Arguments);
    FUZZ_CHECK(line.Names.size() == line.Values.size(), QStringLiteral("names and values not parallel"));
    static const QStringList valueSwitches{QStringLiteral("devicelist"), QStringLiteral("speedlist"),
                                           QStringLiteral("device"),     QStringLiteral("time"),
                                           QStringLiteral("speed"),      QStringLiteral("empty"),
                                           QStringLiteral("disk")};
    qsizetype n = 0;
    QString listFile;
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString &a = Arguments[i];
        if (!IsSwitch(a)) {
            if (!a.isEmpty())
                listFile = a;
            continue;
        }
        FUZZ_CHECK(n < line.Names.size() && a.mid(1).toLower() == line.Names[n],
                   QStringLiteral("switch %1 not recorded in its place").arg(a));
        const QString &name = line.Names[n];
        const QString &value = line.Values[n];
        const QString next = i + 1 < Arguments.size() ? Arguments[i + 1] : QString();
        const bool takes = valueSwitches.contains(name) && !next.isEmpty() && !IsSwitch(next);
        FUZZ_CHECK(takes ? value == next : value.isEmpty(),
                   QStringLiteral("switch %1 got the value [%2]").arg(a, value));
        if (takes)
            ++i;
        ++n;
    }
    FUZZ_CHECK(n == line.Names.size(), QStringLiteral("%1 switches recorded, %2 found").arg(line.Names.size()).arg(n));
    FUZZ_CHECK(line.ListFile == listFile, QStringLiteral("list file ") + line.ListFile + QStringLiteral(" for ") +
                                              listFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 8192)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const uint32_t seed = klsfuzz::inputSeed(Data, Size);

    QStringList arguments;
    for (const QByteArray &a : input.split('\0'))
        arguments << QString::fromUtf8(a);
    CheckRoundTrip(arguments, seed);
    CheckParse(arguments);

    for (const QString &name : arguments) {
        QByteArray bytes = name.toLocal8Bit();
        bytes.append('\0').append(input.left(int(seed % 8)));
        FUZZ_CHECK(TCDBurnCommandLine::RemoteListFile(bytes) == name, QStringLiteral("list file ") + name);
    }

    // A command-line text holds no NUL: here the separators become blanks.
    const QString text = QString::fromUtf8(input).replace(QChar(0), QLatin1Char(' ')).trimmed();
    const QStringList split = TCDBurnCommandLine::SplitCommandLine(text);
    CheckRoundTrip(split, seed);
    CheckParse(split);
    return 0;
}
