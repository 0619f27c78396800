// The oscilloscope's trigger, span and trace from known tones, measured in the image.

#include "DisplaySignals.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsOscilloscope.h"
#include "displays/core/OscilloscopeTrace.h"
#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace displaytest;

namespace {


TEST(OscilloscopeTrace, SpanAndBufferFollowRateAndTimeBase)
{
    TOscilloscopeTrace t;
    EXPECT_EQ(t.SpanFrames(), 2205);
    // The buffer is one and a half spans, taken from the span already rounded: 2205 gives 3307.5
    // and so 3308, while 220 gives 330, where 220.5 would have given 331.
    EXPECT_EQ(t.BufferFrames(), 3308);
    EXPECT_EQ(t.SpanMs(), 50);
    t.SetTimePosition(3); // 5 ms: 220.5 frames, halves to even
    EXPECT_EQ(t.SpanFrames(), 220);
    EXPECT_EQ(t.BufferFrames(), 330);
    t.SetTimePosition(1);
    t.SetSampleRate(48000);
    // Both settings count: position 1 is 1 ms, which is 48 frames at 48000 Hz.
    EXPECT_EQ(t.SpanFrames(), 48);
    EXPECT_EQ(t.BufferFrames(), 72);
}

TEST(OscilloscopeTrace, DivisionLabels)
{
    // The label is D * Base / N in ms, without a needless decimal: 3 * 20 / 4 is "15 ms" and 1 * 2
    // / 4 is "0.5 ms".
    const struct {
        int D, N, Base;
        const char *Text;
    } cases[] = {{1, 4, 2, "0.5 ms"}, {5, 5, 50, "50 ms"}, {1, 5, 1, "0.2 ms"}, {3, 4, 20, "15 ms"}, {2, 5, 5, "2 ms"}};
    for (const auto &c : cases)
        EXPECT_EQ(TOscilloscopeTrace::DivisionLabel(c.D, c.N, c.Base), QString::fromLatin1(c.Text));
}

TEST(OscilloscopeTrace, TriggerFindsTheRisingLevel)
{
    // 441 Hz at 44100 Hz: 100 frames a period; offsets worked out by hand
    // from sin(2 pi (n + start) / 100).
    const struct {
        const char *Name;
        double StartDeg;
        // The signal must first fall to minus the level and then rise above the level. With a
        // negative level both can hold in the same frame, as at 17, where the tone is at 0.48.
        // Level 0 waits for neither and takes frame 0.
        double Level;
        bool Shown;
        int Offset;
    } cases[] = {
        {"1 %, from zero: after the first dip, frame 101", 0, 0.01, true, 101},
        {"50 %, from the top: below -50 % at 34, above 50 % at 84", 90, 0.5, true, 84},
        {"-50 %, from the top: at or below 50 % at 17, already above -50 %", 90, -0.5, true, 17},
        {"level 0: from the first frame", 90, 0.0, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs a new trace, because a block without a trigger would leave the offset of
        // the case before.
        TOscilloscopeTrace t;
        t.SetTimePosition(3);
        t.TriggerLevel = c.Level;
        // The 330 frames exceed the span of 220 by 110, more than one period of 100. Even from
        // offset 101 a whole span fits, ending at frame 321.
        const auto frames = Tone(t.BufferFrames(), 441, 44100, 1, 1, 0, c.StartDeg);
        EXPECT_EQ(t.Accept(frames.data(), int(frames.size()), true), c.Shown);
        EXPECT_EQ(t.TriggerOffset(), c.Offset);
    }
}

TEST(OscilloscopeTrace, NoTriggerKeepsTheOldTrace)
{
    TOscilloscopeTrace t;
    t.SetTimePosition(3);
    const auto tone = Tone(t.BufferFrames(), 441, 44100, 1, 1);
    ASSERT_TRUE(t.Accept(tone.data(), int(tone.size()), true));
    QImage before(440, 200, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is used again.
        QPainter p(&before);
        t.DrawTrace(p, 440, 200, false, true, 0);
    }
    // A quiet signal that never reaches 1 %.
    const auto quiet = Tone(t.BufferFrames(), 441, 44100, 0.005f, 0.005f);
    EXPECT_FALSE(t.Accept(quiet.data(), int(quiet.size()), true));
    // The refused block changes nothing: 101 is still the offset of the loud tone at the default
    // level.
    EXPECT_EQ(t.TriggerOffset(), 101);
    QImage after(440, 200, QImage::Format_RGB32);
    {
        QPainter p(&after);
        t.DrawTrace(p, 440, 200, false, true, 0);
    }
    EXPECT_EQ(before, after);
    // Without trigger (a document at the cursor) it is shown from its first frame.
    EXPECT_TRUE(t.Accept(quiet.data(), int(quiet.size()), false));
    EXPECT_EQ(t.TriggerOffset(), 0);
}

TEST(OscilloscopeTrace, TraceStartsAtTheTriggerAndRepeatsWithThePeriod)
{
    TOscilloscopeTrace t;
    t.SetTimePosition(3); // 220 frames across 440 pixels: 2 pixels a frame
    const auto tone = Tone(t.BufferFrames(), 441, 44100, 1, 1);
    ASSERT_TRUE(t.Accept(tone.data(), int(tone.size()), true));
    QImage img(440, 200, QImage::Format_RGB32);
    {
        QPainter p(&img);
        t.DrawTrace(p, 440, 200, false, true, 0);
    }
    img.save(klstest::artifactsFolder() + "oscilloscope-trace-441Hz.png");
    // Rows of the trace in one column (top first).
    auto rows = [&](int x) {
        std::vector<int> r;
        for (int y = 0; y < img.height(); ++y)
            if (Has(img, x, y, Aqua))
                r.push_back(y);
        return r;
    };
    // The left edge starts just above the middle line (h = 100), rising:
    // its first point is frame 101, sin(2 pi 0.01) = 0.063, row 94.
    const auto first = rows(0);
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first.back(), 94, 1);
    ASSERT_FALSE(rows(10).empty());
    // Column 10 is five frames later, where the sine has risen from 0.06 to 0.37, so even its
    // lowest row must lie higher.
    EXPECT_LT(rows(10).back(), first.back());
    // Crests (row 0) a quarter period in (frame 125, column 48), then one
    // period (200 pixels) later: the middles of the runs of crest columns.
    std::vector<double> crests;
    // The loop goes one column past the image, where on is false, to close a run of crest columns
    // that touches the right edge. The test of x comes first, so that no pixel outside is read.
    for (int x = 0, start = -1; x <= img.width(); ++x) {
        const bool on = x < img.width() && Has(img, x, 0, Aqua);
        if (on && start < 0)
            start = x;
        if (!on && start >= 0) {
            // A run from 46 to 50 is noticed at x = 51 and gives (46 + 51 - 1) / 2 = 48. Dividing
            // by 2.0 keeps the half column of a run of even length.
            crests.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    // Crests are due at columns 48 and 248; the third, at 448, would lie outside the 440 pixels.
    ASSERT_GE(crests.size(), 2u);
    const double c1 = crests[0], c2 = crests[1];
    EXPECT_NEAR(c1, 48, 2);
    EXPECT_NEAR(c2 - c1, 200, 2);
}

TEST(OscilloscopeWindow, ReadsTheDeviceOncePerSpanAndShowsTheTone)
{
    TOscilloscopeDisplayForm w;
    w.resize(500, 200);
    w.show();
    QApplication::processEvents();
    w.cbBlack->setChecked(true);
    w.TimeUpDown->setValue(6);
    // The times in the table below hold only for a span of 50 ms, so the test stops here if
    // position 6 gives another.
    ASSERT_EQ(w.Trace().SpanMs(), 50);
    TScriptedDevice dev;
    dev.Live = Tone(3308, 441, 44100, 0.8f, 0.8f);
    // A read is due when a full 50 ms have passed: none at 49, one at 50, none more at 99, the
    // second at 100. Each asks for the whole buffer of 3308 frames, not just the 2205 shown.
    const struct {
        int64_t Ms;
        int Reads;
    } steps[] = {{20, 0}, {49, 0}, {50, 1}, {99, 1}, {100, 2}};
    for (const auto &s : steps) {
        dev.SetTimeMs(s.Ms);
        w.FeedFromDevice(&dev);
        EXPECT_EQ(dev.LiveReads, s.Reads) << "at " << s.Ms << " ms";
    }
    EXPECT_EQ(dev.LastCount, 3308);
    EXPECT_FALSE(BoundsOf(w.OscilloscopePaintBox->Bitmap, Aqua).isNull());

    // The control counts in tenths, so 25 is a gain of 2.5.
    w.GainUpDown->setValue(25);
    EXPECT_EQ(w.GainPanel->text(), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(w.Trace().Gain, 2.5);
}

TEST(OscilloscopeWindow, RenderingsForPeople)
{
    // English comes last, so the program is left in that language when the loop ends.
    const struct {
        const char *File;
        bool Black;
        int Language; // 0 German
    } shots[] = {{"oscilloscope-black-german", true, 0}, {"oscilloscope-white-english", false, 1}};
    for (const auto &s : shots) {
        SetProgramLanguage(s.Language);
        TOscilloscopeDisplayForm w;
        w.resize(410, 150); // the docked default
        w.show();
        QApplication::processEvents();
        w.cbBlack->setChecked(s.Black);
        w.GainUpDown->setValue(10);
        w.CfgPanel->show();
        // The panel has just been shown; its layout must be settled before the picture is taken
        // and the widths are compared.
        QApplication::processEvents();
        const auto tone = Tone(3308, 441, 44100, 0.5f, 0.7f);
        // FeedFrames is given one less than the number of frames, 3307 for 3308, whereas Accept
        // above takes the full number.
        w.FeedFrames(tone.data(), int(tone.size()) - 1);
        w.grab().save(klstest::artifactsFolder() + s.File + ".png");
        // The trace colour depends on the background, so the search has to follow the mode: aqua
        // on black, blue on white.
        EXPECT_FALSE(BoundsOf(w.OscilloscopePaintBox->Bitmap, s.Black ? Aqua : QColor(0, 0, 255)).isNull());
        // Every caption fits its place.
        for (const QLabel *l : w.CfgPanel->findChildren<QLabel *>())
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        EXPECT_GE(w.cbBlack->width(), w.cbBlack->sizeHint().width());
    }
}

} // namespace
