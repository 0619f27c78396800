// The timer list editor under Qt's offscreen platform: every row and every
// address counts for OK, adding and deleting entries, the MP3 rate check,
// the field rules and pickers, the edit loop of the recording timer, and
// pictures of the window in both languages.
#include "TimerFixture.h"

#include "devices/forms/KlsTimerEdit.h"
#include "devices/forms/KlsTimerEditOne.h"
#include "devices/forms/KlsTimerEditPickers.h"
#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace {

using namespace timertest;
using kls::MsgResult;

// Works on the entry list of a real timer under a wall clock set by the test. The editor writes
// into that list directly, so changes made in its fields can be read back from timer->List() at
// once.
class TimerEdit : public TimerTest {
protected:
    void SetUp() override
    {
        TimerTest::SetUp();
        // Monday, 1 June 2026, 10:15:20. The expected start times, and which entries count as
        // past, all follow from this moment.
        setWall(Local(2026, 6, 1, 10, 15, 20));
        timer = makeTimer();
    }
    // The editor on the timer's list, shown, its rows made.
    std::unique_ptr<TKlsTimerEditForm> open()
    {
        auto form = std::make_unique<TKlsTimerEditForm>(nullptr, timer->List());
        form->show();
        // The rows are made by a timer's slot after showing. Calling it here makes them available
        // without waiting.
        form->StartTimerTimer();
        return form;
    }
    // Adds an entry of type 0, which runs once, for half an hour on the day after the set clock.
    // Different hours therefore never overlap.
    void addOnce(const QString &Name, int Hour, const QString &URL = {})
    {
        timer->List()->Add(Name, 0, At(2026, 6, 2, Hour, 0), At(2026, 6, 2, Hour, 30), true, URL);
    }
    // Edit on a stored list of one entry: the first editor gets First's
    // changes and an entry overlapping that one, so OK is refused; Second
    // answers the editor shown again. Edit's result.
    bool editRefusedOnce(const std::function<void(TKlsTimerEditForm &)> &First,
                         const std::function<int(TKlsTimerEditForm &)> &Second)
    {
        loadList("[Timer1]\nEnabled=1\nType=0\nStart=02.06.2026 09:00:00\nStop=02.06.2026 09:30:00\nFileName=a\n");
        int shown = 0;
        TKlsTimer::RunEditor = [&](TKlsTimerEditForm &Form) {
            if (++shown > 1)
                return Second(Form);
            First(Form);
            Form.BtnAdd->click();
            TKlsTimerData &added = *timer->List()->Get(1);
            // 9:10 to 9:20 lies inside the stored 9:00 to 9:30, so the list is refused after OK.
            added.Start = At(2026, 6, 2, 9, 10);
            added.Stop = At(2026, 6, 2, 9, 20);
            return int(QDialog::Accepted);
        };
        dialogs->answer(MsgResult::Ok); // the overlap
        dialogs->answer(MsgResult::Ok); // timer control switched off
        const bool ok = timer->Edit();
        // The hook is static and would outlive this call, while its lambda refers to local
        // variables. It has to be put back before they go.
        TKlsTimer::RunEditor = [](TKlsTimerEditForm &Form) { return Form.exec(); };
        // Two rounds exactly: one refused, one that ends the loop.
        EXPECT_EQ(shown, 2);
        return ok;
    }
};

