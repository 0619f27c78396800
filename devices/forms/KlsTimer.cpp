/*
 * Compares a list of timed recordings with the wall clock on a repeating tick and calls
 * OnStartTimer and OnStopTimer. Load fills the list and settings from an INI file, Save writes
 * them back, and Edit lends the same list to a modal form, then saves it or reloads the file. A
 * slower tick compares the file's stamp with the remembered one, so outside changes are read in
 * and the object's own writes are not. CheckTimer itself is the on/off state, so the order of
 * stopping it, asking Enabled() and saving matters. StopRunning has to precede Load, which resets
 * the running state without calling OnStopTimer.
 */
#include "devices/forms/KlsTimer.h"

#include "devices/forms/KlsTimerEdit.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <algorithm>

// Edit opens the form through this replaceable function and compares the result with
// QDialog::Accepted, so a substitute must return a dialog code and leave its choices in the form.
std::function<int(TKlsTimerEditForm &Form)> TKlsTimer::RunEditor = [](TKlsTimerEditForm &Form) {
    return Form.exec();
};

namespace {

// Sunday comes first because GetDescription looks a name up at TimerDayOfWeek minus 1, so day 1
// gives index 0.
const char *const DayKeys[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The tick compares these values with wallNow(), so both sides count from the epoch. DateTimeMs
// gives another scale, the milliseconds of the TDateTime itself, and values of the two must not be
// compared with each other.
qint64 EpochMs(TDateTime Value)
{
    return ToQDateTime(Value).toMSecsSinceEpoch();
}

QString DateTimeText(TDateTime Value)
{
    return FormatTimerDate(Value) + QLatin1Char(' ') + FormatTimerTime(Value);
}

// With a date, each blank is tried in turn as the border between date and time, and the first
// split that both parsers accept wins: "D T AM" is tried as "D" and "T AM", then as "D T" and
// "AM". In that case Value is written only on success.
bool ParseDateTime(const QString &Text, bool WithDate, TDateTime &Value)
{
    const QString text = Text.simplified();
    TDateTime date = 0, time = 0;
    if (!WithDate)
        return ParseTimerTime(text, Value);
    // The time may hold a blank of its own (a day-half text).
    for (qsizetype blank = text.indexOf(QLatin1Char(' ')); blank >= 0; blank = text.indexOf(QLatin1Char(' '), blank + 1))
        if (ParseTimerDate(text.left(blank), date) && ParseTimerTime(text.mid(blank + 1), time)) {
            Value = date + time;
            return true;
        }
    return false;
}

QString CleanExt(const QString &Value)
{
    // Blanks, case and dots do not count, so " .MP3 " becomes "mp3". An empty or unknown extension
    // falls back to "wav".
    QString ext = Value.trimmed().toLower();
    ext.remove(QLatin1Char('.'));
    return ext == QLatin1String("mp3") || ext == QLatin1String("kls") ? ext : QStringLiteral("wav");
}

} // namespace

TKlsTimer::TKlsTimer(QObject *Owner)
    : QObject(Owner), FList(new TKlsTimerDataList(this)), FLanguage(GetProgramLanguage())
{
    // Handlers are wired here, but the clocks are left stopped. Only ReloadTimer is started at
    // once; CheckTimer waits for a Load or Edit that finds the timer switched on and the list not
    // empty.
    auto clock = [this](const char *Name, int Ms, bool SingleShot, void (TKlsTimer::*Handler)()) {
        auto *t = new QTimer(this);
        t->setObjectName(QLatin1String(Name));
        t->setInterval(Ms);
        t->setSingleShot(SingleShot);
        connect(t, &QTimer::timeout, this, Handler);
        return t;
    };
    CheckTimer = clock("CheckTimer", 750, false, &TKlsTimer::CheckTimerTimer);
    ErrorTimer = clock("ErrorTimer", 220, true, &TKlsTimer::ErrorTimerTimer);
    ReloadTimer = clock("ReloadTimer", 10000, false, &TKlsTimer::ReloadTimerTimer);
    ReloadTimer->start();
    // Only starts later than this moment can fall due, so an occurrence already under way when the
    // object is made is not started.
    FLastCheckMs = kls::clock().wallNow();
}

TKlsTimer::~TKlsTimer() = default;

bool TKlsTimer::Enabled() const
{
    // No separate flag exists. Stopping CheckTimer for whatever reason also makes this false, and
    // a Save after that stores the timer as switched off.
    return CheckTimer->isActive();
}

const TTxtRsc &TKlsTimer::Texts() const
{
    // The const_cast only lets a const method hand over this object as the owner of the texts made
    // at the first use. The language is the one read at construction, so a later change of the
    // program language does not reach them.
    if (!FTexts) {
        auto *texts = new TTxtRsc(const_cast<TKlsTimer *>(this));
        texts->SetLanguage(FLanguage);
        texts->SetFileName(ProgramFolder() + QStringLiteral("klstimer.txr"));
        FTexts = texts;
    }
    return *FTexts;
}

const QStringList &TKlsTimer::DayNames() const
{
    // Filled once and kept, in the order of DayKeys. Names are cut to 15 characters.
    if (FDayNames.isEmpty())
        for (const char *key : DayKeys)
            FDayNames.append(Text(QLatin1String(key)).left(15));
    return FDayNames;
}

QString TKlsTimer::Text(const QString &Key) const
{
    return Texts().GetText(Key);
}

void TKlsTimer::ShowError(const QString &Text, const QString &Caption) const
{
    kls::messageBox(Text, Caption, kls::MsgButtons::Ok, kls::MsgIcon::Error);
}

void TKlsTimer::Clear()
{
    // Resets the running state silently: OnStopTimer is not called, so a caller with a recording
    // under way runs StopRunning first.
    FList->Clear();
    FLastCheckMs = kls::clock().wallNow();
    FRunning = false;
    FRunningIndex = -1;
    FNextIndex = 0;
}

bool TKlsTimer::Load(const QString &FileName, bool ShowErrors)
{
    // An empty name means "read the current file again", which is how Edit and the reload tick
    // call this.
    if (!FileName.isEmpty())
        IniFileName = FileName;
    FLoadError.clear();
    if (!IniFileName.isEmpty() && QFile::exists(IniFileName)) {
        // A line that cannot be read costs only what it held (an entry
        // missing a key is dropped below); a file that cannot be opened
        // leaves the list held.
        QFile file(IniFileName);
        if (!file.open(QIODevice::ReadOnly))
            FLoadError = Text(QStringLiteral("ErrTimerListUnreadable")) + QStringLiteral(":\n") + IniFileName;
        if (!FLoadError.isEmpty()) {
            // The list held stays; the same file is not read again until it changes.
            FFileStamp = TimerFileStamp(IniFileName);
            if (ShowErrors)
                ShowError(FLoadError, Text(QStringLiteral("Error")));
            return false;
        }
    }
    Clear();
    // From here on the old list is gone. The timer stays off unless the file says otherwise and
    // yields at least one entry.
    CheckTimer->stop();
    if (!IniFileName.isEmpty()) {
        TIniFile ini(IniFileName);
        FFileStamp = TimerFileStamp(IniFileName);
        const bool enabled = ini.ReadBool(QStringLiteral("Config"), QStringLiteral("Enabled"), false);
        DefaultExt = CleanExt(ini.ReadString(QStringLiteral("Config"), QStringLiteral("DefaultExt"), QStringLiteral("wav")));
        Prefix = ini.ReadString(QStringLiteral("Config"), QStringLiteral("Prefix"), QStringLiteral("recorder"));
        KBPS = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("KBPS"), 192);
        BitsPerSample = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Bits"), 16);
        Frequency = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Frequency"), 0);
        Stereo = ini.ReadBool(QStringLiteral("Config"), QStringLiteral("Stereo"), true);
        StreamerVisible = ini.ReadBool(QStringLiteral("Config"), QStringLiteral("StreamerVisible"), true);
        StreamerPreliminary = ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("StreamerPreliminary"), 30);
        // Every section other than Config is taken as an entry, whatever its name, so the numbers
        // in "Timer1", "Timer2" carry no meaning when read.
        for (const TIniSection &section : ini.ReadAll()) {
            if (section.Name.compare(QLatin1String("Config"), Qt::CaseInsensitive) == 0)
                continue;
            // Key names match without regard to case and the first match wins. A missing key gives
            // an empty text, which turns into type 0, a disabled entry or no URL further down.
            auto value = [&section](const char *Key) {
                for (const auto &[key, text] : section.Keys)
                    if (key.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0)
                        return text;
                return QString();
            };
            bool ok = false;
            // Keeps the type within 0 to 8: "12" becomes 8 and "-3" becomes 0, while a text that
            // is no number leaves ok false and also ends as 0.
            const int type = std::clamp(value("Type").toInt(&ok), 0, 8);
            TDateTime start = 0, stop = 0;
            // Only type 0 carries a date; the other types are stored as a bare time of day. A text
            // that does not parse leaves 0, and the test below then drops the entry.
            if (!ParseDateTime(value("Start"), type == 0, start))
                start = 0;
            if (!ParseDateTime(value("Stop"), type == 0, stop))
                stop = 0;
            const QString name = value("FileName");
            if (DateTimeMs(start) > 0 && DateTimeMs(stop) > 0 && !name.isEmpty())
                FList->Add(name, ok ? type : 0, start, stop, value("Enabled").toInt() != 0, value("URL"));
        }
        if (enabled && FList->Count() > 0)
            CheckTimer->start();
    }
    FList->Sort();
    FRunning = false;
    FRunningIndex = -1;
    // An index equal to Count means that no next entry is known; the next tick of CheckTimer works
    // it out.
    FNextIndex = FList->Count();
    // A list with a bad entry still counts as loaded, so the result stays true. With ShowErrors
    // the one-shot ErrorTimer takes over, switches the timer off, tells the user and opens the
    // editor; without it the timer is just switched off.
    if (!Validate(ShowErrors)) {
        if (ShowErrors) {
            FEditAfterError = true;
            ErrorTimer->start();
        } else {
            CheckTimer->stop();
        }
    }
    return true;
}

