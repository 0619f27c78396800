// The streamer from the main window: the Tools command ends the streamer
// that carries this program's link id (one without the id is not taken for
// this program's) and its check mark follows that streamer; Run > Record
// stream and its two neighbours ask for the address and record what the
// streamer sends.
#include "ControlTestSupport.h"
#include "MainFormFixture.h"
#include "streamlink/StreamLinkHelpers.h"

#include "devices/forms/KlsRecorderStart.h"
#include "devices/forms/KlsRecorderStartStream.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "platform/alsa/MMPcm.h"
#include "support/Mp3Tools.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <cstdlib>

namespace {

using namespace mainformtest;

class StreamerCommands : public MainFormTest {};

TEST_F(StreamerCommands, ToolsCommandEndsTheStreamerOfThisProgram)
{
    start();
    QAction *item = form->Item("MnuToolsStreamer");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());

    struct Streamer {
        TKlarisonicStreamerLink Link;
        int Closes = 0;
        explicit Streamer(int64_t Id) : Link(Id)
        {
            Link.OnClose = [this](TKlarisonicStreamerLink::TMessage &) { ++Closes; };
        }
    };
    Streamer plain(0);
    item->trigger();
    QTest::qWait(100);
    EXPECT_EQ(plain.Closes, 0) << "a streamer without this program's id is not ended";

    Streamer own(form->StreamerLinkId());
    item->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return own.Closes == 1; }, 10000));
    EXPECT_EQ(plain.Closes, 0);
}

TEST_F(StreamerCommands, ToolsCheckMarkFollowsThisProgramsStreamer)
{
    start();
    holdTimers();
    QAction *item = form->Item("MnuToolsStreamer");
    ASSERT_NE(item, nullptr);
    auto tick = [&] {
        // The check looks once a second, on every other tick.
        form->TmrCheckTimer();
        form->TmrCheckTimer();
        settle();
    };
    tick();
    EXPECT_FALSE(item->isChecked());
    {
        TKlarisonicStreamerLink plain(0);
        tick();
        EXPECT_FALSE(item->isChecked()) << "a streamer without this program's id";
        TKlarisonicStreamerLink own(form->StreamerLinkId());
        tick();
        EXPECT_TRUE(item->isChecked());
    }
    tick();
    EXPECT_FALSE(item->isChecked()) << "the streamer has gone";
}

class RecordStream : public StreamerCommands {
protected:
    void SetUp() override
    {
        StreamerCommands::SetUp();
        setIni("Default", "FileType", "1");
        setIni("Flags", "QueryRecord", "0");
        setIni("Flags", "QueryOverwrite", "0");
        setIni("Recorder", "EnterFileName", "0");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Recorder", "FileName", "radio");
        setIni("Path", "Recorder", folder.path());
        setIni("URLHistory", "Radio", "http://127.0.0.1:9/before");
    }

    // Run > Record stream with Typed in the address box, through both of
    // its dialogs.
    void recordStreamTyped(const QString &Typed)
    {
        ctltest::whenModalShows<TKlsRecorderStartStreamForm>([Typed](TKlsRecorderStartStreamForm *d) {
            d->edFileName->selectAll();
            QTest::keyClicks(d->edFileName, Typed);
            d->BtnStart->Click();
        });
        ctltest::whenModalShows<TKlsRecorderStartForm>([](TKlsRecorderStartForm *d) { d->BtnStart->Click(); });
        form->Item("MnuRunRecordStream")->trigger();
        settle();
    }

    // The peer answers as a streamer sending 44.1 kHz stereo PCM and waits
    // until the recording's input has its pipe.
    static void sendPcmTo(streamlinktest::StreamerPeer &Peer, TWavInpKlsStreamerLink *In)
    {
        bool changed = false;
        ASSERT_TRUE(Peer.Link.FindPeer(changed));
        ASSERT_EQ(Peer.Link.SendCode(streamerlink::CodePcm, 0), 1);
        Peer.Link.OpenPipes(0, 44100 * 4 * 6, 0);
        Peer.Link.SendCode(streamerlink::CodeFreq, 44100);
        Peer.Link.SendCode(streamerlink::CodeChan, 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Peer.Link.PipeConnected(1) && In->PcmConnected(); }, 10000));
    }
};

