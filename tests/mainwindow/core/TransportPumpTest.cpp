// The playback transport without a window, on the virtual clock and the
// virtual PCM backend: every frame the device played is counted against the
// clock and read back by the index it carries, so playing, the loop, a seek,
// the speed and the direction show in what was heard; from the document's
// store (edit mode) and from its file's loader alike.
#include "devices/core/WavOutAlsa.h"
#include "devices/core/WavType.h"
#include "mainwindow/core/KlsTransport.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavLoadRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QFile>
#include <QtEndian>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kls::mm::VirtualPcmBackend;

constexpr int Rate = 8000;
constexpr int DocFrames = 4 * Rate; // 4 s
constexpr int TickMs = 20;

// Frame i carries i in steps of 8 LSB (safe from the rounding of either
// scale): the low 12 bits left, the high ones right.
TStereoFrame indexFrame(int i)
{
    return TStereoFrame{float((i & 0xFFF) * 8) / 32768.0f, float(((i >> 12) & 0xFFF) * 8) / 32768.0f};
}

std::vector<int> decode(const QByteArray &Pcm)
{
    std::vector<int> frames;
    const auto *s = reinterpret_cast<const qint16 *>(Pcm.constData());
    for (qsizetype k = 0; k + 1 < Pcm.size() / 2; k += 2)
        frames.push_back(int(std::lround(s[k] / 8.0)) + int(std::lround(s[k + 1] / 8.0)) * 4096);
    return frames;
}

// A 16-bit stereo RIFF WAV file of Frames.
QByteArray riffWav(const std::vector<TStereoFrame> &Frames)
{
    QByteArray data;
    for (const TStereoFrame &f : Frames)
        for (const float x : {f.Left, f.Right}) {
            const qint16 s = qToLittleEndian(qint16(std::lround(x * 32768.0f)));
            data.append(reinterpret_cast<const char *>(&s), 2);
        }
    auto le32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    return "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(Rate)
           + le32(Rate * 4) + le16(4) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

// The parameter: whether frames come from the file's loader (a document
// played without the editor) rather than the store.
class TransportPump : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
        ASSERT_TRUE(store.Open(folder.file(QStringLiteral("doc")), nullptr, false));
        std::vector<TStereoFrame> frames(DocFrames);
        for (int i = 0; i < DocFrames; ++i)
            frames[size_t(i)] = indexFrame(i);
        store.WriteFrames(0, DocFrames, frames.data());
        wav.Frequency = Rate;
        wav.NumSamples = DocFrames;
        wav.Stereo = true;
        wav.BitsPerSample = 16;

        output.SetDevNr(0);
        transport.Output = &output;
        transport.Wav = &wav;
        transport.FromStore = !GetParam();
        if (GetParam()) {
            QFile file(folder.file(QStringLiteral("doc.wav")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(riffWav(frames));
            file.close();
            ASSERT_TRUE(loader.Open(file.fileName()));
            ASSERT_EQ(loader.NumSamples(), DocFrames);
            transport.Loader = &loader;
        }
        transport.TotalMs = transport.SampleToTime(DocFrames);
    }
    void TearDown() override
    {
        transport.Stop();
        kls::mm::SelectPcmBackend("alsa");
    }
    static VirtualPcmBackend &vb() { return VirtualPcmBackend::Instance(); }

    // Playing starts at PositionMs over First..Last, with half a second of
    // buffer that starts sounding once a quarter is queued.
    void start(int32_t First, int32_t Last, bool Backward = false, int Speed = 1)
    {
        transport.SetRange(First, Last);
        transport.Backward = Backward;
        transport.SpeedNumber = Speed;
        transport.PlayStartMs = transport.PositionMs;
        transport.PlayTimeBase = 0;
        ASSERT_TRUE(transport.Start(0, Rate, Rate * 4 / 2, Rate * 4 / 4));
        transport.Rewind();
        vb().KeepPlayed(true);
        transport.Pump(TickMs);
    }
    // The clock moves Ms in pump ticks; the device plays, the pump refills.
    void run(int Ms)
    {
        for (int t = 0; t < Ms; t += TickMs) {
            vb().Advance(TickMs);
            QCoreApplication::processEvents();
            transport.Pump(TickMs);
            transport.UpdatePosition();
        }
    }
    std::vector<int> heard() const { return decode(vb().Played()); }

    klstest::TempFolder folder;
    kls::VirtualClock clock;
    kls::ScopedClock scopedClock{clock};
    TWav wav;
    TWavTmp &store = *(wav.Tmp = std::make_unique<TWavTmp>());
    TWavOutAlsa output;
    TWavLoadRiffPCM loader;
    TTransport transport;
};

INSTANTIATE_TEST_SUITE_P(Sources, TransportPump, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &Info) { return Info.param ? "Loader" : "Store"; });