bool TKlsTimer::Save()
{
    if (IniFileName.isEmpty())
        return false;
    TIniSection config{QStringLiteral("Config"), {}};
    auto put = [](TIniSection &Section, const char *Key, const QString &Value) {
        Section.Keys.append({QLatin1String(Key), Value});
    };
    auto flag = [](bool Value) { return Value ? QStringLiteral("1") : QStringLiteral("0"); };
    // Taken from CheckTimer, so a caller must have started or stopped that clock before it saves.
    put(config, "Enabled", flag(Enabled()));
    put(config, "DefaultExt", DefaultExt);
    put(config, "Prefix", Prefix);
    put(config, "KBPS", QString::number(KBPS));
    put(config, "Bits", QString::number(BitsPerSample));
    put(config, "Frequency", QString::number(Frequency));
    put(config, "Stereo", flag(Stereo));
    put(config, "StreamerVisible", flag(StreamerVisible));
    put(config, "StreamerPreliminary", QString::number(StreamerPreliminary));
    QList<TIniSection> sections{config};
    for (int i = 0; i < FList->Count(); ++i) {
        const TKlsTimerData &e = *FList->Get(i);
        TIniSection s{QStringLiteral("Timer%1").arg(i + 1), {}};
        put(s, "Enabled", flag(e.Enabled));
        put(s, "Type", QString::number(e.Type));
        // Mirrors what Load expects: date and time for type 0, the time alone for the other types.
        put(s, "Start", e.Type == 0 ? DateTimeText(e.Start) : FormatTimerTime(e.Start));
        put(s, "Stop", e.Type == 0 ? DateTimeText(e.Stop) : FormatTimerTime(e.Stop));
        put(s, "FileName", e.FileName);
        if (!e.URL.isEmpty())
            put(s, "URL", e.URL);
        sections.append(s);
    }
    TIniFile ini(IniFileName);
    const bool written = ini.WriteAll(sections);
    // Remembering the new stamp keeps the reload tick from taking this write for a change by
    // another instance, which would stop a running recording.
    FFileStamp = TimerFileStamp(IniFileName);
    return written;
}

