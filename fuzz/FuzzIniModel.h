#pragma once
// What an ini file holds by the profile rules, as the ini harnesses expect
// it: sections in file order (a name that occurs twice, twice), names
// compared without regard to letter case, the first block of a section and
// the first key in it winning, names and values kept on one line and
// trimmed.

#include "platform/core/IniFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace klsfuzz {

class IniModel {
public:
    QList<TIniSection> Sections;

    // A name or value as the file keeps it: line breaks become blanks (they
    // would split the line), the ends are trimmed of blanks and byte-order
    // marks.
    static QString stored(const QString &Text);
    static bool same(const QString &A, const QString &B);

    // The value of Key in the first block of Section; Default when there is none.
    QString lookUp(const QString &Section, const QString &Key, const QString &Default) const;
    // The keys of the section's first block, each name once, first spelling.
    QStringList keysOf(const QString &Section) const;
    // Each section name once, first spelling, in file order.
    QStringList sectionNames() const;

    // The changes of WriteString, DeleteKey (the first block keeps standing
    // when it empties: a later block of the name must not show through) and
    // EraseSection (every block of the name).
    void write(const QString &Section, const QString &Key, const QString &Value);
    void deleteKey(const QString &Section, const QString &Key);
    void erase(const QString &Section);

private:
    // Index of the first block of the section; -1 when there is none.
    qsizetype firstBlock(const QString &Name) const;
};

// Every key of Old's sections (the file as Before read it) reads in After as
// in Before, save in the sections IsOwn names (given a name as the file
// keeps it): a writer changed only its own sections. What says who wrote.
void checkOthersKept(const QList<TIniSection> &Old, TIniFile &Before, TIniFile &After,
                     const std::function<bool(const QString &)> &IsOwn, const QString &What);

} // namespace klsfuzz
