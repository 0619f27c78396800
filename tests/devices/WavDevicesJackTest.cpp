// The JACK devices: rings, sample types, callback routing, resampling and
// resets on the virtual-clock backend; streaming through a JACK server with
// the dummy driver, also while that server changes under the device.
#include "support/DeviceWait.h"
#include "devices/core/JackDriverList.h"
#include "devices/core/WavInpJack.h"
#include "devices/core/WavIoJackCallbacks.h"
#include "devices/core/WavIOResampler.h"
#include "devices/core/WavOutJack.h"
#include "devices/core/WavType.h"
#include "fixtures/PrivateServers.h"
#include "platform/jack/VirtualDriver.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using devicetest::waitFor;

// The test server is the JACK server asked for by default.
const bool serverChosen = (setenv("JACK_DEFAULT_SERVER", klstest::paths::JackServer, 1), true);

using kls::jackio::VirtualDriverBackend;
using DriverSetup = VirtualDriverBackend::DriverSetup;

class VirtualDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kls::jackio::SelectDriverBackend("virtual"));
        vb().Reset();
    }
    void TearDown() override
    {
        SetWavIOResamplerFactory(nullptr);
        kls::jackio::SelectDriverBackend("jack");
    }
    static VirtualDriverBackend &vb() { return VirtualDriverBackend::Instance(); }
};

TEST_F(VirtualDriver, DriverListAndOpening)
{
    DriverSetup a, b, bad;
    a.Name = "First";
    b.Name = "Second";
    bad.Name = "Broken";
    bad.FailInit = true;
    vb().SetDrivers({a, b, bad});
    TJackDriverList list;
    GetAsioDriverList(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].Name, QStringLiteral("Second"));

    struct {
        int devNr;
        bool opens;
    } cases[] = {{-1, true}, {0, true}, {1, true}, {2, false}, {3, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.devNr);
        TWavOutJack out;
        out.SetDevNr(c.devNr);
        out.SetOpen(true);
        EXPECT_EQ(out.Open(), c.opens);
    }
}

TEST_F(VirtualDriver, PlaysWrittenFramesAndSilenceWhenEmpty)
{
    TWavOutJack out;
    out.SetBufferSize(4 * 1024); // 1024 frames of 16-bit stereo
    out.SetOpen(true);
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    EXPECT_EQ(out.GetPreProcess(), 0);
    EXPECT_FALSE(out.GetEmpty()) << "nothing has run dry yet";
    std::vector<int16_t> pcm(2 * 512);
    for (int i = 0; i < 512; ++i) {
        pcm[size_t(2 * i)] = int16_t(i * 50);
        pcm[size_t(2 * i + 1)] = int16_t(-i * 50);
    }
    ASSERT_TRUE(out.Write(pcm.data(), 2048));
    ASSERT_TRUE(out.Write(pcm.data(), 2048));
    EXPECT_FALSE(out.Write(pcm.data(), 4)) << "the ring is full";
    EXPECT_EQ(out.GetPreProcess(), 4096);
    vb().Advance(768); // three switches; the first two halves have played
    EXPECT_EQ(out.GetPreProcess(), 256 * 4) << "768 frames taken";
    EXPECT_FALSE(out.GetEmpty());
    const auto left = vb().Played(0), right = vb().Played(1);
    ASSERT_EQ(left.size(), 512u);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(left[size_t(i)], (i % 512) * 50 << 16) << i;
        ASSERT_EQ(right[size_t(i)], -(i % 512) * 50 * 65536) << i;
    }
    const std::vector<int16_t> more(3 * 1024 / 2, int16_t(1000));
    EXPECT_TRUE(out.Write(more.data(), 3 * 1024)) << "room for what was taken";
    EXPECT_EQ(out.GetByteCount(), 512 * 4);

    // Running dry plays zeros and takes only what is there.
    vb().Advance(256 * 10);
    const auto later = vb().Played(0);
    EXPECT_EQ(later.back(), 0);
    EXPECT_TRUE(out.GetEmpty());
    EXPECT_EQ(out.GetPreProcess(), 0);
    const std::vector<int16_t> whole(2 * 1024, int16_t(1000));
    EXPECT_TRUE(out.Write(whole.data(), 4 * 1024 - 4)) << "the whole ring is free again";
    EXPECT_FALSE(out.GetEmpty()) << "frames wait again";
}