// Looks at enabled entries only, in list order, and stops at the first problem: file name, URL,
// start against stop, then overlap. ShowErrors decides only whether a box appears, not the result.
bool TKlsTimer::Validate(bool ShowErrors)
{
    auto caption = [this](int Index) {
        return Text(QStringLiteral("Error")) + QLatin1Char(' ') + Text(QStringLiteral("Timer")) + QLatin1Char(' ')
               + QString::number(Index + 1);
    };
    for (int i = 0; i < FList->Count(); ++i) {
        const TKlsTimerData &e = *FList->Get(i);
        if (!e.Enabled)
            continue;
        QString error;
        QString title = caption(i);
        if (!IsValidTimerFileName(e.FileName)) {
            error = QStringLiteral("ErrInvalidFileName");
        } else if (!IsValidTimerURL(e.URL, Text(QStringLiteral("PleaseEnterURL")))) {
            // The order of start and stop is checked for type 0 alone, because the other types
            // hold times of day without a date. An equal start and stop is refused too.
            error = QStringLiteral("ErrInvalidURL");
        } else if (e.Type == 0 && DateTimeMs(e.Start) >= DateTimeMs(e.Stop)) {
            error = QStringLiteral("ErrInvalidStartStop");
        } else {
            // An entry against every other enabled one, so that the first
            // entry with a problem is the one reported, whatever follows it.
            for (int j = 0; j < FList->Count() && error.isEmpty(); ++j) {
                const TKlsTimerData &other = *FList->Get(j);
                if (j != i && other.Enabled && TimerEntriesOverlap(e, other)) {
                    // The title names both entries with the lower number first: indexes 0 and 2
                    // are shown as 1 and 3.
                    error = QStringLiteral("ErrOverlappingTimers");
                    title = caption(std::min(i, j)) + QStringLiteral(" + ") + Text(QStringLiteral("Timer"))
                            + QLatin1Char(' ') + QString::number(std::max(i, j) + 1);
                }
            }
        }
        if (!error.isEmpty()) {
            if (ShowErrors)
                ShowError(Text(error), title);
            return false;
        }
    }
    return true;
}

