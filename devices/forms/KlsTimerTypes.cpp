/*
 * Does the arithmetic and the texts of timer recording on date-times kept as day counts. Overlap
 * tests go through whole milliseconds, so the rounding of doubles cannot tip them. DayOf and
 * TimeOfDayMs split a value; Occurrences uses them to lay a recurring entry out as concrete
 * ranges, which TimerEntriesOverlap compares pair by pair. Texts for the user follow the system's
 * locale, while dates and times put into file names have a fixed form.
 */
#include "devices/forms/KlsTimerTypes.h"

#include "platform/core/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MsPerDay = 86'400'000;

qint64 BaseJulianDay()
{
    return QDate(1899, 12, 30).toJulianDay();
}

// Whole days and the time of day (ms) of a date-time.
qint64 DayOf(TDateTime Value)
{
    // Rounds down, not towards zero, so that the time of day is not negative before day 0: -0.25
    // is day -1 at 18:00.
    return qint64(std::floor(Value));
}

qint64 TimeOfDayMs(TDateTime Value)
{
    // Rounding to milliseconds can reach the next midnight: 0.999999999999 gives 86400000, which
    // QTime does not accept, so it is held at 86399999.
    return std::clamp<qint64>(DateTimeMs(Value) - DayOf(Value) * MsPerDay, 0, MsPerDay - 1);
}

TDateTime FromMs(qint64 Ms)
{
    return double(Ms) / double(MsPerDay);
}

} // namespace

TKlsTimerDataList::TKlsTimerDataList(QObject *Owner)
    : QObject(Owner)
{
}

TKlsTimerDataList::~TKlsTimerDataList()
{
    // The entries are plain structs without a QObject parent, so Qt's ownership does not free
    // them.
    Clear();
}

TKlsTimerData *TKlsTimerDataList::Add(const QString &FileName, int Type, TDateTime Start, TDateTime Stop,
                                      bool Enabled, const QString &URL)
{
    auto *entry = new TKlsTimerData;
    entry->FileName = FileName;
    // Held in 0..8 before the cast to quint8, which would otherwise turn 257 into 1; 9 becomes 8
    // and -1 becomes 0.
    entry->Type = quint8(std::clamp(Type, 0, 8));
    entry->Start = Start;
    entry->Stop = Stop;
    entry->Enabled = Enabled;
    entry->URL = URL;
    FItems.append(entry);
    return entry;
}

void TKlsTimerDataList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        delete FItems.takeAt(Index);
}

TKlsTimerData *TKlsTimerDataList::Get(int Index) const
{
    return Index >= 0 && Index < Count() ? FItems[Index] : nullptr;
}

void TKlsTimerDataList::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

void TKlsTimerDataList::Sort()
{
    // With just a time of day in Start, Monday 20:00 (Type 2) gets 2.83 and Tuesday 08:00 (Type 3)
    // gets 3.33. Daily entries stay below 1 and so come before both.
    auto key = [](const TKlsTimerData *e) {
        return e->Type >= 1 && e->Type <= 7 ? e->Start + e->Type : e->Start;
    };
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const TKlsTimerData *a, const TKlsTimerData *b) { return key(a) < key(b); });
}

TDateTime DateTimeOf(const QDateTime &Value)
{
    const QDateTime local = Value.toLocalTime();
    return FromMs((local.date().toJulianDay() - BaseJulianDay()) * MsPerDay + local.time().msecsSinceStartOfDay());
}

QDateTime ToQDateTime(TDateTime Value)
{
    const QDate date = QDate::fromJulianDay(BaseJulianDay() + DayOf(Value));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(TimeOfDayMs(Value))));
}

TDateTime TimerNow()
{
    return DateTimeOf(QDateTime::fromMSecsSinceEpoch(kls::clock().wallNow()));
}

qint64 DateTimeMs(TDateTime Value)
{
    return std::llrint(Value * double(MsPerDay));
}

int TimerDayOfWeek(TDateTime Value)
{
    // Day 0 (1899-12-30) was a Saturday.
    const qint64 day = DayOf(Value);
    // Day 1 gives (1 + 6) % 7 = 0, so 1 for Sunday. The second + 7 and % 7 serve days before 0,
    // where remainders are negative: day -8 gives -2, then 5, then 6 for Friday.
    return int(((day + 6) % 7 + 7) % 7) + 1;
}

QString DefaultTimerFileName()
{
    return QStringLiteral("(prefix)_(date)_(time)");
}

