// What the real-time contract promises, checked on every effect of this
// folder from one table: blocks of any size (0 and 1 included) give the same
// stream, nothing outside the block is read or written, a rate change and a
// reset leave no trace of the stream before, finite input stays finite, mono
// processing is the left channel of a mono stream, and an offline run over a
// document writes what real-time processing gives, in line with the input.
#include "filters/core/dynamics/DeEsser.h"
#include "filters/core/dynamics/DynamicProcessor.h"
#include "filters/core/dynamics/Limiter.h"
#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/core/framework/FilterRangeRun.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include "DocTestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace doctest;

namespace {

struct TEffectCase {
    const char *Name;
    std::function<std::unique_ptr<TRealTimeProcessor>()> Make;
};

// Each effect with settings that make it work hard on the material below.
const std::vector<TEffectCase> &Effects()
{
    static const std::vector<TEffectCase> cases = {
        {"dynamics processor",
         [] {
             auto p = std::make_unique<TDynamicProcessor>();
             p->SetCurveIndex(8);
             p->SetAttackTime(5);
             return p;
         }},
        {"multiband compressor",
         [] {
             auto p = std::make_unique<TMultiBandDynamicCompressor>();
             p->LoadPreset(4, false);
             return p;
         }},
        {"limiter",
         [] {
             auto p = std::make_unique<TLimiter>();
             p->SetLimits(40, 10);
             return p;
         }},
        {"de-esser",
         [] {
             auto p = std::make_unique<TDeEsserStereo>();
             p->SetDepth(30);
             return p;
         }},
    };
    return cases;
}

// Music-like material: two tones, a burst of noise, a loud passage and a
// silent one, different on each channel.
std::vector<TStereoFrame> Material(int Frames, int Rate, unsigned Seed)
{
    const std::vector<float> noise = dsptest::RandomSignal(size_t(Frames) * 2, Seed);
    std::vector<TStereoFrame> v(Frames);
    for (int i = 0; i < Frames; ++i) {
        const double t = double(i) / Rate;
        const double env = (i / (Rate / 10)) % 3 == 0 ? 0.9 : (i / (Rate / 10)) % 3 == 1 ? 0.05 : 0.0;
        v[i].Left = float(env * (0.6 * std::sin(2 * M_PI * 300 * t) + 0.3 * noise[2 * i]));
        v[i].Right = float(env * (0.5 * std::sin(2 * M_PI * 6000 * t) + 0.4 * noise[2 * i + 1]));
    }
    return v;
}

// Processes Input in blocks whose lengths cycle through Blocks.
std::vector<TStereoFrame> InBlocks(TRealTimeProcessor &P, std::vector<TStereoFrame> Input,
                                   const std::vector<int> &Blocks)
{
    size_t pos = 0, b = 0;
    while (pos < Input.size()) {
        const int n = int(std::min<size_t>(size_t(Blocks[b++ % Blocks.size()]), Input.size() - pos));
        P.ProcessStereo(Input.data() + pos, n);
        pos += size_t(n);
    }
    return Input;
}

double MaxDifference(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    double d = A.size() == B.size() ? 0.0 : std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < std::min(A.size(), B.size()); ++i)
        d = std::max({d, double(std::fabs(A[i].Left - B[i].Left)), double(std::fabs(A[i].Right - B[i].Right))});
    return d;
}

bool AllFinite(const std::vector<TStereoFrame> &V)
{
    for (const TStereoFrame &f : V) {
        if (!std::isfinite(f.Left) || !std::isfinite(f.Right))
            return false;
    }
    return true;
}