QString TKlsTimer::GetDescription(int Index) const
{
    const TKlsTimerData *e = FList->Get(Index);
    if (!e)
        return QString();
    TDateTime start = 0, stop = 0;
    TimerNextOccurrence(*e, TimerNow(), start, stop);
    // value() gives an empty text for an index out of range, so an unexpected day number costs
    // only the day's name.
    return DayNames().value(TimerDayOfWeek(start) - 1) + QLatin1Char(' ') + DateTimeText(start) + QStringLiteral(" - ")
           + DateTimeText(stop) + QStringLiteral(" \"") + ExpandTimerFileName(e->FileName, Prefix, DefaultExt, start)
           + QLatin1Char('"');
}

qint64 TKlsTimer::NextStartMs(bool &SoundCard) const
{
    SoundCard = false;
    // FNextIndex is as fresh as the last tick. While a recording runs, or with the timer off, the
    // answer is 0 and SoundCard stays false.
    const TKlsTimerData *e = FRunning ? nullptr : FList->Get(FNextIndex);
    if (!e || !Enabled())
        return 0;
    TDateTime start = 0, stop = 0;
    if (!TimerNextOccurrence(*e, TimerNow(), start, stop))
        return 0;
    SoundCard = e->URL.isEmpty();
    if (!SoundCard && StreamerPreliminary > 0)
        AdjustPreliminaryStart(start);
    return EpochMs(start);
}

void TKlsTimer::AdjustPreliminaryStart(TDateTime &Start) const
{
    // Built as minutes and seconds of one hour at most, as the file allows
    // no more than the editor's two digits would suggest.
    const int seconds = std::clamp(StreamerPreliminary, 0, 3599);
    // Moves the start ahead by the lead time unless that moment falls within the stored start and
    // stop of an entry, both ends included. With 30 seconds, 12:00:00 becomes 11:59:30, but it
    // stays 12:00:00 when an entry ends exactly at 11:59:30.
    const qint64 earlier = DateTimeMs(Start) - qint64(seconds) * 1000;
    for (int i = 0; i < FList->Count(); ++i) {
        const TKlsTimerData &e = *FList->Get(i);
        if (earlier >= DateTimeMs(e.Start) && earlier <= DateTimeMs(e.Stop))
            return;
    }
    // A TDateTime counts days, so the milliseconds are divided by those of one day.
    Start = double(earlier) / 86'400'000.0;
}

