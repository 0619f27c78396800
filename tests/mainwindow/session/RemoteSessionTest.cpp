// Remote commands on the session alone: LOAD opens a real file, PLAY plays
// it on the virtual PCM backend (what the device played is compared with
// the file's frames as sox reads them), STOP stops, SAVE writes a file that
// soxi and sox read back the same as the source, and a busy session answers
// only STATUS.
#include "devices/core/WavType.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "devices/core/WavIOFactory.h"
#include "devices/core/WavOut.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsPlayChain.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/core/KlsRemoteDispatcher.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "SessionFixture.h"
#include "wavedata/core/formats/WavOutFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace sessiontest;

QString soxi(const QString &Option, const QString &File)
{
    return QString::fromLatin1(RunSox(QStringLiteral("soxi"), {Option, File})).trimmed();
}

bool waitUntil(const std::function<bool()> &Done)
{
    QDeadlineTimer deadline(60000);
    while (!Done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A window that is busy while Busy is set, and that, when asked whether the
// document may be replaced, sends a command of its own meanwhile.
class TTestHost : public TKlsSessionHost {
public:
    bool Busy = false;
    std::function<void()> OnAsk;
    bool WindowBusy() const override { return Busy; }
    bool AskBeforeReplacing(const TWav &Wav) override
    {
        if (OnAsk)
            OnAsk();
        return TKlsSessionHost::AskBeforeReplacing(Wav);
    }
};

// A window's play chain: a range of its choosing, a delay of its blocks; it
// notes what the session asked. It plays on the session's device.
class TTestChain : public TKlsPlayChain {
public:
    bool Allow = true;
    int32_t First = 0, Last = 0;
    int Delay = 0;
    QStringList Calls;

    void BindTransport(TTransport &T) override { (void)T; }
    bool MayStart() override { return Allow; }
    bool StereoForMono() override { return false; }
    void PlayRange(int32_t &F, int32_t &L) override { F = First, L = Last; }
    void StartRefused(bool TooShort, bool Quiet) override
    {
        Calls << QStringLiteral("refused %1 %2").arg(TooShort ? "short" : "denied", Quiet ? "quiet" : "asking");
    }
    int PrepareBlocks() override { return Calls << QStringLiteral("prepare"), Delay; }
    bool BeginOutput(int, int) override { return Calls << QStringLiteral("output"), true; }
    int DeviceStarted(bool Running) override { return Calls << QStringLiteral("started %1").arg(Running), 0; }
    void ShowPlayState(bool Running) override { Calls << QStringLiteral("show %1").arg(Running); }
    void StoppingPlayback() override { Calls << QStringLiteral("stopping"); }
    void PlaybackStopped() override { Calls << QStringLiteral("stopped"); }
    void ShowStopped() override { Calls << QStringLiteral("show stopped"); }
    void StopRecording() override { Calls << QStringLiteral("stop recording"); }
};

class RemoteSession : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Whole seconds on the grid: SAVE keeps the range as it is.
        cfg.TimeGrid = 0;
        // Two tones a second apart, left and right, made by sox.
        MakeTones(source16, 1);
        RunSox(QStringLiteral("sox"), {source16, QStringLiteral("-b"), QStringLiteral("8"), source8});
    }
    void TearDown() override
    {
        // A test that stopped early leaves its own host and chain gone.
        session.SetHost(nullptr);
        session.SetPlayChain(nullptr);
        SessionFixture::TearDown();
    }
    qint64 run(const QByteArray &Command) { return dispatcher.Execute(Command); }

    const QString source16 = file("tones16.wav");
    const QString source8 = file("tones8.wav");
    TKlsRemoteDispatcher &dispatcher = session.Dispatcher();
    TTransport &transport = session.Transport;
};