TEST(EffectContract, BlockSizesDoNotChangeTheStream)
{
    const std::vector<TStereoFrame> input = Material(30000, 44100, 1);
    for (const TEffectCase &c : Effects()) {
        SCOPED_TRACE(c.Name);
        auto whole = c.Make();
        whole->ResetState();
        const std::vector<TStereoFrame> reference = InBlocks(*whole, input, {int(input.size())});
        ASSERT_TRUE(AllFinite(reference));
        // Blocks of 0 and 1 frames between device-sized and odd ones.
        auto cut = c.Make();
        cut->ResetState();
        EXPECT_LE(MaxDifference(InBlocks(*cut, input, {1, 0, 441, 0, 1, 1, 1023, 4096, 7}), reference), 1e-6);
    }
}

TEST(EffectContract, NothingOutsideTheBlockIsReadOrWritten)
{
    const std::vector<TStereoFrame> input = Material(5000, 44100, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const TEffectCase &c : Effects()) {
        SCOPED_TRACE(c.Name);
        auto p = c.Make();
        p->ResetState();
        for (int count : {0, 1, 2, 441, 4999}) {
            SCOPED_TRACE(count);
            // The block sits between frames that poison whatever reads them.
            std::vector<TStereoFrame> buffer(size_t(count) + 2, TStereoFrame{nan, nan});
            std::copy_n(input.begin(), count, buffer.begin() + 1);
            p->ProcessStereo(buffer.data() + 1, count);
            EXPECT_TRUE(std::isnan(buffer.front().Left) && std::isnan(buffer.front().Right));
            EXPECT_TRUE(std::isnan(buffer.back().Left) && std::isnan(buffer.back().Right));
            EXPECT_TRUE(AllFinite(std::vector<TStereoFrame>(buffer.begin() + 1, buffer.end() - 1)));
        }
    }
}

TEST(EffectContract, ResetAndRateChangeLeaveNoTraceOfTheStreamBefore)
{
    const std::vector<TStereoFrame> before = Material(20000, 44100, 3);
    for (int rate : {44100, 48000, 96000, 22050, 8000}) {
        const std::vector<TStereoFrame> after = Material(20000, rate, 4);
        for (const TEffectCase &c : Effects()) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(rate));
            // A fresh effect made for the rate.
            auto fresh = c.Make();
            fresh->SetFrequency(rate);
            fresh->ResetState();
            const std::vector<TStereoFrame> reference = InBlocks(*fresh, after, {512});
            // One that played other material at 44.1 kHz, then was told the
            // rate and reset, as a seek does.
            auto used = c.Make();
            used->ResetState();
            InBlocks(*used, before, {512});
            used->SetFrequency(rate);
            used->ResetState();
            EXPECT_EQ(used->GetSampleDelay(), fresh->GetSampleDelay());
            EXPECT_EQ(MaxDifference(InBlocks(*used, after, {512}), reference), 0.0);
        }
    }
}

TEST(EffectContract, SampleDelayFollowsTheRate)
{
    for (const TEffectCase &c : Effects()) {
        SCOPED_TRACE(c.Name);
        auto p = c.Make();
        const int at44 = p->GetSampleDelay();
        p->SetFrequency(88200);
        const int at88 = p->GetSampleDelay();
        if (at44 == 0) {
            EXPECT_EQ(at88, 0);
        } else {
            // The look-ahead doubles; fixed FIR and transform parts may not.
            EXPECT_GT(at88, at44);
        }
    }
}

TEST(EffectContract, FiniteInputGivesFiniteOutput)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<std::pair<const char *, std::function<TStereoFrame(int)>>> inputs = {
        {"silence", [](int) { return TStereoFrame{0, 0}; }},
        {"denormals", [=](int i) { return TStereoFrame{i % 2 ? tiny : -tiny, tiny}; }},
        {"full-scale square", [](int i) { return TStereoFrame{(i / 50) % 2 ? 1.0f : -1.0f, -1.0f}; }},
        {"far over full scale", [](int i) { return TStereoFrame{(i % 3) * 1000.0f, -1e6f}; }},
        {"silence after loud", [](int i) { return TStereoFrame{i < 5000 ? 1.0f : 0.0f, i < 5000 ? -1.0f : 0.0f}; }},
    };
    for (const TEffectCase &c : Effects()) {
        for (const auto &[name, make] : inputs) {
            SCOPED_TRACE(std::string(c.Name) + ", " + name);
            std::vector<TStereoFrame> v(44100);
            for (int i = 0; i < int(v.size()); ++i)
                v[size_t(i)] = make(i);
            auto p = c.Make();
            p->ResetState();
            EXPECT_TRUE(AllFinite(InBlocks(*p, v, {1000})));
        }
    }
}

