#pragma once
// The song-list file: an ini file with one section per list, the songs under
// the keys "_001" to "_999" in list order, and the list chosen last under
// [SelectedList] Name. Every change is one atomic rewrite of the file, so a
// crash never leaves a list half written; a file that is no list file is
// never written over.

#include <QString>
#include <QStringList>

class TSongListFile {
public:
    static constexpr int MaxSongs = 999;

    // What lies at the file's path.
    enum class TState {
        Missing, // no file yet: no lists
        Valid,   // a text file: its lists count
        Damaged, // something else (unreadable, a folder, binary data): left alone
    };

    explicit TSongListFile(const QString &FileName);

    const QString &FileName() const { return FFileName; }
    TState State() const;

    // Every section but [SelectedList], in file order; none unless Valid.
    QStringList ListNames() const;
    // The non-empty values of "_001" .. "_999" of the list, in that order.
    QStringList Songs(const QString &List) const;
    QString SelectedName() const;
    // A name that can be stored as a list of its own: not empty, not
    // "SelectedList", and nothing that would change the section line.
    static bool StorableName(const QString &Name);

    // False when nothing was written: the file is damaged, the name cannot
    // be stored, or writing failed (Error says why). Beyond MaxSongs songs
    // the rest are not written and the result is false.
    bool WriteSongs(const QString &List, const QStringList &Songs);
    bool WriteSelectedName(const QString &Name);
    bool EraseList(const QString &List);
    const QString &Error() const { return FError; }

private:
    bool Writable();

    QString FFileName;
    QString FError;
};
