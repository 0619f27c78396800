// Timer recording from the main window on the virtual-clock capture backend:
// an entry of the timer list records into its file for the scheduled span,
// the Tools command and button are there, and the status panel names the
// next recording.
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/forms/KlsTimer.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLink.h"
#include "support/Mp3Tools.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>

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
    void writeList(const QDateTime &Start, const QDateTime &Stop, const QString &FileName, const QString &Url = {})
    {
        auto text = [](const QDateTime &T) {
            const TDateTime v = DateTimeOf(T);
            return FormatTimerDate(v) + " " + FormatTimerTime(v);
        };
        ASSERT_TRUE(klstest::writeAll(CfgFolder() + "timer.lst",
                                      ("[Config]\nEnabled=1\nStreamerPreliminary=0\n[Timer1]\nEnabled=1\nType=0\nStart=" + text(Start)
                                       + "\nStop=" + text(Stop) + "\nFileName=" + FileName + "\n"
                                       + (Url.isEmpty() ? QString() : "URL=" + Url + "\n"))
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
    EXPECT_TRUE(form->Session->State.TimerRecordingActive);
    EXPECT_FALSE(form->BtnAudioTimer->isEnabled()) << "not while recording";
    // The status line says what runs, not that it comes next.
    EXPECT_EQ(form->AudioTimerStatusPanel->text().left(17), " Timer recording:") << form->AudioTimerStatusPanel->text().toStdString();
    EXPECT_TRUE(form->AudioTimerStatusPanel->text().contains("\"timed.wav\""));
    run(10'000);
    EXPECT_FALSE(form->IsRecording()) << "stopped at the set time";
    EXPECT_FALSE(form->Session->State.TimerRecordingActive);
    // Nothing comes next: no line that names nothing, also after a restart.
    EXPECT_FALSE(form->AudioTimerStatusPanel->isVisibleTo(form.get())) << form->AudioTimerStatusPanel->text().toStdString();

    const QString name = folder.file("timed.wav");
    ASSERT_TRUE(QFile::exists(name));
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(name);
    // Ten seconds, each end within one check of the timer (750 ms) and a
    // capture block; every frame once and in order (the input runs from
    // before the start, so the first one need not be the device's first).
    EXPECT_NEAR(double(got.size()), 441000.0, 0.75 * 44100 + 1024);
    ASSERT_FALSE(got.empty());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], got[0] + int64_t(i)) << i;
    EXPECT_TRUE(form->Documents->ActiveWav().FileName.isEmpty()) << "no document stays behind";
    form.reset();
    start();
    holdTimers();
    form->RecordingTimer->CheckTimerTimer();
    form->TmrCheckTimer();
    EXPECT_FALSE(form->AudioTimerStatusPanel->isVisibleTo(form.get())) << form->AudioTimerStatusPanel->text().toStdString();
}

// A source whose new streams get their first audio 1.5 s late (a sound
// server's monitor does so) and a timer that checks every 750 ms: the entry
// still holds its five seconds from its start time, frame by frame, because
// the input was made ready ahead of it.
TEST_F(TimerRecordingTest, AnEntryHoldsItsFullSpanFromItsStartTime)
{
    vb().SetInputFreeRunning(true);
    vb().SetInputStartDelay(1500);
    clock.setWallTime(QDateTime(QDate(2026, 6, 1), QTime(9, 59, 50)).toMSecsSinceEpoch());
    const QDateTime from(QDate(2026, 6, 1), QTime(10, 0, 0));
    writeList(from, from.addSecs(5), "span");
    start();
    holdTimers();
    // Where the start time lies on the source's timeline: the device clock
    // and the wall clock move together from here on.
    const int64_t startFrame =
        (vb().TimeMs() + (from.toMSecsSinceEpoch() - kls::clock().wallNow())) * 44100 / 1000;
    run(10'000 + 750);
    ASSERT_TRUE(form->IsRecording()) << "started by the timer";
    run(5000 + 1500);
    ASSERT_FALSE(form->IsRecording()) << "stopped at the set time";

    const std::vector<int64_t> got = recordtest::SoxFrameIndices(folder.file("span.wav"));
    ASSERT_FALSE(got.empty());
    EXPECT_NEAR(double(got[0]), double(startFrame), 512.0) << "begins with what came in at its start time";
    EXPECT_NEAR(double(got.size()), 5.0 * 44100, 512.0) << "holds its whole span";
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], got[0] + int64_t(i)) << i;
}