// OK depends on the whole list and not on what can be seen. A row outside the view has to block it
// too, and both ways of recording, device and stream, have rules of their own.
TEST_F(TimerEdit, OkCountsRowsScrolledOutOfViewAndTheirAddresses)
{
    for (int h = 0; h < 20; ++h)
        addOnce(QString("take%1").arg(h), h);
    auto form = open();
    ASSERT_EQ(form->Rows().size(), 20);
    EXPECT_TRUE(form->BtnOk->isEnabled());
    TKlsTimerEditOneForm *last = form->Rows().last();
    // The rest of the test says something only if this row is really out of view.
    ASSERT_FALSE(last->isVisible()) << "the last row lies out of view";
    // Out of view, as the program changes it: an invalid name.
    last->cbEnabled->setChecked(false);
    last->cbEnabled->setChecked(true);
    last->edFileName->setText("a:b");
    EXPECT_FALSE(last->Ok());
    // Scrolls to the top and checks again, so the last row is judged while it lies out of view.
    form->ScrollBar->setValue(0);
    form->CheckOk();
    EXPECT_FALSE(form->BtnOk->isEnabled());
    last->edFileName->setText("fine");
    // No CheckOk() call is needed here: correcting the row updates the button by itself.
    EXPECT_TRUE(form->BtnOk->isEnabled());

    // A stream row whose address is still the request for one, or a switch.
    TKlsTimerEditOneForm *row = form->Rows()[18];
    row->cbxTyp->setCurrentIndex(1);
    // Setting the index does not emit activated, so the user's choice is signalled by hand.
    emit row->cbxTyp->activated(1);
    // The request stands in the field as ordinary text, so the check has to tell it from a real
    // address.
    EXPECT_EQ(row->edURL->text(), "Please enter the stream address");
    EXPECT_FALSE(form->BtnOk->isEnabled());
    // A leading dash makes the text look like a command line switch, and so it is refused as an
    // address.
    row->edURL->setText("-x");
    EXPECT_FALSE(form->BtnOk->isEnabled());
    row->edURL->setText("http://radio.example/live");
    EXPECT_TRUE(form->BtnOk->isEnabled());
    // A valid address goes straight into the entry behind the row, without waiting for OK.
    EXPECT_EQ(timer->List()->Get(18)->URL, "http://radio.example/live");
}

// At 10:15:20 the next full minute is 10:16, so the first entry runs from 10:16 to 10:17. The
// second one starts where the first stops, so added entries follow each other without overlapping.
TEST_F(TimerEdit, AddTakesTheNextMinuteThenTheLastStop)
{
    auto form = open();
    EXPECT_FALSE(form->cbEnable->isEnabled());
    form->BtnAdd->click();
    form->BtnAdd->click();
    ASSERT_EQ(timer->Count(), 2);
    const TKlsTimerData &first = *timer->List()->Get(0);
    // A new entry carries 999 ms on top of its full second, so the start is 10:16:00.999 and not
    // 10:16:00.
    EXPECT_EQ(DateTimeMs(first.Start), DateTimeMs(At(2026, 6, 1, 10, 16, 0)) + 999);
    EXPECT_EQ(DateTimeMs(first.Stop), DateTimeMs(At(2026, 6, 1, 10, 17, 0)) + 999);
    EXPECT_EQ(first.FileName, "(prefix)_(date)_(time)");
    EXPECT_TRUE(first.Enabled);
    EXPECT_EQ(DateTimeMs(timer->List()->Get(1)->Start), DateTimeMs(first.Stop));
    EXPECT_TRUE(form->cbEnable->isEnabled());
    EXPECT_TRUE(form->Rows()[1]->Active()) << "the new row is current";
    form->cbEnable->setChecked(true);
    // The second click empties the list. Timer control then has to be unchecked as well as
    // disabled, since there is nothing left to control.
    form->BtnDelete->click();
    form->BtnDelete->click();
    EXPECT_EQ(timer->Count(), 0);
    EXPECT_FALSE(form->cbEnable->isEnabled());
    EXPECT_FALSE(form->cbEnable->isChecked());
}

// "past2" ended at 09:00 on the set day, an hour and a quarter before the clock, and goes although
// it is disabled. "daily" holds only times of day and so can never lie in the past.
TEST_F(TimerEdit, DeleteOldRemovesPastOnceEntriesOnly)
{
    timer->List()->Add("past", 0, At(2026, 5, 1, 8, 0), At(2026, 5, 1, 9, 0), true, {});
    timer->List()->Add("daily", 8, TimeOfDay(6, 0), TimeOfDay(7, 0), true, {});
    timer->List()->Add("past2", 0, At(2026, 6, 1, 8, 0), At(2026, 6, 1, 9, 0), false, {});
    addOnce("future", 12);
    auto form = open();
    form->BtnDeleteOld->click();
    ASSERT_EQ(timer->Count(), 2);
    EXPECT_EQ(timer->List()->Get(0)->FileName, "daily");
    // Numbers are given anew after deleting: "future" was the fourth row and is now number 2.
    EXPECT_EQ(form->Rows()[1]->Nr(), 2);
}

