// Processing on load without windows, on tones that sox makes: the speed
// correction 45 -> 33 1/3 rpm (a 1 kHz tone becomes 740.7 Hz, the document
// 1.35 times as long), the other speed items and bad percentages; the volume
// scaling of material whose largest excursion is negative; the settings'
// ini keys.
#include "editor/core/PreProcessSteps.h"

#include "SignalStore.h"
#include "platform/core/IniFile.h"
#include "support/SoxSynth.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Seconds of sox's "synth" with Effects after it, as stereo frames.
std::vector<TStereoFrame> Sox(int Rate, double Seconds, const QStringList &Synth, const QStringList &Effects = {})
{
    // The length goes in front of the waveform because sox's synth takes its duration first. The
    // channel count 2 appears twice, once for sox and once for cutting the samples into frames,
    // and the two must agree.
    return dsptest::ToFrames(klstest::soxSynth(Rate, 2, QStringList{QString::number(Seconds)} + Synth + Effects), 2);
}

std::unique_ptr<TWavTmp> StoreOf(const std::vector<TStereoFrame> &Frames)
{
    return signalstore::MakeStore(int64_t(Frames.size()), [&](int64_t i) { return Frames[size_t(i)]; }, 0);
}

using signalstore::EmptyStore;

std::vector<TStereoFrame> Read(TWavTmp &Store, int32_t Count)
{
    // The buffer is sized before the read, so Count must not be negative: the cast to size_t would
    // turn it into a huge length.
    std::vector<TStereoFrame> frames(static_cast<size_t>(Count));
    Store.ReadFrames(0, Count, frames.data());
    return frames;
}

std::vector<float> Left(const std::vector<TStereoFrame> &Frames)
{
    std::vector<float> left;
    for (const TStereoFrame &f : Frames)
        left.push_back(f.Left);
    return left;
}

TEST(PreProcessSpeed, FortyFiveToThirtyThreeAndAThirdSlowsAToneBy135)
{
    const std::vector<TStereoFrame> tone = Sox(44100, 3.0, {QStringLiteral("sine"), QStringLiteral("1000")},
                                               {QStringLiteral("vol"), QStringLiteral("0.5")});
    const int32_t n = int32_t(tone.size());
    auto source = StoreOf(tone);
    int32_t from = 0, to = 0;
    // Percentages are in hundredths, so 10000 means 100 percent. The call only fills in the pair
    // from and to, which the resampler then takes as its ratio.
    ASSERT_TRUE(PreProcessSpeedRatio(8, 10000, from, to));
    EXPECT_EQ(PreProcessResampleItemText(8), QStringLiteral("45 rpm --> 33 1/3 rpm"));
    auto target = EmptyStore();
    int32_t written = 0;
    ASSERT_TRUE(ResampleForSpeed(*source, n, true, from, to, *target, written, nullptr));
    // 45 / 33 1/3 = 1.35, so three seconds, 132300 frames, must become 178605. The count has to
    // match to the frame, without tolerance.
    EXPECT_EQ(written, int32_t(std::lrint(n * 1.35)));
    const std::vector<float> left = Left(Read(*target, written));
    // Away from the ends, where the resampler starts and stops.
    const size_t skip = 4410;
    // The same samples spread over 1.35 times the length lower the pitch to 1000 / 1.35 = 740.74
    // Hz. Skipping 4410 frames leaves out a tenth of a second at each end.
    EXPECT_NEAR(dsptest::ZeroCrossingFrequency(left.data() + skip, left.size() - 2 * skip, 1, 44100), 740.74, 0.5);
    // A change of speed must leave the level alone, so the amplitude is still the 0.5 set by sox's
    // vol.
    EXPECT_NEAR(dsptest::ToneAmplitude(left.data() + skip, left.size() - 2 * skip, 1, 740.74, 44100), 0.5, 0.01);
}