// An entry with a stream address records what the streamer sends: the
// streamer is told the address and to connect, its PCM reaches the file,
// and it is closed when the entry ends.
TEST_F(TimerRecordingTest, AStreamEntryRecordsTheStreamerIntoItsFile)
{
    const QDateTime from(QDate(2026, 6, 1), QTime(10, 0, 0));
    writeList(from, from.addSecs(6), "radio", "http://127.0.0.1:9/radio");
    start();
    holdTimers();
    // The streamer's side, under this program's link id.
    TKlarisonicStreamerLink streamer(form->StreamerLinkId());
    QString url;
    int runs = 0, closes = 0;
    streamer.OnCopyData = [&](TKlarisonicStreamerLink::TMessage &, const QByteArray &Data) {
        url = TKlarisonicStreamerLink::UrlFromCopyData(Data);
    };
    streamer.OnUserMessage = [&](TKlarisonicStreamerLink::TMessage &M) {
        runs += M.Param1 == streamerlink::CodeRun && M.Param2 == 1;
    };
    streamer.OnClose = [&](TKlarisonicStreamerLink::TMessage &) { ++closes; };
    ASSERT_NE(form->Item("MnuToolsStreamer"), nullptr);
    EXPECT_TRUE(form->Item("MnuToolsStreamer")->isEnabled());

    run(2000 + 750);
    ASSERT_TRUE(form->IsRecording()) << "started by the timer";
    EXPECT_EQ(url, "http://127.0.0.1:9/radio");
    EXPECT_GE(runs, 1);
    auto *in = dynamic_cast<TWavInpKlsStreamerLink *>(form->RecordingSession->Input());
    ASSERT_NE(in, nullptr) << "the recording input is the streamer link";

    // The streamer finds the main program's link window, opens its pipes and
    // sends a second of counted frames.
    bool changed = false;
    ASSERT_TRUE(streamer.FindPeer(changed));
    ASSERT_EQ(streamer.SendCode(streamerlink::CodePcm, 0), 1);
    streamer.OpenPipes(0, 44100 * 4 * 6, 0);
    streamer.SendCode(streamerlink::CodeFreq, 44100);
    streamer.SendCode(streamerlink::CodeChan, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamer.PipeConnected(1) && in->PcmConnected(); }, 10000));
    std::vector<int16_t> pcm;
    for (int i = 0; i < 30000; ++i)
        pcm.insert(pcm.end(), {int16_t(100 + i), int16_t(-100 - i)});
    ASSERT_TRUE(streamer.WritePcm(pcm.data(), int(pcm.size()) * 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == int64_t(pcm.size()) * 2; }, 10000));

    run(6000);
    EXPECT_FALSE(form->IsRecording()) << "stopped at the set time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 10000)) << "the streamer is closed at the end";

    QByteArray raw;
    ASSERT_TRUE(mp3tools::run("sox", {folder.file("radio.wav"), "-t", "raw", "-e", "signed", "-b", "16", "-"}, &raw));
    const auto *got = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    qsizetype at = 0;
    while (at + 1 < frames && !(got[2 * at] == 100 && got[2 * at + 1] == -100 && got[2 * at + 2] == 101))
        ++at;
    ASSERT_LT(at + 30000, frames) << "the streamer's frames are in the file";
    for (qsizetype i = 0; i < 30000; ++i)
        ASSERT_TRUE(got[2 * (at + i)] == int16_t(100 + i) && got[2 * (at + i) + 1] == int16_t(-100 - i)) << i;
    // Before them the quiet fill kept the length in real time.
    for (qsizetype i = 0; i < at; ++i)
        ASSERT_LE(std::abs(got[2 * i]), 1) << i;
}

} // namespace
