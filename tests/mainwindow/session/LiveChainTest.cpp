// The live chain is the session's: with no window at all, what the device
// plays of a document has gone through the plug-ins switched on, then the
// effects, and through the speed's resampler. Links no Qt Widgets: the chain
// cannot reach into a window here. Plays on the virtual PCM backend; the
// reference is the document's frames as sox decodes them.
#include "filters/core/framework/RealTimeProcessor.h"
#include "mainwindow/core/KlsLiveChain.h"
#include "mainwindow/core/KlsRemoteDispatcher.h"
#include "mainwindow/core/KlsTransport.h"
#include "SessionFixture.h"
#include "wavedata/core/dsp/WavResample.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace livechaintest {

using namespace sessiontest;

std::vector<int16_t> samples(const QByteArray &Pcm)
{
    std::vector<int16_t> s(size_t(Pcm.size()) / 2);
    std::memcpy(s.data(), Pcm.constData(), s.size() * 2);
    return s;
}

// A plug-in that lifts every sample by Offset, and an effect that scales it
// by Gain: through the racks in their order (plug-ins first) a sample s
// comes out (s + Offset) x Gain; the other order would give s x Gain + Offset.
class TLift final : public TRealTimeProcessor {
public:
    static constexpr float Offset = 0.25f;
    void ResetState() override {}
    void ProcessStereo(TStereoFrame *Frames, int Count) override
    {
        for (int i = 0; i < Count; ++i)
            Frames[i].Left += Offset, Frames[i].Right += Offset;
    }
};

class TScale final : public TRealTimeProcessor {
public:
    static constexpr float Gain = 0.5f;
    void ResetState() override {}
    void ProcessStereo(TStereoFrame *Frames, int Count) override
    {
        for (int i = 0; i < Count; ++i)
            Frames[i].Left *= Gain, Frames[i].Right *= Gain;
    }
};

class LiveChain : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        MakeTones(source, 2);
        ASSERT_EQ(session.Dispatcher().Execute("LOAD \"" + source.toUtf8() + "\""), rrDone);
    }
    void TearDown() override
    {
        session.StopAll();
        session.Live.Effects->SetItem(TEffectsChain::Limiter, nullptr);
        session.Live.Plugins->Resize(0);
        SessionFixture::TearDown();
    }
    // Ms of the device's clock pass while the session plays.
    void play(int Ms)
    {
        for (int ms = 0; ms < Ms; ms += 20) {
            vb().Advance(20);
            session.PlayTick();
            QCoreApplication::processEvents();
        }
    }

    const QString source = file("tones.wav");
};

TEST_F(LiveChain, APlugInAndAnEffectWorkOnWhatPlaysWithoutAWindow)
{
    TLift plugin;
    TScale effect;
    TKlsLiveChain &live = session.Live;
    live.Plugins->Resize(1);
    ASSERT_TRUE(live.Plugins->SetItem(0, &plugin));
    ASSERT_TRUE(live.Effects->SetItem(TEffectsChain::Limiter, &effect));

    session.Play();
    play(250);
    const std::vector<int16_t> heard = samples(vb().Played());
    const std::vector<int16_t> file = samples(Pcm16(source));
    ASSERT_GE(heard.size(), size_t(Rate / 4 * 2)) << "a quarter of a second played";
    ASSERT_GE(file.size(), heard.size());
    int worst = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        const double expected = (file[i] / 32768.0 + TLift::Offset) * TScale::Gain * 32768.0;
        worst = std::max(worst, int(std::abs(heard[i] - expected)));
    }
    EXPECT_LE(worst, 2) << "every frame lifted by the plug-in, then scaled by the effect";
}

TEST_F(LiveChain, TheSpeedsResamplerPlaysTheDocumentFasterWithoutAWindow)
{
    TKlsLiveChain &live = session.Live;
    {
        // As the speed bar at 200 % sets it.
        const TTransport::TLock hold = live.Hold();
        live.SpeedResampler = std::make_unique<TWavResample>();
        live.SpeedResampler->InFrequency = 2 * Rate;
        live.SpeedResampler->OutFrequency = Rate;
        live.SpeedResampler->Init();
        session.Transport.SpeedFactor = session.Transport.ResampleRatio = 2.0;
    }
    session.Play();
    play(500);
    const std::vector<int16_t> heard = samples(vb().Played());
    const size_t frames = heard.size() / 2;
    ASSERT_GE(frames, size_t(Rate) * 4 / 10) << "most of half a second played";
    // The left tone's rising zero crossings in the last 300 ms played: at
    // twice the speed, 440 Hz sounds as 880 Hz.
    const size_t from = frames - size_t(Rate) * 3 / 10;
    int rising = 0;
    for (size_t f = from + 1; f < frames; ++f)
        if (heard[2 * (f - 1)] < 0 && heard[2 * f] >= 0)
            ++rising;
    EXPECT_NEAR(rising / 0.3, 880.0, 10.0);
    // What the device played is twice as much of the document.
    session.StopPlayback();
    EXPECT_NEAR(double(session.Transport.PositionMs), 2000.0 * double(frames) / Rate, 80.0);
}

} // namespace livechaintest
