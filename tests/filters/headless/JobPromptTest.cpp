// The questions a filter job puts while it runs, answered by a scripted
// prompt as a user would answer them, and by nobody (the answers of an
// absent user): the click filter's question before each repair, the FFT
// noise filter's question once it has learned the noise. And runs that must
// come out the same every time.
#include "FilterRunTable.h"

#include "filters/core/dynamics/DynamicSettings.h"
#include "filters/core/equalizers/Equalizer.h"
#include "filters/core/equalizers/Equalizer10.h"
#include "filters/core/framework/FilterJobPrompt.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/restoration/ClickFilterEngine.h"
#include "platform/core/MemIniFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace filterruns;

namespace {

const char ClickKeys[] = "ClickLevel=4\nPopLevel=8.5\nClickDetect=1\nPopDetect=1\nMultiPass=1\nExtractClicks=0\n";
const char NoiseKeys[] = "NoiseLimitEnabled=1\nNoiseLimit=-20\nRumbling=1\nRumblingFrequency=80\n";

// Answers from a script (then Yes), and notes what it was asked and shown.
class TScriptedPrompt final : public TFilterJobPrompt {
public:
    std::vector<TClickAnswer> ClickAnswers;
    // Past the script, when given.
    std::function<TClickAnswer(const TClickEvent &Event)> ClickRule;
    std::vector<TClickEvent> Asked;
    bool NoiseAnswer = true;
    bool WidenToDocument = false;
    int NoiseAsked = 0, ProfilesShown = 0, Started = 0, Ended = 0;
    TFilterRunResult EndedWith = TFilterRunResult::Failed;

    TClickAnswer AskClick(const TClickEvent &Event) override
    {
        Asked.push_back(Event);
        if (Asked.size() <= ClickAnswers.size())
            return ClickAnswers[Asked.size() - 1];
        return ClickRule ? ClickRule(Event) : TClickAnswer::Yes;
    }
    bool AskNoiseProfile(int32_t &First, int32_t &Last) override
    {
        ++NoiseAsked;
        if (WidenToDocument) {
            First = 0;
            Last = Frames - 1;
        }
        return NoiseAnswer;
    }
    void JobStarted(TFilterJob &) override { ++Started; }
    void JobEnded(TFilterJob &, TFilterRunResult Result) override
    {
        ++Ended;
        EndedWith = Result;
    }
    void NoiseProfileLearned(TFilterJob &) override { ++ProfilesShown; }
};

class JobPrompt : public ::testing::Test {
protected:
    // The run of Id with Keys plus "Query=<Query>" as its user profile, its
    // questions put to Prompt (none: nobody is there).
    TFilterRunResult Run(const char *Id, const char *Keys, bool Query, TFilterJobPrompt *Prompt,
                         std::vector<TStereoFrame> &Out)
    {
        const TRunCase c{Id, ""};
        const TFilterDescriptor *descriptor = FindFilterDescriptor(QLatin1String(Id));
        if (!descriptor)
            return TFilterRunResult::Failed;
        const QByteArray section = descriptor->Section().toUtf8();
        TProgramIni ini("[" + section + "]\nUser=Table\n[" + section + ".Table]\n" + QByteArray(Keys) + "Query=" +
                        (Query ? "1" : "0") + "\n");
        TMaterialStore store;
        if (!ini.Written || !store.Opened)
            return TFilterRunResult::Failed;
        TFilterJobEvents events;
        events.Prompt = Prompt;
        bool modified = false;
        const TFilterRunResult result = RunHeadless(*descriptor, c, store.Store, events, modified);
        Out = store.Content();
        return result;
    }

    TSteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
    const std::vector<TStereoFrame> FMaterial = Material();
};

} // namespace

