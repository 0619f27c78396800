#pragma once
// The command line of both burner programs: splitting a text into
// arguments (quotes keep blanks, runs of blanks count once) and reading
// switches ("-name", or "/name" for the known names, any letter case, some
// taking the next argument as their value) and the list file (the last
// other argument). Paths start with "/" here, so a "/" argument that names
// no switch is a path, and the list file keeps its letter case.

#include <QStringList>

struct TCDBurnCommandLine {
    // Splits a trimmed command-line text into its arguments. A member, as
    // the main program's splitter of the same name follows other rules.
    static QStringList SplitCommandLine(const QString &Text);
    // The program's own arguments joined into one text, those with blanks
    // quoted.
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
};
