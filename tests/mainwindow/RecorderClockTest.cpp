// The recorder takes its frames on a clock of its own: the main window on
// ALSA's PCM backend records from a PulseAudio server of the test's own,
// whose default source is a steady tone, into a new document or into split
// files. The capture device holds one second ([Recorder] Buffer=1); while
// recording, the GUI thread is held busy three times for longer than that.
// The take holds every frame in order: no window of it without the tone, no
// jump of the tone's phase (a frame left out or doubled moves it), and the
// length of the time between the start and the stop.
#include "MainFormFixture.h"
#include "PulseSink.h"

#include "fixtures/PrivateServers.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <cmath>
#include <cstring>
#include <complex>
#include <vector>

namespace {

using namespace mainformtest;

constexpr int TakeRate = 44100;
// A prime: a left-out or doubled stretch of any length but whole seconds
// moves the phase.
constexpr int TakeToneHz = 1009;
// Longer than the capture device's one second.
constexpr int TakeBusyMs = 1500;

class RecorderOwnClock : public RealDevicesTest {
protected:
    // The server's default source plays the tone.
    bool startToneServer()
    {
        setRecorderIni();
        if (!QDir().mkpath(file(QStringLiteral("s"))) || !server.Start())
            return false;
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"), QStringLiteral("source_name=klstone"),
                      QStringLiteral("rate=%1").arg(TakeRate), QStringLiteral("frequency=%1").arg(TakeToneHz)})
               && pactl({QStringLiteral("set-default-source"), QStringLiteral("klstone")});
    }
    static bool pactl(const QStringList &Args)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), Args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    // Keeps the GUI thread for Ms from a queued call, as a long handler does.
    void holdGuiThread(int Ms)
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            form.get(),
            [&] {
                QElapsedTimer busy;
                busy.start();
                while (busy.elapsed() < Ms) {
                }
                ran = true;
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return ran; }, 30000));
    }
    TWav &wav() { return form->Documents->ActiveWav(); }
    // Ini keys of every recording here: the default source, a device that
    // holds one second, no questions.
    void setRecorderIni()
    {
        setIni("Recorder", "Device", "0");
        setIni("Recorder", "Buffer", "1");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Default", "Frequency", QString::number(TakeRate));
        setIni("Default", "Stereo", "1");
        setIni("Default", "Bits", "16");
        setIni("Flags", "QueryRecord", "0");
    }
    // Records with the Record button while the GUI thread is held busy
    // three times for longer than the device holds; Seconds from the start
    // to the stop.
    void recordWhileBusy(double &Seconds)
    {
        form->BtnRecord->SetDown(true);
        form->BtnRecordClick();
        QElapsedTimer between;
        between.start();
        ASSERT_TRUE(form->IsRecording());
        ASSERT_TRUE(waitFor([&] { return wav().NumSamples >= TakeRate / 2; }, 30000)) << "the server delivers";
        for (int i = 0; i < 3; ++i) {
            ASSERT_NO_FATAL_FAILURE(holdGuiThread(TakeBusyMs));
            QTest::qWait(1000);
        }
        form->BtnRecord->SetDown(false);
        form->BtnRecordClick();
        Seconds = between.elapsed() / 1000.0;
        settle();
        ASSERT_FALSE(form->IsRecording());
    }

    fixturetest::PrivatePulseServer server{file(QStringLiteral("s")) + QStringLiteral("/")};
};

// The tone's amplitude and phase in each window of 10 ms, the phase against
// the take's own frame index: a tone recorded whole keeps it.
struct TTakeWindow {
    double Amplitude;
    double Phase;
};

std::vector<TTakeWindow> takeWindows(const std::vector<TStereoFrame> &Frames, size_t From)
{
    constexpr size_t Size = TakeRate / 100;
    std::vector<TTakeWindow> windows;
    for (size_t at = From; at + Size <= Frames.size(); at += Size) {
        std::complex<double> sum;
        for (size_t i = 0; i < Size; ++i) {
            const double w = 2 * M_PI * TakeToneHz * double(at + i) / TakeRate;
            sum += double(Frames[at + i].Left) * std::complex<double>(std::cos(w), -std::sin(w));
        }
        windows.push_back({2 * std::abs(sum) / double(Size), std::arg(sum)});
    }
    return windows;
}

// Checks a take recorded for Seconds: its length, and the tone in every
// window of it with its phase running on.
void checkTake(const std::vector<TStereoFrame> &Take, double Seconds)
{
    EXPECT_NEAR(double(Take.size()) / TakeRate, Seconds, 0.3) << "the take lasts from the start to the stop";
    // From the first frame of the tone (a new stream may begin with silence).
    size_t first = 0;
    while (first < Take.size() && std::abs(Take[first].Left) < 0.05f)
        ++first;
    ASSERT_LT(first + size_t(TakeRate), Take.size()) << "no tone was recorded";
    const std::vector<TTakeWindow> windows = takeWindows(Take, first + TakeRate / 100);
    ASSERT_GT(windows.size(), 100u);
    const double level = windows[windows.size() / 2].Amplitude;
    ASSERT_GT(level, 0.05);
    int gaps = 0, jumps = 0;
    QStringList where;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].Amplitude < level / 2) {
            ++gaps;
            where << QStringLiteral("gap at %1 ms").arg(i * 10);
        }
        if (i > 0) {
            const double jump = std::abs(std::remainder(windows[i].Phase - windows[i - 1].Phase, 2 * M_PI));
            if (jump > 0.2) {
                ++jumps;
                where << QStringLiteral("jump of %1 rad at %2 ms").arg(jump).arg(i * 10);
            }
        }
    }
    EXPECT_EQ(gaps, 0) << where.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(jumps, 0) << "frames left out or doubled: " << where.join(QStringLiteral(", ")).toStdString();
}