// Forwards at speed 1: what the device played is the document from the
// cursor on, each frame once and in order, as many frames as the clock ran,
// and the position is the time played.
TEST_P(TransportPump, PlaysEveryFrameOnceAtTheClocksPace)
{
    transport.PositionMs = 500;
    start(0, DocFrames - 1);
    run(1000);
    const std::vector<int> frames = heard();
    ASSERT_EQ(frames.size(), size_t(Rate)) << "one second of frames for one second of clock";
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], Rate / 2 + int(i)) << "frame " << i;
    EXPECT_EQ(transport.PositionMs, 1500);
    EXPECT_FALSE(transport.AtEnd(false));
}

// Speed n plays every n-th frame and the position runs n times as fast;
// backwards the frames count down from the cursor.
TEST_P(TransportPump, SpeedAndDirectionShowInTheFramesHeard)
{
    struct Case {
        int Speed;
        bool Backward;
        int Step;
        qint64 EndMs;
    };
    for (const Case c : {Case{2, false, 2, 1000 + 1000}, Case{3, false, 3, 1000 + 1500},
                         Case{1, true, -1, 2000 - 500}, Case{2, true, -2, 2000 - 1000}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.Speed << (c.Backward ? " backwards" : ""));
        vb().Reset();
        transport.PositionMs = c.Backward ? 2000 : 1000;
        start(0, DocFrames - 1, c.Backward, c.Speed);
        run(500);
        const std::vector<int> frames = heard();
        ASSERT_EQ(frames.size(), size_t(Rate / 2));
        const int first = c.Backward ? 2 * Rate - c.Speed : Rate;
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i], first + c.Step * int(i)) << "frame " << i;
        EXPECT_EQ(transport.PositionMs, c.EndMs);
        transport.Stop();
    }
}

// A change of speed while playing: the position counts on from where it
// was at the new rate.
TEST_P(TransportPump, ASpeedChangeGoesOnFromThePosition)
{
    transport.PositionMs = 0;
    start(0, DocFrames - 1);
    run(400);
    EXPECT_EQ(transport.PositionMs, 400);
    transport.SetSpeedNumber(3);
    run(200);
    EXPECT_EQ(transport.PositionMs, 400 + 3 * 200);
}

// In a loop the range plays over and over, wrapping without a gap, and the
// position stays inside it; without the loop the end is reported, and the
// store's range ends in silence while the loader reads on (the window stops
// playing at the end).
TEST_P(TransportPump, ALoopWrapsTheRangeAndTheEndIsReportedWithoutOne)
{
    const int32_t first = 1000, last = 1999; // an eighth of a second
    transport.Loop = true;
    transport.PositionMs = transport.SampleToTime(first);
    start(first, last);
    run(600);
    std::vector<int> frames = heard();
    ASSERT_EQ(frames.size(), size_t(Rate * 600 / 1000));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], first + int(i) % (last - first + 1)) << "frame " << i;
    EXPECT_GE(transport.PositionMs, transport.RangeStartMs);
    EXPECT_LE(transport.PositionMs, transport.RangeEndMs);
    EXPECT_FALSE(transport.AtEnd(false));
    transport.Stop();

    vb().Reset();
    transport.Loop = false;
    transport.PositionMs = transport.SampleToTime(first);
    start(first, last);
    run(300);
    frames = heard();
    ASSERT_EQ(frames.size(), size_t(Rate * 300 / 1000));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], GetParam() || i <= size_t(last - first) ? first + int(i) : 0) << "frame " << i;
    EXPECT_TRUE(transport.AtEnd(false));
}

