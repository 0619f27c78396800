// The effects rack's chain against its engines run by hand: the same tone
// through the same engines in list order, whole and block by block; places
// switched on and off in the middle of a stream; the mono path without the
// stereo expander; the reset that leaves the 10-band equalizer alone; the
// delay the player must take back; and the engines' settings read from the
// program ini, bad values among them.
#include "filters/core/dynamics/DeEsser.h"
#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/core/dynamics/Limiter.h"
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/core/effects/Echo.h"
#include "filters/core/effects/EffectsChain.h"
#include "filters/core/effects/EffectsRackEngines.h"
#include "filters/core/effects/Reverb.h"
#include "filters/core/effects/StereoExpander.h"
#include "filters/core/effects/VibratoTremolo.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/core/equalizers/Equalizer10.h"
#include "filters/core/restoration/FFTDNRFilterSettings.h"
#include "platform/core/MemIniFile.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The tests here hand one set of engines to a TEffectsChain through SetItem, run a second,
// identically built set by hand over the same input, and compare the two outputs frame by frame.
// Two sets are needed because an engine carries filter and delay state from one call to the next,
// so a shared one would spoil the comparison. Settings travel through an in-memory ini: the
// fixture fills it, the engine factory reads it back. The chain gets plain pointers, while the
// engines stay owned by the test that made them. The remaining tests check the chain's edge cases
// and the factory's handling of missing or odd settings.
constexpr int Rate = 44100;
using TEngines = std::vector<std::unique_ptr<TRealTimeProcessor>>;

// Two tones (1 kHz left, 440 Hz right) over a little noise.
std::vector<TStereoFrame> Tone(int Frames)
{
    const std::vector<float> left = dsptest::Sine(size_t(Frames), 1000, Rate, 0.5);
    const std::vector<float> right = dsptest::Sine(size_t(Frames), 440, Rate, 0.4);
    const std::vector<float> noise = dsptest::RandomSignal(size_t(Frames), 7);
    std::vector<TStereoFrame> frames(static_cast<size_t>(Frames));
    // The noise goes in with opposite signs, so it cancels in the sum of the channels and doubles
    // in their difference (0.02 of it). The sides therefore differ in more than their tones.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = {left[i] + 0.01f * noise[i], right[i] - 0.01f * noise[i]};
    return frames;
}

// An ini whose every effect is set away from its defaults, so each engine
// changes the tone.
void WriteSettings(TCustomIniFile &Ini)
{
    // The section names used below have to be the ones the factory reads. A wrong one would leave
    // that engine on its defaults; SpoiledSettingsInTheIni notices it, since it asserts that
    // TEffectsChain::Section(index) has keys in this ini.
    TEqualizer10Settings eq10 = TEqualizer10Settings::Preset(1);
    eq10.Save(Ini, QStringLiteral("Equalizer10"));
    TEqualizerSettings eq = TEqualizerSettings::Preset(3, Rate);
    eq.SaveMode(Ini);
    eq.SaveCurve(Ini, QStringLiteral("Equalizer"));
    TReverbSettings reverb;
    reverb.Typ = 1;
    reverb.Feedback = 50;
    reverb.Save(Ini, QStringLiteral("Reverb"));
    TEchoSettings echo;
    echo.Delay1 = 120;
    echo.Delay2 = 45;
    echo.Save(Ini, QStringLiteral("EchoProcessor"));
    TStereoExpanderSettings expander;
    expander.Value = 150;
    expander.Save(Ini, QStringLiteral("StereoExpanderFilter"));
    TVibratoTremoloSettings vibrato;
    vibrato.Tremolo = true;
    vibrato.Save(Ini, QStringLiteral("VibratoTremoloFilter"));
    // These two keys are written one by one, not through a settings object, so they are also the
    // only keys of this section that SpoiledSettingsInTheIni can spoil.
    Ini.WriteInteger(QStringLiteral("DynamicCompressor"), QStringLiteral("Attack"), 12);
    Ini.WriteInteger(QStringLiteral("DynamicCompressor"), QStringLiteral("Index"), 2);
    TMultiBandDynamicCompressor multi;
    multi.SetNumBands(3);
    multi.SaveSettings(Ini, QStringLiteral("MultiBandDynamicCompressor"));
    TFFTDNRFilterSettings dnr;
    dnr.NoiseMinimum = -90;
    dnr.Save(Ini, QStringLiteral("FFTDNRFilter"));
}

