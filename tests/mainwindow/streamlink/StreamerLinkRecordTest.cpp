// The main program records what the streamer plays. The peer is the
// streamer's own link engine (its window, pipe servers and PCM pacing) fed by
// a real MP3 stream from the loopback server; the clock is virtual, so the
// streamer's ticks run as fast as the machine allows and every wait is on
// state.
#include "mainwindow/core/KlsRecordPump.h"
#include "StreamLinkHelpers.h"

#include "streamer/core/KlarisonicStreamerLink.h"
#include "streamer/core/KlarisonicStreamerLinkFeed.h"
#include "streamer/core/KlarisonicStreamerShoutCast.h"

#include "platform/core/Clock.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/WavTmp.h"

#include "HttpTestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>


namespace {

// The link's names carry this process's id, so tests beside it never meet.
const int RecordStreamId = int(QCoreApplication::applicationPid() % 1000000) + 1000000;

// An ICY reply head with a metadata interval.
QByteArray icyHead(int Interval)
{
    return "ICY 200 OK\r\nicy-name:Test\r\nicy-br:128\r\nicy-metaint:" + QByteArray::number(Interval) +
           "\r\ncontent-type:audio/mpeg\r\n\r\n";
}

// Audio with an empty metadata block after every Interval bytes.
QByteArray interleave(const QByteArray &Audio, int Interval)
{
    QByteArray out;
    for (qsizetype at = 0; at < Audio.size(); at += Interval) {
        out += Audio.mid(at, Interval);
        if (at + Interval <= Audio.size())
            out += char(0);
    }
    return out;
}

// Seconds of two sweeps (left and right differ), encoded by lame at 128 kbit/s:
// a signal whose cross-correlation has one clear peak.
QByteArray sweepMp3(klstest::TempFolder &Folder, double Seconds)
{
    const QString wav = Folder.file("sweep.wav"), mp3 = Folder.file("sweep.mp3");
    EXPECT_TRUE(mp3tools::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                                      QString::number(Seconds), "sine", "200:6000", "sine", "300:5000", "vol", "0.5"}));
    EXPECT_TRUE(mp3tools::lame({"-b", "128"}, wav, mp3));
    return klstest::readAll(mp3);
}

