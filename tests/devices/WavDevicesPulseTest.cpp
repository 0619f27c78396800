// The factory and the devices over the sound-device library: binding rules
// with real (and deliberately incomplete) libraries, and streaming through the
// real library into the PulseAudio test server.
#include "support/DeviceWait.h"
#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInpJack.h"
#include "devices/core/WavInpAlsa.h"
#include "devices/core/WavOutJack.h"
#include "devices/core/WavOutAlsa.h"
#include "devices/core/WavType.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/WavOutPulse.h"
#include "devices/core/SndPortLoader.h"
#include "platform/core/DynLib.h"
#include "support/TestPaths.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using devicetest::waitFor;

// The test server, before the library is loaded (it lists devices on load).
const bool pulseServerChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1), true);

class SndPortBinding : public ::testing::Test {
protected:
    void TearDown() override
    {
        UnloadSndPortLibrary();
        kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QString());
    }
};

TEST_F(SndPortBinding, FactoryPicksTheClassByDriverType)
{
    QObject owner;
    struct {
        int typ;
        bool mm, dx, jack;
    } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {7, true, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typ);
        TWavOut *out = CreateWavOut(&owner, c.typ);
        TWavInp *in = CreateWavInp(&owner, c.typ);
        EXPECT_EQ(out->parent(), &owner);
        EXPECT_EQ(dynamic_cast<TWavOutAlsa *>(out) != nullptr, c.mm);
        EXPECT_EQ(dynamic_cast<TWavOutPulse *>(out) != nullptr, c.dx);
        EXPECT_EQ(dynamic_cast<TWavOutJack *>(out) != nullptr, c.jack);
        EXPECT_EQ(dynamic_cast<TWavInpAlsa *>(in) != nullptr, c.mm);
        EXPECT_EQ(dynamic_cast<TWavInpPulse *>(in) != nullptr, c.dx);
        EXPECT_EQ(dynamic_cast<TWavInpJack *>(in) != nullptr, c.jack);
    }
    TWavIOFactory factory;
    factory.SetTyp(wavioftDX);
    std::unique_ptr<TWavOut> out(factory.CreateWavOut(nullptr));
    EXPECT_TRUE(dynamic_cast<TWavOutPulse *>(out.get()));
    EXPECT_TRUE(SndPortLibraryLoaded()) << "type 1 binds the library first";
}

TEST_F(SndPortBinding, MissingOrIncompleteLibraries)
{
    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QStringLiteral("libsndport-missing.so"));
    EXPECT_FALSE(LoadSndPortLibrary());
    std::unique_ptr<TWavOut> out(CreateWavOut(nullptr, 1));
    ASSERT_TRUE(dynamic_cast<TWavOutPulse *>(out.get())) << "still a sound-device device";
    out->SetOpen(true);
    EXPECT_FALSE(out->Open());

    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QString::fromUtf8(klstest::paths::StubNoCaps));
    EXPECT_FALSE(LoadSndPortLibrary()) << "sndportGetCaps is required";
    EXPECT_FALSE(SndPortLibraryLoaded()) << "an incomplete library is freed again";

    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QString::fromUtf8(klstest::paths::StubNoCapInfo));
    EXPECT_TRUE(LoadSndPortLibrary()) << "sndportGetCapDeviceInfo is optional";
    EXPECT_EQ(SndPort().GetCapDeviceInfo, nullptr);
    EXPECT_NE(SndPort().GetCaps, nullptr);
    EXPECT_TRUE(UnloadSndPortLibrary());
    EXPECT_EQ(SndPort().Open, nullptr);
}

TEST_F(SndPortBinding, DevicesStreamThroughTheLibrary)
{
    ASSERT_TRUE(LoadSndPortLibrary());
    TWavInpPulse in;
    in.SetOpen(true);
    ASSERT_TRUE(in.Open());
    in.SetStart(true);
    EXPECT_FALSE(in.Start()) << "BufferSize starts at 0";
    in.SetOpen(false);
    in.SetBufferSize(88201);
    EXPECT_EQ(in.BufferSize(), 88200);
    in.SetOpen(true);

    TWavOutPulse out; // the server's default sink
    out.SetBufferSize(44100);
    out.SetOpen(true);
    ASSERT_TRUE(out.Open());
    out.SetStart(true);
    ASSERT_TRUE(out.Start());
    std::vector<TStereoFrame> frames(2000, MakeStereo(0.25f, -0.25f));
    ASSERT_TRUE(out.WriteFloat(frames.data(), 2000));
    EXPECT_EQ(out.GetPreProcess(), 8000) << "queued, not yet playing";
    EXPECT_FALSE(out.GetEmpty());
    out.Flush();
    ASSERT_TRUE(waitFor([&] { return out.GetByteCount() > 0; }));
    EXPECT_EQ(out.GetBufferByteCount(), 8000);
    ASSERT_TRUE(waitFor([&] { return out.GetEmpty(); })) << "runs dry once all is heard";
    EXPECT_GT(out.GetByteCount(), 8000);
    EXPECT_EQ(out.GetPreProcess(), 0);

    // Started only now: a busy machine may take longer over the playing than
    // the capture's ring of half a second holds.
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    std::vector<TStereoFrame> got(1000);
    ASSERT_TRUE(waitFor([&] { return in.ReadFloat(got.data(), 1000); }, 60000));
    EXPECT_GE(in.GetByteCount(), 4000);
    EXPECT_EQ(in.GetBufferByteCount(), 4000);
    out.SetOpen(false);
    EXPECT_FALSE(out.Start());
}

// A reader that sleeps through more than its ring of 0.1 s: the totals keep
// the whole time, and what the server wrote over is counted and skipped.
TEST_F(SndPortBinding, CaptureSlowReaderOnTheServer)
{
    ASSERT_TRUE(LoadSndPortLibrary());
    TWavInpPulse in;
    in.SetBufferSize(17640);
    in.SetOpen(true);
    in.SetStart(true);
    ASSERT_TRUE(in.Start());
    ASSERT_TRUE(waitFor([&] { return in.GetByteCount() > 0; }, 60000)) << "the server delivers";
    const int64_t before = in.GetByteCount();
    // A quarter of a second of sound, more than twice the ring, however long
    // a busy server takes to deliver it: a count that lost what was written
    // over would stop at a ring's worth.
    EXPECT_TRUE(waitFor([&] { return in.GetByteCount() - before >= 176400 / 4; }, 60000))
        << "no ring lost from the count";
    std::vector<TStereoFrame> got(1000);
    ASSERT_TRUE(in.ReadFloat(got.data(), 1000));
    EXPECT_GT(in.GetOverrunFrames(), 0);
    EXPECT_LE(in.GetByteCount() - in.GetBufferByteCount(), 17640);
    EXPECT_EQ(in.GetBufferByteCount(), in.GetOverrunFrames() * 4 + 4000) << "read or dropped";
}

} // namespace