// The limiter and the de-esser read their settings in their windows: here
// they run with settings set by hand.
std::unique_ptr<TRealTimeProcessor> MakeEngine(int Index, TCustomIniFile &Ini)
{
    // WriteSettings puts no section for these two into the ini, so the factory would build them
    // with defaults; their values are given here instead.
    if (Index == TEffectsChain::Limiter) {
        auto limiter = std::make_unique<TLimiter>();
        limiter->SetLimits(40, 10);
        return limiter;
    }
    if (Index == TEffectsChain::DeEsser) {
        auto deEsser = std::make_unique<TDeEsserStereo>();
        deEsser->SetCutFrequency(3000);
        return deEsser;
    }
    return CreateEffectsRackEngine(Index, Ini, Rate);
}

// Builds a fresh, independent set on each call. An engine's position in the vector is its place
// number, which callers rely on when they pass element i to SetItem(i). A failed creation is
// reported by key but does not stop the loop, so the positions stay aligned.
TEngines MakeAll(TCustomIniFile &Ini)
{
    TEngines engines;
    for (int i = 0; i < TEffectsChain::ItemCount; ++i) {
        engines.push_back(MakeEngine(i, Ini));
        EXPECT_TRUE(engines.back()) << TEffectsChain::Key(i);
    }
    return engines;
}

// Feeds Frames through Process in blocks of ever-changing length, 0 and 1
// included.
void InBlocks(std::vector<TStereoFrame> &Frames, const std::function<void(TStereoFrame *, int)> &Process)
{
    // The modulus below must match the nine entries. One round covers 5912 frames, so three
    // seconds (132300 frames) take 22 rounds and then part of another, whose 4097 block is cut to
    // the 935 frames left. A zero length still calls Process but does not advance; the loop ends
    // because the other lengths do.
    static const int lengths[] = {1, 0, 7, 256, 1024, 13, 4097, 2, 512};
    size_t at = 0;
    for (int k = 0; at < Frames.size(); ++k) {
        const int n = int(std::min<size_t>(size_t(lengths[k % 9]), Frames.size() - at));
        Process(Frames.data() + at, n);
        at += size_t(n);
    }
}

// Largest absolute difference over both channels, 0 for empty input. B must be at least as long as
// A, as only A's size is looked at.
double MaxDifference(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    double worst = 0;
    for (size_t i = 0; i < A.size(); ++i)
        worst = std::max({worst, double(std::fabs(A[i].Left - B[i].Left)), double(std::fabs(A[i].Right - B[i].Right))});
    return worst;
}

class EffectsChain : public ::testing::Test {
protected:
    // FIni is declared below but is constructed before this body runs. GoogleTest makes a new
    // fixture object for each test, so a test that changes the ini cannot affect another.
    EffectsChain() { WriteSettings(FIni); }
    TMemIniFile FIni{QStringLiteral("program.ini")};
};