// The reference is the run that asks nothing. Nobody there, Yes to each
// question and All at the first all repair what it repairs; the prompt sees
// the job begin and end.
TEST_F(JobPrompt, ClickRepairsAcceptedByEveryAnswerThatAcceptsEqualTheRunWithoutQuestions)
{
    std::vector<TStereoFrame> reference;
    ASSERT_EQ(Run("fiClickPop", ClickKeys, false, nullptr, reference), TFilterRunResult::Done);
    ASSERT_NE(FirstDifference(reference, FMaterial), -1);

    std::vector<TStereoFrame> out;
    EXPECT_EQ(Run("fiClickPop", ClickKeys, true, nullptr, out), TFilterRunResult::Done);
    EXPECT_EQ(FirstDifference(out, reference), -1) << "nobody there";

    TScriptedPrompt yes;
    EXPECT_EQ(Run("fiClickPop", ClickKeys, true, &yes, out), TFilterRunResult::Done);
    EXPECT_EQ(FirstDifference(out, reference), -1) << "yes to each";
    EXPECT_GT(yes.Asked.size(), 1u);
    for (const TClickEvent &e : yes.Asked) {
        EXPECT_GE(e.Peak, Start);
        EXPECT_LE(e.Peak, End);
        EXPECT_TRUE(e.Channel == 0 || e.Channel == 1);
    }
    EXPECT_EQ(yes.Started, 1);
    EXPECT_EQ(yes.Ended, 1);
    EXPECT_EQ(yes.EndedWith, TFilterRunResult::Done);

    TScriptedPrompt all;
    all.ClickAnswers = {TClickAnswer::All};
    EXPECT_EQ(Run("fiClickPop", ClickKeys, true, &all, out), TFilterRunResult::Done);
    EXPECT_EQ(FirstDifference(out, reference), -1) << "all at the first";
    EXPECT_EQ(all.Asked.size(), 1u);

    // Without the setting nobody is asked.
    TScriptedPrompt unasked;
    EXPECT_EQ(Run("fiClickPop", ClickKeys, false, &unasked, out), TFilterRunResult::Done);
    EXPECT_TRUE(unasked.Asked.empty());
}

// No leaves an event as it was; Cancel stops the run: the repair accepted
// before it stays, the one cancelled is not made.
TEST_F(JobPrompt, ClickRepairsRefusedOrCancelledLeaveTheAudio)
{
    std::vector<TStereoFrame> out;
    TScriptedPrompt none;
    none.ClickAnswers.assign(1000, TClickAnswer::No);
    EXPECT_EQ(Run("fiClickPop", ClickKeys, true, &none, out), TFilterRunResult::Done);
    ASSERT_FALSE(none.Asked.empty());
    ASSERT_LT(none.Asked.size(), 1000u);
    EXPECT_EQ(FirstDifference(out, FMaterial), -1) << "every repair refused";

    // Refused in the left channel, accepted in the right: only the right
    // one changes.
    TScriptedPrompt right;
    right.ClickRule = [](const TClickEvent &Event) { return Event.Channel == 0 ? TClickAnswer::No : TClickAnswer::Yes; };
    EXPECT_EQ(Run("fiClickPop", ClickKeys, true, &right, out), TFilterRunResult::Done);
    EXPECT_EQ(FirstDifference(out, FMaterial, 0, Frames - 1, true, false), -1) << "left";
    EXPECT_NE(FirstDifference(out, FMaterial, 0, Frames - 1, false, true), -1) << "right";

    TScriptedPrompt cancel;
    cancel.ClickAnswers = {TClickAnswer::Yes, TClickAnswer::Cancel};
    EXPECT_EQ(Run("fiClickPop", ClickKeys, true, &cancel, out), TFilterRunResult::Cancelled);
    EXPECT_EQ(cancel.Asked.size(), 2u);
    EXPECT_NE(FirstDifference(out, FMaterial), -1) << "the repair accepted before the cancel stays";
    EXPECT_EQ(cancel.EndedWith, TFilterRunResult::Cancelled);
}

// The FFT noise filter shows its profile to the prompt, and asks while its
// setting says so: a refusal cancels with nothing changed, an answer may
// widen the run to the whole document; nobody there goes on over the range.
TEST_F(JobPrompt, TheNoiseProfileQuestionCancelsWidensOrGoesOn)
{
    std::vector<TStereoFrame> reference;
    TScriptedPrompt shown;
    ASSERT_EQ(Run("fiFFTNoise", NoiseKeys, false, &shown, reference), TFilterRunResult::Done);
    EXPECT_EQ(shown.NoiseAsked, 0);
    EXPECT_EQ(shown.ProfilesShown, 1);

    std::vector<TStereoFrame> out;
    EXPECT_EQ(Run("fiFFTNoise", NoiseKeys, true, nullptr, out), TFilterRunResult::Done);
    EXPECT_EQ(FirstDifference(out, reference), -1) << "nobody there";

    TScriptedPrompt refuse;
    refuse.NoiseAnswer = false;
    EXPECT_EQ(Run("fiFFTNoise", NoiseKeys, true, &refuse, out), TFilterRunResult::Cancelled);
    EXPECT_EQ(refuse.NoiseAsked, 1);
    EXPECT_EQ(FirstDifference(out, FMaterial), -1);

    TScriptedPrompt widen;
    widen.WidenToDocument = true;
    EXPECT_EQ(Run("fiFFTNoise", NoiseKeys, true, &widen, out), TFilterRunResult::Done);
    EXPECT_EQ(widen.NoiseAsked, 1);
    EXPECT_NE(FirstDifference(out, FMaterial, 0, Start - 1), -1) << "before the range";
    EXPECT_NE(FirstDifference(out, FMaterial, End + 1, Frames - 1), -1) << "after the range";
}

