// The time-stretch functions over Rubber Band: a tone's pitch and the
// stream's length measured from the output, and refused settings.
#include "platform/rubberband/RubberBandWrap.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Passed as the user pointer, so the read position lives here and each case starts again at sample
// 0.
struct Source {
    std::vector<float> In;
    size_t Pos = 0;
};

// Gives fewer than Frames samples when the input runs short, and 0 on every call after that, which
// is how the stretcher learns of the end.
long ReadSource(float *Data, long Frames, void *UserData)
{
    auto *s = static_cast<Source *>(UserData);
    long n = 0;
    for (; n < Frames && s->Pos < s->In.size(); ++n)
        Data[n] = s->In[s->Pos++];
    return n;
}

// Rising zero crossings over the span, in Hz.
double Frequency(const float *X, size_t Count, double Rate)
{
    double first = -1, last = -1;
    long n = 0;
    for (size_t i = 1; i < Count; ++i)
        if (X[i - 1] < 0.0f && X[i] >= 0.0f) {
            // Interpolates between the two samples: -0.25 then 0.75 puts the crossing 0.25 past i
            // - 1. The signs differ, so the divisor is never zero.
            const double t = double(i - 1) + double(X[i - 1]) / double(X[i - 1] - X[i]);
            if (first < 0)
                first = t;
            last = t;
            ++n;
        }
    // n crossings enclose n - 1 periods: 5 crossings spread over 400 samples at 44100 Hz give 4 *
    // 44100 / 400 = 441 Hz.
    return n > 1 ? (n - 1) * Rate / (last - first) : 0.0;
}

TEST(RubberBandWrap, PitchAndLengthFollowTheirFactors)
{
    struct Case {
        double pitch, time;
        long quality;
    } cases[] = {
        {std::pow(2.0, 3.0 / 12.0), 1.0, 300}, {std::pow(2.0, 3.0 / 12.0), 1.0, 302}, {1.0, 1.25, 300},
        {1.0, 0.8, 300},                       {0.75, 1.5, 301},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.time << " " << c.quality);
        Source src;
        // Five seconds, so that even the 0.8 case leaves about 176400 frames, more than the 132300
        // needed below.
        src.In = dsptest::Sine(5 * 44100, 440.0, 44100.0, 0.5);
        void *h = wrapRubberBandCreate(200, c.quality, 1, 44100.0f, ReadSource);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(wrapRubberBandSetProperty(kRubberBandPropertyTimeFactor, c.time, h), 0);
        EXPECT_EQ(wrapRubberBandSetProperty(kRubberBandPropertyPitchFactor, c.pitch, h), 0);
        EXPECT_GT(wrapRubberBandGetInputBufferSizeInFrames(h), 0);
        std::vector<float> out, block(8192);
        // The last block may be short, so just the n frames delivered are kept.
        for (long n; (n = wrapRubberBandProcess(block.data(), 8192, &src, h)) > 0;)
            out.insert(out.end(), block.begin(), block.begin() + n);
        wrapRubberBandDestroy(h);
        EXPECT_NEAR(double(out.size()), src.In.size() * c.time, src.In.size() * c.time * 0.01);
        ASSERT_GT(out.size(), size_t(3 * 44100));
        // Measures seconds two and three, away from both ends. The time factor must not move the
        // pitch: three semitones up give 523.25 Hz, while 1.25 times the length stays at 440.
        EXPECT_NEAR(Frequency(out.data() + 44100, 2 * 44100, 44100.0), 440.0 * c.pitch, 1.0);
        // The first output is the input's first: no start-up silence.
        EXPECT_GT(dsptest::Rms(out.data(), 2000), 0.2);
    }
}

TEST(RubberBandWrap, BadSettingsAreRefused)
{
    for (long channels : {0L, 3L})
        EXPECT_EQ(wrapRubberBandCreate(200, 300, channels, 44100.0f, ReadSource), nullptr) << channels;
    EXPECT_EQ(wrapRubberBandCreate(200, 300, 1, 0.0f, ReadSource), nullptr);
    EXPECT_EQ(wrapRubberBandCreate(200, 300, 1, 44100.0f, nullptr), nullptr);
    void *h = wrapRubberBandCreate(200, 300, 1, 44100.0f, ReadSource);
    ASSERT_NE(h, nullptr);
    // NaN compares false with every bound, so it needs a case of its own.
    for (double v : {0.0, -1.0, 100.0, double(NAN)})
        EXPECT_EQ(wrapRubberBandSetProperty(kRubberBandPropertyPitchFactor, v, h), -1) << v;
    EXPECT_EQ(wrapRubberBandSetProperty(7, 1.0, h), -1);
    EXPECT_EQ(wrapRubberBandSetProperty(kRubberBandPropertyPitchFactor, 1.0, nullptr), -1);
    float out[16];
    // A null handle yields 0, the same value that ends a caller's read loop.
    EXPECT_EQ(wrapRubberBandProcess(out, 16, nullptr, nullptr), 0);
    wrapRubberBandDestroy(h);
    wrapRubberBandDestroy(nullptr);
}

} // namespace