TEST_F(RemoteSession, LoadPlayStopAndSaveWithoutAWindow)
{
    ASSERT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrDone);
    EXPECT_EQ(run("STATUS PLAY TOTALSAMPLES"), soxi(QStringLiteral("-s"), source16).toLongLong());
    EXPECT_EQ(run("STATUS PLAY TOTALTIME"), 1000);
    EXPECT_EQ(run("STATUS PLAY"), 0);

    ASSERT_EQ(run("PLAY"), rrDone);
    EXPECT_EQ(run("STATUS PLAY"), 1);
    // Half a second passes on the device's clock: what it played is the
    // file's first half, frame for frame.
    for (int ms = 0; ms < 500; ms += 20) {
        vb().Advance(20);
        QCoreApplication::processEvents();
    }
    const QByteArray heard = vb().Played();
    const QByteArray expected = Pcm16(source16).left(Rate / 2 * 4);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected) << "what played differs from the file";
    // The position follows the device's played time.
    ASSERT_TRUE(waitUntil([&] { return run("STATUS PLAY TIME") == 500; })) << run("STATUS PLAY TIME");
    EXPECT_EQ(run("STATUS PLAY POSITION"), Rate / 2);

    ASSERT_EQ(run("STOP"), rrDone);
    EXPECT_EQ(run("STATUS PLAY"), 0);
    EXPECT_EQ(run("STATUS PLAY POSITION"), Rate / 2) << "stopped: the cursor where playing stopped";

    // A byte copy (same type, whole document) and, from an 8-bit file, a
    // save through the driver that writes at least 16 bits.
    ASSERT_EQ(run("SAVE \"" + file("copy.wav").toUtf8() + "\""), rrDone);
    ASSERT_EQ(run("LOAD \"" + source8.toUtf8() + "\""), rrDone);
    ASSERT_EQ(run("SAVE \"" + file("wider.wav").toUtf8() + "\""), rrDone);

    for (const QString &saved : {file("copy.wav"), file("wider.wav")}) {
        SCOPED_TRACE(saved.toStdString());
        EXPECT_EQ(soxi(QStringLiteral("-r"), saved), QString::number(Rate));
        EXPECT_EQ(soxi(QStringLiteral("-c"), saved), QStringLiteral("2"));
        EXPECT_EQ(soxi(QStringLiteral("-b"), saved), QStringLiteral("16"));
        EXPECT_EQ(soxi(QStringLiteral("-s"), saved), soxi(QStringLiteral("-s"), source16));
    }
    EXPECT_TRUE(Pcm16(file("copy.wav")) == Pcm16(source16));
    // 8 bits widen exactly: sox's reading of the 8-bit file is the reference.
    EXPECT_TRUE(Pcm16(file("wider.wav")) == Pcm16(source8));
}

// Loop mode is the session's: without a window, a document played in a loop
// runs on past its end from its first frame again; without it, it ends.
TEST_F(RemoteSession, ALoopKeptByTheSessionPlaysOnWithoutAWindow)
{
    ASSERT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrDone);
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        session.SetLoop(loop);
        EXPECT_EQ(session.Loop(), loop);
        ASSERT_EQ(run("SEEK 0"), rrDone);
        ASSERT_EQ(run("PLAY"), rrDone);
        const qsizetype before = vb().Played().size();
        // The session's pump timer, as a window's play timer steps it.
        for (int ms = 0; ms < 1500; ms += 20) {
            vb().Advance(20);
            session.PlayTick();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(run("STATUS PLAY"), loop ? 1 : 0) << "past the end of the one-second file";
        if (loop) {
            const QByteArray heard = vb().Played().mid(before);
            const QByteArray once = Pcm16(source16);
            const qsizetype half = Rate / 2 * 4;
            ASSERT_GE(heard.size(), once.size() + half);
            EXPECT_TRUE(heard.left(once.size()) == once) << "the first pass is the file";
            EXPECT_TRUE(heard.mid(once.size(), half) == once.left(half)) << "then the file from its start";
        }
        ASSERT_EQ(run("STOP"), rrDone);
    }
}