// Normalised cross-correlation of A and B at their first Count samples.
double correlation(const float *A, const float *B, size_t Count)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < Count; ++i) {
        ab += double(A[i]) * B[i];
        aa += double(A[i]) * A[i];
        bb += double(B[i]) * B[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace

// The whole path: address and connect command to the streamer, the codes
// answered, the PCM pipe read into the recording, the streamer closed at the
// end. The recording is the noise that kept its length while the streamer
// buffered, then the stream's decoded audio, every frame once.
TEST(StreamerLinkRecord, RecordsAStreamIntoADocument)
{
    klstest::TempFolder tmp;
    klstest::ScriptedDialogs dialogs;
    const QByteArray mp3 = sweepMp3(tmp, 26.0);
    ASSERT_FALSE(mp3.isEmpty());
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    klstest::HttpTestServer server;
    klstest::HttpRoute route{icyHead(8192), interleave(mp3, 8192)};
    route.StallAfter = route.Body.size();
    server.Route("/radio", route);

    streamlinktest::StreamerPeer peer{RecordStreamId};
    auto in = streamlinktest::startDevice(RecordStreamId, 44100, 2, 6 * 44100 * 4, 0, true);
    TWavInpKlsStreamerLinkCtrl &ctrl = in->Streamer();
    ASSERT_TRUE(ctrl.Active());
    EXPECT_TRUE(ctrl.WindowWithID());
    EXPECT_EQ(in->LinkWindowPath(), kls::IpcFolderPath() + "KlarisonicStreamerLink" + QString::number(RecordStreamId));
    ASSERT_TRUE(ctrl.SendURL(server.Url("/radio")));
    ASSERT_TRUE(ctrl.SendRun());
    EXPECT_EQ(peer.Url, server.Url("/radio"));
    EXPECT_EQ(peer.Runs, 1);

    TKlarisonicStreamerShoutCast source;
    source.Open(peer.Url, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.State() == ssStopBuffering; }, 20000));
    bool changed = false;
    ASSERT_TRUE(peer.Link.FindPeer(changed));
    TStreamerLinkFeed feed;
    feed.Start(source, peer.Link);
    EXPECT_FALSE(feed.WantsMp3());
    EXPECT_TRUE(feed.WantsPcm());
    EXPECT_TRUE(feed.WantsLive());
    EXPECT_EQ(ctrl.Frequency, 44100);
    EXPECT_EQ(ctrl.Channels, 2);
    EXPECT_EQ(ctrl.Bitrate, 128);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Link.PipeConnected(1) && in->PcmConnected(); }, 10000));

    TWavTmp doc;
    ASSERT_TRUE(doc.Open(tmp.file("doc"), nullptr, false));
    TKlsRecordPump pump;
    pump.Input = in.get();
    pump.Tmp = &doc;
    pump.BytesPerFrame = 4;

    std::vector<int16_t> decoded, pcm(4608);
    int64_t queued = 0;
    for (int tick = 0; tick < 2400 && source.State() != ssStartBuffering; ++tick) {
        clock.advance(10);
        QCoreApplication::processEvents();
        const int n = source.ReadPCM(pcm.data(), 4608);
        if (n > 0) {
            decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + n);
            feed.QueuePcm(pcm.data(), n);
            queued += n;
        }
        if (!feed.Tick(source, peer.Link))
            break;
        // The streamer's next tick waits until the main program holds what
        // it sent, as it would in real time.
        const int64_t sent = (queued - feed.Ring().Backlog() - feed.Ring().Overrun()) * 2;
        ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == sent; }, 20000)) << "tick " << tick;
        EXPECT_EQ(pump.Pump(), TRecordStop::None);
    }
    // Everything the streamer sent has arrived: counted on both sides.
    const int64_t sentBytes = (queued - feed.Ring().Backlog()) * 2;
    EXPECT_EQ(feed.Ring().Overrun(), 0);
    ASSERT_GT(sentBytes, 20 * 44100 * 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return in->PipeBytes() == sentBytes; }, 20000))
        << in->PipeBytes() << " of " << sentBytes;
    EXPECT_EQ(pump.Pump(), TRecordStop::None);
    EXPECT_EQ(in->GetOverrunFrames(), 0);
    EXPECT_EQ(in->Errors(), 0) << in->LastError().toStdString();

    // The noise first: its length is what real time asked for until audio came.
    const int64_t noise = in->FillFrames();
    EXPECT_GE(noise, 44100 * 3 - 44100 / 10);
    EXPECT_LE(noise, 44100 * 3 + 44100 / 2);
    ASSERT_GE(pump.Length, noise + 20 * 44100) << "20 s of the stream recorded";
    std::vector<TStereoFrame> frames(size_t(pump.Length));
    doc.ReadFrames(0, int(pump.Length), frames.data());
    for (int64_t i = 0; i < noise; ++i)
        ASSERT_LE(std::abs(frames[size_t(i)].Left), 2.0f / 32768) << "noise frame " << i;
    // Then the stream: found by cross-correlation, then matched frame by frame.
    const size_t count = size_t(pump.Length - noise);
    ASSERT_LE(count * 2, decoded.size());
    std::vector<float> rec(count), ref(count);
    for (size_t i = 0; i < count; ++i) {
        rec[i] = frames[size_t(noise) + i].Left;
        ref[i] = float(decoded[2 * i]) / 32768.0f;
    }
    EXPECT_GE(correlation(rec.data(), ref.data(), count), 0.99);
    int64_t mismatched = 0;
    for (size_t i = 0; i < count; ++i) {
        const float l = float(decoded[2 * i]) / 32768.0f, r = float(decoded[2 * i + 1]) / 32768.0f;
        if (std::abs(frames[size_t(noise) + i].Left - l) > 1.5f / 32768 ||
            std::abs(frames[size_t(noise) + i].Right - r) > 1.5f / 32768)
            ++mismatched;
    }
    EXPECT_EQ(mismatched, 0) << "no frame lost or doubled";
    TKlsRecordPump::ReleaseStore(&doc);

    // The main program closing ends the streamer.
    feed.Stop(peer.Link);
    in->SetOpen(false);
    ctrl.Close();
    EXPECT_FALSE(ctrl.Active());
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.Closes == 1; }, 10000));
}
