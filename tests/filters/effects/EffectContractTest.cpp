// What every real-time effect owes its hosts, in one table across the
// effects: any block length gives the same stream (0 and 1 frames
// included), nothing outside the block is read or written, a reset (a seek)
// or a new rate starts afresh, the mono path is the stereo path with equal
// channels, nothing becomes NaN or infinite, and the range runner's offline
// output is the real-time output put back in line.
#include "filters/core/effects/EffectFilterEngine.h"
#include "filters/core/effects/Echo.h"
#include "filters/core/effects/Reverb.h"
#include "filters/core/effects/StereoExpander.h"
#include "filters/core/effects/VibratoTremolo.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/core/equalizers/Equalizer10.h"

#include "DocTestSupport.h"
#include "filters/core/framework/FilterRangeRun.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct TEffectCase {
    const char *Name;
    std::function<std::unique_ptr<TRealTimeEffect>()> Make;
    bool KeepsMonoFlagOff; // the reverb's mono path leaves the flag false
    // The offline run writes each frame back in line with its input; the
    // reverb's (its dry part is not delayed) where it read it.
    bool Aligned = true;
};

void PrintTo(const TEffectCase &Case, std::ostream *Out)
{
    *Out << Case.Name;
}

std::unique_ptr<TRealTimeEffect> MakeReverb(int Typ)
{
    auto r = std::make_unique<TReverbProcessor>();
    TReverbSettings s;
    s.Typ = Typ;
    s.Feedback = 90;
    s.ReverbVolume = 0;
    s.Delay = 11;
    r->SetSettings(s);
    return r;
}

std::unique_ptr<TRealTimeEffect> MakeEcho(int Mode, int Delay1)
{
    auto e = std::make_unique<TEchoProcessor>();
    TEchoSettings s;
    s.Mode = Mode;
    s.Delay1 = Delay1;
    s.Delay2 = 1000;
    s.Feedback1 = s.Feedback2 = 100;
    s.RVolume1 = s.LVolume2 = 0;
    e->SetSettings(s);
    return e;
}

std::unique_ptr<TRealTimeEffect> MakeGraphicEq(int Mode)
{
    auto e = std::make_unique<TEqualizer>();
    TEqualizerSettings s = TEqualizerSettings::Preset(3, 44100);
    s.Block.Mode = Mode;
    s.Block.Bits = Mode == 1 ? 9 : 8;
    e->SetSettings(s);
    return e;
}

const std::vector<TEffectCase> &Effects()
{
    static const std::vector<TEffectCase> cases = {
        {"ReverbSmall", [] { return MakeReverb(1); }, true, false},
        {"ReverbMedium", [] { return MakeReverb(2); }, true, false},
        {"ReverbLarge", [] { return MakeReverb(3); }, true, false},
        {"EchoNormal", [] { return MakeEcho(0, 120); }, false},
        {"EchoLinked", [] { return MakeEcho(1, 0); }, false},
        {"EchoStereo", [] { return MakeEcho(2, 1); }, false},
        {"StereoExpander",
         [] {
             auto e = std::make_unique<TStereoExpander>();
             e->SetSettings({80});
             return e;
         },
         false},
        {"VibratoTremolo",
         [] {
             auto e = std::make_unique<TVibratoTremolo>();
             TVibratoTremoloSettings s;
             s.VibratoDepth = 200;
             s.VibratoPeriod = 50;
             s.Tremolo = true;
             s.TremoloDepth = 100;
             e->SetSettings(s);
             return e;
         },
         false},
        {"EqualizerFFT", [] { return MakeGraphicEq(1); }, false},
        {"EqualizerConvolution", [] { return MakeGraphicEq(0); }, false},
        {"Equalizer10",
         [] {
             auto e = std::make_unique<TEqualizer10>();
             e->SetSettings(TEqualizer10Settings::Preset(1));
             return e;
         },
         false},
    };
    return cases;
}

// Loud noise with a full-scale click, different in both channels.
std::vector<TStereoFrame> Material(int Frames, unsigned Seed)
{
    const std::vector<float> l = dsptest::RandomSignal(Frames, Seed), r = dsptest::RandomSignal(Frames, Seed + 1);
    std::vector<TStereoFrame> f(Frames);
    for (int i = 0; i < Frames; ++i)
        f[i] = {l[i], r[i]};
    f[Frames / 3] = {1.0f, -1.0f};
    return f;
}

// Runs Input through Effect in blocks of the lengths in Blocks (cycled),
// each block between guard frames that must come back untouched.
std::vector<TStereoFrame> Feed(TRealTimeEffect &Effect, std::vector<TStereoFrame> Input, std::vector<int> Blocks)
{
    constexpr int Guard = 8;
    const TStereoFrame mark{12345.0f, -54321.0f};
    std::vector<TStereoFrame> buffer;
    size_t pos = 0, b = 0;
    while (pos < Input.size()) {
        const int n = int(std::min<size_t>(Blocks[b++ % Blocks.size()], Input.size() - pos));
        buffer.assign(n + 2 * Guard, mark);
        std::copy(Input.begin() + pos, Input.begin() + pos + n, buffer.begin() + Guard);
        Effect.ProcessStereo(buffer.data() + Guard, n);
        for (int g = 0; g < Guard; ++g) {
            EXPECT_EQ(buffer[g].Left, mark.Left);
            EXPECT_EQ(buffer[Guard + n + g].Right, mark.Right);
        }
        std::copy(buffer.begin() + Guard, buffer.begin() + Guard + n, Input.begin() + pos);
        pos += n;
    }
    return Input;
}