// The chain passes each short block through all the engines, while the reference lets one engine
// finish the whole stream before the next starts. The two agree only if the chain keeps the list
// order and no engine's result depends on where blocks are cut.
TEST_F(EffectsChain, AllElevenInBlocksEqualTheEnginesRunOneAfterAnother)
{
    const std::vector<TStereoFrame> input = Tone(3 * Rate);
    TEngines rack = MakeAll(FIni), alone = MakeAll(FIni);

    TEffectsChain chain;
    for (int i = 0; i < TEffectsChain::ItemCount; ++i)
        ASSERT_TRUE(chain.SetItem(i, rack[size_t(i)].get()));
    chain.ResetState();
    std::vector<TStereoFrame> got = input;
    InBlocks(got, [&](TStereoFrame *F, int N) { chain.ProcessStereo(F, N); });

    std::vector<TStereoFrame> want = input;
    for (auto &engine : alone) {
        // The chain is never told a rate or a mode here: it starts at 44.1 kHz stereo, and the
        // engines run by hand are set to the same.
        engine->SetFrequency(Rate);
        engine->SetStereo(true);
        engine->ResetState();
        engine->ProcessStereo(want.data(), int(want.size()));
    }
    EXPECT_LT(MaxDifference(got, want), 1e-6);
    // Every engine did something: the chain is not the tone passed through.
    EXPECT_GT(MaxDifference(got, input), 0.05);
}

// One place switched on or off at a block boundary in the middle of a stream.
TEST_F(EffectsChain, SwitchingAPlaceMidStream)
{
    struct Case {
        const char *name;
        int index;
        bool on; // switched on at the boundary (else off)
    } cases[] = {
        {"reverb off", TEffectsChain::Reverb, false},
        {"echo on", TEffectsChain::Echo, true},
        {"multiband off", TEffectsChain::MultiBandDynamic, false},
        {"10-band equalizer on", TEffectsChain::Equalizer10, true},
        {"limiter on", TEffectsChain::Limiter, true},
    };
    // These must stay in ascending place order, because the reference below finds the switched
    // engine's position by comparing its index with each of them in turn.
    const int others[] = {TEffectsChain::Equalizer, TEffectsChain::Dynamic, TEffectsChain::DeEsser};
    const std::vector<TStereoFrame> input = Tone(Rate);
    const size_t boundary = 20000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto switched = MakeEngine(c.index, FIni);
        auto switchedAlone = MakeEngine(c.index, FIni);
        TEngines rack, alone;
        TEffectsChain chain;
        chain.SetFrequency(Rate);
        for (int i : others) {
            rack.push_back(MakeEngine(i, FIni));
            alone.push_back(MakeEngine(i, FIni));
            chain.SetItem(i, rack.back().get());
        }
        // A place that will be switched off has to be filled from the start; one that will be
        // switched on stays empty until the boundary.
        if (!c.on)
            chain.SetItem(c.index, switched.get());
        chain.ResetState();
        std::vector<TStereoFrame> got = input;
        chain.ProcessStereo(got.data(), int(boundary));
        // A null pointer empties the place. There is no ResetState here on purpose: the other
        // engines must carry their state across the boundary, as their reference copies do by
        // running through in one call.
        chain.SetItem(c.index, c.on ? switched.get() : nullptr);
        chain.ProcessStereo(got.data() + boundary, int(got.size() - boundary));

        // By hand: the others run through; the switched one (in its place in
        // the order) only over its part, fresh when it comes on.
        std::vector<TStereoFrame> want = input;
        // With the boundary at 20000 of 44100 frames, an engine switched on handles the last 24100
        // frames and one switched off the first 20000.
        TStereoFrame *part = c.on ? want.data() + boundary : want.data();
        const int partLength = c.on ? int(want.size() - boundary) : int(boundary);
        switchedAlone->SetFrequency(Rate);
        switchedAlone->SetStereo(true);
        switchedAlone->ResetState();
        bool done = false;
        for (size_t k = 0; k < alone.size(); ++k) {
            // Runs the switched engine just before the first engine with a higher index, once
            // only. If none is higher, it runs after the loop.
            if (!done && c.index < others[k]) {
                switchedAlone->ProcessStereo(part, partLength);
                done = true;
            }
            alone[k]->SetFrequency(Rate);
            alone[k]->SetStereo(true);
            alone[k]->ResetState();
            alone[k]->ProcessStereo(want.data(), int(want.size()));
        }
        if (!done)
            switchedAlone->ProcessStereo(part, partLength);
        EXPECT_LT(MaxDifference(got, want), 1e-6);
    }
}