TEST(PreProcessSpeed, EveryItemAndThePercentRuleGiveTheirLength)
{
    // For the rpm items the factor is the first speed over the second: item 1 gives 16 / 33 1/3 =
    // 0.48, or 48000 of 100000 frames. In the rows with index 0 and -3 the percentage decides, as
    // 10000 / percentX100: 5000 doubles the length, and 12345 leaves 81004 frames.
    struct Case {
        int index, percentX100;
        double lengthFactor; // new length / old length
    } cases[] = {
        {1, 10000, 16.0 / (100.0 / 3)},  {4, 10000, (100.0 / 3) / 16.0}, {7, 10000, 45.0 / 16.0},
        {11, 10000, 78.0 / (100.0 / 3)}, {12, 10000, 78.0 / 45.0},        {15, 10000, 78.0 / 45.0}, // clamped to 12
        {-3, 5000, 2.0},                 {0, 20000, 0.5},                 {0, 12345, 10000.0 / 12345},
    };
    const int32_t n = 100000;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.index << ", " << c.percentX100);
        int32_t from = 0, to = 0;
        ASSERT_TRUE(PreProcessSpeedRatio(c.index, c.percentX100, from, to));
        // Only the length is checked here, so a constant signal will do.
        auto source = signalstore::MakeStore(n, [](int64_t) { return TStereoFrame{0.25f, -0.25f}; }, 0);
        auto target = EmptyStore();
        int32_t written = 0;
        ASSERT_TRUE(ResampleForSpeed(*source, n, true, from, to, *target, written, nullptr));
        EXPECT_EQ(written, int32_t(std::lrint(n * c.lengthFactor)));
    }
}

TEST(PreProcessSpeed, PercentagesOfZeroNegativeOrHugeAreRefused)
{
    // Item 0 is used because there the percentage sets the ratio. The largest value still fits a
    // 32-bit int, but doubling it would not.
    for (int percentX100 : {0, -10000, 1999, 50001, 2000000000}) {
        int32_t from = 7, to = 7;
        EXPECT_FALSE(PreProcessSpeedRatio(0, percentX100, from, to)) << percentX100;
    }
}

TEST(PreProcessSpeed, ACancelStopsTheRunAndSaysSo)
{
    const int32_t n = 300000;
    auto source = signalstore::MakeStore(n, [](int64_t) { return TStereoFrame{0.1f, 0.2f}; }, 0);
    auto target = EmptyStore();
    int32_t from = 0, to = 0, written = 0;
    ASSERT_TRUE(PreProcessSpeedRatio(8, 10000, from, to));
    // Cancel is assigned on every call, so it stays false until a progress of 20 or more is
    // reported. The test therefore also needs such a report to arrive before the end; what has
    // been written to the target by then is not checked.
    EXPECT_FALSE(ResampleForSpeed(*source, n, true, from, to, *target, written,
                                  [](int Percent, bool &Cancel) { Cancel = Percent >= 20; }));
}