bool Same(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(TStereoFrame)) == 0;
}

class EffectContract : public ::testing::TestWithParam<TEffectCase> {};

TEST_P(EffectContract, AnyBlockLengthGivesTheSameStream)
{
    const std::vector<TStereoFrame> in = Material(20000, 1);
    auto whole = GetParam().Make();
    whole->ResetState();
    const std::vector<TStereoFrame> expected = Feed(*whole, in, {20000});
    auto pieces = GetParam().Make();
    pieces->ResetState();
    EXPECT_TRUE(Same(Feed(*pieces, in, {1, 0, 7, 1024, 0, 1, 333}), expected));
    for (const TStereoFrame &f : expected)
        ASSERT_TRUE(std::isfinite(f.Left) && std::isfinite(f.Right));
}

TEST_P(EffectContract, ResetAndRateChangeStartAfresh)
{
    const std::vector<TStereoFrame> a = Material(9000, 3), b = Material(9000, 5);
    for (int rate : {8000, 48000, 96000, 192000}) {
        auto fresh = GetParam().Make();
        fresh->SetFrequency(rate);
        fresh->ResetState();
        const std::vector<TStereoFrame> expected = Feed(*fresh, b, {4096});
        for (const TStereoFrame &f : expected)
            ASSERT_TRUE(std::isfinite(f.Left) && std::isfinite(f.Right)) << rate;

        // A stream at 44.1 kHz, then the rate changes and a new one starts.
        auto used = GetParam().Make();
        used->ResetState();
        Feed(*used, a, {4096});
        used->SetFrequency(rate);
        used->ResetState();
        EXPECT_TRUE(Same(Feed(*used, b, {4096}), expected)) << rate;

        // A seek: the same rate, a reset in the middle of a stream.
        Feed(*used, a, {1000});
        used->ResetState();
        EXPECT_TRUE(Same(Feed(*used, b, {4096}), expected)) << rate;
    }
}

TEST_P(EffectContract, MonoSamplesAreFramesWithEqualChannels)
{
    std::vector<TStereoFrame> in = Material(6000, 7);
    std::vector<float> mono(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        in[i].Right = in[i].Left;
        mono[i] = in[i].Left;
    }
    auto stereo = GetParam().Make();
    stereo->SetStereo(false);
    stereo->ResetState();
    const std::vector<TStereoFrame> expected = Feed(*stereo, in, {512});

    auto effect = GetParam().Make();
    effect->ResetState();
    effect->ProcessMono(mono.data(), 0);
    effect->ProcessMono(mono.data(), 1);
    effect->ProcessMono(mono.data() + 1, int(mono.size()) - 1);
    EXPECT_EQ(effect->Stereo(), !GetParam().KeepsMonoFlagOff);
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(mono[i], expected[i].Left) << i;
        ASSERT_EQ(expected[i].Right, expected[i].Left) << i;
    }
}

class EffectOffline : public doctest::DocTest, public ::testing::WithParamInterface<TEffectCase> {};

TEST_P(EffectOffline, RangeRunIsTheRealTimeOutputInLine)
{
    // The range 1000..14999 of a 20000-frame document, aligned for the
    // effect's latency; real time fed from frame 1000 on.
    const std::vector<TStereoFrame> in = Material(20000, 11);
    TWavTmp store;
    ASSERT_TRUE(OpenWaveTempBuffer(&store, nullptr));
    store.WriteFrames(0, int(in.size()), in.data());
    auto offline = GetParam().Make();
    TEffectFilterEngine engine(*offline, GetParam().Aligned);
    TFilterFormat format;
    TFilterRangeRun run(engine, format);
    ASSERT_EQ(run.Run(store, 1000, 14999), TFilterRunResult::Done);
    std::vector<TStereoFrame> out(in.size());
    store.ReadFrames(0, int(out.size()), out.data());

    auto realTime = GetParam().Make();
    realTime->ResetState();
    const int d = GetParam().Aligned ? realTime->GetSampleDelay() : 0;
    // The runner reads past the range, and silence past the document.
    std::vector<TStereoFrame> fed(in.begin() + 1000, in.end());
    fed.resize(std::max<size_t>(fed.size(), 14000 + d), TStereoFrame{0.0f, 0.0f});
    const std::vector<TStereoFrame> live = Feed(*realTime, fed, {256});
    for (int i = 1000; i < 15000; ++i) {
        ASSERT_EQ(out[i].Left, live[i - 1000 + d].Left) << i;
        ASSERT_EQ(out[i].Right, live[i - 1000 + d].Right) << i;
    }
    EXPECT_EQ(out[999].Left, in[999].Left);
    EXPECT_EQ(out[15000].Left, in[15000].Left);
}

std::string CaseName(const ::testing::TestParamInfo<TEffectCase> &Info)
{
    return Info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectContract, ::testing::ValuesIn(Effects()), CaseName);
INSTANTIATE_TEST_SUITE_P(Effects, EffectOffline, ::testing::ValuesIn(Effects()), CaseName);

} // namespace