TKlsTimerNotifyInfo TKlsTimer::Info(const QString &FileName, const QString &URL) const
{
    // Copies the settings as they are at the moment of the call. StartMs and StopMs stay 0 here;
    // only the start of a recording fills them in.
    TKlsTimerNotifyInfo info;
    info.FileName = FileName;
    info.KBPS = KBPS;
    info.Frequency = Frequency;
    info.BitsPerSample = BitsPerSample;
    info.Stereo = Stereo;
    info.URL = URL;
    info.StreamerVisible = StreamerVisible;
    info.StreamerPreliminary = StreamerPreliminary;
    return info;
}

void TKlsTimer::StopRunning()
{
    if (!FRunning)
        return;
    // Cleared before the callback, so a handler that asks Running() gets false and a nested call
    // returns at once. The file name and URL are those remembered at the start, whatever the list
    // holds by now.
    FRunning = false;
    FRunningIndex = -1;
    TKlsTimerNotifyInfo info = Info(FRunningFileName, FRunningURL);
    if (OnStopTimer)
        OnStopTimer(this, info);
}

void TKlsTimer::CheckTimerTimer()
{
    const qint64 nowMs = kls::clock().wallNow();
    const qint64 mono = kls::clock().now();
    const TDateTime now = TimerNow();
    FNextIndex = FList->Count();
    int due = -1;
    qint64 dueStart = 0, nextStart = 0;
    TDateTime dueShifted = 0, dueStop = 0;
    // The search comes before the stop below on purpose. If A ends and B starts at 10:00:00 and
    // the tick comes at 10:00:00.400, stopping A moves FLastCheckMs to that tick, and B's start
    // would no longer be later than it.
    for (int i = 0; i < FList->Count(); ++i) {
        const TKlsTimerData &e = *FList->Get(i);
        if (!e.Enabled)
            continue;
        TDateTime start = 0, stop = 0;
        if (!TimerNextOccurrence(e, now, start, stop))
            continue;
        if (!e.URL.isEmpty() && StreamerPreliminary > 0)
            AdjustPreliminaryStart(start);
        const qint64 startMs = EpochMs(start), stopMs = EpochMs(stop);
        if (!FRunning && startMs > nowMs && (FNextIndex == FList->Count() || startMs < nextStart)) {
            FNextIndex = i;
            nextStart = startMs;
        }
        // An occurrence that ended while the computer slept (or the clock
        // was set past it) is not started for a moment.
        if (DateTimeMs(start) > 0 && startMs > FLastCheckMs && startMs <= nowMs && stopMs > nowMs
            && (due < 0 || startMs < dueStart)) {
            due = i;
            dueStart = startMs;
            dueShifted = start;
            dueStop = stop;
        }
    }
    // The wall clock ends a recording at its stop; the process clock ends
    // it after the time that was left at its start, so that a clock set
    // back never keeps it running.
    if (FRunning && (nowMs >= EpochMs(FRunningStop) || mono - FRunningSinceMono >= FRunningSpanMs)) {
        StopRunning();
        FLastCheckMs = std::max(FLastCheckMs, nowMs);
    }
    if (due >= 0) {
        StopRunning();
        const TKlsTimerData &e = *FList->Get(due);
        TDateTime start = 0, stop = 0;
        // Asked again for the scheduled start without the lead time, since the file name is built
        // from that one while StartMs reports the shifted start.
        TimerNextOccurrence(e, now, start, stop);
        FRunning = true;
        FRunningIndex = due;
        FRunningStart = dueShifted;
        FRunningStop = dueStop;
        FRunningFileName = ExpandTimerFileName(e.FileName, Prefix, DefaultExt, start);
        FRunningURL = e.URL;
        FRunningSinceMono = mono;
        // Measured from this tick, not from the scheduled start: a stop at 10:30:00.000 and a tick
        // at 10:00:00.400 leave 1,799,600 ms.
        FRunningSpanMs = EpochMs(dueStop) - nowMs;
        // Puts the start just taken behind the mark, so the same occurrence cannot fall due a
        // second time.
        FLastCheckMs = std::max(FLastCheckMs, nowMs);
        TKlsTimerNotifyInfo info = Info(FRunningFileName, FRunningURL);
        info.StartMs = dueStart;
        info.StopMs = EpochMs(dueStop);
        if (OnStartTimer)
            OnStartTimer(this, info);
    }
    if (FRunning)
        FNextIndex = FRunningIndex;
}