// Playing into a file locks the session's loop off, whoever asks for it
// meanwhile (a loop would write the range again and again); the file's end
// brings back the loop as it was.
TEST_F(RemoteSession, PlayingIntoAFileLocksTheLoopOffUntilItsEnd)
{
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "loop on before" : "loop off before");
        session.SetLoop(before);
        session.BeginPlayIntoFile(new TWavOutFile);
        ASSERT_TRUE(session.PlayingIntoFile());
        EXPECT_FALSE(session.Loop());
        session.SetLoop(true);
        EXPECT_FALSE(session.Loop()) << "the range goes into the file once";
        EXPECT_FALSE(session.BoundTransport().Loop) << "and the transport plays it once";
        delete session.EndPlayIntoFile();
        EXPECT_EQ(session.Loop(), before);
        session.SetLoop(!before);
        EXPECT_EQ(session.Loop(), !before) << "unlocked again";
    }
}

TEST_F(RemoteSession, ABusySessionAnswersOnlyStatus)
{
    TTestHost host;
    session.SetHost(&host);
    ASSERT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrDone);
    const qint64 frames = soxi(QStringLiteral("-s"), source16).toLongLong();

    // The window is busy: nothing runs, STATUS still answers.
    host.Busy = true;
    EXPECT_EQ(run("LOAD \"" + source8.toUtf8() + "\""), rrRefused);
    EXPECT_EQ(run("PLAY"), rrRefused);
    EXPECT_EQ(run("SAVE \"" + file("busy.wav").toUtf8() + "\""), rrRefused);
    EXPECT_FALSE(QFile::exists(file("busy.wav")));
    EXPECT_EQ(run("STATUS PLAY"), 0);
    EXPECT_EQ(run("STATUS PLAY TOTALSAMPLES"), frames);
    EXPECT_EQ(documents.ActiveWav().FileName, source16);
    host.Busy = false;

    // A command that comes while another one runs is refused; STATUS is not.
    qint64 nested = -1, nestedStatus = -1;
    host.OnAsk = [&] {
        nested = run("STOP");
        nestedStatus = run("STATUS PLAY TOTALSAMPLES");
    };
    EXPECT_EQ(run("LOAD \"" + source8.toUtf8() + "\""), rrDone);
    EXPECT_EQ(nested, rrRefused);
    EXPECT_EQ(nestedStatus, frames);
    host.OnAsk = nullptr;

    // Changes nobody saved are not replaced when nobody can be asked.
    documents.ActiveWav().Modified = true;
    EXPECT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrRefused);
    EXPECT_EQ(documents.ActiveWav().FileName, source8);
    session.SetHost(nullptr);
}

// A file that cannot be opened replaces nothing: the document loaded before
// stays whole, its length and its loader, and still plays its own frames.
TEST_F(RemoteSession, AFailedLoadKeepsTheDocumentBefore)
{
    ASSERT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrDone);
    const qint64 frames = soxi(QStringLiteral("-s"), source16).toLongLong();
    QFile words(file("words.wav"));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    words.write("These are words, not sound.\n");
    words.close();

    for (const QString &name : {file("words.wav"), file("missing.wav"), dir.path()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(run("LOAD \"" + name.toUtf8() + "\""), rrLoadFailed);
        EXPECT_EQ(documents.ActiveWav().FileName, source16);
        EXPECT_EQ(run("STATUS PLAY TOTALSAMPLES"), frames);
        EXPECT_EQ(run("STATUS PLAY TOTALTIME"), 1000);
    }

    ASSERT_EQ(run("PLAY"), rrDone);
    for (int ms = 0; ms < 200; ms += 20) {
        vb().Advance(20);
        QCoreApplication::processEvents();
    }
    const QByteArray heard = vb().Played();
    ASSERT_GE(heard.size(), Rate / 10 * 4);
    EXPECT_TRUE(heard == Pcm16(source16).left(heard.size())) << "what played is not the file loaded before";
}