TEST(EffectContract, MonoIsTheLeftChannelOfAMonoStream)
{
    const std::vector<TStereoFrame> input = Material(20000, 44100, 5);
    for (const TEffectCase &c : Effects()) {
        SCOPED_TRACE(c.Name);
        // A stream of mono content: the right output copies the left.
        std::vector<TStereoFrame> doubled(input.size());
        for (size_t i = 0; i < input.size(); ++i)
            doubled[i] = TStereoFrame{input[i].Left, 0.25f};
        auto stereoOff = c.Make();
        stereoOff->SetStereo(false);
        stereoOff->ResetState();
        const std::vector<TStereoFrame> reference = InBlocks(*stereoOff, doubled, {700});
        for (const TStereoFrame &f : reference)
            ASSERT_EQ(f.Right, f.Left);

        auto mono = c.Make();
        mono->ResetState();
        const bool stereo = mono->Stereo();
        std::vector<float> samples(input.size());
        for (size_t i = 0; i < input.size(); ++i)
            samples[i] = input[i].Left;
        for (size_t pos = 0; pos < samples.size(); pos += 700)
            mono->ProcessMono(samples.data() + pos, int(std::min<size_t>(700, samples.size() - pos)));
        EXPECT_EQ(mono->Stereo(), stereo);
        double d = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            d = std::max(d, double(std::fabs(samples[i] - reference[i].Left)));
        EXPECT_LE(d, 1e-6);
    }
}

class EffectOffline : public DocTest {};

// An offline run over part of a document writes what the same effect gives
// in real time, each frame where its input was; the rest stays untouched.
TEST_F(EffectOffline, WritesTheRealTimeOutputInLineWithTheInput)
{
    constexpr int frames = 60000, start = 7000, end = 50000;
    const std::vector<TStereoFrame> input = Material(frames, 44100, 6);
    for (const TEffectCase &c : Effects()) {
        SCOPED_TRACE(c.Name);
        Doc doc(frames);
        doc.Wav.Tmp->WriteFrames(0, frames, input.data());

        auto offline = c.Make();
        TRealTimeFilterEngine engine(*offline);
        TFilterRangeRun run(engine, TFilterFormat{});
        ASSERT_EQ(run.Run(*doc.Wav.Tmp, start, end), TFilterRunResult::Done);
        const std::vector<TStereoFrame> got = doc.Content();

        // Real time: the range and the frames after it, in device blocks,
        // the output read back by the sample delay.
        auto live = c.Make();
        live->SetStereo(true);
        live->ResetState();
        const int d = live->GetSampleDelay();
        std::vector<TStereoFrame> stream(input.begin() + start, input.begin() + std::min(frames, end + 1 + d));
        stream.resize(size_t(end - start + 1 + d), TStereoFrame{0, 0});
        stream = InBlocks(*live, stream, {441});
        double diff = 0;
        for (int i = start; i <= end; ++i) {
            const TStereoFrame &want = stream[size_t(i - start + d)];
            diff = std::max({diff, double(std::fabs(got[size_t(i)].Left - want.Left)),
                             double(std::fabs(got[size_t(i)].Right - want.Right))});
        }
        EXPECT_LE(diff, 1e-6);
        for (int i : {0, start - 1, end + 1, frames - 1}) {
            EXPECT_EQ(got[size_t(i)].Left, input[size_t(i)].Left);
            EXPECT_EQ(got[size_t(i)].Right, input[size_t(i)].Right);
        }
    }
}

} // namespace