// A 16-bit stereo file's frames as sox reads them.
std::vector<TStereoFrame> soxFrames(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("sox"), {File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                                    QStringLiteral("signed"), QStringLiteral("-b"), QStringLiteral("16"),
                                    QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<TStereoFrame> frames(size_t(raw.size()) / 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        int16_t lr[2];
        std::memcpy(lr, raw.constData() + i * 4, 4);
        frames[i] = TStereoFrame{float(lr[0]) / 32768.0f, float(lr[1]) / 32768.0f};
    }
    return frames;
}

TEST_F(RecorderOwnClock, ABusyGuiThreadLosesNoFrameOfTheTake)
{
    ASSERT_TRUE(startToneServer());
    setIni("Default", "FileType", "0");
    start();
    double seconds = 0;
    ASSERT_NO_FATAL_FAILURE(recordWhileBusy(seconds));
    std::vector<TStereoFrame> take(size_t(std::max(wav().NumSamples, 0)));
    wav().Tmp->ReadFrames(0, int32_t(take.size()), take.data());
    checkTake(take, seconds);
}

// Into split files of two seconds: each file is opened on the GUI thread,
// which is busy now and then; every file but the last holds its two
// seconds, and one after the other they hold the whole take.
TEST_F(RecorderOwnClock, SplitFilesOpenedByABusyGuiThreadLoseNoFrame)
{
    ASSERT_TRUE(startToneServer());
    const QString takes = file(QStringLiteral("takes"));
    ASSERT_TRUE(QDir().mkpath(takes));
    setIni("Default", "FileType", "1");
    setIni("Default", "SplitFiles", "1");
    setIni("Default", "SplitFileSeconds", "2");
    setIni("Path", "Recorder", takes + QStringLiteral("/"));
    setIni("Recorder", "FileName", "take");
    setIni("Recorder", "EnterFileName", "0");
    setIni("Flags", "QueryOverwrite", "0");
    setIni("Audio", "TimeGrid", "75");
    start();
    double seconds = 0;
    ASSERT_NO_FATAL_FAILURE(recordWhileBusy(seconds));
    // The files in the order they were written.
    QFileInfoList files = QDir(takes).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Time | QDir::Reversed);
    ASSERT_GE(files.size(), 3) << "split every two seconds";
    std::vector<TStereoFrame> take;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const std::vector<TStereoFrame> part = soxFrames(files[i].filePath());
        if (i + 1 < files.size()) {
            EXPECT_EQ(part.size(), size_t(2 * TakeRate)) << files[i].fileName().toStdString();
        }
        take.insert(take.end(), part.begin(), part.end());
    }
    checkTake(take, seconds);
}
// Level monitoring with play-through: the engine reads the input (a quarter
// second) on its own clock, so a window held busy for longer loses nothing
// of it, and the meters go on afterwards.
TEST_F(RecorderOwnClock, LevelMonitoringReadsTheInputWhileTheWindowIsBusy)
{
    ASSERT_TRUE(startToneServer());
    setIni("Recorder", "PreviewPlaybackLoop", "1");
    start();
    form->MnuRunRecordLevelClick();
    ASSERT_TRUE(form->BtnRecordLevel->Down());
    ASSERT_TRUE(form->RecordingSession->PlayThrough());
    ASSERT_TRUE(waitFor([&] { return form->MeterFeeds > 10; }, 30000)) << "the server delivers";
    const int64_t lostBefore = form->RecordingSession->Input()->GetOverrunFrames();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(holdGuiThread(TakeBusyMs));
        QTest::qWait(300);
    }
    EXPECT_EQ(form->RecordingSession->Input()->GetOverrunFrames(), lostBefore)
        << "frames the input lost while the window was busy";
    const int feeds = form->MeterFeeds;
    EXPECT_TRUE(waitFor([&] { return form->MeterFeeds > feeds + 5; }, 30000));
    form->MnuRunRecordLevelClick();
    EXPECT_FALSE(form->RecordingSession->PlayThrough());
    EXPECT_FALSE(form->IsRecording());
}

// A full disk under the document's temporary files while the pump runs on
// its own thread: the GUI thread hears of it, says so in one box and stops;
// every frame written before stays, in order.
TEST_F(RecorderOwnClock, AFullDiskMetByThePumpsThreadStopsWithAMessage)
{
    ASSERT_TRUE(startToneServer());
    setIni("Default", "FileType", "0");
    setIni("Flags", "TempFiles", "1");
    start();
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    ASSERT_TRUE(form->IsRecording());
    ASSERT_TRUE(waitFor([&] { return wav().NumSamples >= TakeRate / 2; }, 30000)) << "the server delivers";
    dialogs->answer(kls::MsgResult::Ok);
    {
        klstest::FileSizeLimit full(3 * 524288); // three store blocks fit
        ASSERT_TRUE(waitFor([&] { return !form->IsRecording(); }, 60000)) << "the recording stops";
    }
    settle();
    EXPECT_FALSE(form->BtnRecord->Down());
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked().first().Text.contains(QStringLiteral("full")));
    ASSERT_GE(wav().NumSamples, 3 * 65536 - 588) << "all that fitted";
    std::vector<TStereoFrame> take(size_t(wav().NumSamples));
    wav().Tmp->ReadFrames(0, int32_t(take.size()), take.data());
    checkTake(take, double(take.size()) / TakeRate);
}

} // namespace
