#pragma once
// The program's command line split into switches and files, and the text of
// a remote-control command split into a command word and up to nine
// parameters, each as text and as number.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Splits the application's arguments: each argument starting with "-" (or
// "/", see below) is a switch, stored upper-cased; every other one a file,
// stored unchanged; both in argument order. Empty arguments are skipped.
// On Linux an absolute path starts with "/" as well, so "/" counts as "-"
// only for an argument with no further "/" that names no existing file.
void ParseCommandLine();
// The same for the given arguments; Arguments[0] is the program itself.
void ParseCommandLine(const QStringList &Arguments);
const QStringList &CmdLineSwitches();
const QStringList &CmdLineFiles();
// Whether the switch list holds Switch (given upper-case, e.g. "-H").
bool CmdLineSwitchPresent(const QString &Switch);

// Splits a command line of the Windows kind (a setting that names a program
// and its options) into arguments by the rules of that system's C runtime:
// blanks and tabs separate; double quotes group and are dropped, "" inside
// them is one quote; 2n backslashes before a quote give n and the quote acts,
// 2n + 1 give n and a literal quote; other backslashes stay as they are.
// The arguments go to a program as a list, never through a shell.
QStringList SplitCommandLine(const QString &CommandLine);

// Value of a parameter that is neither an integer nor a time.
constexpr qint32 RemoteNoValue = 2147483647;

struct TKlsRemoteItem {
    QString Text;
    qint32 Value = 0;
};

// Items[0] is the command word, Items[1] to Items[9] the parameters; Count is
// the number of parameters (10 when more than nine were given).
struct TKlsRemoteStruct {
    std::array<TKlsRemoteItem, 10> Items;
    qint32 Count = 0;
};

// A command's words as its handlers read them: the text and value of word I
// (0 is the command itself).
struct TKlsRemoteArgs {
    const TKlsRemoteStruct &R;
    const QString &Text(int I) const { return R.Items[size_t(I)].Text; }
    bool Has(int I) const { return !Text(I).isEmpty(); }
    qint32 Value(int I) const { return R.Items[size_t(I)].Value; }
    static bool IsNumber(qint32 V) { return V != RemoteNoValue; }
};

// Turns a time in milliseconds into the caller's position value; Owner is the
// one passed to ParseRemoteCommand.
using TRemoteTimeToValue = std::function<qint32(void *Owner, qint32 Milliseconds)>;

// Parses an 8-bit command text (up to its end or a NUL byte). Tokens are
// separated by bytes 1 to 32; unquoted tokens are upper-cased (a to z only); a
// token starting with a double quote runs to the next double quote or the end,
// blanks and case kept. A parameter's Value is its integer, else the time
// ("m:ss" or "m:ss.mmm") through TimeToValue, else RemoteNoValue. A command
// word starting with "@" loses it and shows the debug box; with Debug given,
// the box is left to the caller and Debug tells whether it was asked for.
void ParseRemoteCommand(QByteArrayView Text, TKlsRemoteStruct &Rec, const TRemoteTimeToValue &TimeToValue,
                        void *Owner, bool *Debug = nullptr);
// The value of a whole decimal integer (optional sign), else RemoteNoValue.
qint32 ParseRemoteInteger(const QString &Text);
// Milliseconds of "m:ss" or "m:ss.mmm" (".5" is 5 ms), else RemoteNoValue.
qint32 ParseRemoteTime(const QString &Text);
// Message box "Klarisonic Remote - Debug - Command" listing the ten item texts.
void ShowRemoteDebugBox(const TKlsRemoteStruct &Rec);