// Each of the three commands asks for the address; Cancel records nothing,
// keeps the last address and leaves the Record button up.
TEST_F(RecordStream, CancelRecordsNothing)
{
    start();
    for (const char *name : {"MnuRunRecordStream", "MnuRunRecordStream1", "MnuFileInternetRadioStreamer"}) {
        SCOPED_TRACE(name);
        QAction *item = form->Item(name);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        QString shown;
        bool asked = false;
        ctltest::whenModalShows<TKlsRecorderStartStreamForm>([&](TKlsRecorderStartStreamForm *d) {
            asked = true;
            shown = d->edFileName->text();
            QTest::keyClicks(d->edFileName, "http://127.0.0.1:9/never");
            d->BtnCancel->Click();
        });
        item->trigger();
        settle();
        EXPECT_TRUE(asked);
        EXPECT_EQ(shown, "http://127.0.0.1:9/before") << "the last address is offered";
        EXPECT_FALSE(form->IsRecording());
        EXPECT_FALSE(form->BtnRecord->Down());
        EXPECT_EQ(ComponentTag(form->BtnRecord), 0);
        EXPECT_EQ(ini("URLHistory", "Radio"), "http://127.0.0.1:9/before");
    }
}

// A stream recording whose PCM pipe cannot be made here (its socket's path
// is longer than a local socket's address holds) does not start: the user is
// told why, no file is made and the streamer is not told to connect.
TEST_F(RecordStream, APipeThatCannotBeMadeStopsTheRecordingWithItsReason)
{
    start();
    streamlinktest::LongRuntimeFolder runtime(form->StreamerLinkId());
    streamlinktest::StreamerPeer peer(form->StreamerLinkId());
    dialogs->answer(kls::MsgResult::Ok);
    recordStreamTyped("http://127.0.0.1:9/radio");
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->BtnRecord->Down());
    ASSERT_FALSE(dialogs->asked().isEmpty());
    const auto box = dialogs->asked().last();
    EXPECT_EQ(box.Icon, kls::MsgIcon::Error);
    EXPECT_TRUE(box.Text.contains(runtime.PcmPath)) << box.Text.toStdString();
    EXPECT_FALSE(box.Text.contains("?(")) << box.Text.toStdString();
    EXPECT_EQ(peer.Runs, 0);
    EXPECT_TRUE(peer.Url.isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList({"radio*"}, QDir::Files), QStringList());
}

// Run > Record stream: the typed address is kept, the streamer is told it and
// to connect, the recording's input is the streamer link and the streamer's
// frames land in the file: every one of them, also when the recording stops
// before the link's quiet fill would begin (a last part shorter than the
// recorder's block).
class RecordStreamFrames : public RecordStream, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int Frames = 20000; // not a whole number of recorder blocks
};

TEST_P(RecordStreamFrames, RecordsWhatTheStreamerSends)
{
    const bool pastTimeout = GetParam();
    // Off the time grid, so that the stop keeps the last frame received.
    setIni("Audio", "TimeGrid", "0");
    start();
    holdTimers();
    streamlinktest::StreamerPeer peer(form->StreamerLinkId());
    // The Run menu's starts show the recording's start dialog as well.
    recordStreamTyped("  http://127.0.0.1:9/radio ");
    ASSERT_TRUE(form->IsRecording());
    EXPECT_TRUE(form->BtnRecord->Down());
    EXPECT_EQ(ini("URLHistory", "Radio"), "http://127.0.0.1:9/radio");
    auto *in = dynamic_cast<TWavInpKlsStreamerLink *>(form->RecordingSession->Input());
    ASSERT_NE(in, nullptr) << "the recording input is the streamer link";
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Runs >= 1; }, 10000));
    EXPECT_EQ(peer.Url, "http://127.0.0.1:9/radio");
    const QString take = form->Documents->ActiveWav().FileName;
    ASSERT_FALSE(take.isEmpty());

    ASSERT_NO_FATAL_FAILURE(sendPcmTo(peer, in));
    std::vector<int16_t> pcm;
    for (int i = 0; i < Frames; ++i)
        pcm.insert(pcm.end(), {int16_t(100 + i), int16_t(-100 - i)});
    ASSERT_TRUE(peer.Link.WritePcm(pcm.data(), int(pcm.size()) * 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == int64_t(pcm.size()) * 2; }, 10000));
    // Past the link's time-out the quiet fill follows the frames; before it
    // the frames are the last the recording gets.
    record(pastTimeout ? 5000 : 200);

    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
    QTest::qWait(200);
    EXPECT_FALSE(form->IsRecording());
    EXPECT_EQ(peer.Closes, 0) << "a streamer started by hand stays open";

    QByteArray raw;
    ASSERT_TRUE(mp3tools::run("sox", {take, "-t", "raw", "-e", "signed", "-b", "16", "-"}, &raw));
    const auto *got = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    qsizetype at = 0;
    while (at + 1 < frames && !(got[2 * at] == 100 && got[2 * at + 1] == -100 && got[2 * at + 2] == 101))
        ++at;
    ASSERT_LE(at + Frames, frames) << "the streamer's frames are in the file";
    for (qsizetype i = 0; i < Frames; ++i)
        ASSERT_TRUE(got[2 * (at + i)] == int16_t(100 + i) && got[2 * (at + i) + 1] == int16_t(-100 - i)) << i;
    if (!pastTimeout) {
        EXPECT_EQ(frames, at + Frames) << "the file ends with the last frame sent";
    }
}