// A driver that asks for a reset (here: its buffer size changed) is made anew
// under the running device: the ring and the totals go on where they were.
TEST_F(VirtualDriver, ResetRequestRestartsTheDriverWhereItWas)
{
    TWavOutJack out;
    out.SetBufferSize(4 * 2048);
    out.SetOpen(true);
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    std::vector<int16_t> pcm(2 * 2048);
    for (int i = 0; i < 2048; ++i)
        pcm[size_t(2 * i)] = pcm[size_t(2 * i + 1)] = int16_t(i);
    ASSERT_TRUE(out.Write(pcm.data(), 4 * 2048));
    vb().Advance(512); // two switches of 256: frames 0..255 played, 256..511 in the driver
    const int64_t before = out.GetByteCount();
    EXPECT_EQ(before, 256 * 4);

    vb().ChangeBufferSize(128);
    QCoreApplication::processEvents(); // the reset request arrives
    ASSERT_TRUE(out.Start());
    vb().Advance(1024); // eight switches of 128
    const auto played = vb().Played(0);
    ASSERT_EQ(played.size(), 256u + 7 * 128);
    for (size_t i = 0; i < played.size(); ++i) {
        // The half the old driver held is lost with it; the ring goes on after it.
        const int frame = i < 256 ? int(i) : int(i) + 256;
        ASSERT_EQ(played[i], frame << 16) << i;
    }
    EXPECT_EQ(out.GetByteCount(), before + 7 * 128 * 4) << "the position goes on";

    // A driver that cannot be made again leaves the device stopped and closed.
    vb().SetDrivers({});
    vb().ChangeBufferSize(256);
    QCoreApplication::processEvents();
    EXPECT_FALSE(out.Start());
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.ShowControlPanel());
}

TEST_F(VirtualDriver, FullScaleByDriverType)
{
    // +1.5 clips to the ring's $7FFFFF00, -1.0 gives -$7FFFFF00.
    struct {
        int type;
        int32_t left, right;
    } cases[] = {{kls::jackio::kInt16LSB, 0x7FFF, -0x8000},
                 {kls::jackio::kInt24LSB, 0x7FFFFF, -0x7FFFFF},
                 {kls::jackio::kInt32LSB, 0x7FFFFF00, -0x7FFFFF00}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        DriverSetup s;
        s.SampleType = c.type;
        vb().Reset();
        vb().SetDrivers({s});
        TWavOutJack out;
        out.SetOpen(true);
        out.SetStart(true);
        ASSERT_TRUE(out.Start());
        std::vector<TStereoFrame> f(256, MakeStereo(1.5f, -1.0f));
        ASSERT_TRUE(out.WriteFloat(f.data(), 256));
        vb().Advance(512);
        ASSERT_GE(vb().Played(0).size(), 256u);
        EXPECT_EQ(vb().Played(0)[0], c.left);
        EXPECT_EQ(vb().Played(1)[0], c.right);
    }
}

TEST_F(VirtualDriver, BufferSizeFallsBackToMax)
{
    DriverSetup s;
    s.Preferred = 256;
    s.Min = 512;
    s.Max = 1024;
    vb().SetDrivers({s});
    TWavOutJack out;
    out.SetOpen(true);
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    vb().Advance(2048); // two switches of 1024; the second reports position 1024
    EXPECT_EQ(out.GetByteCount(), 1024 * 2 * 2);
    EXPECT_EQ(vb().Played(0).size(), 1024u);
}

TEST_F(VirtualDriver, CaptureReadsConvertsAndCountsOverruns)
{
    vb().SetInputGenerator([](int ch, int64_t frame) { return int32_t((frame * 1000 + ch) << 8); });
    TWavInpJack in;
    in.SetBufferSize(2 * 2 * 1024); // 1024 frames of 16-bit stereo
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    std::vector<int16_t> pcm(2 * 1024);
    EXPECT_FALSE(in.Read(pcm.data(), 4));
    vb().Advance(512);
    ASSERT_TRUE(in.Read(pcm.data(), 400 * 4));
    EXPECT_EQ(pcm[2 * 7], int16_t(((7 * 1000) << 8) >> 16));
    EXPECT_FALSE(in.Read(pcm.data(), 113 * 4));
    std::vector<TStereoFrame> live(2);
    ASSERT_TRUE(in.LiveFloat(live.data(), 2));
    EXPECT_FLOAT_EQ(live[1].Left, IntToFloat((511 * 1000) << 8));
    EXPECT_FLOAT_EQ(live[1].Right, IntToFloat((511 * 1000 + 1) << 8));

    // The program stops reading: a full ring keeps its 112 unread frames plus
    // 912 new ones, and counts the other 1136 it had no room for.
    vb().Advance(2048);
    EXPECT_EQ(in.GetOverrunFrames(), 1136);
    ASSERT_TRUE(in.Read(pcm.data(), 112 * 4));
    EXPECT_EQ(pcm[0], int16_t(((400 * 1000) << 8) >> 16)) << "unread frames were not overwritten";
}

