#pragma once
// The command line of both burner programs: splitting a text into
// arguments (quotes keep blanks, a doubled quote inside quotes stands for
// the quote, runs of blanks count once) and reading
// switches ("-name", or "/name" for the known names, any letter case, some
// taking the next argument as their value) and the list file (the last
// other argument). Paths start with "/" here, so a "/" argument that names
// no switch is a path, and the list file keeps its letter case.

#include <QStringList>

#include <cstdint>

class QByteArray;

// Tags of the remote commands (copy-data), four characters, the first in
// the lowest byte: a command line, and (front end only) a list to load.
constexpr uint32_t CDBurnRemoteCommandLine = 'K' | 'C' << 8 | 'D' << 16 | uint32_t('B') << 24;
constexpr uint32_t CDBurnRemoteLoadList = 'K' | 'C' << 8 | 'D' << 16 | uint32_t('L') << 24;
// The message whose answer identifies the running burner.
constexpr uint32_t CDBurnRemoteUserMessage = 1024;
// The window classes other programs find the burners by.
inline const char *const CDBurnerWindowClass = "KlarisonicCDBurnerMainWindow";
inline const char *const CDBurnFrontWindowClass = "KlarisonicCDBurnMainWindow";

struct TCDBurnCommandLine {
    // Splits a trimmed command-line text into its arguments. A member, as
    // the main program's splitter of the same name follows other rules.
    static QStringList SplitCommandLine(const QString &Text);
    // Arguments joined into one text that SplitCommandLine gives back
    // whole: those with blanks, quotes or nothing in double quotes.
    static QString JoinCommandLine(const QStringList &Arguments);

    QStringList Names;  // lower case, without "-" or "/", in the order given
    QStringList Values; // parallel to Names; empty for a switch without value
    QString ListFile;
    bool nopause = false, dao = false, simulation = false, autostart = false, shutdown = false, time = false,
         device = false, empty = false, disk = false;

    // Replaces everything by what Arguments give.
    void Parse(const QStringList &Arguments);
    bool HasSwitch(const QString &Name) const;
    // The value of the first switch of that name; empty when absent.
    QString GetSwitchValue(const QString &Name) const;
    // At least one switch or a list file.
    bool Any() const { return !Names.isEmpty() || !ListFile.isEmpty(); }
    // A query of the main program ("devicelist", "time", "empty", "disk",
    // "speedlist", with or without a value): the program answers it at
    // start and ends without showing its window.
    bool AnswersOnly() const;

    // The "speed" value as a positive whole number; 0 when it is not one.
    static int SpeedValue(const QString &Value);
    // An answer file: the lines, each ending in CR LF (a line break inside
    // a line becomes a blank); the file is created or replaced. False when
    // it could not be written whole.
    static bool WriteAnswer(const QString &FileName, const QStringList &Lines);
    // A disc's free space of Blocks sectors as minutes (not limited to
    // 59), seconds and hundredths: "mm:ss.hh".
    static QString FreeTimeText(uint32_t Blocks);
    // The text of a remote command line: the bytes as characters without
    // trailing NULs, trimmed.
    static QString RemoteText(const QByteArray &Bytes);
    // The file name of a remote list: the bytes up to the first NUL.
    static QString RemoteListFile(const QByteArray &Bytes);
};