bool IsValidTimerFileName(const QString &Name)
{
    const int slash = int(Name.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0) {
        const QString folder = Name.left(slash + 1);
        if (!QFileInfo(folder).isDir())
            return false;
    }
    const QString file = Name.mid(slash + 1);
    if (file.trimmed().isEmpty())
        return false;
    for (QChar c : file)
        if (c.unicode() < 32 || QStringLiteral("\"*/:<>?\\|").contains(c))
            return false;
    return true;
}

bool IsValidTimerURL(const QString &URL, const QString &PleaseEnterURL)
{
    if (URL.isEmpty())
        return true;
    // trimmed() also catches Unicode blanks at the ends, such as a no-break space, which the
    // character test below lets through.
    if (URL != URL.trimmed() || URL == PleaseEnterURL || URL.startsWith(QLatin1Char('-')))
        return false;
    return std::none_of(URL.begin(), URL.end(), [](QChar c) { return c.unicode() <= 32 || c.unicode() == 127; });
}

QString TimerDateText(TDateTime Value)
{
    return ToQDateTime(Value).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString TimerTimeText(TDateTime Value)
{
    // Joined by "-" because IsValidTimerFileName rejects ":" in a file name.
    return ToQDateTime(Value).time().toString(QStringLiteral("HH-mm-ss"));
}

QString ExpandTimerFileName(const QString &Template, const QString &Prefix, const QString &Ext, TDateTime Value)
{
    QString name = Template;
    auto replaceFirst = [&name](const QString &Placeholder, const QString &With) {
        const qsizetype at = name.indexOf(Placeholder, 0, Qt::CaseInsensitive);
        if (at >= 0)
            name.replace(at, Placeholder.size(), With);
    };
    // Each placeholder is replaced once, at its first place and whatever its letter case. The
    // default template with prefix Show, extension wav and 2.25 gives
    // Show_1900-01-01_06-00-00.wav.
    replaceFirst(QStringLiteral("(prefix)"), Prefix);
    replaceFirst(QStringLiteral("(date)"), TimerDateText(Value));
    replaceFirst(QStringLiteral("(time)"), TimerTimeText(Value));
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + Ext;
    return name;
}

bool TimeRangesOverlap(TDateTime Start1, TDateTime Stop1, TDateTime Start2, TDateTime Stop2)
{
    // The later start must lie before the earlier stop: 10:00-11:00 and 11:00-12:00 give 11:00 <
    // 11:00, no overlap. A range that stops at or before its start overlaps nothing.
    return std::max(DateTimeMs(Start1), DateTimeMs(Start2)) < std::min(DateTimeMs(Stop1), DateTimeMs(Stop2));
}

namespace {

// The ranges a recurring entry records on the days First..Last.
QList<std::pair<TDateTime, TDateTime>> Occurrences(const TKlsTimerData &E, qint64 First, qint64 Last)
{
    QList<std::pair<TDateTime, TDateTime>> ranges;
    const qint64 start = TimeOfDayMs(E.Start), stop = TimeOfDayMs(E.Stop);
    for (qint64 day = First; day <= Last; ++day) {
        if (E.Type != 8 && TimerDayOfWeek(TDateTime(day)) != E.Type)
            continue;
        const qint64 base = day * MsPerDay;
        // A stop at or before the start belongs to the next day: 23:00 to 01:00 lasts two hours,
        // and equal times make a full 24 hours.
        ranges.append({FromMs(base + start), FromMs(base + stop + (stop <= start ? MsPerDay : 0))});
    }
    return ranges;
}

} // namespace

bool TimerEntriesOverlap(const TKlsTimerData &A, const TKlsTimerData &B)
{
    if (A.Type > 8 || B.Type > 8)
        return false;
    if (A.Type == 0 && B.Type == 0)
        return TimeRangesOverlap(A.Start, A.Stop, B.Start, B.Stop);
    if (A.Type == 0 || B.Type == 0) {
        const TKlsTimerData &once = A.Type == 0 ? A : B;
        const TKlsTimerData &recurring = A.Type == 0 ? B : A;
        // Begins a day early because an occurrence from the day before may run past midnight:
        // daily 23:00-01:00 meets a once entry at 00:30 through it.
        for (const auto &[start, stop] : Occurrences(recurring, DayOf(once.Start) - 1, DayOf(once.Stop)))
            if (TimeRangesOverlap(once.Start, once.Stop, start, stop))
                return true;
        return false;
    }
    // Both recur weekly at most: one week of A against the days around it.
    const qint64 week = 7;
    // Days 7..13 for A and 6..14 for B: the extra day on each side catches ranges over the week's
    // edge, such as A on Friday 23:00-01:00 (day 13) and B on Saturday from 00:30 (day 14).
    for (const auto &[startA, stopA] : Occurrences(A, week, 2 * week - 1))
        for (const auto &[startB, stopB] : Occurrences(B, week - 1, 2 * week))
            if (TimeRangesOverlap(startA, stopA, startB, stopB))
                return true;
    return false;
}

TDateTime TimerFileStamp(const QString &Name)
{
    const QFileInfo info(Name);
    return info.exists() ? DateTimeOf(info.lastModified()) : 0;
}

bool TimerNextOccurrence(const TKlsTimerData &Entry, TDateTime Now, TDateTime &Start, TDateTime &Stop)
{
    Start = Stop = 0;
    if (Entry.Type == 0) {
        Start = Entry.Start;
        Stop = Entry.Stop;
        return true;
    }
    if (Entry.Type > 8)
        return false;
    qint64 day = DayOf(Now);
    // Ends within six steps, as types above 8 have already left; for those no weekday would match.
    if (Entry.Type != 8)
        while (TimerDayOfWeek(TDateTime(day)) != Entry.Type)
            ++day;
    const qint64 start = TimeOfDayMs(Entry.Start), stop = TimeOfDayMs(Entry.Stop);
    qint64 startMs = day * MsPerDay + start;
    qint64 stopMs = day * MsPerDay + stop + (stop <= start ? MsPerDay : 0);
    // Once today's daily range is over, tomorrow's is taken: for 08:00-09:00, 09:00 sharp still
    // gives today, a millisecond later tomorrow.
    if (Entry.Type == 8 && DateTimeMs(Now) > stopMs) {
        startMs += MsPerDay;
        stopMs += MsPerDay;
    }
    Start = FromMs(startMs);
    Stop = FromMs(stopMs);
    return true;
}

QString TimerDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Without this test a "yyyy" would grow to eight letters, since each "yy" in it is replaced.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString TimerTimeFormat()
{
    // The system's time with seconds, without the time zone.
    static const QRegularExpression zone(QStringLiteral("\\s*(?<![A-Za-z'])t+(?![A-Za-z'])"));
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // "HH:mm:ss t" becomes "HH:mm:ss"; a t next to letters or quotes is left alone.
    format.remove(zone);
    format = format.trimmed();
    return format.isEmpty() ? QStringLiteral("HH:mm:ss") : format;
}

QChar TimerTimeSeparator()
{
    const QString format = TimerTimeFormat();
    qsizetype i = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    if (i < 0)
        return QLatin1Char(':');
    while (i < format.size() && (format[i] == QLatin1Char('h') || format[i] == QLatin1Char('H')))
        ++i;
    return i < format.size() && !format[i].isLetterOrNumber() && format[i] != QLatin1Char('\'')
               ? format[i]
               : QLatin1Char(':');
}

QString FormatTimerDate(TDateTime Value)
{
    return ToQDateTime(Value).date().toString(TimerDateFormat());
}

QString FormatTimerTime(TDateTime Value)
{
    // Formatted by QLocale so that the day-half text is the one ParseTimerTime compares with.
    return QLocale().toString(QTime::fromMSecsSinceStartOfDay(int(TimeOfDayMs(Value))), TimerTimeFormat());
}

bool ParseTimerDate(const QString &Text, TDateTime &Value)
{
    const QString text = Text.trimmed();
    // The system's format is tried first, so its order of day and month wins where a text fits
    // several. Value is left alone when none fits.
    for (const QString &format : {TimerDateFormat(), QStringLiteral("yyyy-MM-dd"), QStringLiteral("d.M.yyyy")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid()) {
            Value = TDateTime(date.toJulianDay() - BaseJulianDay());
            return true;
        }
    }
    return false;
}

bool ParseTimerTime(const QString &Text, TDateTime &Value)
{
    // Hours, minutes and optional seconds joined by the system's separator
    // (or ":"), with the system's day-half text where its format has one.
    const QString sep = QRegularExpression::escape(QString(TimerTimeSeparator()));
    // The separator is escaped because a "." would match any character in a pattern. The last
    // group takes what follows the digits, checked below against the day-half texts.
    const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})(?:%1|:)(\\d{1,2})(?:(?:%1|:)(\\d{1,2}))?\\s*(\\S*)$").arg(sep));
    const QRegularExpressionMatch m = pattern.match(Text.trimmed());
    if (!m.hasMatch())
        return false;
    int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString half = m.captured(4);
    if (!half.isEmpty()) {
        const QLocale locale;
        const bool am = half.compare(locale.amText(), Qt::CaseInsensitive) == 0;
        const bool pm = half.compare(locale.pmText(), Qt::CaseInsensitive) == 0;
        if ((!am && !pm) || h < 1 || h > 12)
            return false;
        // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || min > 59 || s > 59)
        return false;
    Value = FromMs((qint64(h) * 3600 + min * 60 + s) * 1000);
    return true;
}