// The FFT noise filter picks the blocks it learns from at random. A run as
// the track processor makes it seeds the choice anew: two runs over the same
// input take other seeds and learn from other blocks. Given the same seed,
// runs give the same output bit for bit.
TEST_F(JobPrompt, TheFFTNoiseFilterPicksOtherBlocksEachRunUnlessSeeded)
{
    const TFilterDescriptor *descriptor = FindFilterDescriptor(QStringLiteral("fiFFTNoise"));
    ASSERT_NE(descriptor, nullptr);
    TProgramIni ini("[FFTNoiseFilter]\n");
    struct TOutcome {
        uint32_t Seed = 0;
        std::vector<int32_t> Blocks;
        std::vector<TStereoFrame> Out;
    };
    const auto run = [&](std::optional<uint32_t> Seed) {
        TOutcome outcome;
        TMaterialStore store;
        EXPECT_TRUE(store.Opened);
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        const std::unique_ptr<TFilterJob> job = setup->NewJob();
        auto *noise = dynamic_cast<TFFTNoiseFilterJob *>(job.get());
        EXPECT_NE(noise, nullptr);
        if (!noise || !store.Opened)
            return outcome;
        noise->Passes.Seed = Seed;
        EXPECT_EQ(job->Run(store.Store, Start, End, FormatOf(TRunCase{"fiFFTNoise", ""}), {}),
                  TFilterRunResult::Done);
        const TFFTNoiseProfiler &p = noise->Passes.Profiler;
        outcome.Seed = p.SeedUsed;
        for (int ch = 0; ch < 2; ++ch)
            outcome.Blocks.insert(outcome.Blocks.end(), p.Blocks[ch].Position, p.Blocks[ch].Position + p.Count[ch]);
        outcome.Out = store.Content();
        return outcome;
    };
    const TOutcome first = run(std::nullopt), second = run(std::nullopt);
    EXPECT_FALSE(first.Blocks.empty());
    EXPECT_NE(first.Seed, second.Seed);
    EXPECT_NE(first.Blocks, second.Blocks);

    const TOutcome seeded[2] = {run(NoiseSeed), run(NoiseSeed)};
    EXPECT_NE(FirstDifference(seeded[0].Out, FMaterial), -1);
    EXPECT_EQ(seeded[0].Blocks, seeded[1].Blocks);
    EXPECT_EQ(FirstDifference(seeded[0].Out, seeded[1].Out), -1);
}

