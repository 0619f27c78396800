#pragma once
// The tracks to burn, written as a CD list (".kcd") for the burner
// programs: a new list, or appended to an existing one after its highest
// track section, with a say for the caller on files the list already holds.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The duplicate question's answers.
enum : int { cdblWrite = 6, cdblSkip = 7, cdblCancel = 2 };

class TKlsCDBurnList : public QObject {
public:
    // Sender, the file already in the list, and the action (6 write it
    // again, 7 skip it, 2 cancel the whole write), preset to 6.
    using TDuplicateEvent = std::function<void(QObject *Sender, const QString &FileName, int &Action)>;

    explicit TKlsCDBurnList(QObject *Owner = nullptr);

    QStringList FileNames;
    QStringList Titles;
    QStringList Artists;
    QString CDTitle;
    QString CDArtist;

    // Appends one entry; the number of entries.
    int AddTrack(const QString &FileName, const QString &Title, const QString &Artist);
    // Mode 0 writes a new list, mode 1 appends. False when cancelled, when
    // the file could not be written, or, writing nothing, when a file name
    // cannot stand in a line as it is (a line break, blanks at its ends).
    bool WriteList(const QString &ListFileName, int Mode, const TDuplicateEvent &OnDuplicate = nullptr);
};
