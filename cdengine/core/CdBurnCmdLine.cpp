#include "cdengine/core/CdBurnCmdLine.h"

#include <QByteArray>
#include <QFile>

#include <cmath>
#include <vector>

namespace {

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
    // Quoted blanks are marked beside the text rather than replaced by a
    // stand-in character, so every character of the input keeps its value.
    QString s = Text;
    std::vector<bool> quoted(size_t(s.size()), false);
    auto remove = [&s, &quoted](int At) {
        s.remove(At, 1);
        quoted.erase(quoted.begin() + At);
    };
    auto blank = [&s, &quoted](int At) { return s[At] == QLatin1Char(' ') && !quoted[size_t(At)]; };
    int i = 0;
    while (i < s.size()) {
        while (i < s.size() - 1 && blank(i) && blank(i + 1))
            remove(i);
        const QChar c = s[i];
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && i < s.size() - 1) {
            remove(i);
            while (i < s.size()) {
                if (s[i] == c) {
                    // Inside quotes a doubled quote stands for the quote
                    // itself: that is how a name holding one travels.
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        remove(i);
                        ++i;
                        continue;
                    }
                    break;
                }
                if (s[i] == QLatin1Char(' '))
                    quoted[size_t(i)] = true;
                ++i;
            }
            if (i < s.size())
                remove(i);
        } else {
            ++i;
        }
    }
    QStringList arguments;
    QString current;
    for (int k = 0; k < s.size(); ++k) {
        if (blank(k)) {
            arguments.append(current);
            current.clear();
        } else {
            current += s[k];
        }
    }
    arguments.append(current);
    return arguments;
}

QString TCDBurnCommandLine::JoinCommandLine(const QStringList &Arguments)
{
    // An argument that holds a blank (or other white space a receiver would
    // trim), a quote of either kind, or nothing, goes in double quotes with
    // its double quotes doubled; the splitter reads exactly that back.
    // Backslashes mean nothing to either, so trailing ones stay as they are.
    auto needsQuotes = [](const QString &A) {
        if (A.isEmpty())
            return true;
        for (const QChar c : A)
            if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\''))
                return true;
        return false;
    };
    QStringList parts;
    for (const QString &a : Arguments)
        parts << (needsQuotes(a) ? QLatin1Char('"') + QString(a).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                                       + QLatin1Char('"')
                                 : a);
    return parts.join(QLatin1Char(' '));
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
            if (!candidate.isEmpty() && !StartsAsSwitch(candidate)) {
                Values.append(candidate);
                ++i;
            } else {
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

bool TCDBurnCommandLine::AnswersOnly() const
{
    for (const char *name : {"devicelist", "time", "empty", "disk", "speedlist"}) {
        if (HasSwitch(QLatin1String(name)))
            return true;
    }
    return false;
}

QString TCDBurnCommandLine::GetSwitchValue(const QString &Name) const
{
    const int i = Names.indexOf(Name);
    return i >= 0 ? Values[i] : QString();
}

int TCDBurnCommandLine::SpeedValue(const QString &Value)
{
    bool ok = false;
    const int speed = Value.toInt(&ok, 10);
    return ok && speed > 0 ? speed : 0;
}

bool TCDBurnCommandLine::WriteAnswer(const QString &FileName, const QStringList &Lines)
{
    QFile file(FileName);
    if (FileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes;
    for (const QString &line : Lines) {
        // A line break inside a line (a drive may name itself so) would
        // make two lines of it.
        QString one = line;
        one.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        bytes += one.toLocal8Bit() + "\r\n";
    }
    return file.write(bytes) == bytes.size();
}

QString TCDBurnCommandLine::FreeTimeText(uint32_t Blocks)
{
    // The bytes in 64 bits: a room of more than 4 GiB (a DVD's blocks) must
    // not wrap round to a small one.
    const uint64_t bytes = uint64_t(Blocks) * 2352u;
    const int64_t ms = std::llrint(double(bytes) / 4.0 / 44100.0 * 1000.0);
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
}

QString TCDBurnCommandLine::RemoteText(const QByteArray &Bytes)
{
    QByteArray b = Bytes;
    while (!b.isEmpty() && b.back() == '\0')
        b.chop(1);
    return QString::fromLocal8Bit(b).trimmed();
}

QString TCDBurnCommandLine::RemoteListFile(const QByteArray &Bytes)
{
    const qsizetype end = Bytes.indexOf('\0');
    return QString::fromLocal8Bit(end < 0 ? Bytes : Bytes.left(end));
}
