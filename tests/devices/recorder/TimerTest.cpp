// Timer recording: file names and their placeholders, the overlap of entries
// on every day they recur, the timer list file, and the schedule on a
// virtual clock: set times, midnight, daylight saving, sleep and clock jumps.
#include "TimerFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

using namespace timertest;
using kls::MsgResult;

// The step of runUntil() and so the bound in the checks below: an event due at T is seen at the
// first check at or after T, less than one step late.
constexpr qint64 Tick = 750;

TEST(TimerNames, PlaceholdersAndExtensions)
{
    const TDateTime may = DateTimeOf(QDateTime(QDate(2024, 5, 1), QTime(7, 8, 9)));
    // Placeholders are found whatever their case. The time is written with hyphens, since a colon
    // is refused in a file name, and the given extension is added.
    EXPECT_EQ(ExpandTimerFileName("(PREFIX)_(date)_(time)", "recorder", "mp3", may),
              "recorder_2024-05-01_07-08-09.mp3");
    // A name that brings its own extension keeps it, so the mp3 passed in is not used.
    EXPECT_EQ(ExpandTimerFileName("show.wav", "recorder", "mp3", may), "show.wav");
    // Only the first of each placeholder is replaced.
    EXPECT_EQ(ExpandTimerFileName("(date) (date)", "p", "kls", may), "2024-05-01 (date).kls");

    // Names of blanks only, control characters and reserved punctuation are refused, while umlauts
    // pass. The last case is a path whose folder does not exist.
    struct Case {
        const char16_t *name;
        bool valid;
    } cases[] = {
        {u"news", true},          {u"Ölkännchen_Übung", true}, {u"a:b", false},  {u"why?", false},
        {u"  ", false},           {u"a\\b", false},            {u"a|b", false},  {u"tab\there", false},
        {u"say \"x\"", false},    {u"/no/such/folder/x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidTimerFileName(QString::fromUtf16(c.name)), c.valid) << QString::fromUtf16(c.name).toStdString();
    klstest::TempFolder dir;
    // The counterpart of the missing folder above: a full path is accepted when its folder is
    // there.
    EXPECT_TRUE(IsValidTimerFileName(dir.file("take")));
}

TEST(TimerNames, StreamAddresses)
{
    // The second argument is the prompt shown in the address field. An empty address passes,
    // because an entry need not have a stream, but the prompt itself left standing as the address
    // does not.
    EXPECT_TRUE(IsValidTimerURL("", "Please enter"));
    EXPECT_TRUE(IsValidTimerURL("http://radio.example/live", "Please enter"));
    EXPECT_FALSE(IsValidTimerURL("Please enter", "Please enter"));
    // A leading hyphen is refused in its short and long form, so that an address cannot be taken
    // for a command-line switch.
    EXPECT_FALSE(IsValidTimerURL("-x", "Please enter"));
    EXPECT_FALSE(IsValidTimerURL("--output=/tmp/x", "Please enter"));
    EXPECT_FALSE(IsValidTimerURL("http://a b", "Please enter"));
}

// Entries by type (0 once, 1..7 weekly Sunday..Saturday, 8 daily) and range.
TKlsTimerData Entry(int Type, TDateTime Start, TDateTime Stop)
{
    TKlsTimerData e;
    e.Type = quint8(Type);
    // Type 0 takes full dates here, the recurring types a time of day alone. For those a Stop
    // smaller than Start means that the entry ends on the following day.
    e.Start = Start;
    e.Stop = Stop;
    e.Enabled = true;
    e.FileName = "x";
    return e;
}

TEST(TimerOverlap, EveryPairOnEveryDayItRecurs)
{
    // 2024-05-06 was a Monday.
    auto day = [](int D, int H, int M) { return DateTimeOf(QDateTime(QDate(2024, 5, D), QTime(H, M))); };
    // A range does not include its end: 10:00-11:00 and 11:00-12:00 only touch. A span over
    // midnight also takes up the early hours of the next day, and the week wraps, so type 7 from
    // 23:00 to 01:00 meets type 1 at 00:30. Entries with a date are compared with the recurring
    // ones by the weekday of that date.
    struct Case {
        const char *what;
        TKlsTimerData a, b;
        bool overlap;
    } cases[] = {
        {"once, partly", Entry(0, day(6, 10, 0), day(6, 11, 0)), Entry(0, day(6, 10, 30), day(6, 12, 0)), true},
        {"once, touching", Entry(0, day(6, 10, 0), day(6, 11, 0)), Entry(0, day(6, 11, 0), day(6, 12, 0)), false},
        {"once, identical", Entry(0, day(6, 10, 0), day(6, 11, 0)), Entry(0, day(6, 10, 0), day(6, 11, 0)), true},
        {"once, one inside", Entry(0, day(6, 9, 0), day(6, 12, 0)), Entry(0, day(6, 10, 0), day(6, 11, 0)), true},
        {"Monday and daily", Entry(2, TimeOfDay(10, 0), TimeOfDay(11, 0)), Entry(8, TimeOfDay(10, 30), TimeOfDay(12, 0)), true},
        {"daily and daily", Entry(8, TimeOfDay(10, 0), TimeOfDay(11, 0)), Entry(8, TimeOfDay(10, 30), TimeOfDay(12, 0)), true},
        {"daily, identical", Entry(8, TimeOfDay(10, 0), TimeOfDay(11, 0)), Entry(8, TimeOfDay(10, 0), TimeOfDay(11, 0)), true},
        {"daily, apart", Entry(8, TimeOfDay(10, 0), TimeOfDay(11, 0)), Entry(8, TimeOfDay(11, 0), TimeOfDay(12, 0)), false},
        {"daily over midnight, early daily", Entry(8, TimeOfDay(23, 0), TimeOfDay(1, 0)), Entry(8, TimeOfDay(0, 30), TimeOfDay(0, 45)), true},
        {"Monday over midnight, Tuesday early", Entry(2, TimeOfDay(23, 0), TimeOfDay(1, 0)), Entry(3, TimeOfDay(0, 30), TimeOfDay(0, 45)), true},
        {"Saturday over midnight, Sunday early", Entry(7, TimeOfDay(23, 0), TimeOfDay(1, 0)), Entry(1, TimeOfDay(0, 30), TimeOfDay(0, 45)), true},
        {"Monday and Tuesday", Entry(2, TimeOfDay(10, 0), TimeOfDay(11, 0)), Entry(3, TimeOfDay(10, 0), TimeOfDay(11, 0)), false},
        {"once Monday, weekly Monday", Entry(0, day(6, 10, 30), day(6, 10, 45)), Entry(2, TimeOfDay(10, 0), TimeOfDay(11, 0)), true},
        {"once Tuesday, weekly Monday", Entry(0, day(7, 10, 30), day(7, 10, 45)), Entry(2, TimeOfDay(10, 0), TimeOfDay(11, 0)), false},
        {"once after midnight, daily over it", Entry(0, day(7, 0, 10), day(7, 0, 20)), Entry(8, TimeOfDay(23, 0), TimeOfDay(1, 0)), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimerEntriesOverlap(c.a, c.b), c.overlap) << c.what;
        // The answer must not depend on the order of the two entries, or the outcome of a
        // validation would change with their places in the list.
        EXPECT_EQ(TimerEntriesOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

TEST(TimerOverlap, NextOccurrences)
{
    // Loaded before 23:00 a daily 23:00-01:00 runs to 01:00 of the next day;
    // at 01:30 its next start is 23:00 of that day.
    const TKlsTimerData daily = Entry(8, TimeOfDay(23, 0), TimeOfDay(1, 0));
    TDateTime start = 0, stop = 0;
    const TDateTime evening = DateTimeOf(QDateTime(QDate(2024, 5, 6), QTime(22, 0)));
    ASSERT_TRUE(TimerNextOccurrence(daily, evening, start, stop));
    // Compared in milliseconds, since times put together from fractions of a day need not agree to
    // the last bit.
    EXPECT_EQ(DateTimeMs(start), DateTimeMs(DateTimeOf(QDateTime(QDate(2024, 5, 6), QTime(23, 0)))));
    // The stop time, 01:00, is smaller than the start time, 23:00, so it belongs to 7 May although
    // the start is on 6 May.
    EXPECT_EQ(DateTimeMs(stop), DateTimeMs(DateTimeOf(QDateTime(QDate(2024, 5, 7), QTime(1, 0)))));
    const TDateTime night = DateTimeOf(QDateTime(QDate(2024, 5, 7), QTime(1, 30)));
    ASSERT_TRUE(TimerNextOccurrence(daily, night, start, stop));
    EXPECT_EQ(DateTimeMs(start), DateTimeMs(DateTimeOf(QDateTime(QDate(2024, 5, 7), QTime(23, 0)))));
    // A weekly Friday entry from Monday: four days on.
    ASSERT_TRUE(TimerNextOccurrence(Entry(6, TimeOfDay(8, 0), TimeOfDay(9, 0)), evening, start, stop));
    EXPECT_EQ(ToQDateTime(start), QDateTime(QDate(2024, 5, 10), QTime(8, 0)));
}

using Timer = TimerTest;

TEST_F(Timer, IdenticalAndDailyEntriesAreRefusedWithBothNumbers)
{
    timer = makeTimer();
    TKlsTimerDataList &list = *timer->List();
    // The first and third entries share 06:30 to 06:45 every day. The second, Mondays at noon,
    // meets neither and stands between them, so the reported numbers must be list positions and
    // not just neighbours.
    list.Add("a", 8, TimeOfDay(6, 0), TimeOfDay(7, 0), true, {});
    list.Add("b", 2, TimeOfDay(12, 0), TimeOfDay(13, 0), true, {});
    list.Add("c", 8, TimeOfDay(6, 30), TimeOfDay(6, 45), true, {});
    // The answer is queued before Validate(true) runs, because the dialog is raised and answered
    // inside that call.
    dialogs->answer(MsgResult::Ok);
    EXPECT_FALSE(timer->Validate(true));
    ASSERT_EQ(dialogs->asked().size(), 1);
    // The caption counts from 1 while Get() counts from 0, so "Timer 3" is Get(2).
    EXPECT_EQ(dialogs->asked()[0].Caption, "Error Timer 1 + Timer 3");
    EXPECT_EQ(dialogs->asked()[0].Text, "The recording times overlap.");
    // A switched-off entry takes part in nothing.
    list.Get(2)->Enabled = false;
    // With false no answer is queued: just the result matters here.
    EXPECT_TRUE(timer->Validate(false));
    // A stream entry whose address reads as a switch is refused.
    list.Add("d", 0, At(2030, 1, 1, 10, 0), At(2030, 1, 1, 11, 0), true, "-x");
    dialogs->answer(MsgResult::Ok);
    EXPECT_FALSE(timer->Validate(true));
    EXPECT_EQ(dialogs->asked().last().Text, "The stream address is not valid.");
}

TEST_F(Timer, TheFirstEntryWithAProblemIsTheOneReported)
{
    // Entry 1 collides with entry 3; entry 2 has a name no file can have.
    // Entry 1 comes first, so its collision is what the user is told; with
    // entry 3 switched off, entry 2's name is.
    timer = makeTimer();
    TKlsTimerDataList &list = *timer->List();
    list.Add("a", 0, At(2030, 1, 1, 10, 0), At(2030, 1, 1, 11, 0), true, {});
    list.Add("b?", 0, At(2030, 1, 1, 12, 0), At(2030, 1, 1, 13, 0), true, {});
    list.Add("c", 0, At(2030, 1, 1, 10, 30), At(2030, 1, 1, 11, 30), true, {});
    // The first round has both problems in the list, the second only the bad name, since switching
    // off entry 3 ends the collision.
    for (const bool third : {true, false}) {
        list.Get(2)->Enabled = third;
        dialogs->answer(MsgResult::Ok);
        EXPECT_FALSE(timer->Validate(true));
    }
    // One dialog for each round: validation stops at the first problem and does not go on to
    // report the second.
    ASSERT_EQ(dialogs->asked().size(), 2);
    EXPECT_EQ(dialogs->asked()[0].Caption + " / " + dialogs->asked()[0].Text,
              "Error Timer 1 + Timer 3 / The recording times overlap.");
    EXPECT_EQ(dialogs->asked()[1].Caption + " / " + dialogs->asked()[1].Text,
              "Error Timer 2 / The file name is not valid.");
}

TEST_F(Timer, TheListFileRoundTripsAndReadsItsConfig)
{
    timer = makeTimer();
    // Loosely written on purpose: the extension has a dot and capitals, one section name is in
    // lower case, the section numbers have gaps, and the first type is above 8. Only the first two
    // entries reach the list.
    ASSERT_TRUE(klstest::writeAll(listFile(), "[Config]\nEnabled=1\nDefaultExt=.MP3\nPrefix=night\nKBPS=128\n"
                                              "[Timer1]\nEnabled=1\nType=12\nStart=22:00:00\nStop=23:00:00\nFileName=daily\n"
                                              "[timer7]\nEnabled=1\nType=0\nStart=01.05.2030 07:08:09\n"
                                              "Stop=01.05.2030 08:00:00\nFileName=(prefix)_(date)\nURL=http://radio/x\n"
                                              "[Timer9]\nEnabled=1\nType=8\nStart=00:00:00\nStop=01:00:00\nFileName=dropped\n"
                                              "[Timer10]\nType=0\nStart=bad\nStop=01.05.2030 08:00:00\nFileName=bad\n"));
    ASSERT_TRUE(timer->Load(listFile(), false));
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->DefaultExt, "mp3");
    EXPECT_EQ(timer->Prefix, "night");
    EXPECT_EQ(timer->KBPS, 128);
    ASSERT_EQ(timer->Count(), 2);
    // Sorted: the once entry (2030) after the daily one (a time of day).
    const TKlsTimerData &daily = *timer->List()->Get(0);
    // The file says 12; a type above the known range is read here as 8, daily.
    EXPECT_EQ(daily.Type, 8);
    // A recurring entry keeps the time of day alone, a small fraction next to the full date of the
    // other entry, which is why it sorts first.
    EXPECT_EQ(DateTimeMs(daily.Start), DateTimeMs(TimeOfDay(22, 0)));
    const TKlsTimerData &once = *timer->List()->Get(1);
    EXPECT_EQ(ToQDateTime(once.Start), QDateTime(QDate(2030, 5, 1), QTime(7, 8, 9)));
    EXPECT_EQ(once.URL, "http://radio/x");

    // Emptied so that the save below can show that an entry without an address gets no URL line at
    // all.
    timer->List()->Get(1)->URL.clear();
    timer->DefaultExt = "ogg";
    ASSERT_TRUE(timer->Save());
    const QString text = QString::fromUtf8(klstest::readAll(listFile()));
    // Sections are numbered afresh by list position, so what was read from [timer7] is written as
    // [Timer2]. The placeholders are saved as typed and not expanded.
    EXPECT_TRUE(text.contains("[Timer2]\nEnabled=1\nType=0\nStart=01.05.2030 07:08:09\nStop=01.05.2030 08:00:00\n"
                              "FileName=(prefix)_(date)\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("URL"));
    // Given no name, Load reads back the file just saved, including the extension set to ogg
    // above.
    ASSERT_TRUE(timer->Load(QString(), false));
    EXPECT_EQ(timer->DefaultExt, "wav") << "an unknown type is read as wav";
    EXPECT_EQ(timer->Count(), 2);
}

// A line that cannot be read costs only the entry it broke, also on the
// reload clock.
TEST_F(Timer, AMalformedLineLosesOnlyItsEntry)
{
    timer = makeTimer();
    // Ends in the middle of the first entry, so that each variant below can add its own Stop line,
    // whole or broken, before the rest follows.
    const QByteArray head = "[Config]\nEnabled=1\n[Timer1]\nEnabled=1\nType=8\nStart=06:00:00\n";
    const QByteArray rest = "FileName=a\n[Timer2]\nEnabled=1\nType=8\nStart=09:00:00\nStop=10:00:00\nFileName=b\n";
    ASSERT_TRUE(klstest::writeAll(listFile(), head + "Stop 07:00:00\n" + rest));
    // The lost entry is no failure of the load: it still returns true, and no dialog is raised.
    EXPECT_TRUE(timer->Load(listFile(), true));
    EXPECT_TRUE(dialogs->asked().empty());
    ASSERT_EQ(timer->Count(), 1);
    EXPECT_EQ(timer->List()->Get(0)->FileName, "b");
    EXPECT_TRUE(timer->Enabled());
    // The reload clock reads the mended file, and a broken one again.
    rewriteList(head + "Stop=07:00:00\n" + rest);
    // Called by hand, because runUntil() drives only CheckTimerTimer(). The newer modification
    // time set by rewriteList() is what makes this call read the file.
    timer->ReloadTimerTimer();
    EXPECT_EQ(timer->Count(), 2);
    // The count is 2 before and after the next reload, so it cannot tell a file that was read from
    // one that was passed over. The new name b2 can.
    QByteArray renamed = head + "Stop=07:00:00\n" + rest;
    renamed.replace("FileName=b", "FileName=b2");
    rewriteList(renamed + "[Timer3]\nEnabled=1\nType=8\nStart 11:00:00\nStop=12:00:00\nFileName=c\n");
    timer->ReloadTimerTimer();
    ASSERT_EQ(timer->Count(), 2);
    EXPECT_EQ(timer->List()->Get(1)->FileName, "b2");
}

TEST_F(Timer, SaveReplacesTheFileWhole)
{
    timer = makeTimer();
    // Save() takes its target from here. No Load() has run in this test to set it.
    timer->IniFileName = listFile();
    timer->List()->Add("a", 8, TimeOfDay(6, 0), TimeOfDay(7, 0), true, {});
    ASSERT_TRUE(timer->Save());
    // No temporary file stays beside it.
    EXPECT_EQ(QDir(CfgFolder()).entryList({"timer*"}, QDir::Files), QStringList{"timer.lst"});
    // A folder in the way of the file: the save fails and says so.
    QFile::remove(listFile());
    // Makes a directory with the name of the list file, so that no file can be put in its place.
    QDir().mkpath(listFile());
    EXPECT_FALSE(timer->Save());
}

TEST_F(Timer, StartsAndStopsWithinOneTickOfTheSetTimes)
{
    // Ten seconds ahead of the start: after 13 ticks the clock reads 09:59:59.750 and after 14 it
    // reads 10:00:00.500, the check that starts the recording.
    setWall(Local(2026, 6, 1, 9, 59, 50));
    loadList("[Timer1]\nEnabled=1\nType=0\nStart=01.06.2026 10:00:00\nStop=01.06.2026 10:00:30\n"
                    "FileName=(prefix)_(date)_(time)\n");
    // Runs well past the stop, so that a second start of the same entry would show up as a third
    // event.
    runUntil(Local(2026, 6, 1, 10, 5, 0));
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events[0].Start);
    EXPECT_GE(events[0].WallMs, Local(2026, 6, 1, 10, 0, 0));
    EXPECT_LT(events[0].WallMs, Local(2026, 6, 1, 10, 0, 0) + Tick);
    // The list file sets neither prefix nor extension, so both come from the timer's defaults.
    EXPECT_EQ(events[0].FileName, "recorder_2026-06-01_10-00-00.wav");
    EXPECT_FALSE(events[1].Start);
    EXPECT_GE(events[1].WallMs, Local(2026, 6, 1, 10, 0, 30));
    EXPECT_LT(events[1].WallMs, Local(2026, 6, 1, 10, 0, 30) + Tick);
}

// The day names are those of the language in force when the timer was made,
// also when the first description comes after a change of language.
TEST_F(Timer, DayNamesKeepTheLanguageOfTheTimersMaking)
{
    setWall(Local(2026, 6, 1, 22, 59, 0));
    const QByteArray daily = "[Timer1]\nEnabled=1\nType=8\nStart=23:00:00\nStop=01:00:00\nFileName=night\n";
    loadList(daily);
    // Changed between the making of the timer and its first description: names looked up only when
    // first needed would come out in the new language.
    SetProgramLanguage(0);
    EXPECT_TRUE(timer->GetDescription(0).startsWith("Monday 01.06.2026")) << timer->GetDescription(0).toStdString();
    // Makes a second timer, now under language 0, which says Montag. The change to 1 below must
    // not turn that into Monday.
    loadList(daily);
    SetProgramLanguage(1);
    EXPECT_TRUE(timer->GetDescription(0).startsWith("Montag 01.06.2026")) << timer->GetDescription(0).toStdString();
}

TEST_F(Timer, ADailyEntryRunsAcrossMidnight)
{
    setWall(Local(2026, 6, 1, 22, 59, 0));
    loadList("[Timer1]\nEnabled=1\nType=8\nStart=23:00:00\nStop=01:00:00\nFileName=night\n");
    // The description already gives the full span with the stop on the next date, one minute
    // before the recording starts.
    EXPECT_TRUE(timer->GetDescription(0).startsWith("Monday 01.06.2026 23:00:00 - 02.06.2026 01:00:00 \"night.wav\""))
        << timer->GetDescription(0).toStdString();
    runUntil(Local(2026, 6, 2, 1, 30, 0));
    ASSERT_EQ(events.size(), 2);
    EXPECT_LT(events[0].WallMs - Local(2026, 6, 1, 23, 0, 0), Tick);
    EXPECT_LT(events[1].WallMs - Local(2026, 6, 2, 1, 0, 0), Tick);
    EXPECT_GE(events[1].WallMs, Local(2026, 6, 2, 1, 0, 0));
    EXPECT_TRUE(timer->GetDescription(0).contains("02.06.2026 23:00:00")) << "next start: 23:00 of that day";
    // The extra second is longer than a tick, so the check that sees 23:00 is sure to have run.
    runUntil(Local(2026, 6, 2, 23, 0, 1));
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events[2].Start);
}

TEST_F(Timer, DaylightSavingChangesKeepTheClockTimes)
{
    // Clocks go from 02:00 to 03:00 on 29 March 2026, so 01:30 to 03:30 lasts one hour. On 25
    // October the hour from 02:00 comes twice and the same span lasts three.
    struct Case {
        int month, day;
        qint64 realMs; // 01:30 to 03:30 local time
    } cases[] = {{3, 29, 3600'000}, {10, 25, 3 * 3600'000}};
    for (const Case &c : cases) {
        // The events belong to the fixture and outlive the timer that loadList() replaces, so each
        // case has to empty them.
        events.clear();
        // The clock is set before the list is loaded, because the next occurrence depends on the
        // time of loading.
        setWall(Local(2026, c.month, c.day, 1, 0, 0));
        loadList("[Timer1]\nEnabled=1\nType=8\nStart=01:30:00\nStop=03:30:00\nFileName=dst\n");
        runUntil(Local(2026, c.month, c.day, 4, 0, 0));
        ASSERT_EQ(events.size(), 2) << c.month;
        const qint64 start = Local(2026, c.month, c.day, 1, 30, 0);
        EXPECT_GE(events[0].WallMs, start);
        EXPECT_LT(events[0].WallMs, start + Tick);
        // A stop reckoned as two hours after the start would come at 04:30 in March and at 02:30
        // in October, both outside these bounds.
        EXPECT_GE(events[1].WallMs, start + c.realMs) << c.month;
        EXPECT_LT(events[1].WallMs, start + c.realMs + Tick) << c.month;
    }
}

TEST_F(Timer, AStartBeforeLoadingIsNotMadeUp)
{
    // At 10:15 the first entry is over and the second is in the middle of its span, 10:10 to
    // 10:20. Neither may start: an entry whose start has passed when the list is loaded waits for
    // its next occurrence.
    setWall(Local(2026, 6, 1, 10, 15, 0));
    loadList("[Timer1]\nEnabled=1\nType=0\nStart=01.06.2026 09:00:00\nStop=01.06.2026 10:00:00\nFileName=once\n"
                    "[Timer2]\nEnabled=1\nType=8\nStart=10:10:00\nStop=10:20:00\nFileName=daily\n");
    // Ends before the daily stop at 10:20, so a start is the single event expected.
    runUntil(Local(2026, 6, 2, 10, 10, 1));
    ASSERT_EQ(events.size(), 1) << "only the daily one, on the next day";
    EXPECT_EQ(events[0].FileName, "daily.wav");
    EXPECT_LT(events[0].WallMs - Local(2026, 6, 2, 10, 10, 0), Tick);
}

TEST_F(Timer, StreamEntriesStartEarlyKeepingTheirName)
{
    setWall(Local(2026, 6, 1, 19, 50, 0));
    loadList("[Timer1]\nEnabled=1\nType=0\nStart=01.06.2026 20:00:00\nStop=01.06.2026 21:00:00\n"
                    "FileName=(time)\nURL=http://radio/x\n");
    // loadList() writes a StreamerPreliminary of 30 seconds unless told otherwise, so the start is
    // due at 19:59:30, before this run ends.
    runUntil(Local(2026, 6, 1, 20, 0, 0));
    ASSERT_EQ(events.size(), 1);
    EXPECT_LT(events[0].WallMs - Local(2026, 6, 1, 19, 59, 30), Tick);
    // Expanded from the set time of 20:00:00 and not from the early start, which would give
    // 19-59-30.
    EXPECT_EQ(events[0].FileName, "20-00-00.wav");
    EXPECT_EQ(events[0].URL, "http://radio/x");
}

// The computer sleeps (the wall clock jumps on, the process clock stands)
// or the clock is set forward or back while entries wait or run.
TEST_F(Timer, SleepAndClockJumpsNeverLeaveARecordingRunning)
{
    const QByteArray once = "[Timer1]\nEnabled=1\nType=0\nStart=01.06.2026 10:00:00\nStop=01.06.2026 10:30:00\nFileName=once\n";
    // Two limits end a recording, whichever comes first: the wall clock reaching the stop time, or
    // the recording time left running out. The first handles sleep and a clock set forward, the
    // second a clock set back.
    struct Case {
        const char *what;
        int jumpAtMin;   // minutes after 09:50
        int jumpToMin;   // the wall clock then reads this
        int wantStarts;
        qint64 wantStopNear; // wall clock of the stop; 0 for no recording
    } cases[] = {
        {"sleep over the start into the span: starts on waking", 5, 20, 1, Local(2026, 6, 1, 10, 30, 0)},
        {"sleep over the whole span: nothing", 5, 50, 0, 0},
        {"sleep past the stop while recording: stops on waking", 15, 65, 1, Local(2026, 6, 1, 10, 55, 0)},
        {"clock set forward past the stop: stops at once", 15, 45, 1, Local(2026, 6, 1, 10, 35, 0)},
        // 5 minutes recorded, then the clock reads 08:50: the 25 minutes
        // left run out at 09:15 and 10:00 is not recorded again.
        {"clock set back while recording: stops when the time left is up", 15, -60, 1, Local(2026, 6, 1, 9, 15, 0)},
    };
    for (const Case &c : cases) {
        events.clear();
        setWall(Local(2026, 6, 1, 9, 50, 0));
        loadList(once);
        // Five minutes bring the clock to 09:55, with the entry still waiting. Fifteen bring it to
        // 10:05, with five of the thirty minutes recorded.
        runUntil(Local(2026, 6, 1, 9, 50, 0) + c.jumpAtMin * 60'000);
        setWall(Local(2026, 6, 1, 9, 50, 0) + c.jumpToMin * 60'000);
        // Checks at the new time before the clock moves on, so a stop that is already overdue is
        // noted at the time jumped to, for example 10:55 for a jump to minute 65.
        timer->CheckTimerTimer();
        // Lies after every expected stop. When the clock was set back to 08:50 it passes 10:00 a
        // second time on the way, so a repeated start would be counted.
        runUntil(Local(2026, 6, 1, 11, 0, 0));
        int starts = 0;
        for (const TimerEvent &e : events)
            starts += e.Start ? 1 : 0;
        EXPECT_EQ(starts, c.wantStarts) << c.what;
        // Checked for each case, also where nothing was to be recorded: a missing stop must not
        // hide behind a correct number of starts.
        EXPECT_FALSE(timer->Running()) << c.what;
        if (c.wantStopNear) {
            ASSERT_EQ(events.size(), 2) << c.what;
            EXPECT_FALSE(events[1].Start) << c.what;
            // The distance is taken both ways, so a stop one tick early passes as well as one a
            // tick late.
            EXPECT_LE(std::abs(events[1].WallMs - c.wantStopNear), Tick) << c.what;
        }
    }
}

TEST_F(Timer, AnotherInstancesChangeStopsTheRecordingAndReloads)
{
    setWall(Local(2026, 6, 1, 9, 59, 0));
    loadList("[Timer1]\nEnabled=1\nType=0\nStart=01.06.2026 10:00:00\nStop=01.06.2026 11:00:00\nFileName=a\n");
    runUntil(Local(2026, 6, 1, 10, 1, 0));
    ASSERT_TRUE(timer->Running());
    // The new list no longer holds the entry being recorded, and its own entry is not due until
    // 12:00.
    rewriteList("[Config]\nEnabled=1\n[Timer1]\nEnabled=1\nType=8\nStart=12:00:00\nStop=13:00:00\nFileName=b\n");
    timer->ReloadTimerTimer();
    EXPECT_FALSE(timer->Running());
    // The start and stop of the first recording, and nothing from the new entry.
    ASSERT_EQ(events.size(), 2);
    EXPECT_FALSE(events[1].Start);
    // The list is replaced and not merged: the old entry is gone.
    ASSERT_EQ(timer->Count(), 1);
    EXPECT_EQ(timer->List()->Get(0)->FileName, "b");
}

} // namespace
