// HTTP streams as documents of the window, fetched by the real stream reader
// program from a loopback server: the document grows on the check timer
// until the stream is whole, Cancel ends the loading and keeps what came,
// the Open-stream command asks for the address, and playback that has
// caught up with the stream waits with silence.
#include "MainFormFixture.h"

#include "HttpTestServer.h"
#include "devices/core/WavOut.h"
#include "displays/forms/KlsFFTdisplay.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "support/Mp3Tools.h"
#include "wavedata/core/formats/WavLoadStream.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <functional>

namespace {

using namespace mainformtest;
using klstest::HttpRoute;
using klstest::HttpTestServer;

class Stream : public MainFormTest {
protected:
    // Seconds of a stereo tone as a 128 kbit/s MP3 made by lame; the frames
    // mpg123 decodes from it.
    void makeSong(double Seconds = 3.0)
    {
        const QString tone = file("tone.wav");
        ASSERT_TRUE(mp3tools::soxTone(tone, 44100, 2, Seconds));
        song = file("song.mp3");
        ASSERT_TRUE(mp3tools::lame({"-b", "128"}, tone, song));
        songFrames = int(mp3tools::mpg123Decode(song).size() / 2);
        songBytes = klstest::readAll(song);
    }

    // Runs the window's events and its check timer (both ticks) until Done
    // or the time-out; false on time-out.
    bool runUntil(const std::function<bool()> &Done, int TimeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!Done()) {
            if (t.elapsed() > TimeoutMs)
                return false;
            QTest::qWait(20);
            form->TmrCheckTimer();
            form->TmrCheckTimer();
        }
        return true;
    }

    TWavLoadStream *streamLoader() const { return form->CurrentStreamLoader(); }

    HttpTestServer server;
    QString song;
    int songFrames = 0;
    QByteArray songBytes;
};

TEST_F(Stream, TheDocumentGrowsUntilTheStreamIsWhole)
{
    makeSong();
    HttpRoute route = HttpRoute::Ok(songBytes);
    route.Piece = 4096;
    route.IntervalMs = 150;
    server.Route("/song.mp3", route);
    start();
    holdTimers();
    // The scheme in capitals is a stream address as well.
    const QString url = server.Url("/song.mp3").replace("http://", "HTTP://");
    ASSERT_TRUE(form->OpenFileIntoSlot(url, true, false, 1.0f));
    EXPECT_TRUE(form->Session->State.StreamLoading);
    EXPECT_TRUE(form->WavLoadStreamProgressPanel->isVisible());
    const TWav &wav = form->Documents->Wavs[0];
    EXPECT_EQ(wav.FileName, url);
    EXPECT_EQ(FileTypeNumber(wav.FileType), 0);
    EXPECT_EQ(FileFormatNumber(wav.FileFormat), 85);

    std::vector<int> lengths;
    int progress = 0;
    ASSERT_TRUE(runUntil([&] {
        if (lengths.empty() || lengths.back() != wav.NumSamples)
            lengths.push_back(wav.NumSamples);
        progress = std::max(progress, form->WavLoadStreamProgressGauge->value());
        return !form->Session->State.StreamLoading;
    }));
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end())) << "the length only grows";
    EXPECT_GE(lengths.size(), 3u) << "the document grew in steps";
    EXPECT_EQ(wav.NumSamples, songFrames);
    EXPECT_EQ(wav.Frequency, 44100);
    EXPECT_TRUE(wav.Stereo);
    EXPECT_EQ(wav.FileSize, songBytes.size());
    EXPECT_EQ(progress, 100);
    EXPECT_TRUE(form->WavLoadStreamBitrateLabel->text().endsWith(" kbit/s"));
    EXPECT_FALSE(form->WavLoadStreamProgressPanel->isVisible());
    EXPECT_EQ(form->Transport->TotalMs, form->SampleToTime(songFrames));
    EXPECT_EQ(form->Transport->PlayRangeEnd, songFrames - 1);
    EXPECT_EQ(dialogs->asked().size(), 0);

    // A file opened after the stream ends the stream's document.
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("take.wav", RampWav(4410)), true, false, 1.0f));
    EXPECT_EQ(form->CurrentStreamLoader(), nullptr);
    EXPECT_FALSE(form->Session->State.StreamLoading);
}

// A stream is taken for 44.1 kHz stereo until its first frames are in; one
// of another format rebinds the tool windows then: an open spectrum window
// analyses at the stream's rate.
TEST_F(Stream, TheToolWindowsFollowTheStreamsFormatOnceItIsKnown)
{
    const QString tone = file("tone22.wav");
    ASSERT_TRUE(mp3tools::soxTone(tone, 22050, 1, 3.0));
    song = file("song22.mp3");
    ASSERT_TRUE(mp3tools::lame({"-b", "64"}, tone, song));
    HttpRoute route = HttpRoute::Ok(klstest::readAll(song));
    route.Piece = 4096;
    route.IntervalMs = 100;
    server.Route("/song22.mp3", route);
    start();
    holdTimers();
    form->Displays->Toggle(*form->Displays->Find(QStringLiteral("FFT")));
    auto *fft = static_cast<TFFTDisplayForm *>(form->Displays->Window(QStringLiteral("FFT")));
    ASSERT_TRUE(fft);
    ASSERT_TRUE(form->OpenFileIntoSlot(server.Url("/song22.mp3"), true, false, 1.0f));
    EXPECT_EQ(fft->Picture().SampleRate(), 44100) << "nothing is known yet";
    ASSERT_TRUE(runUntil([&] { return !form->Session->State.StreamLoading; }));
    EXPECT_EQ(form->Documents->Wavs[0].Frequency, 22050);
    EXPECT_FALSE(form->Documents->Wavs[0].Stereo);
    EXPECT_EQ(fft->Picture().SampleRate(), 22050);
}