TEST_F(EffectsChain, ClosingPassesBlocksUnchangedAndIgnoresTheStream)
{
    auto echo = MakeEngine(TEffectsChain::Echo, FIni);
    auto dynamic = MakeEngine(TEffectsChain::Dynamic, FIni);
    TEffectsChain chain;
    chain.SetItem(TEffectsChain::Echo, echo.get());
    chain.SetItem(TEffectsChain::Dynamic, dynamic.get());
    // Makes sure there is a delay to lose, so that the zero expected after closing means
    // something.
    ASSERT_GT(chain.GetSampleDelay(), 0);

    // Closing has to be set before the setters that follow, since the test is about stream changes
    // arriving while the chain closes.
    chain.SetClosing(true);
    chain.SetFrequency(8000);
    chain.SetStereo(false);
    chain.SetBlockSize(512);
    const std::vector<TStereoFrame> input = Tone(4096);
    std::vector<TStereoFrame> got = input;
    chain.ProcessStereo(got.data(), int(got.size()));
    std::vector<float> mono(100, 0.25f);
    chain.ProcessMono(mono.data(), int(mono.size()));

    // Exact equality, not a tolerance: a closing chain must not touch the samples at all.
    EXPECT_EQ(MaxDifference(got, input), 0.0);
    EXPECT_EQ(mono, std::vector<float>(100, 0.25f));
    EXPECT_EQ(chain.GetSampleDelay(), 0);
    EXPECT_EQ(chain.Frequency(), Rate);
    EXPECT_TRUE(chain.Stereo());
    EXPECT_EQ(chain.BlockSize(), 512); // stored all the same
    // The refused rate must not have reached the engines either.
    EXPECT_EQ(echo->Frequency(), Rate);
}

TEST_F(EffectsChain, MonoPassesOverTheStereoExpander)
{
    auto expander = MakeEngine(TEffectsChain::StereoExpander, FIni);
    auto echo = MakeEngine(TEffectsChain::Echo, FIni);
    auto echoAlone = MakeEngine(TEffectsChain::Echo, FIni);
    TEffectsChain chain;
    // The mode is set while the chain is still empty, so the engines added afterwards have to work
    // in mono without another call.
    chain.SetStereo(false);
    chain.SetItem(TEffectsChain::StereoExpander, expander.get());
    chain.SetItem(TEffectsChain::Echo, echo.get());

    const std::vector<float> input = dsptest::Sine(size_t(Rate), 500, Rate, 0.5);
    std::vector<float> got = input, want = input;
    chain.ProcessMono(got.data(), int(got.size()));
    echoAlone->SetStereo(false);
    echoAlone->ProcessMono(want.data(), int(want.size()));
    // The reference has only the echo applied, so any change made by the expander would show. The
    // next check rules out that the echo was skipped as well.
    EXPECT_EQ(got, want);
    EXPECT_NE(got, input);
}

TEST_F(EffectsChain, ResetLeavesTheTenBandEqualizerRunning)
{
    auto eq10 = MakeEngine(TEffectsChain::Equalizer10, FIni), eq10Alone = MakeEngine(TEffectsChain::Equalizer10, FIni);
    auto echo = MakeEngine(TEffectsChain::Echo, FIni), echoAlone = MakeEngine(TEffectsChain::Echo, FIni);
    TEffectsChain chain;
    chain.SetItem(TEffectsChain::Equalizer10, eq10.get());
    chain.SetItem(TEffectsChain::Echo, echo.get());
    const std::vector<TStereoFrame> input = Tone(Rate);
    const int half = Rate / 2;
    std::vector<TStereoFrame> got = input;
    chain.ProcessStereo(got.data(), half);
    chain.ResetState();
    chain.ProcessStereo(got.data() + half, Rate - half);

    std::vector<TStereoFrame> want = input;
    // The equalizer runs over the whole second in one call, without a reset, while the echo is
    // reset at frame 22050. Had the chain reset the equalizer too, the second half would start
    // from empty filters and differ.
    eq10Alone->ProcessStereo(want.data(), Rate);
    echoAlone->ProcessStereo(want.data(), half);
    echoAlone->ResetState();
    echoAlone->ProcessStereo(want.data() + half, Rate - half);
    EXPECT_LT(MaxDifference(got, want), 1e-6);
}