// A seek while playing: what the device already holds still plays, then
// the document goes on from the new place, and the position follows it.
TEST_P(TransportPump, ASeekWhilePlayingGoesOnFromTheNewPlace)
{
    transport.PositionMs = 0;
    start(0, DocFrames - 1);
    run(200);
    transport.Seek(3000);
    EXPECT_EQ(transport.PositionMs, 3000);
    run(800);
    const std::vector<int> frames = heard();
    ASSERT_EQ(frames.size(), size_t(Rate));
    // Up to the jump the frames run on from 0; after it they run on from 3 s.
    size_t jump = 1;
    while (jump < frames.size() && frames[jump] == frames[jump - 1] + 1)
        ++jump;
    ASSERT_LT(jump, frames.size()) << "the seek was never heard";
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[jump], 3 * Rate);
    for (size_t i = jump; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], 3 * Rate + int(i - jump)) << "frame " << i;
    EXPECT_EQ(transport.PositionMs, 3000 + 800);
}

// A seek while playing is heard as soon as what the device had taken has
// played, not after all the ring held: the frames run on from where the
// clock was at the seek straight into the new place, none left out before
// the jump and none missing after it; at speed 2 as at speed 1.
TEST_P(TransportPump, ASeekWhilePlayingIsHeardWithoutWaitingForTheRing)
{
    for (const int speed : {1, 2}) {
        SCOPED_TRACE(speed);
        transport.Stop();
        vb().Reset();
        transport.PositionMs = 0;
        start(0, DocFrames - 1, false, speed);
        run(200);
        transport.Seek(3000);
        run(400);
        const std::vector<int> frames = heard();
        ASSERT_EQ(frames.size(), size_t(Rate * 6 / 10));
        size_t jump = 1;
        while (jump < frames.size() && frames[jump] == frames[jump - 1] + speed)
            ++jump;
        ASSERT_LT(jump, frames.size()) << "the seek was never heard";
        EXPECT_EQ(frames[0], 0);
        // What had played at the seek, and at most 50 ms more.
        EXPECT_GE(jump, size_t(Rate * 2 / 10));
        EXPECT_LE(jump, size_t(Rate * 2 / 10 + Rate / 20)) << "the seek was heard " << (jump * 1000 / Rate - 200)
                                                            << " ms late";
        for (size_t i = jump; i < frames.size(); ++i)
            ASSERT_EQ(frames[i], 3 * Rate + int(i - jump) * speed) << "frame " << i;
    }
}

