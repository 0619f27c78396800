/*
 * Turns the program's arguments into a switch list and a file list, splits a command line held as
 * text into arguments, and breaks a remote-control command into ten slots of text and value. The
 * two lists are shared by the whole process and stay empty until ParseCommandLine has run, so it
 * must come before the queries; each run replaces their contents. In a remote command the tokens
 * are cut from the raw bytes first, then decoded, then given values, and the debug mark is handled
 * last.
 */
#include "foundation/core/config/KlsCmdLine.h"

#include "foundation/core/config/KlsStrLib.h"
#include "platform/core/DialogService.h"
#include "platform/core/TextUtil.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QStringList switchList;
QStringList fileList;

constexpr int MaxArguments = 999;

bool isSeparator(char byte)
{
    // Bytes from 0x80 up fail this test whether char is signed or not, so they stay inside a
    // token.
    return byte >= 1 && byte <= 32;
}

char upperAscii(char byte)
{
    return byte >= 'a' && byte <= 'z' ? char(byte - 'a' + 'A') : byte;
}

} // namespace

void ParseCommandLine()
{
    // QCoreApplication::arguments needs an application object; without one both lists end up
    // empty.
    ParseCommandLine(QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
}

void ParseCommandLine(const QStringList &Arguments)
{
    switchList.clear();
    fileList.clear();
    for (int i = 1; i <= MaxArguments && i < Arguments.size(); ++i) {
        QString argument = Arguments[i];
        if (argument.isEmpty())
            continue;
        // "/h" becomes "-h" here and is stored as "-H", while "/home/a.wav" has a second slash and
        // stays a file. The disk is asked only when the slash test leaves the case open.
        if (argument.startsWith(QLatin1Char('/')) && argument.indexOf(QLatin1Char('/'), 1) < 0
            && !QFileInfo::exists(argument))
            argument[0] = QLatin1Char('-');
        if (argument.startsWith(QLatin1Char('-')))
            switchList.append(argument.toUpper());
        else
            fileList.append(argument);
    }
}

const QStringList &CmdLineSwitches()
{
    return switchList;
}

const QStringList &CmdLineFiles()
{
    return fileList;
}

bool CmdLineSwitchPresent(const QString &Switch)
{
    return switchList.contains(Switch);
}

QStringList SplitCommandLine(const QString &CommandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false, quoted = false;
    const qsizetype n = CommandLine.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = CommandLine[i];
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                args.append(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        // Set for every character that does not separate, quotes included, so a pair of quotes
        // with nothing between them still yields an empty argument.
        inArgument = true;
        if (c == QLatin1Char('\\')) {
            qsizetype end = i;
            while (end < n && CommandLine[end] == QLatin1Char('\\'))
                ++end;
            const qsizetype count = end - i;
            // Three backslashes and a quote give one backslash and a literal quote. With two, one
            // backslash is kept and i stops on the quote, so the next round handles it as a
            // grouping quote.
            if (end < n && CommandLine[end] == QLatin1Char('"')) {
                current.append(QString(count / 2, QLatin1Char('\\')));
                if (count % 2) {
                    current.append(QLatin1Char('"'));
                    ++end;
                }
            } else {
                current.append(QString(count, QLatin1Char('\\')));
            }
            i = end;
        } else if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < n && CommandLine[i + 1] == QLatin1Char('"')) {
                current.append(QLatin1Char('"'));
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current.append(c);
            ++i;
        }
    }
    if (inArgument)
        args.append(current);
    return args;
}

qint32 ParseRemoteInteger(const QString &Text)
{
    qint32 value = 0;
    return kls::parseDecimalInt(Text, value) ? value : RemoteNoValue;
}

qint32 ParseRemoteTime(const QString &Text)
{
    const qint32 ms = ParseMinSecMsText(Text);
    return ms < 0 ? RemoteNoValue : ms;
}

void ParseRemoteCommand(QByteArrayView Text, TKlsRemoteStruct &Rec, const TRemoteTimeToValue &TimeToValue,
                        void *Owner, bool *Debug)
{
    if (Debug)
        *Debug = false;
    Rec = TKlsRemoteStruct();
    const qsizetype nul = Text.indexOf('\0');
    const QByteArrayView bytes = nul < 0 ? Text : Text.first(nul);
    std::array<QByteArray, 10> tokens;
    int index = 0;
    bool quoted = false;
    qsizetype p = 0;
    const qsizetype n = bytes.size();
    while (p < n) {
        if (!quoted) {
            while (p < n && isSeparator(bytes[p]))
                ++p;
            if (p < n && bytes[p] == '"') {
                ++p;
                quoted = true;
                continue; // the quoted token begins
            }
            // A quote is special only where a token starts; further inside an unquoted word it is
            // kept like any other byte.
            while (p < n && !isSeparator(bytes[p]))
                tokens[index].append(upperAscii(bytes[p++]));
            while (p < n && isSeparator(bytes[p]))
                ++p;
        } else {
            while (p < n && bytes[p] != '"')
                tokens[index].append(bytes[p++]);
            if (p == n)
                break; // unterminated: the rest belongs to the parameter
            ++p;
            quoted = false;
        }
        // The index moves on only while bytes remain, so "play 1:30" ends with Count 1. A tenth
        // parameter takes it to 10 and leaves the loop before tokens[10] could be written.
        if (p < n && ++index > 9)
            break;
    }
    Rec.Count = index;

    for (int i = 0; i < 10; ++i)
        Rec.Items[i].Text = kls::decode8Bit(tokens[i]);
    for (int i = 1; i < 10; ++i) {
        TKlsRemoteItem &item = Rec.Items[i];
        item.Value = ParseRemoteInteger(item.Text);
        if (item.Value != RemoteNoValue)
            continue;
        // "1:30" becomes 90000 ms, which is stored as it is when TimeToValue is empty.
        const qint32 ms = ParseRemoteTime(item.Text);
        if (ms != RemoteNoValue)
            item.Value = TimeToValue ? TimeToValue(Owner, ms) : ms;
    }
    if (Rec.Items[0].Text.startsWith(QLatin1Char('@'))) {
        Rec.Items[0].Text.remove(0, 1);
        if (Debug)
            *Debug = true;
        else
            ShowRemoteDebugBox(Rec);
    }
}

void ShowRemoteDebugBox(const TKlsRemoteStruct &Rec)
{
    QStringList texts;
    for (const TKlsRemoteItem &item : Rec.Items)
        texts.append(item.Text);
    kls::messageBox(texts.join(QLatin1Char('\n')), QStringLiteral("Klarisonic Remote - Debug - Command"),
                    kls::MsgButtons::Ok, kls::MsgIcon::None);
}