void TKlsTimer::ReloadTimerTimer()
{
    const TDateTime stamp = TimerFileStamp(IniFileName);
    // A stamp of zero leaves everything as it is, so the list in memory is kept. The stamps are
    // compared in whole milliseconds instead of as floating point values.
    if (DateTimeMs(stamp) == 0 || DateTimeMs(stamp) == DateTimeMs(FFileStamp))
        return;
    QFile file(IniFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be read keeps the list and the recording that runs.
        Load(QString(), false);
        return;
    }
    // Must come before Load, whose Clear would forget the recording without telling the main
    // window to end it.
    StopRunning();
    Load(QString(), false);
}

void TKlsTimer::ErrorTimerTimer()
{
    ErrorTimer->stop();
    CheckTimer->stop();
    ShowError(Text(QStringLiteral("ErrTimerDisabledAfterError")), Text(QStringLiteral("Error")));
    // Copied and reset before the modal editor opens, so that the request is used up by this one
    // call.
    const bool edit = FEditAfterError;
    FEditAfterError = false;
    if (edit)
        Edit();
}

bool TKlsTimer::Edit(QWidget *Owner)
{
    // The form works directly on FList. A reload during its modal loop would clear the entries its
    // rows are bound to.
    ReloadTimer->stop();
    bool ok = false;
    // What the editor shows of the shared settings; after a refused list
    // the user's choices come back with the entries, not the stored values.
    struct TShown {
        QString DefaultExt, Prefix;
        int Frequency, KBPS;
        bool Stereo, StreamerVisible;
        int StreamerPreliminary;
    } shown{DefaultExt, Prefix, Frequency, KBPS, Stereo, StreamerVisible, StreamerPreliminary};
    for (;;) {
        StopRunning();
        TKlsTimerEditForm form(Owner, FList);
        // Asked before CheckTimer is stopped below. After a refused list the clock is already
        // stopped, so the box comes back unticked, in line with the message shown.
        form.SetTimerEnabled(Enabled());
        form.SetDefaultExt(shown.DefaultExt);
        form.SetPrefix(shown.Prefix);
        form.WorkDir = WorkDir;
        form.SetFrequency(shown.Frequency);
        form.SetKBPS(shown.KBPS);
        form.SetStereo(shown.Stereo);
        form.SetStreamerVisible(shown.StreamerVisible);
        form.SetStreamerPreliminary(shown.StreamerPreliminary);
        CheckTimer->stop();
        if (RunEditor(form) != QDialog::Accepted) {
            // The rows have changed the list in place, so cancelling means reading the file again,
            // which also restores whether the timer is on.
            Load(QString(), false);
            break;
        }
        if (!Validate(true)) {
            CheckTimer->stop();
            ShowError(Text(QStringLiteral("ErrTimerDisabledAfterError")), Text(QStringLiteral("Error")));
            shown = {form.DefaultExt(), form.Prefix(),           form.Frequency(),          form.KBPS(),
                     form.Stereo(),     form.StreamerVisible(), form.StreamerPreliminary()};
            continue;
        }
        // Starts that passed while the editor was open lie before this mark and are not made up
        // for.
        FLastCheckMs = kls::clock().wallNow();
        FRunning = false;
        FRunningIndex = -1;
        FNextIndex = FList->Count();
        if (form.TimerEnabled() && FList->Count() > 0)
            CheckTimer->start();
        DefaultExt = form.DefaultExt();
        Prefix = form.Prefix();
        Frequency = form.Frequency();
        KBPS = form.KBPS();
        Stereo = form.Stereo();
        StreamerVisible = form.StreamerVisible();
        StreamerPreliminary = form.StreamerPreliminary();
        FList->Sort();
        // Comes last because it writes the settings, the sorted list and the state of CheckTimer
        // just set.
        Save();
        ok = true;
        break;
    }
    ReloadTimer->start();
    return ok;
}