TEST_F(EffectsChain, DelayIsTheSumOfThePlacesDelays)
{
    // Nothing is written to this ini, so the factory falls back on default settings, which the
    // expected delay below depends on.
    TMemIniFile defaults(QStringLiteral("defaults.ini"));
    auto dynamic = CreateEffectsRackEngine(TEffectsChain::Dynamic, defaults, Rate);
    TDeEsserStereo deEsser;
    TLimiter limiter;
    auto echo = CreateEffectsRackEngine(TEffectsChain::Echo, defaults, Rate);
    TEffectsChain chain;
    EXPECT_EQ(chain.GetSampleDelay(), 0);
    EXPECT_FALSE(chain.HasActiveEffects());
    chain.SetItem(TEffectsChain::Dynamic, dynamic.get());
    chain.SetItem(TEffectsChain::DeEsser, &deEsser);
    chain.SetItem(TEffectsChain::Limiter, &limiter);
    chain.SetItem(TEffectsChain::Echo, echo.get());
    EXPECT_TRUE(chain.HasActiveEffects());
    // 5 ms of attack is 220 frames at 44.1 kHz (220.5 rounded to even), the
    // de-esser's lines 600; the echo and the limiter add nothing.
    EXPECT_EQ(chain.GetSampleDelay(), 820);

    // The delay is the output's lag: an impulse through the dynamics
    // processor alone comes out that many frames late.
    TEffectsChain one;
    auto lone = CreateEffectsRackEngine(TEffectsChain::Dynamic, defaults, Rate);
    one.SetItem(TEffectsChain::Dynamic, lone.get());
    std::vector<TStereoFrame> pulse(2048, TStereoFrame{0, 0});
    // The pulse sits a little way in, so its expected peak is at 10 + 220 = 230, well inside the
    // 2048 frames.
    pulse[10] = {0.5f, 0.5f};
    one.ProcessStereo(pulse.data(), int(pulse.size()));
    size_t peak = 0;
    // The strict comparison keeps the earliest of equal peaks.
    for (size_t i = 0; i < pulse.size(); ++i)
        if (std::fabs(pulse[i].Left) > std::fabs(pulse[peak].Left))
            peak = i;
    EXPECT_EQ(int(peak) - 10, one.GetSampleDelay());
}

TEST_F(EffectsChain, UnknownPlacesDoNothing)
{
    TLimiter limiter;
    TEffectsChain chain;
    EXPECT_FALSE(chain.SetItem(-1, &limiter));
    EXPECT_FALSE(chain.SetItem(TEffectsChain::ItemCount, &limiter));
    // 11 is the first index past the last place, written as a literal here and below; these checks
    // must move when a place is added.
    EXPECT_EQ(chain.Item(11), nullptr);
    EXPECT_FALSE(chain.HasActiveEffects());
    EXPECT_EQ(TEffectsChain::Key(11), nullptr);
    EXPECT_EQ(TEffectsChain::Section(-1), nullptr);
    TMemIniFile ini(QStringLiteral("x.ini"));
    EXPECT_EQ(CreateEffectsRackEngine(11, ini, Rate), nullptr);
    EXPECT_EQ(CreateEffectsRackEngine(-1, ini, Rate), nullptr);
}