// The graphic equalizer's settings saved into a section are there to load:
// a fresh setup's curve too, not only one read from a section before.
TEST_F(JobPrompt, TheGraphicEqualizerSavesItsCurveIntoTheSectionGiven)
{
    const TFilterDescriptor *descriptor = FindFilterDescriptor(QStringLiteral("fiEqu"));
    ASSERT_NE(descriptor, nullptr);
    TProgramIni ini("");
    const std::unique_ptr<TFilterSetup> fresh = descriptor->NewSetup();
    TMemIniFile file(QStringLiteral("eq.ini"));
    fresh->Save(file, QStringLiteral("Target"));
    QStringList keys;
    file.ReadSection(QStringLiteral("Target"), keys);
    EXPECT_FALSE(keys.isEmpty()) << "nothing written into the section";

    // What was saved loads back as the same curve at any rate.
    const std::unique_ptr<TFilterSetup> loaded = descriptor->NewSetup();
    loaded->Load(file, QStringLiteral("Target"));
    for (int rate : {8000, 44100, 96000}) {
        SCOPED_TRACE(rate);
        const TEqualizerSettings a = SettingsOf<TEqualizerProfile>(*fresh).At(rate);
        const TEqualizerSettings b = SettingsOf<TEqualizerProfile>(*loaded).At(rate);
        EXPECT_EQ(a.Block.Volume, b.Block.Volume);
        EXPECT_EQ(a.Block.Range, b.Block.Range);
        ASSERT_EQ(a.Block.NumSlider, b.Block.NumSlider);
        for (int n = 0; n < a.Block.NumSlider; ++n) {
            EXPECT_EQ(a.Block.Freq[n], b.Block.Freq[n]) << n;
            EXPECT_EQ(a.Block.Gain[n], b.Block.Gain[n]) << n;
        }
    }

    // A user's curve is written as it was read, into the new section.
    TMemIniFile user(QStringLiteral("user.ini"));
    user.WriteString(QStringLiteral("Eq.Mine"), QStringLiteral("Volume"), QStringLiteral("-3"));
    user.WriteString(QStringLiteral("Eq.Mine"), QStringLiteral("NumSlider"), QStringLiteral("2"));
    user.WriteString(QStringLiteral("Eq.Mine"), QStringLiteral("Slider1"), QStringLiteral("100 4"));
    user.WriteString(QStringLiteral("Eq.Mine"), QStringLiteral("Slider2"), QStringLiteral("5000 -2"));
    const std::unique_ptr<TFilterSetup> mine = descriptor->NewSetup();
    mine->Load(user, QStringLiteral("Eq.Mine"));
    mine->Save(user, QStringLiteral("Copy"));
    for (const char *key : {"Volume", "NumSlider", "Slider1", "Slider2"})
        EXPECT_EQ(user.ReadString(QStringLiteral("Copy"), QLatin1String(key), {}),
                  user.ReadString(QStringLiteral("Eq.Mine"), QLatin1String(key), {}))
            << key;
}

// Settings whose keys are rows of their table: a value out of range is held
// to it, an unreadable one takes the default, a save writes every key.
TEST(SettingsTables, TheTenBandEqualizerAndTheDynamicsCurveReadThroughTheirTables)
{
    TMemIniFile ini(QStringLiteral("keys.ini"));
    ini.WriteString(QStringLiteral("E"), QStringLiteral("Slider0"), QStringLiteral("abc"));
    ini.WriteString(QStringLiteral("E"), QStringLiteral("Slider3"), QStringLiteral("500"));
    ini.WriteString(QStringLiteral("E"), QStringLiteral("Slider9"), QStringLiteral("-35"));
    ini.WriteString(QStringLiteral("E"), QStringLiteral("Volume"), QStringLiteral("-700"));
    TEqualizer10Settings eq;
    eq.Slider.fill(50);
    eq.Load(ini, QStringLiteral("E"));
    EXPECT_EQ(eq.Slider[0], 0);
    EXPECT_EQ(eq.Slider[1], 0);
    EXPECT_EQ(eq.Slider[3], 120);
    EXPECT_EQ(eq.Slider[9], -35);
    EXPECT_EQ(eq.Volume, -120);
    eq.Save(ini, QStringLiteral("Out"));
    QStringList keys;
    ini.ReadSection(QStringLiteral("Out"), keys);
    EXPECT_EQ(keys.size(), 11);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Out"), QStringLiteral("Slider3"), {}), QStringLiteral("120"));

    // The curve shape: held to the shapes there are; the user-defined one
    // takes its points from the section.
    ini.WriteString(QStringLiteral("D"), QStringLiteral("Index"), QStringLiteral("42"));
    TDynamicSettings dynamics;
    dynamics.Load(ini, QStringLiteral("D"));
    EXPECT_EQ(dynamics.Index, TDynamicCurve::Shapes - 1);
    ini.WriteString(QStringLiteral("D"), QStringLiteral("Index"), QString::number(TDynamicCurve::UserDefined));
    ini.WriteString(QStringLiteral("D"), QStringLiteral("Out04"), QStringLiteral("77"));
    dynamics.Load(ini, QStringLiteral("D"));
    EXPECT_EQ(dynamics.Index, TDynamicCurve::UserDefined);
    EXPECT_EQ(dynamics.Curve.Out[3], 77.0f);
    dynamics.Save(ini, QStringLiteral("DOut"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DOut"), QStringLiteral("Index"), {}),
              QString::number(TDynamicCurve::UserDefined));
    EXPECT_EQ(ini.ReadString(QStringLiteral("DOut"), QStringLiteral("Out04"), {}), QStringLiteral("77"));
}