// The rate is checked on OK, not while choosing. A refused rate leaves the editor open, so the
// user can correct it.
TEST_F(TimerEdit, Mp3NeedsARateTheEncoderTakes)
{
    auto form = open();
    form->rbMP3->setChecked(true);
    form->coBoxFrequency->setCurrentText("22050");
    // isVisibleTo asks whether the field would show inside its form, whatever the state of the
    // form itself.
    EXPECT_TRUE(form->coBoxBitrate->isVisibleTo(form.get()));
    dialogs->answer(MsgResult::Ok);
    form->BtnOk->click();
    EXPECT_TRUE(form->isVisible()) << "stays open";
    EXPECT_EQ(dialogs->asked().last().Text, "MP3 files can be recorded only at 32000, 44100 or 48000 Hz.");
    // The first entry of the list makes bit rate and stereo pointless, so one is hidden and the
    // other disabled. MP3 is accepted with it.
    form->coBoxFrequency->setCurrentIndex(0);
    EXPECT_FALSE(form->coBoxBitrate->isVisibleTo(form.get()));
    EXPECT_FALSE(form->cbStereo->isEnabled());
    form->BtnOk->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

// Two stages guard a time: the field refuses wrong characters, and the row judges the complete
// value. "25:00" passes the first and fails the second.
TEST_F(TimerEdit, TimeFieldsTakeDigitsAndRefuseImpossibleTimes)
{
    addOnce("a", 9);
    auto form = open();
    TKlsTimerEditOneForm *row = form->Rows()[0];
    const qint64 before = DateTimeMs(timer->List()->Get(0)->Start);
    row->edStartTime->clear();
    QTest::keyClicks(row->edStartTime, "ab");
    EXPECT_TRUE(row->edStartTime->text().isEmpty()) << "letters are refused";
    QTest::keyClicks(row->edStartTime, "25:00");
    EXPECT_EQ(row->edStartTime->text(), "25:00");
    EXPECT_FALSE(row->Ok());
    // An invalid text never reaches the entry, so the last good time stays in the list.
    EXPECT_EQ(DateTimeMs(timer->List()->Get(0)->Start), before) << "the entry keeps its time";
    row->edStartTime->setText("09:10:00");
    EXPECT_TRUE(row->Ok());
    EXPECT_EQ(DateTimeMs(timer->List()->Get(0)->Start), DateTimeMs(At(2026, 6, 2, 9, 10)));
    // A weekday entry keeps no date.
    row->cbxMode->setCurrentIndex(2);
    emit row->cbxMode->activated(2);
    EXPECT_EQ(timer->List()->Get(0)->Type, 2);
    // With type 2 the day comes from the weekday, so the date field has no use and disappears.
    EXPECT_FALSE(row->edStartDate->isVisibleTo(row));
    row->edStopTime->setText("10:00:00");
    // The stop time is now a bare time of day. A leftover 2 June in it would make this comparison
    // fail.
    EXPECT_EQ(DateTimeMs(timer->List()->Get(0)->Stop), DateTimeMs(TimeOfDay(10, 0)));
}

// The time fields show the system's time format and take its separator.
TEST_F(TimerEdit, TimeFieldsFollowTheSystemsTimeFormat)
{
    addOnce("a", 9);
    struct Case {
        QLocale Locale;
        // Refused holds the separator of the other locale. Typed leaves out the seconds, and in
        // the second case AM as well.
        const char *Shown, *Refused, *Typed;
    } cases[] = {
        {QLocale(QLocale::Finnish, QLocale::Finland), "9.00.00", ":", "10.20"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "9:00:00 AM", ".", "10:20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Shown);
        // Set before the editor is opened, so that its fields are built with this locale.
        QLocale::setDefault(c.Locale);
        auto form = open();
        TKlsTimerEditOneForm *row = form->Rows()[0];
        EXPECT_EQ(row->edStartTime->text(), c.Shown);
        row->edStartTime->clear();
        QTest::keyClicks(row->edStartTime, c.Refused);
        EXPECT_TRUE(row->edStartTime->text().isEmpty());
        QTest::keyClicks(row->edStartTime, c.Typed);
        EXPECT_EQ(row->edStartTime->text(), c.Typed);
        EXPECT_TRUE(row->Ok());
        // Both spellings, "10.20" and "10:20", have to give the same 10:20:00 on the entry's date.
        EXPECT_EQ(DateTimeMs(timer->List()->Get(0)->Start), DateTimeMs(At(2026, 6, 2, 10, 20)));
        // The next locale expects to see nine o'clock again, so the typed time is taken back.
        timer->List()->Get(0)->Start = At(2026, 6, 2, 9, 0);
    }
}

// The editing keys work in the time and date fields: Ctrl+A and typing
// replaces the whole time, Delete and Backspace clear what is selected.
TEST_F(TimerEdit, TimeFieldsKeepTheEditingKeys)
{
    addOnce("a", 9);
    auto form = open();
    TKlsTimerEditOneForm *row = form->Rows()[0];
    for (QLineEdit *edit : {row->edStartTime, row->edStartDate}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString before = edit->text();
        edit->setFocus();
        // Starts with nothing selected, so the selection checked below can only come from Ctrl+A.
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(edit->selectedText(), before);
        for (auto key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            // The key before has emptied the field, so each key gets the full text again.
            edit->setText(before);
            edit->selectAll();
            QTest::keyClick(edit, key);
            EXPECT_TRUE(edit->text().isEmpty()) << key;
        }
        // Leaves a valid text behind. An empty date would make the row fail the check at the end.
        edit->setText(before);
    }
    row->edStartTime->setText("10:37:00");
    row->edStartTime->setCursorPosition(0);
    QTest::keyClick(row->edStartTime, Qt::Key_A, Qt::ControlModifier);
    // The filter for typed characters must allow for the selection: "11:15" replaces "10:37:00"
    // and is not an insertion in front of it.
    QTest::keyClicks(row->edStartTime, "11:15");
    EXPECT_EQ(row->edStartTime->text(), "11:15");
    EXPECT_TRUE(row->Ok());
    EXPECT_EQ(DateTimeMs(timer->List()->Get(0)->Start), DateTimeMs(At(2026, 6, 2, 11, 15)));
}

TEST_F(TimerEdit, TheTimePickerShowsSecondsOnlyWhenThereAreAny)
{
    TKlsTimerEditTimeForm picker(nullptr, nullptr);
    picker.SetTime(QTime(7, 30, 0));
    EXPECT_FALSE(picker.cbSec->isChecked());
    EXPECT_FALSE(picker.cbxSec->isVisibleTo(&picker));
    picker.SetTime(QTime(7, 30, 15));
    EXPECT_TRUE(picker.cbSec->isChecked());
    EXPECT_EQ(picker.Time(), QTime(7, 30, 15));
    // One step up from 30 has to show in the minute list, which proves that the arrows and the
    // list are connected.
    picker.udMin->stepBy(1);
    EXPECT_EQ(picker.cbxMin->currentText(), "31");
    picker.cbSec->setChecked(false);
    // Switching the seconds off drops the 15 and keeps the stepped minute, so 7:31:15 becomes
    // 7:31:00.
    EXPECT_EQ(picker.Time(), QTime(7, 31, 0));

    // Through a row: space opens it and OK writes the time.
    addOnce("a", 9);
    auto form = open();
    TKlsTimerEditOneForm *row = form->Rows()[0];
    // Replaces the modal run of the picker, so the test can set a time and accept without a user.
    TKlsTimerEditOneForm::RunPicker = [](QDialog &Picker) {
        auto *time = qobject_cast<TKlsTimerEditTimeForm *>(&Picker);
        // Fatal checks cannot be used in a lambda that returns a value, so the pointer is tested
        // again before use.
        EXPECT_NE(time, nullptr);
        if (time)
            time->SetTime(QTime(21, 5, 0));
        return int(QDialog::Accepted);
    };
    QTest::keyClick(row->edStopTime, Qt::Key_Space);
    // The hook is static, so later pickers must run normally again.
    TKlsTimerEditOneForm::RunPicker = [](QDialog &Picker) { return Picker.exec(); };
    EXPECT_EQ(row->edStopTime->text(), "21:05:00");
    // Only the time of day is replaced. The entry keeps its date, 2 June.
    EXPECT_EQ(DateTimeMs(timer->List()->Get(0)->Stop), DateTimeMs(At(2026, 6, 2, 21, 5)));
}

// Edit ends a running recording, shows the editor, checks the list after OK, and shows the editor
// again while the list is invalid. Only the accepted list is written.
TEST_F(TimerEdit, EditStopsARecordingAndKeepsAskingUntilTheListIsValid)
{
    setWall(Local(2026, 6, 2, 8, 59, 0));
    loadList("[Timer1]\nEnabled=1\nType=0\nStart=02.06.2026 09:00:00\nStop=02.06.2026 10:00:00\nFileName=a\n");
    // The clock passes the start at 09:00 and stops at 09:01, in the middle of the entry.
    runUntil(Local(2026, 6, 2, 9, 1, 0));
    ASSERT_TRUE(timer->Running());
    int shown = 0;
    TKlsTimer::RunEditor = [&](TKlsTimerEditForm &Form) {
        ++shown;
        if (shown == 1) {
            EXPECT_TRUE(Form.TimerEnabled());
            // A second entry at the same time: refused after OK.
            Form.BtnAdd->click();
            TKlsTimerData &added = *timer->List()->Get(1);
            // Both entries now cover 09:00 to 10:00, which cannot be recorded at once.
            added.Start = At(2026, 6, 2, 9, 0);
            added.Stop = At(2026, 6, 2, 10, 0);
        } else {
            EXPECT_FALSE(Form.TimerEnabled()) << "switched off after the error";
            // Taking the second entry out again makes the list valid and so ends the loop.
            timer->List()->Delete(1);
            // The error has switched timer control off, and it stays off unless the user turns it
            // on again.
            Form.SetTimerEnabled(true);
        }
        return int(QDialog::Accepted);
    };
    // The answers are used in the order of the messages, first the overlap, then the notice about
    // the switch.
    dialogs->answer(MsgResult::Ok); // the overlap
    dialogs->answer(MsgResult::Ok); // timer control switched off
    EXPECT_TRUE(timer->Edit());
    TKlsTimer::RunEditor = [](TKlsTimerEditForm &Form) { return Form.exec(); };
    EXPECT_EQ(shown, 2);
    ASSERT_GE(events.size(), 2);
    // The first event is the start at 09:00, so the second one has to be the stop caused by Edit.
    EXPECT_FALSE(events[1].Start) << "the recording stopped before editing";
    // The message counts from 1, so list entries 0 and 1 appear as Timer 1 and Timer 2.
    EXPECT_EQ(dialogs->asked()[0].Caption, "Error Timer 1 + Timer 2");
    EXPECT_EQ(dialogs->asked()[1].Text, "Timer control has been switched off after an error.");
    EXPECT_TRUE(timer->Enabled());
    // The file must hold the surviving entry only. A [Timer2] section would mean that the refused
    // list had been written.
    EXPECT_TRUE(klstest::readAll(listFile()).contains("[Timer1]"));
    EXPECT_FALSE(klstest::readAll(listFile()).contains("[Timer2]"));
}

// Entries and general settings take different ways: entries are changed in the list at once, while
// the settings live in the form's fields. The second editor must be filled with the refused values
// and not with the stored ones.
TEST_F(TimerEdit, ARefusedListKeepsTheSettingsTheUserChose)
{
    const bool ok = editRefusedOnce(
        [](TKlsTimerEditForm &Form) {
            Form.edPrefix->setText(QStringLiteral("news"));
            Form.rbMP3->setChecked(true);
            // The entry is looked up by its text, so its place in the list does not matter.
            Form.coBoxFrequency->setCurrentIndex(Form.coBoxFrequency->findText(QStringLiteral("44100")));
            Form.coBoxBitrate->setCurrentIndex(Form.coBoxBitrate->findText(QStringLiteral("128")));
            Form.cbStereo->setChecked(false);
            Form.cbStreamerVisible->setChecked(false);
            Form.sedStreamerPreliminary->setValue(12);
        },
        [&](TKlsTimerEditForm &Form) {
            // Shown again as the user left it, only the switch is off.
            EXPECT_EQ(Form.Prefix(), QStringLiteral("news"));
            EXPECT_EQ(Form.DefaultExt(), QStringLiteral("mp3"));
            EXPECT_EQ(Form.Frequency(), 44100);
            EXPECT_EQ(Form.KBPS(), 128);
            EXPECT_FALSE(Form.Stereo());
            EXPECT_FALSE(Form.StreamerVisible());
            EXPECT_EQ(Form.StreamerPreliminary(), 12);
            // Removes the overlap added by the helper, so the second OK goes through.
            timer->List()->Delete(1);
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(ok);
    const QByteArray list = klstest::readAll(listFile());
    // The settings chosen in the first round reach the file although only the second round was
    // accepted.
    for (const char *line : {"Prefix=news", "DefaultExt=mp3", "KBPS=128", "StreamerPreliminary=12"})
        EXPECT_TRUE(list.contains(line)) << line << " in\n" << list.constData();
}

// Cancel in the second round takes back everything since Edit began, including what the first OK
// had confirmed. Edit then reports false.
TEST_F(TimerEdit, ARefusedListThenCancelKeepsTheStoredSettings)
{
    const bool ok = editRefusedOnce([](TKlsTimerEditForm &Form) { Form.edPrefix->setText(QStringLiteral("news")); },
                                    [](TKlsTimerEditForm &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(timer->Prefix, QStringLiteral("recorder"));
    // The entry added in the first round was already in the list, so Cancel has to restore the
    // entries as well.
    EXPECT_EQ(timer->Count(), 1);
}

// Covers the different looks of a row: a single date, a weekday, a disabled stream that runs past
// midnight from 23:00 to 01:00, and a name that is not valid.
TEST_F(TimerEdit, Pictures)
{
    addOnce("(prefix)_(date)_(time)", 9);
    timer->List()->Add("morning news", 2, TimeOfDay(7, 0), TimeOfDay(7, 30), true, {});
    timer->List()->Add("late", 8, TimeOfDay(23, 0), TimeOfDay(1, 0), false, "http://radio.example/live");
    addOnce("bad:name", 14);
    for (int language : {1, 0}) {
        SetProgramLanguage(language);
        // Dates and times follow the locale and not the program language, so both are switched
        // together.
        QLocale::setDefault(language ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                     : QLocale(QLocale::German, QLocale::Germany));
        auto form = open();
        form->SetTimerEnabled(true);
        form->SetFrequency(44100);
        // With MP3 and 44100 Hz the bit rate field is shown, so it appears in the picture too.
        form->SetDefaultExt("mp3");
        form->SetKBPS(192);
        form->SetPrefix("recorder");
        QTest::qWait(20);
        const QString name = klstest::artifactsFolder()
                             + QString("timer-list-editor-%1.png").arg(language ? "en" : "de");
        EXPECT_TRUE(form->grab().save(name)) << name.toStdString();
    }
}

} // namespace