// The racks changed while playing: what the device holds but has not
// played is made again through them. Every frame still plays once and in
// order; the change is heard from within 50 ms of what had played at the
// switch, and never before it. At another speed nothing is made again.
TEST_P(TransportPump, ARackChangeIsMadeAgainFromWhatTheDeviceHasNotPlayed)
{
    // The switched effect marks a frame: its right value carries 2048 more.
    constexpr int Mark = 2048 * 4096;
    bool marking = false;
    transport.Effects = [&] {
        if (marking)
            for (int i = 0; i < transport.BlockFrames; ++i)
                transport.PlayBuffer[size_t(i)].Right += 2048 * 8 / 32768.0f;
    };
    transport.PositionMs = 0;
    start(0, DocFrames - 1);
    run(400);
    {
        const TTransport::TLock hold = transport.Hold();
        marking = true;
    }
    ASSERT_TRUE(transport.Rerender());
    run(400);
    const std::vector<int> frames = heard();
    ASSERT_EQ(frames.size(), size_t(Rate * 8 / 10));
    size_t firstMarked = frames.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool marked = frames[i] >= Mark;
        ASSERT_EQ(frames[i] - (marked ? Mark : 0), int(i)) << "frame " << i;
        if (marked && firstMarked == frames.size())
            firstMarked = i;
        ASSERT_EQ(marked, i >= firstMarked) << "frame " << i;
    }
    EXPECT_GE(firstMarked, size_t(Rate * 4 / 10)) << "a frame played before the switch changed";
    EXPECT_LE(firstMarked, size_t(Rate * 4 / 10 + Rate / 20)) << "the change came later than 50 ms";

    // At speed 2 the frames skipped would not follow: the change waits for
    // what the device holds.
    transport.SetSpeedNumber(2);
    run(100);
    const TTransport::TLock hold = transport.Hold();
    marking = false;
    EXPECT_FALSE(transport.Rerender());
}

// The pumping thread's next step: once the ring (half a second here) is
// full, after a quarter of it has played, but not after the range's end is
// heard, in either direction and at a speed; while the device takes more,
// after 20 ms.
TEST_P(TransportPump, TheNextStepWaitsWhileTheRingIsFullButNotPastTheEnd)
{
    struct Case {
        const char *Name;
        qint64 PositionMs;
        bool Backward;
        int Speed;
        bool Loop;
        int Ms;
    };
    for (const Case c : {Case{"far from the end", 1000, false, 1, false, 125},
                         Case{"100 ms before the end", 3900, false, 1, false, 100},
                         Case{"5 ms before the end", 3995, false, 1, false, 20},
                         Case{"in a loop the end does not count", 3900, false, 1, true, 125},
                         Case{"backwards, 100 ms after the start", 100, true, 1, false, 100},
                         Case{"at speed 2, 200 ms of the document left", 3800, false, 2, false, 100},
                         Case{"backwards at speed 2, far from the start", 2000, true, 2, false, 125}}) {
        SCOPED_TRACE(c.Name);
        transport.Stop();
        vb().Reset();
        transport.Loop = c.Loop;
        transport.PositionMs = c.PositionMs;
        // A half-second ring at every speed.
        transport.SetRange(0, DocFrames - 1);
        transport.Backward = c.Backward;
        transport.SpeedNumber = c.Speed;
        transport.PlayStartMs = transport.PositionMs;
        transport.PlayTimeBase = 0;
        ASSERT_TRUE(transport.Start(0, Rate, Rate * 4 / 2, Rate * 4 / 4));
        transport.Rewind();
        const TTransport::TPumpResult pumped = transport.Pump(TickMs);
        EXPECT_TRUE(pumped.Full) << "the virtual clock stands: the ring fills";
        EXPECT_EQ(transport.NextStepMs(pumped.Full), c.Ms);
        EXPECT_EQ(transport.NextStepMs(false), 20);
    }
    transport.Loop = false;
}

// The state goes out as signals: started, positions while playing, stopped.
TEST_P(TransportPump, StateAndPositionAreSignalled)
{
    std::vector<bool> states;
    std::vector<qint64> positions;
    QObject receiver; // disconnects before the lists go
    QObject::connect(&transport, &TTransport::stateChanged, &receiver,
                     [&](bool Playing) { states.push_back(Playing); });
    QObject::connect(&transport, &TTransport::positionChanged, &receiver,
                     [&](qint64 Ms, qint64) { positions.push_back(Ms); });
    transport.PositionMs = 0;
    start(0, DocFrames - 1);
    run(100);
    transport.Stop();
    EXPECT_FALSE(transport.Playing());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 100);
}

} // namespace