TEST(PreProcessScale, ANegativeLargestPeakReachesTheTargetWithoutClipping)
{
    // A 1 kHz tone of 0.3 shifted down by 0.2: from -0.5 to +0.1.
    const std::vector<TStereoFrame> made =
        Sox(44100, 1.0, {QStringLiteral("sine"), QStringLiteral("1000")},
            {QStringLiteral("vol"), QStringLiteral("0.3"), QStringLiteral("dcshift"), QStringLiteral("-0.2")});
    const int32_t n = int32_t(made.size());
    float low = 0, high = 0;
    for (const TStereoFrame &f : made) {
        low = std::min({low, f.Left, f.Right});
        high = std::max({high, f.Left, f.Right});
    }
    // These two checks guard the material itself: with a low near -0.5 and a high near 0.1, a
    // scaling that looked only at positive samples would choose a gain of 9 and drive the low to
    // -4.5.
    ASSERT_LT(-low, 0.51f);
    ASSERT_GT(-low, 2 * high) << "the material's largest excursion is negative";
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        // ScaleToPeak changes the store in place, so each pass needs a new one made from the
        // untouched frames.
        auto store = StoreOf(made);
        ASSERT_TRUE(ScaleToPeak(*store, n, stereo, 90, nullptr));
        float lowAfter = 0, highAfter = 0;
        for (const TStereoFrame &f : Read(*store, n)) {
            // In mono the left side stands in for the right, whose equality is checked separately
            // below.
            lowAfter = std::min({lowAfter, f.Left, stereo ? f.Right : f.Left});
            highAfter = std::max({highAfter, f.Left, stereo ? f.Right : f.Left});
            if (!stereo) {
                ASSERT_EQ(f.Right, f.Left);
            }
        }
        EXPECT_NEAR(lowAfter, -0.9f, 1e-4);
        // One gain applies to both directions: 0.9 / 0.5 = 1.8, which takes the high from 0.1 to
        // about 0.18.
        EXPECT_NEAR(highAfter, high * 0.9f / -low, 1e-4);
        EXPECT_LE(std::max(-lowAfter, highAfter), 1.0f);
    }
}

TEST(PreProcessScale, SilenceStaysSilentAndProgressCoversBothPasses)
{
    const int32_t n = 200000;
    auto store = signalstore::MakeStore(n, [](int64_t) { return TStereoFrame{0.0f, 0.0f}; }, 0);
    std::vector<int> seen;
    ASSERT_TRUE(ScaleToPeak(*store, n, true, 90, [&](int Percent, bool &) { seen.push_back(Percent); }));
    // A gain worked out as target / peak would be infinite here, and infinity times zero is NaN,
    // which fails this comparison.
    for (const TStereoFrame &f : Read(*store, n))
        ASSERT_TRUE(f.Left == 0.0f && f.Right == 0.0f);
    ASSERT_FALSE(seen.empty());
    // Repeated percentages are allowed, falling ones are not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    // Values on both sides of 50 are required, so a run that reports only in one of its halves
    // fails.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 50; }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int p) { return p >= 50 && p < 100; }));
}

TEST(PreProcessSettings, TheKeysGoAndComeBackAndANegativeTargetWritesNoScaling)
{
    klstest::TempFolder folder;
    TIniFile ini(folder.file(QStringLiteral("k.ini")));
    TWavEditorPreProcessSettings s;
    // Nothing has been saved yet, so this load shows the defaults.
    LoadPreProcessSettings(ini, QStringLiteral("EditorPreProcess"), s);
    EXPECT_EQ(s.iRIAAvolume, -15);
    EXPECT_EQ(s.ResamplePercentX100, 10000);
    EXPECT_EQ(s.AutoScalePercent, 90);
    s.iRIAA = true;
    s.ResampleIndex = 8;
    s.EqualizationType = 3;
    s.AutoScale = true;
    s.AutoScalePercent = 75;
    SavePreProcessSettings(ini, QStringLiteral("EditorPreProcess"), s);
    // A fresh object makes sure the values come from the ini and are not left over from s.
    TWavEditorPreProcessSettings back;
    LoadPreProcessSettings(ini, QStringLiteral("EditorPreProcess"), back);
    EXPECT_TRUE(back.iRIAA);
    EXPECT_EQ(back.ResampleIndex, 8);
    EXPECT_EQ(back.EqualizationType, 3);
    EXPECT_TRUE(back.AutoScale);
    EXPECT_EQ(back.AutoScalePercent, 75);

    // AutoScale is still true in s, yet neither scaling key may be written. The save goes to
    // another section because EditorPreProcess already holds both keys from the save above.
    s.AutoScalePercent = -1;
    SavePreProcessSettings(ini, QStringLiteral("Template"), s);
    // This key proves that the section was written at all; without it the two absences below would
    // mean nothing.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Template"), QStringLiteral("iRIAA")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Template"), QStringLiteral("AutoScale")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Template"), QStringLiteral("AutoScalePercent")));
}

