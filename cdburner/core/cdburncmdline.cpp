/*
 * Turns command-line text into arguments and back, and sorts arguments into two parallel lists of
 * switch names and values plus one file name. Parse fills the lists first and then derives the
 * bool fields from them through HasSwitch, so those fields are as current as the last Parse. The
 * two name tables decide which switches take a value and which words after a slash count as
 * switches.
 */
#include "cdburner/core/cdburncmdline.h"

namespace {

const QChar Hidden(0xFF); // a quoted blank while splitting

// Expects the name in lower case. A name listed here must also stand in KnownSwitches, or its "/"
// form would be taken for a path.
bool IsValueSwitch(const QString &Name)
{
    static const QStringList names{QStringLiteral("devicelist"), QStringLiteral("speedlist"), QStringLiteral("device"),
                                   QStringLiteral("time"),       QStringLiteral("speed"),     QStringLiteral("empty"),
                                   QStringLiteral("disk")};
    return names.contains(Name);
}

const QStringList &KnownSwitches()
{
    static const QStringList names{
        QStringLiteral("devicelist"), QStringLiteral("speedlist"), QStringLiteral("device"),
        QStringLiteral("time"),       QStringLiteral("speed"),     QStringLiteral("empty"),
        QStringLiteral("disk"),       QStringLiteral("nopause"),   QStringLiteral("dao"),
        QStringLiteral("simulation"), QStringLiteral("autostart"), QStringLiteral("shutdown"),
        QStringLiteral("nosplash")};
    return names;
}

// "-" always starts a switch. "/" starts one only before a switch's name:
// on this system every absolute path starts with "/".
bool StartsAsSwitch(const QString &Text)
{
    if (Text.startsWith(QLatin1Char('-')))
        return true;
    return Text.startsWith(QLatin1Char('/')) && KnownSwitches().contains(Text.mid(1).toLower());
}

} // namespace

QStringList TCDBurnCommandLine::SplitCommandLine(const QString &Text)
{
    QString s = Text;
    s.replace(Hidden, QLatin1Char(' '));
    int i = 0;
    while (i < s.size()) {
        while (i < s.size() - 1 && s[i] == QLatin1Char(' ') && s[i + 1] == QLatin1Char(' '))
            s.remove(i, 1);
        const QChar c = s[i];
        // The text a "b c" d gives three arguments: the quotes are removed, the blank between b
        // and c is hidden, and the split sees two blanks. A quote as the very last character opens
        // nothing and stays in the text.
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && i < s.size() - 1) {
            s.remove(i, 1);
            while (i < s.size() && s[i] != c) {
                if (s[i] == QLatin1Char(' '))
                    s[i] = Hidden;
                ++i;
            }
            // A quote that is not closed runs to the end of the text.
            if (i < s.size())
                s.remove(i, 1);
        } else {
            ++i;
        }
    }
    QStringList arguments = s.split(QLatin1Char(' '));
    for (QString &a : arguments)
        a.replace(Hidden, QLatin1Char(' '));
    return arguments;
}

QString TCDBurnCommandLine::JoinCommandLine(const QStringList &Arguments)
{
    QString text;
    for (const QString &a : Arguments)
        text += a.contains(QLatin1Char(' ')) ? QStringLiteral(" \"") + a + QLatin1Char('"') : QLatin1Char(' ') + a;
    return text.trimmed();
}

void TCDBurnCommandLine::Parse(const QStringList &Arguments)
{
    Names.clear();
    Values.clear();
    ListFile.clear();
    for (int i = 0; i < Arguments.size(); ++i) {
        const QString &argument = Arguments[i];
        if (StartsAsSwitch(argument)) {
            const QString name = argument.mid(1).toLower();
            const QString candidate =
                IsValueSwitch(name) && i < Arguments.size() - 1 ? Arguments[i + 1] : QString();
            Names.append(name);
            // Another switch is not taken as the value: "-speed -dao" leaves speed empty and gives
            // dao its own entry.
            if (!candidate.isEmpty() && !StartsAsSwitch(candidate)) {
                Values.append(candidate);
                ++i;
            } else {
                // The empty entry keeps Values in step with Names, as GetSwitchValue uses one
                // index for both.
                Values.append(QString());
            }
        } else if (!argument.isEmpty()) {
            ListFile = argument; // as written: file names keep their case here
        }
    }
    nopause = HasSwitch(QStringLiteral("nopause"));
    dao = HasSwitch(QStringLiteral("dao"));
    simulation = HasSwitch(QStringLiteral("simulation"));
    autostart = HasSwitch(QStringLiteral("autostart"));
    shutdown = HasSwitch(QStringLiteral("shutdown"));
    time = HasSwitch(QStringLiteral("time"));
    device = HasSwitch(QStringLiteral("device"));
    empty = HasSwitch(QStringLiteral("empty"));
    disk = HasSwitch(QStringLiteral("disk"));
}

bool TCDBurnCommandLine::HasSwitch(const QString &Name) const { return Names.contains(Name); }

QString TCDBurnCommandLine::GetSwitchValue(const QString &Name) const
{
    const int i = Names.indexOf(Name);
    return i >= 0 ? Values[i] : QString();
}
