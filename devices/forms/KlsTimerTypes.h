#pragma once
// The entries of timer recording and the rules on them: the list, the file
// names with their placeholders, the next occurrence of an entry and the
// overlap of two entries. Date-times are day counts since 1899-12-30 in
// local time (the fraction is the time of day); recurring entries keep only
// the time of day.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QDateTime;
class TKlsTimerEditOneForm;

using TDateTime = double;

struct TKlsTimerData {
    QString FileName;
    TDateTime Start = 0;
    TDateTime Stop = 0;
    quint8 Type = 0; // 0 once, 1..7 weekly Sunday..Saturday, 8 daily
    bool Enabled = false;
    QString URL;     // empty: from the sound card
    TKlsTimerEditOneForm *Row = nullptr; // the row editing it while the editor is open
};

class TKlsTimerDataList : public QObject {
    Q_OBJECT
public:
    explicit TKlsTimerDataList(QObject *Owner = nullptr);
    ~TKlsTimerDataList() override;

    int Count() const { return int(FItems.size()); }
    TKlsTimerData *Add(const QString &FileName, int Type, TDateTime Start, TDateTime Stop, bool Enabled,
                       const QString &URL);
    void Delete(int Index);
    // nullptr outside 0..Count-1.
    TKlsTimerData *Get(int Index) const;
    void Clear();
    // Weekly entries by Start + Type days, the others by Start, ascending.
    void Sort();

private:
    QList<TKlsTimerData *> FItems;
};

// TDateTime and QDateTime (local time).
TDateTime DateTimeOf(const QDateTime &Value);
QDateTime ToQDateTime(TDateTime Value);
// The wall clock of the process clock as a local date-time.
TDateTime TimerNow();
// Milliseconds of a date-time, for exact comparisons.
qint64 DateTimeMs(TDateTime Value);
// Weekday number, 1 = Sunday .. 7 = Saturday.
int TimerDayOfWeek(TDateTime Value);

QString DefaultTimerFileName();
bool IsValidTimerFileName(const QString &Name);
// An entry's stream address: empty (the sound card), or a text that is not
// the editor's request for one and that no program can take for a switch
// (no leading "-", no blanks or control characters).
bool IsValidTimerURL(const QString &URL, const QString &PleaseEnterURL);
QString TimerDateText(TDateTime Value);
QString TimerTimeText(TDateTime Value);
QString ExpandTimerFileName(const QString &Template, const QString &Prefix, const QString &Ext, TDateTime Value);
// True when the two ranges share any time; ranges that only touch do not.
bool TimeRangesOverlap(TDateTime Start1, TDateTime Stop1, TDateTime Start2, TDateTime Stop2);
// True when the two entries record at the same time on any day: once entries
// by date and time, recurring ones on every day they recur.
bool TimerEntriesOverlap(const TKlsTimerData &A, const TKlsTimerData &B);
// The file's modification time as a date-time; 0 when it does not exist.
TDateTime TimerFileStamp(const QString &Name);
// The occurrence of the entry that is next or running at Now; false (and
// both 0) for an unknown type.
bool TimerNextOccurrence(const TKlsTimerData &Entry, TDateTime Now, TDateTime &Start, TDateTime &Stop);

// The date and time texts of the list file and the editor: the system's short
// date format (with four-digit years) and its time format with seconds.
QString TimerDateFormat();
QString TimerTimeFormat();
// The character between hours and minutes in the system's time format.
QChar TimerTimeSeparator();
QString FormatTimerDate(TDateTime Value);
QString FormatTimerTime(TDateTime Value);
// Parses a date ("" or unreadable: false); the result is a whole day count.
bool ParseTimerDate(const QString &Text, TDateTime &Value);
// Parses a time of day (hours, minutes, optional seconds); the result is
// the fraction of a day.
bool ParseTimerTime(const QString &Text, TDateTime &Value);
