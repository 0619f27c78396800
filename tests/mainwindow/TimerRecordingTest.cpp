// Timer recording from the main window on the virtual-clock capture backend:
// an entry of the timer list records into its file for the scheduled span,
// the Tools command and button are there, and the status panel names the
// next recording.
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/recorder/KlsTimer.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/controls/VclxButton.h"

#include <QAction>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace mainformtest;

class TimerRecordingTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        setIni("Default", "FileType", "1");
        setIni("Flags", "QueryRecord", "1");
        setIni("Flags", "QueryOverwrite", "1");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Path", "Recorder", folder.path());
        vb().SetInputGenerator(recordtest::PatternGenerator(2));
        clock.setWallTime(QDateTime(QDate(2026, 6, 1), QTime(9, 59, 58)).toMSecsSinceEpoch());
    }
    // The list file with one once entry from Start to Stop (wall clock).
    void writeList(const QDateTime &Start, const QDateTime &Stop, const QString &FileName)
    {
        auto text = [](const QDateTime &T) {
            const TDateTime v = DateTimeOf(T);
            return FormatTimerDate(v) + " " + FormatTimerTime(v);
        };
        ASSERT_TRUE(klstest::writeAll(CfgFolder() + "timer.lst",
                                      ("[Config]\nEnabled=1\n[Timer1]\nEnabled=1\nType=0\nStart=" + text(Start)
                                       + "\nStop=" + text(Stop) + "\nFileName=" + FileName + "\n")
                                          .toUtf8()));
    }
    // Ms of time: the device captures, the recorder pumps every 20 ms, the
    // recording timer checks every 750 ms and the check timer every 500 ms.
    void run(int Ms)
    {
        for (int done = 0; done < Ms; done += 10) {
            vb().Advance(10);
            clock.advance(10);
            const qint64 t = clock.now();
            if (t % 20 == 0)
                form->RecordProcTimerTimer();
            if (t % 750 == 0)
                form->RecordingTimer->CheckTimerTimer();
            if (t % 500 == 0)
                form->TmrCheckTimer();
            settle();
        }
    }
};

TEST_F(TimerRecordingTest, AnEntryRecordsItsSpanIntoItsFileWithoutQuestions)
{
    const QDateTime from(QDate(2026, 6, 1), QTime(10, 0, 0));
    writeList(from, from.addSecs(10), "timed");
    start();
    holdTimers();
    ASSERT_NE(form->RecordingTimer, nullptr);
    EXPECT_TRUE(form->RecordingTimer->Enabled());
    EXPECT_TRUE(form->BtnAudioTimer->isEnabled());
    QAction *item = form->Item("MnuToolsAudioTimer");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    form->RecordingTimer->CheckTimerTimer();
    form->TmrCheckTimer();
    EXPECT_TRUE(form->AudioTimerStatusPanel->isVisibleTo(form.get()));
    EXPECT_EQ(form->AudioTimerStatusPanel->text().left(22), " Next timer recording:");
    EXPECT_TRUE(form->AudioTimerStatusPanel->text().contains("\"timed.wav\"")) << form->AudioTimerStatusPanel->text().toStdString();

    run(2000 + 750);
    ASSERT_TRUE(form->IsRecording()) << "started by the timer";
    EXPECT_TRUE(form->TimerRecordingActive);
    EXPECT_FALSE(form->BtnAudioTimer->isEnabled()) << "not while recording";
    run(10'000);
    EXPECT_FALSE(form->IsRecording()) << "stopped at the set time";
    EXPECT_FALSE(form->TimerRecordingActive);

    const QString name = folder.file("timed.wav");
    ASSERT_TRUE(QFile::exists(name));
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(name);
    // Ten seconds, each end within one check of the timer (750 ms) and a
    // capture block.
    EXPECT_NEAR(double(got.size()), 441000.0, 0.75 * 44100 + 1024);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;
    EXPECT_TRUE(form->Documents->ActiveWav().FileName.isEmpty()) << "no document stays behind";
}

} // namespace