TEST_F(VirtualDriver, EightBitSilenceAndMonoCapture)
{
    DriverSetup s;
    s.Inputs = 1;
    vb().SetDrivers({s});
    TWavInpJack in;
    in.SetBitsPerSample(8);
    in.SetBufferSize(4096);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    vb().Advance(256);
    std::vector<uint8_t> bytes(512, 0);
    ASSERT_TRUE(in.Read(bytes.data(), 512)) << "two channels, both from the one driver input";
    for (uint8_t b : bytes)
        ASSERT_EQ(b, 128);
}

TEST_F(VirtualDriver, NinthDeviceCannotStart)
{
    std::vector<std::unique_ptr<TWavOutJack>> devs;
    for (int i = 0; i < 9; ++i) {
        devs.push_back(std::make_unique<TWavOutJack>());
        devs.back()->SetOpen(true);
        devs.back()->SetStart(true);
        EXPECT_EQ(devs.back()->Start(), i < 8) << i;
    }
    devs[3]->SetStart(false);
    devs[8]->SetStart(true);
    EXPECT_TRUE(devs[8]->Start()) << "a slot became free";
}

TEST_F(VirtualDriver, MessagesAndPostedSwitches)
{
    TWavIoJackCallbacks cb;
    int resets = 0, latency = 0, switches = 0;
    cb.OnResetRequest = [&] { ++resets; };
    cb.OnLatencyChanged = [&] { ++latency; };
    cb.OnBufferSwitch = [&](int) { ++switches; };
    struct {
        long sel, val, answer;
    } cases[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 5, 1}, {1, 8, 1}, {1, 9, 0}, {2, 0, 2},
                 {3, 0, 1}, {4, 0, 1}, {6, 0, 1}, {7, 0, 1}, {5, 0, 0}, {99, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(cb.AsioMessage(c.sel, c.val), c.answer) << c.sel << "/" << c.val;
    cb.BufferSwitch(0, false);
    EXPECT_EQ(switches, 0) << "posted, not run on the driver's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(latency, 1);
    EXPECT_EQ(switches, 1);

    // A device whose driver never processes directly still plays.
    DriverSetup s;
    s.Direct = false;
    vb().SetDrivers({s});
    TWavOutJack out;
    out.SetOpen(true);
    out.SetStart(true);
    std::vector<TStereoFrame> f(1024, MakeStereo(0.5f, 0.5f));
    ASSERT_TRUE(out.WriteFloat(f.data(), 1024));
    for (int i = 0; i < 4; ++i) {
        vb().Advance(256);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(vb().Played(0).size(), 768u);
    EXPECT_EQ(vb().Played(0)[0], 0x3FFFFF80);
}

// A sample-and-hold rate converter: enough to check speed and routing.
class HoldResampler final : public TWavIOResampler {
public:
    HoldResampler(int From, int To) : m_from(From), m_to(To) {}
    void Reset() override { m_acc = 0; }
    int Process(const TStereoFrame &In, TStereoFrame *Out, int MaxOut) override
    {
        m_acc += m_to;
        int n = 0;
        while (m_acc >= m_from && n < MaxOut) {
            m_acc -= m_from;
            Out[n++] = In;
        }
        return n;
    }

private:
    int m_from, m_to;
    int64_t m_acc = 0;
};

TEST_F(VirtualDriver, ResamplesWhenTheDriverKeepsItsRate)
{
    DriverSetup s;
    s.Rates = {48000};
    s.Rate = 48000;
    vb().SetDrivers({s});
    TWavOutJack noConverter;
    noConverter.SetOpen(true);
    noConverter.SetStart(true);
    EXPECT_FALSE(noConverter.Start()) << "no converter installed";
    noConverter.SetOpen(false);

    int made = 0;
    SetWavIOResamplerFactory([&](int From, int To, bool Stereo) {
        EXPECT_TRUE(Stereo);
        ++made;
        return std::make_unique<HoldResampler>(From, To);
    });
    TWavOutJack out;
    out.SetBufferSize(4 * 44100);
    out.SetOpen(true);
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    TWavInpJack in;
    in.SetBufferSize(4 * 44100);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    EXPECT_EQ(made, 2);

    std::vector<TStereoFrame> f(44100, MakeStereo(0.5f, -0.5f));
    ASSERT_TRUE(out.WriteFloat(f.data(), 44100));
    vb().Advance(48000); // one second at the driver's rate
    // About one second of the program's frames went out and came in.
    std::vector<TStereoFrame> got(43000);
    EXPECT_TRUE(in.ReadFloat(got.data(), 43000));
    EXPECT_FALSE(in.ReadFloat(got.data(), 2000));
    EXPECT_TRUE(out.WriteFloat(f.data(), 43000)) << "the output took about 44100 frames";
    EXPECT_FALSE(out.WriteFloat(f.data(), 2000));
}

// JACK with the dummy driver: the JACK devices open it, stream and close.
TEST(JackDummy, StreamsThroughTheServer)
{
    ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
    TJackDriverList list;
    GetAsioDriverList(list);
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Name == QString::fromUtf8(klstest::paths::JackServer))
            index = int(i);
    ASSERT_GE(index, 0) << "the test server is a driver entry";

    TWavOutJack out;
    out.SetDevNr(index);
    out.SetBufferSize(4 * 8192);
    out.SetOpen(true);
    ASSERT_TRUE(out.Open());
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    TWavInpJack in;
    in.SetDevNr(index);
    in.SetBufferSize(4 * 8192);
    in.SetOpen(true);
    ASSERT_TRUE(in.Open());
    in.SetStart(true);
    ASSERT_TRUE(in.Start());

    std::vector<TStereoFrame> f(8192, MakeStereo(0.1f, 0.1f));
    ASSERT_TRUE(out.WriteFloat(f.data(), 4096));
    EXPECT_FALSE(out.WriteFloat(f.data(), 8192)) << "half the ring is queued";
    ASSERT_TRUE(waitFor([&] { return out.WriteFloat(f.data(), 8192); })) << "the server took the frames";
    EXPECT_GT(out.GetByteCount(), 4 * 4096);
    std::vector<TStereoFrame> got(1024, MakeStereo(1, 1));
    ASSERT_TRUE(waitFor([&] { return in.ReadFloat(got.data(), 1024); }));
    EXPECT_EQ(got[0].Left, 0.0f) << "the dummy driver captures silence";
    // No count of overrun frames here: a loaded machine may leave this reader
    // behind the server; counting them is the slow-reader test's.
    out.SetOpen(false);
    in.SetOpen(false);
    EXPECT_FALSE(out.Open());
}

// A server of the test's own changes its buffer size and is restarted under
// a running device: each time the device is reset and goes on playing.
TEST(JackDummy, GoesOnWhenItsServerChanges)
{
    ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
    klstest::TempFolder dir;
    fixturetest::PrivateJackServer server(dir.path());
    ASSERT_TRUE(server.Start(256));
    klstest::ScopedEnv only("JACK_DEFAULT_SERVER", server.Name().constData());
    TWavOutJack out;
    out.SetBufferSize(4 * 4096);
    out.SetOpen(true);
    ASSERT_TRUE(out.Open());
    out.SetStart(true);
    ASSERT_TRUE(out.Start());

    std::vector<TStereoFrame> f(1024, MakeStereo(0.1f, -0.1f));
    int64_t last = 0;
    // Plays: the position passes a quarter of a second more while the ring
    // keeps taking what is written.
    auto plays = [&] {
        const int64_t from = out.GetByteCount();
        const bool ok = waitFor([&] {
            out.WriteFloat(f.data(), 1024);
            EXPECT_GE(out.GetByteCount(), last) << "the position never goes back";
            last = out.GetByteCount();
            return last >= from + 4 * 11025;
        });
        return ok && out.Start();
    };
    ASSERT_TRUE(plays());
    ASSERT_TRUE(server.SetBufferSize(512));
    EXPECT_TRUE(plays()) << "after a buffer-size change";
    ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start(128));
    EXPECT_TRUE(plays()) << "after a restart of the server";
    out.SetOpen(false);
}

TEST(JackDummy, NoServerNoDriver)
{
    ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
    TJackDriverList list;
    GetAsioDriverList(list);
    TWavOutJack out;
    out.SetDevNr(int(list.size()));
    out.SetOpen(true);
    EXPECT_FALSE(out.Open());
}

} // namespace