// With a window's play chain PLAY and STOP still run on the session: it
// plays the chain's range from the event loop, counts the chain's delay,
// asks nobody for a remote command and lets the chain show the state.
TEST_F(RemoteSession, PlayAndStopRunTheWindowsPlayChain)
{
    TTestChain chain;
    session.SetPlayChain(&chain);
    ASSERT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrDone);
    chain.Calls.clear();

    // The chain's range plays: the file's second half, frame for frame.
    chain.First = Rate / 2;
    chain.Last = Rate - 1;
    ASSERT_EQ(run("PLAY"), rrDone);
    ASSERT_TRUE(waitUntil([&] { return session.Playing(); }));
    EXPECT_EQ(chain.Calls, (QStringList{QStringLiteral("stop recording"), QStringLiteral("prepare"),
                                        QStringLiteral("output"), QStringLiteral("started 1"),
                                        QStringLiteral("show 1")}));
    for (int ms = 0; ms < 200; ms += 20) {
        vb().Advance(20);
        transport.Pump(20);
        transport.TickPosition();
    }
    const QByteArray heard = vb().Played();
    const QByteArray expected = Pcm16(source16).mid(Rate / 2 * 4, heard.size());
    ASSERT_GE(heard.size(), Rate / 10 * 4);
    EXPECT_TRUE(heard == expected) << "what played is not the range from its first frame";

    chain.Calls.clear();
    ASSERT_EQ(run("STOP"), rrDone);
    EXPECT_FALSE(session.Playing());
    EXPECT_EQ(chain.Calls, (QStringList{QStringLiteral("stopping"), QStringLiteral("stopped"),
                                        QStringLiteral("show stopped"), QStringLiteral("stop recording")}));
    EXPECT_GE(documents.ActiveWav().Position, Rate / 2) << "stopped: the cursor where playing stopped";
    EXPECT_EQ(transport.SpeedNumber, 1);

    // The delay of the chain's blocks counts in the transport's.
    chain.Delay = 80;
    session.RequestPlay(false, 1);
    ASSERT_TRUE(waitUntil([&] { return session.Playing(); }));
    EXPECT_EQ(transport.LatencyFrames, 80);
    ASSERT_EQ(run("STOP"), rrDone);

    // Starts the chain refuses or that cannot play: a remote command asks
    // nobody, a start from the window may ask.
    struct TCase {
        bool Allow;
        int32_t Last;
        bool Remote;
        const char *Expected;
    };
    for (const TCase &c : {TCase{false, Rate - 1, true, "refused denied quiet"},
                           TCase{true, Rate / 2 + Rate / 20, true, "refused short quiet"},
                           TCase{true, Rate / 2 + Rate / 20, false, "refused short asking"}}) {
        SCOPED_TRACE(c.Expected);
        session.Seek(0);
        chain.Allow = c.Allow;
        chain.Last = c.Last;
        chain.Calls.clear();
        if (c.Remote)
            ASSERT_EQ(run("PLAY"), rrDone);
        else
            session.RequestPlay(false, 1);
        ASSERT_TRUE(waitUntil([&] { return chain.Calls.contains(QLatin1String(c.Expected)); })) << chain.Calls.join(
            QLatin1Char(','))
                                                                                                 .toStdString();
        EXPECT_FALSE(session.Playing());
    }
    session.SetPlayChain(nullptr);
}

// Two starts asked for before the event loop runs them: each refusal asks
// or stays quiet as its own request said, whichever came first.
TEST_F(RemoteSession, EachQueuedStartKeepsWhetherItMayAsk)
{
    TTestChain chain;
    session.SetPlayChain(&chain);
    ASSERT_EQ(run("LOAD \"" + source16.toUtf8() + "\""), rrDone);
    // Too short a range to play: every start is refused.
    chain.First = 0;
    chain.Last = Rate / 20;

    for (const bool remoteFirst : {false, true}) {
        SCOPED_TRACE(remoteFirst ? "remote command first" : "window first");
        chain.Calls.clear();
        if (remoteFirst) {
            ASSERT_EQ(run("PLAY"), rrDone);
            session.RequestPlay(false, 1);
        } else {
            session.RequestPlay(false, 1);
            ASSERT_EQ(run("PLAY"), rrDone);
        }
        ASSERT_TRUE(waitUntil([&] { return chain.Calls.filter(QStringLiteral("refused")).size() == 2; }));
        const char *expected = remoteFirst ? "refused short quiet,refused short asking"
                                           : "refused short asking,refused short quiet";
        EXPECT_EQ(chain.Calls.filter(QStringLiteral("refused")).join(QLatin1Char(',')).toStdString(), expected);
    }
    session.SetPlayChain(nullptr);
}

} // namespace