// Every place has its engine from its section, the limiter and the de-esser
// too: Limit 50 with Saturation 10 holds full scale to 60 %.
TEST_F(EffectsChain, EveryPlaceHasAnEngineFromItsSection)
{
    TMemIniFile ini(QStringLiteral("x.ini"));
    // The ini is still empty in this loop: a missing section must give an engine with defaults,
    // not null.
    for (int i = 0; i < TEffectsChain::ItemCount; ++i)
        EXPECT_NE(CreateEffectsRackEngine(i, ini, Rate), nullptr) << i;
    ini.WriteInteger(QStringLiteral("LimiterFilter"), QStringLiteral("Limit"), 50);
    ini.WriteInteger(QStringLiteral("LimiterFilter"), QStringLiteral("Saturation"), 10);
    const std::unique_ptr<TRealTimeProcessor> limiter = CreateEffectsRackEngine(TEffectsChain::Limiter, ini, Rate);
    ASSERT_NE(limiter, nullptr);
    limiter->SetStereo(true);
    limiter->ResetState();
    // A tenth of a second, 4410 frames, holds 100 full periods of the 1 kHz sine. The peak is
    // taken over all of it, so an overshoot at the start would fail the test too.
    std::vector<TStereoFrame> frames(size_t(Rate / 10));
    for (size_t i = 0; i < frames.size(); ++i) {
        const float v = float(std::sin(2 * M_PI * 1000 * double(i) / Rate));
        frames[i] = {v, v};
    }
    limiter->ProcessStereo(frames.data(), int(frames.size()));
    double peak = 0;
    for (const TStereoFrame &f : frames)
        peak = std::max({peak, double(std::fabs(f.Left)), double(std::fabs(f.Right))});
    EXPECT_NEAR(peak, 0.60, 2e-3);
}

// Every key of every engine's section spoiled the same way: the engine
// comes up all the same and gives finite sound; keys that are no numbers at
// all read as their defaults.
TEST_F(EffectsChain, SpoiledSettingsInTheIni)
{
    // asDefaults marks values that do not read as whole numbers; "0.5e3" must give the default,
    // not 0 or 500. The two extremes are the limits of a 32-bit int, so they do read as numbers
    // and the engine has to cope with them; only finite sound and a non-negative delay are asked
    // of those.
    struct Case {
        const char *name;
        const char *value;
        bool asDefaults;
    } cases[] = {
        {"no numbers", "x", true},
        {"empty", "", true},
        {"far too large", "2147483647", false},
        {"far too small", "-2147483648", false},
        {"fractions", "0.5e3", true},
    };
    const std::vector<TStereoFrame> input = Tone(Rate / 2);
    for (int index = 0; index < TEffectsChain::ItemCount; ++index) {
        // The fixture's ini has no keys for these two, so the assertion on the key list would
        // fail.
        if (index == TEffectsChain::Limiter || index == TEffectsChain::DeEsser)
            continue;
        const QString section = QString::fromLatin1(TEffectsChain::Section(index));
        QStringList keys;
        // The keys come from what WriteSettings saved, so a key newly saved there is spoiled here
        // without changing this test.
        FIni.ReadSection(section, keys);
        ASSERT_FALSE(keys.isEmpty()) << TEffectsChain::Key(index);
        TMemIniFile empty(QStringLiteral("empty.ini"));
        std::vector<TStereoFrame> byDefault = input;
        // One reference serves all five cases. It is processed straight after creation, exactly
        // like the spoiled engines, so the two can be compared without a tolerance.
        CreateEffectsRackEngine(index, empty, Rate)->ProcessStereo(byDefault.data(), int(byDefault.size()));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(TEffectsChain::Key(index)) + ": " + c.name);
            TMemIniFile spoiled(QStringLiteral("spoiled.ini"));
            for (const QString &key : keys)
                spoiled.WriteString(section, key, QString::fromLatin1(c.value));
            auto engine = CreateEffectsRackEngine(index, spoiled, Rate);
            ASSERT_TRUE(engine);
            std::vector<TStereoFrame> got = input;
            engine->ProcessStereo(got.data(), int(got.size()));
            bool finite = true;
            for (const TStereoFrame &f : got)
                finite = finite && std::isfinite(f.Left) && std::isfinite(f.Right);
            EXPECT_TRUE(finite);
            EXPECT_GE(engine->GetSampleDelay(), 0);
            if (c.asDefaults) {
                EXPECT_EQ(MaxDifference(got, byDefault), 0.0);
            }
        }
    }
}

} // namespace