// The window held busy for three seconds while the streamer sends, in real
// time, more than the link's ring holds ([Recorder] Buffer=1: one second):
// the recording engine reads the link on its own thread, and every frame
// sent is in the file, in order.
TEST_F(RecordStream, AWindowHeldBusyLosesNoFrameOfTheStream)
{
    // On real time, as the program runs: the link's input is no sound card.
    clockScope.reset();
    ASSERT_TRUE(kls::mm::SelectPcmBackend("alsa"));
    setIni("Audio", "TimeGrid", "0");
    setIni("Recorder", "Buffer", "1");
    start();
    streamlinktest::StreamerPeer peer(form->StreamerLinkId());
    recordStreamTyped("http://127.0.0.1:9/radio");
    ASSERT_TRUE(form->IsRecording());
    auto *in = dynamic_cast<TWavInpKlsStreamerLink *>(form->RecordingSession->Input());
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Runs >= 1; }, 10000));
    const QString take = form->Documents->ActiveWav().FileName;
    ASSERT_NO_FATAL_FAILURE(sendPcmTo(peer, in));

    constexpr int Chunk = 4410, Chunks = 30;
    auto sample = [](int N) { return int16_t(N % 30000); };
    int sent = -1;
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            std::vector<int16_t> pcm;
            for (int c = 0; c < Chunks; ++c) {
                pcm.clear();
                for (int i = 0; i < Chunk; ++i)
                    pcm.insert(pcm.end(), {sample(c * Chunk + i), int16_t(-1 - sample(c * Chunk + i))});
                if (!peer.Link.WritePcm(pcm.data(), int(pcm.size()) * 2))
                    break;
                sent = (c + 1) * Chunk;
                QThread::msleep(100);
            }
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent == Chunk * Chunks; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == int64_t(sent) * 4; }, 10000));
    EXPECT_EQ(in->GetOverrunFrames(), 0) << "frames the link's ring lost while the window was busy";

    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
    ASSERT_FALSE(form->IsRecording());
    QByteArray raw;
    ASSERT_TRUE(mp3tools::run("sox", {take, "-t", "raw", "-e", "signed", "-b", "16", "-"}, &raw));
    const auto *got = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    qsizetype at = 0;
    while (at + 2 < frames && !(got[2 * at] == 0 && got[2 * at + 1] == -1 && got[2 * at + 2] == 1 && got[2 * at + 4] == 2))
        ++at;
    ASSERT_LE(at + sent, frames) << "the streamer's frames are in the file";
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(got[2 * (at + i)] == sample(i) && got[2 * (at + i) + 1] == int16_t(-1 - sample(i))) << i;
}

// A streamer that stays silent past the link's time-out is asked again to
// connect, while the engine reads the link on its own thread: the question
// goes from the GUI thread, and the recording goes on.
TEST_F(RecordStream, ASilentStreamerIsAskedAgainFromTheGuiThread)
{
    clockScope.reset();
    ASSERT_TRUE(kls::mm::SelectPcmBackend("alsa"));
    start();
    streamlinktest::StreamerPeer peer(form->StreamerLinkId());
    recordStreamTyped("http://127.0.0.1:9/radio");
    ASSERT_TRUE(form->IsRecording());
    ASSERT_TRUE(form->RecordingSession->SelfClocked()) << "the engine's thread reads the link";
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Runs >= 1; }, 10000));
    const int runs = peer.Runs;
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Runs > runs; }, 15000)) << "asked again after the time-out";
    EXPECT_TRUE(form->IsRecording());
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    settle();
    EXPECT_FALSE(form->IsRecording());
}

INSTANTIATE_TEST_SUITE_P(Stop, RecordStreamFrames, ::testing::Values(true, false),
                         [](const auto &Info) { return Info.param ? "PastTheFill" : "BeforeTheFill"; });

} // namespace
