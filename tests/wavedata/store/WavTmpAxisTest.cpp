#include "wavedata/core/store/WavTmpAxis.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(WavTmpAxis, TimeLabels)
{
    struct Case {
        int64_t ms;
        bool millis;
        double startTime;
        const char *text;
    } cases[] = {
        {0, false, 0, "00:00"},
        {61234, true, 0, "01:01.234"},
        {3723004, false, 0, "62:03"},          // no hour field: the minutes go on
        {360000000, true, 0, "6000:00.000"},   // never cut
        {3723004, true, 0.5, "01:02:03.004"},  // a start time brings the hours
        {45296789, false, 0.25, "12:34:56"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatTimeLabel(c.ms, c.millis, c.startTime), QString::fromLatin1(c.text)) << c.ms;
    EXPECT_EQ(TimeOfDayMs(0.5), 43200000);
    EXPECT_EQ(TimeOfDayMs(45000.75), 64800000);
    EXPECT_EQ(TimeOfDayMs(0), 0);
}

// Label widths as a font would give them: 75 pixels for "00:00.000", 45 for
// "00:00", plus the 5 pixels of room, so wM = 80 and wS = 50.
int FixedWidth(const QString &Text)
{
    return Text.contains(QLatin1Char('.')) ? 75 : 45;
}

TEST(WavTmpAxis, TenSecondsOnEightHundredPixelsAreLabelledEverySecond)
{
    const TTimeTickList list = BuildTimeTicks(QRect(0, 0, 800, 20), 44100, 0, 0, 441000, FixedWidth);
    // No step below a second reaches 10,000 / (800 div 80) = 1,000 ms; 1,000 ms
    // is at least 10,000 / (800 div 50) = 625 ms.
    EXPECT_EQ(list.StepMs, 1000);
    std::vector<int> labelled, minor;
    for (size_t i = 1; i < list.Ticks.size(); ++i)
        (list.Ticks[i].Labelled ? labelled : minor).push_back(list.Ticks[i].X);
    ASSERT_EQ(labelled.size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(labelled[size_t(k)], 80 * (k + 1));
    // Five parts of 200 ms each: four minor ticks per second, 16 pixels apart.
    ASSERT_EQ(minor.size(), 40u);
    EXPECT_EQ(minor[0], 16);
    EXPECT_EQ(minor[3], 64);
    EXPECT_EQ(list.Ticks[0].Label, QStringLiteral("00:00"));
    EXPECT_EQ(list.Ticks[0].LabelX, 0 - 45 / 2); // centred on its tick like every label
    EXPECT_EQ(list.Ticks[3].Label, QString());
    EXPECT_EQ(list.Ticks[5].Label, QStringLiteral("00:01"));
    EXPECT_EQ(list.Ticks[5].LabelX, 80 - 45 / 2);
}

TEST(WavTmpAxis, StepChoiceAndItsLimits)
{
    struct Case {
        const char *what;
        int width;
        int32_t start, end;
        int labelWidth; // the same for both label kinds
        int step;       // 0: no ticks
        size_t ticks;
    } cases[] = {
        // A ruler narrower than one short label shows nothing.
        {"narrow", 40, 0, 441000, 45, 0, 0},
        // Ten frames: the finest step, one label with milliseconds.
        {"tiny", 800, 44100, 44110, 45, 1, 1},
        // 666 labels would fit: 20 ms steps need 2,000 ticks, 50 ms 1,000,
        // 100 ms 500; 200 ms steps need 201.
        {"crowded", 10000, 0, 441000, 10, 200, 201},
        // An hour on a small ruler: the last step, half hours.
        {"hour", 100, 0, 3600 * 44100, 45, 1800000, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TTimeTickList list = BuildTimeTicks(QRect(0, 0, c.width, 20), 44100, 0, c.start, c.end,
                                                  [&c](const QString &) { return c.labelWidth; });
        EXPECT_EQ(list.StepMs, c.step);
        EXPECT_EQ(list.Ticks.size(), c.ticks);
        EXPECT_LE(list.Ticks.size(), size_t(MaxTimeTicks));
    }
    const TTimeTickList tiny = BuildTimeTicks(QRect(10, 0, 800, 20), 44100, 0, 44100, 44110, FixedWidth);
    ASSERT_EQ(tiny.Ticks.size(), 1u);
    EXPECT_EQ(tiny.Ticks[0].X, 12);
    EXPECT_EQ(tiny.Ticks[0].Label, QStringLiteral("00:01.000"));
}

TEST(WavTmpAxis, TheFirstLabelStaysCentredOnItsTickLeftOfTheView)
{
    // The view starts 0.95 s in: the first tick (0 s) lies 76 pixels left of
    // the ruler; its label stays there, centred on it, as the next one is on
    // its tick 4 pixels in.
    const TTimeTickList list = BuildTimeTicks(QRect(0, 0, 800, 20), 44100, 0, 41895, 41895 + 441000, FixedWidth);
    ASSERT_EQ(list.StepMs, 1000);
    EXPECT_EQ(list.Ticks[0].X, -76);
    EXPECT_EQ(list.Ticks[0].Label, QStringLiteral("00:00"));
    EXPECT_EQ(list.Ticks[0].LabelX, -76 - 45 / 2);
    ASSERT_TRUE(list.Ticks[1].Labelled); // the minor ticks before the start are left out
    EXPECT_EQ(list.Ticks[1].X, 4);
    EXPECT_EQ(list.Ticks[1].Label, QStringLiteral("00:01"));
    EXPECT_EQ(list.Ticks[1].LabelX, 4 - 45 / 2);
}

TEST(WavTmpAxis, ClockTimeRulerStartsAtTheTimeOfDay)
{
    // Recording started at 12:00:00; the view is its second minute.
    const TTimeTickList list =
        BuildTimeTicks(QRect(0, 0, 600, 20), 44100, 45000.5, 60 * 44100, 120 * 44100,
                       [](const QString &t) { return int(t.size()) * 6; });
    ASSERT_FALSE(list.Ticks.empty());
    QStringList labels;
    for (const TTimeTick &t : list.Ticks)
        if (t.Labelled)
            labels << t.Label;
    EXPECT_EQ(labels.first(), QStringLiteral("12:01:00"));
    EXPECT_TRUE(labels.contains(QStringLiteral("12:02:00")));
}

TEST(WavTmpAxis, LevelScaleMarks)
{
    auto offsets = [](const std::vector<TLevelMark> &marks) {
        std::vector<std::pair<int, QString>> v;
        for (const TLevelMark &m : marks)
            if (m.Offset >= 0)
                v.emplace_back(m.Offset, m.Label);
        return v;
    };
    using V = std::vector<std::pair<int, QString>>;
    // dB: -12 dB (25 pixels) lies within 11 pixels of -9 dB (35) and is left out.
    EXPECT_EQ(offsets(LevelScaleMarks(100, true)),
              (V{{71, "-3dB"}, {50, "-6dB"}, {35, "-9dB"}, {10, "-20dB"}}));
    // A low scale keeps -3 dB always and what stands clear of it.
    EXPECT_EQ(offsets(LevelScaleMarks(30, true)), (V{{21, "-3dB"}, {8, "-12dB"}}));
    // Percent: 10 % would be 10 pixels apart, 20 % is the first step of 12 or more.
    EXPECT_EQ(offsets(LevelScaleMarks(100, false)),
              (V{{0, "0%"}, {20, "20%"}, {40, "40%"}, {60, "60%"}, {80, "80%"}}));
    EXPECT_EQ(offsets(LevelScaleMarks(30, false)), (V{{0, "0%"}, {15, "50%"}}));
    // Each mark but 0 % is drawn above and below the centre.
    EXPECT_EQ(LevelScaleMarks(100, false).size(), 9u);
    EXPECT_EQ(LevelScaleMarks(100, true).size(), 8u);
}

} // namespace