// Sections the earlier build wrote (the editor's, with the scaling keys, and
// a template's without them): read and written again into a new file, each
// comes back byte for byte.
TEST(PreProcessSettings, StoredSectionsComeBackByteForByte)
{
    klstest::TempFolder folder;
    // The comparison covers key names, their order, the 0 and 1 spelling of flags and the line
    // ends, so a change to any of these in the save breaks this test.
    const QByteArray sections[] = {
        "[EditorPreProcess]\niRIAA=1\niRIAAvolume=-12\nResample=1\nResampleIndex=7\nResamplePercentX100=9850\n"
        "Equalization=1\nEqualizationType=2\nEqualizationVolume=-20\nEqualizationRumbleFilter=1\nAutoScale=1\n"
        "AutoScalePercent=85\n",
        "[EditorPreProcess]\niRIAA=0\niRIAAvolume=-15\nResample=0\nResampleIndex=0\nResamplePercentX100=10000\n"
        "Equalization=0\nEqualizationType=0\nEqualizationVolume=-15\nEqualizationRumbleFilter=0\n"
        "AutoScale=0\nAutoScalePercent=-1\n",
    };
    for (const QByteArray &stored : sections) {
        const QString in = folder.file(QStringLiteral("in.ini"));
        const QString out = folder.file(QStringLiteral("out.ini"));
        // Both rounds use the same file names. Scaling keys left from the first round could
        // otherwise turn up in the second, where they must be missing.
        QFile::remove(out);
        {
            // The inner block closes the file, which flushes it, before the ini object opens it.
            QFile f(in);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(stored);
        }
        TIniFile read(in);
        TWavEditorPreProcessSettings s;
        LoadPreProcessSettings(read, QStringLiteral("EditorPreProcess"), s);
        TIniFile written(out);
        SavePreProcessSettings(written, QStringLiteral("EditorPreProcess"), s);
        // The file is read back while this object still exists, so the keys must be on disk now
        // and not only after its destructor.
        written.UpdateFile();
        // The scaling keys stand last, so cutting at the first of them removes both. This happens
        // for the second section, with -1; the first, with 85, must match whole.
        QByteArray expected = stored;
        // A negative target writes no scaling keys.
        if (s.AutoScalePercent < 0)
            expected = expected.left(expected.indexOf("AutoScale="));
        EXPECT_EQ(klstest::readAll(out).toStdString(), expected.toStdString());
    }
}

// Values that are no numbers keep their defaults; the other keys are read.
TEST(PreProcessSettings, MalformedValuesKeepTheirDefaults)
{
    klstest::TempFolder folder;
    const QString in = folder.file(QStringLiteral("in.ini"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Bad and good values alternate, so the test also shows that a malformed one does not stop
        // the reading of the keys after it.
        f.write("[P]\niRIAA=maybe\niRIAAvolume=-6\nResampleIndex=three\nEqualization=1\nAutoScalePercent=%\n");
    }
    TIniFile ini(in);
    TWavEditorPreProcessSettings s;
    // Set beforehand because a load that merely skipped the bad value would leave true standing,
    // while the check below asks for the default.
    s.iRIAA = true;
    LoadPreProcessSettings(ini, QStringLiteral("P"), s);
    // Taking the defaults from a new object ties the load's fallback values to the struct's own
    // initial ones.
    const TWavEditorPreProcessSettings d;
    EXPECT_EQ(s.iRIAA, d.iRIAA);
    EXPECT_EQ(s.iRIAAvolume, -6);
    EXPECT_EQ(s.ResampleIndex, d.ResampleIndex);
    EXPECT_TRUE(s.Equalization);
    EXPECT_EQ(s.AutoScalePercent, d.AutoScalePercent);
}

} // namespace
