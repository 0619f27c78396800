// The dynamics processor's window and its offline filter: a curve drawn
// with the mouse gives its gain on a stepped tone run over a document;
// settings from the program ini (bad values among them); the level bar and
// the real-time run through the window; and its picture.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/dynamics/DynamicProcessorDialog.h"
#include "filters/forms/dynamics/KlsFilterDynamic.h"

#include "EffectWindowSupport.h"
#include "RestorationFormSupport.h"

#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace restorationtest;

namespace {

class DynamicWindow : public doctest::DocTest {
protected:
    doctest::SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

void Mouse(QWidget *W, QEvent::Type Type, QPoint At)
{
    QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &e);
}

// Steps of a second of a sox 1 kHz sine at each peak level in dB (the
// processor follows a tone's peaks).
std::vector<TStereoFrame> SteppedTone(const std::vector<double> &Db)
{
    std::vector<TStereoFrame> v;
    for (double db : Db) {
        const std::vector<TStereoFrame> step = tonetest::SoxWave("sine", 1000, std::pow(10.0, db / 20), 1.0);
        v.insert(v.end(), step.begin(), step.end());
    }
    return v;
}

TEST_F(DynamicWindow, ACurveDrawnInTheWindowGivesItsGain)
{
    TSettings settings;
    TKlsDynamicFilterForm filter;
    // The plot of the 125-pixel box is 100 x 100 from (20, 5): point 5
    // (40 dB in and out) sits at pixel (76, 49). Drawing on the curve of none
    // makes it the user's; the point is dragged down to pixel (76, 61), that
    // is 39.6 dB in, 50.4 dB out.
    effecttest::InTheWindow<TDynamicProcessorForm>(&filter, [](TDynamicProcessorForm &w) {
        w.coBoxMode->setCurrentIndex(0);
        Mouse(w.PaintBox, QEvent::MouseButtonPress, {76, 49});
        Mouse(w.PaintBox, QEvent::MouseMove, {76, 61});
        Mouse(w.PaintBox, QEvent::MouseButtonRelease, {76, 61});
        EXPECT_EQ(w.coBoxMode->currentIndex(), TDynamicCurve::UserDefined);
        w.SettingsPanel->BtnCfgOk->Click();
    });
    ASSERT_TRUE(filter.Configure());
    EXPECT_TRUE(IniKeys().join(' ').contains("Index=1")) << IniKeys().join(' ').toStdString();

    // The profile keeps whole dB: point 5 runs at (40, 50), so from 40 to
    // 50 dB in the output stays 50 dB down, and at 20 dB the curve is still
    // the identity. The gain of each step by hand:
    const std::vector<double> levels = {-48, -45, -42, -20};
    const std::vector<double> gains = {-2, -5, -8, 0};
    const std::vector<TStereoFrame> in = SteppedTone(levels);
    ASSERT_EQ(in.size(), 4u * 44100);
    TDoc doc(in);
    Bind(filter, doc, 0, int32_t(in.size()) - 1);
    ASSERT_TRUE(filter.Process());
    const std::vector<TStereoFrame> out = doc.Content();
    for (size_t k = 0; k < levels.size(); ++k) {
        SCOPED_TRACE(levels[k]);
        // The last 0.25 s of each step, after the level settled.
        const size_t first = k * 44100 + 33075, last = (k + 1) * 44100;
        const double gain = 20 * std::log10(effecttest::Rms(out, first, last) / effecttest::Rms(in, first, last));
        EXPECT_NEAR(gain, gains[k], 0.5);
        EXPECT_NEAR(effecttest::Rms(out, first, last, true), effecttest::Rms(out, first, last), 1e-7);
    }
}

// Dragging a point towards its neighbour stops a whole dB before it: point
// 5 (40 dB, pixel 76) dragged to pixel 65 (49.5 dB in) stays at 49 dB, so
// the saved curve never holds it equal to point 6 (50 dB); dragged the other
// way (pixel 86, 30.6 dB) it stays 1 dB above point 4 (30 dB).
TEST_F(DynamicWindow, ADraggedPointKeepsADecibelFromItsNeighbours)
{
    for (const auto &[x, in] : {std::pair{65, 49}, std::pair{86, 31}}) {
        SCOPED_TRACE(x);
        TSettings settings;
        TKlsDynamicFilterForm filter;
        effecttest::InTheWindow<TDynamicProcessorForm>(&filter, [x = x](TDynamicProcessorForm &w) {
            w.coBoxMode->setCurrentIndex(0);
            Mouse(w.PaintBox, QEvent::MouseButtonPress, {76, 49});
            Mouse(w.PaintBox, QEvent::MouseMove, {x, 49});
            Mouse(w.PaintBox, QEvent::MouseButtonRelease, {x, 49});
            w.SettingsPanel->BtnCfgOk->Click();
        });
        ASSERT_TRUE(filter.Configure());
        const QString keys = IniKeys().join(' ') + QLatin1Char(' ');
        EXPECT_TRUE(keys.contains(QStringLiteral(" Inp05=%1 Inp06=50 ").arg(in))) << keys.toStdString();
        EXPECT_TRUE(keys.contains(QStringLiteral(" Inp04=30 "))) << keys.toStdString();
    }
}

TEST_F(DynamicWindow, SettingsFromTheIni)
{
    struct Case {
        const char *name;
        const char *ini;
        int attack, hold, decay, index;
        float out5; // point 5's output attenuation
    } cases[] = {
        {"no section", "", 5, 10, 100, 4, float((std::exp(40 / 30.0) - 1) * 4.3 + 8)},
        {"user points", "[DynamicCompressor]\nAttack=20\nSustain=30\nDecay=500\nIndex=1\nInp05=41\nOut05=66\n", 20, 30,
         500, 1, 66},
        {"out of range", "[DynamicCompressor]\nAttack=0\nSustain=1000\nDecay=99999\nIndex=1\nOut05=200\n", 1, 100, 1000,
         1, 90},
        {"unknown curve", "[DynamicCompressor]\nIndex=42\n", 5, 10, 100, 9, 10},
        {"no numbers", "[DynamicCompressor]\nAttack=fast\nDecay=\nIndex=x\n", 5, 10, 100, 4,
         float((std::exp(40 / 30.0) - 1) * 4.3 + 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings(c.ini);
        TDynamicProcessorForm w;
        EXPECT_EQ(w.sedAttackTime->Value(), c.attack);
        EXPECT_EQ(w.sedHoldTime->Value(), c.hold);
        EXPECT_EQ(w.sedDecayTime->Value(), c.decay);
        EXPECT_EQ(w.coBoxMode->currentIndex(), c.index);
        EXPECT_NEAR(w.Dynamics().Settings().Curve.Out[4], c.out5, 1e-4);
        // The look-ahead is the attack in frames.
        EXPECT_EQ(w.GetSampleDelay(), int(std::lrint(c.attack * 44.1)));
    }
}

// The window in the effects rack: what the processor gives run alone, and
// the level bar following the input.
TEST_F(DynamicWindow, RunsInRealTimeAndShowsTheLevel)
{
    TSettings settings("[DynamicCompressor]\nIndex=7\nAttack=3\n");
    const std::vector<TStereoFrame> in = SteppedTone({-30, -6});
    TDynamicProcessorForm w;
    w.show();
    w.SetFrequency(44100);
    w.SetStereo(true);
    w.ResetState();
    EXPECT_EQ(w.DisplayedLevel(), 90);
    TDynamicProcessor alone;
    alone.SetCurveIndex(7);
    alone.SetAttackTime(3);
    alone.SetHoldTime(10);
    alone.SetDecayTime(100);
    std::vector<TStereoFrame> a = in, b = in;
    for (size_t i = 0; i < a.size(); i += 512)
        w.ProcessStereo(a.data() + i, int(std::min<size_t>(512, a.size() - i)));
    alone.ProcessStereo(b.data(), int(b.size()));
    EXPECT_TRUE(doctest::SameFrames(a, b));
    EXPECT_EQ(w.DisplayedLevel(), 6);
    w.hide();
}

TEST_F(DynamicWindow, Picture)
{
    TSettings settings("[DynamicCompressor]\nIndex=6\n");
    effecttest::GermanPicture<TDynamicProcessorForm>(QStringLiteral("dynamics-window.png"));
}

} // namespace

namespace {

// Under the curve of none the gain is 1: a run gives back the selection as
// it was, so the look-ahead was taken back to the frame, up to a range
// whose length and latency fill whole blocks.
TEST_F(DynamicWindow, TheRunTakesTheLookAheadBack)
{
    TSettings settings("[DynamicCompressor]\nIndex=0\nAttack=5\n");
    const std::vector<TStereoFrame> in = tonetest::SoxSines({220, 3500}, 0.4, 1);
    TDoc doc(in);
    TKlsDynamicFilterForm filter;
    const int delay = 220; // 5 ms at 44100 Hz, 220.5 rounded to even
    Bind(filter, doc, 1000, 1000 + 3 * 1024 - delay - 1);
    ASSERT_TRUE(filter.Process());
    const std::vector<TStereoFrame> out = doc.Content();
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_NEAR(out[i].Left, in[i].Left, 1e-5) << i;
        ASSERT_NEAR(out[i].Right, in[i].Right, 1e-5) << i;
    }
}

} // namespace

namespace {

// A mono document: the left channel drives the gain and both channels
// come out alike, as a stereo document with that channel twice does.
TEST_F(DynamicWindow, AMonoDocumentRunsOnItsLeftChannel)
{
    TSettings settings("[DynamicCompressor]\nIndex=9\n");
    std::vector<TStereoFrame> in = tonetest::SoxSine(1000, 1.0, 1);
    std::vector<TStereoFrame> out[2];
    for (bool stereo : {false, true}) {
        std::vector<TStereoFrame> doubled = in;
        for (TStereoFrame &f : doubled)
            f.Right = stereo ? f.Left : 0.25f;
        TDoc doc(doubled, stereo);
        TKlsDynamicFilterForm filter;
        filter.SetStereo(stereo);
        Bind(filter, doc, 0, int32_t(in.size()) - 1);
        ASSERT_TRUE(filter.Process());
        out[stereo] = doc.Content();
    }
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(out[0][i].Right, out[0][i].Left) << i;
        ASSERT_EQ(out[0][i].Left, out[1][i].Left) << i;
    }
    // "Automatic -10 dB": a loud tone settles with its peaks about 10 dB
    // below full scale (the level follows a sampled tone a little under its
    // peaks).
    float peak = 0;
    for (size_t i = 22050; i < in.size(); ++i)
        peak = std::max(peak, std::fabs(out[0][i].Left));
    EXPECT_NEAR(20 * std::log10(peak), -10.0, 1.5);
}

} // namespace