TEST_F(Stream, CancelEndsTheLoadingAndKeepsWhatCame)
{
    makeSong();
    HttpRoute route = HttpRoute::Ok(songBytes);
    route.StallAfter = songBytes.size() / 3;
    server.Route("/stall", route);
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(server.Url("/stall"), true, false, 1.0f));
    const TWav &wav = form->Documents->Wavs[0];
    ASSERT_TRUE(runUntil([&] { return streamLoader()->StreamBytes() >= songBytes.size() / 3; }));
    ASSERT_TRUE(runUntil([&] { return wav.NumSamples > 0; }));
    QTest::mouseClick(form->BtnCancelLoadingStream, Qt::LeftButton);
    EXPECT_TRUE(streamLoader()->StreamAborted());
    ASSERT_TRUE(runUntil([&] { return !form->Session->State.StreamLoading; }, 5000));
    EXPECT_FALSE(form->WavLoadStreamProgressPanel->isVisible());
    // About a third of the frames, as whole MP3 frames of 1152.
    EXPECT_GT(wav.NumSamples, songFrames / 3 - 3 * 1152);
    EXPECT_LT(wav.NumSamples, songFrames / 3 + 1152);
    EXPECT_TRUE(form->BtnPlay->isEnabled()) << "what came stays playable";
}

TEST_F(Stream, TheOpenStreamCommandAsksForAnHttpAddress)
{
    makeSong();
    server.Route("/song.mp3", HttpRoute::Ok(songBytes));
    start();
    holdTimers();
    QAction *command = form->Item("MnuFileOpenHttp");
    ASSERT_TRUE(command->isEnabled());

    dialogs->answerText(QStringLiteral("ftp://127.0.0.1/song.mp3"));
    dialogs->answer(kls::MsgResult::Ok);
    command->trigger();
    ASSERT_EQ(dialogs->asked().size(), 2);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Open internet stream");
    EXPECT_EQ(dialogs->asked()[0].FileName, "http://") << "nothing stored yet";
    EXPECT_EQ(dialogs->asked()[1].Text, "The address must begin with \"http://\".");
    EXPECT_TRUE(form->Documents->Wavs[0].FileName.isEmpty());
    EXPECT_TRUE(ReadLastURL().isEmpty()) << "a refused address is not kept";

    const QString url = server.Url("/song.mp3");
    dialogs->answerText(url);
    command->trigger();
    EXPECT_EQ(form->Documents->Wavs[0].FileName, url);
    EXPECT_TRUE(form->Session->State.StreamLoading);
    EXPECT_EQ(ReadLastURL(), url);
    ASSERT_TRUE(runUntil([&] { return !form->Session->State.StreamLoading; }));
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, songFrames);

    dialogs->answerText(std::nullopt); // cancelled
    command->trigger();
    ASSERT_EQ(dialogs->asked().size(), 4);
    EXPECT_EQ(dialogs->asked()[3].FileName, url) << "the last address is offered";
    EXPECT_EQ(form->Documents->Wavs[0].FileName, url);

    // Documents in editors: no stream is opened beside them.
    form->Session->State.EditMode = true;
    dialogs->answer(kls::MsgResult::Ok);
    command->trigger();
    form->Session->State.EditMode = false;
    ASSERT_EQ(dialogs->asked().size(), 5);
    EXPECT_EQ(dialogs->asked()[4].Text, "Please close all editors first.");
    EXPECT_EQ(dialogs->asked()[4].Icon, kls::MsgIcon::Information);
}

TEST_F(Stream, PlaybackThatCatchesUpWaitsWithSilence)
{
    makeSong(6.0);
    HttpRoute route = HttpRoute::Ok(songBytes);
    route.StallAfter = songBytes.size() / 2; // three seconds
    server.Route("/slow", route);
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(server.Url("/slow"), true, false, 1.0f));
    TWavLoadStream *stream = streamLoader();
    ASSERT_TRUE(runUntil([&] { return stream->StreamBytes() >= songBytes.size() / 2; }));
    ASSERT_TRUE(runUntil([&] { return form->Documents->Wavs[0].NumSamples > 3 * 44100 - 4 * 1152; }));
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    form->PlayProcTimerTimer();
    play(500);
    EXPECT_FALSE(form->PlayWaitStreamTimer->isActive()) << "two seconds ahead of the end";
    play(2500);
    ASSERT_TRUE(form->PlayWaitStreamTimer->isActive()) << "within a second of the end playback waits";
    EXPECT_TRUE(form->StartPlayInfoPanel->isVisible());
    const int waitFrame = form->PlayWaitStreamTimer->Tag;
    EXPECT_GT(waitFrame, 22050);
    EXPECT_LT(waitFrame, form->Documents->Wavs[0].NumSamples - 44100 + 8192);
    play(500);
    const QByteArray silence = vb().Played().right(44100 / 4 * 4);
    ASSERT_GT(silence.size(), 0);
    EXPECT_EQ(silence.count('\0'), silence.size()) << "silence while waiting";

    // Still not five seconds ahead: the wait goes on.
    form->PlayWaitStreamTimerTimer();
    EXPECT_TRUE(form->PlayWaitStreamTimer->isActive());
    // The loading ends: playback goes on where it waited.
    streamLoader()->AbortStreamLoading();
    ASSERT_TRUE(runUntil([&] { return !form->PlayWaitStreamTimer->isActive(); }, 5000));
    settle();
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->PositionMs, form->SampleToTime(waitFrame));
    EXPECT_EQ(dialogs->asked().size(), 0);
}

} // namespace
