// The echo's window and its offline filter: a delay set in the window comes
// out of a run over a document to the frame; settings from the program ini
// (bad values among them); the window in real time; the one-channel refusal;
// and its picture.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/effects/EchoProcessorDialog.h"
#include "filters/forms/effects/KlsFilterEcho.h"

#include "EffectWindowSupport.h"
#include "RestorationFormSupport.h"
#include "support/ScriptedDialogs.h"

#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/Clock.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace restorationtest;

namespace {

// Each test runs under a stepping clock of its own. FClock must stay declared before FUseClock,
// which is built from it and, since members are destroyed in reverse order, is gone before the
// clock it refers to.
class EchoWindow : public doctest::DocTest {
protected:
    doctest::SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// The lag (0..MaxLag) at which the burst's first BurstFrames frames match
// Residual best.
int BestLag(const std::vector<TStereoFrame> &Burst, const std::vector<TStereoFrame> &Residual, int BurstFrames,
            int MaxLag)
{
    // Takes the dot product of the burst with the residual at each lag, left channel only.
    // Residual must hold at least MaxLag + BurstFrames frames, as nothing here checks the index.
    int best = 0;
    // Starting below zero lets lag 0 win on a silent residual, where each sum is 0.
    double bestSum = -1;
    for (int lag = 0; lag <= MaxLag; ++lag) {
        double sum = 0;
        for (int i = 0; i < BurstFrames; ++i)
            sum += double(Burst[size_t(i)].Left) * Residual[size_t(i + lag)].Left;
        // The strict comparison keeps the smallest lag when sums tie.
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

TEST_F(EchoWindow, TheDelaySetInTheWindowComesOutToTheFrame)
{
    // The delays reach from 7 ms, shorter than the 10 ms burst so that echo and burst overlap, to
    // 999 ms, close to the 1000 ms the window allows.
    struct Case {
        int delayMs;
        int rate;
    } cases[] = {{123, 44100}, {999, 44100}, {7, 44100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delayMs);
        TSettings settings;
        constexpr int burst = 441;
        const std::vector<TStereoFrame> in = effecttest::Burst(burst, 1.5, false);
        ASSERT_FALSE(in.empty());
        TDoc doc(in);
        TKlsEchoFilterForm filter;
        // Queued before Configure(), because that call opens the window modally and the queued
        // action is what presses OK in it.
        effecttest::InTheWindow<TEchoProcessorForm>(&filter, [&](TEchoProcessorForm &w) {
            w.rbStereo->setChecked(true);
            w.DelayTrackBar1->SetPos(c.delayMs);
            // Without feedback there is a single echo, so the frames after it can be checked for
            // silence.
            w.FeedBackTrackBar1->SetPos(0);
            w.LVolumeTrackBar1->SetPos(-6);
            w.SettingsPanel->BtnCfgOk->Click();
        });
        ASSERT_TRUE(filter.Configure());
        EXPECT_TRUE(settings.ReadIni().contains("Delay1=" + QByteArray::number(c.delayMs)));
        Bind(filter, doc, 0, int32_t(in.size()) - 1);
        ASSERT_TRUE(filter.Process());
        const std::vector<TStereoFrame> out = doc.Content();
        // Taking the input away leaves the echo alone. At 7 ms this is essential: the echo starts
        // at frame 309, while the burst still sounds up to frame 440.
        std::vector<TStereoFrame> residual(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            residual[i] = {out[i].Left - in[i].Left, out[i].Right - in[i].Right};
        // 123 ms is 5424.3 frames and gives 5424; 999 ms is 44055.9 and gives 44056, which lies
        // within the 45000 lags searched.
        const int expected = int(std::lrint(c.delayMs * 44.1));
        EXPECT_EQ(BestLag(in, residual, burst, 45000), expected);
        // One echo, 6 dB down, on the left only (the right volume is -90 dB).
        const double level = 20 * std::log10(effecttest::Rms(residual, size_t(expected), size_t(expected + burst)) /
                                             effecttest::Rms(in, 0, burst));
        EXPECT_NEAR(level, -6.0, 0.05);
        EXPECT_LT(effecttest::Rms(residual, 0, residual.size(), true), 1e-4);
        EXPECT_LT(effecttest::Rms(residual, size_t(expected + burst), residual.size()), 1e-6) << "no feedback";
    }
}

TEST_F(EchoWindow, SettingsFromTheIni)
{
    // Numbers beyond a limit are clamped to it: 5000 ms becomes 1000, feedback 300 becomes 100,
    // and volumes 12 and -200 become 0 and -90. Text that is no number, or an empty value, gives
    // the same as a missing key. Mode differs: 7 selects rbStereo, but "x" gives the default
    // rbNormal.
    struct Case {
        const char *name;
        const char *ini;
        int delay1, feedback2, lvolume1, rvolume2;
        // A pointer to member lets the table name the expected radio button before any window
        // exists; it is applied to each case's own window below.
        QRadioButton *TEchoProcessorForm::*mode;
        bool minus6;
    } cases[] = {
        {"no section", "", 500, 50, -10, -10, &TEchoProcessorForm::rbNormal, false},
        {"all in range", "[EchoProcessor]\nMode=1\nDelay1=40\nFeedback2=0\nLVolume1=-90\nRVolume2=0\nMasterVolume=-6\n",
         40, 0, -90, 0, &TEchoProcessorForm::rbLink, true},
        {"out of range", "[EchoProcessor]\nMode=7\nDelay1=5000\nFeedback2=300\nLVolume1=12\nRVolume2=-200\n"
                         "MasterVolume=-3\n",
         1000, 100, 0, -90, &TEchoProcessorForm::rbStereo, false},
        {"no numbers", "[EchoProcessor]\nMode=x\nDelay1=\nFeedback2=half\nMasterVolume=loud\n", 500, 50, -10, -10,
         &TEchoProcessorForm::rbNormal, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The ini has to be in place before the window is built, since the checks follow
        // construction directly.
        TSettings settings(c.ini);
        TEchoProcessorForm w;
        EXPECT_EQ(w.DelayTrackBar1->Pos(), c.delay1);
        EXPECT_EQ(w.FeedbackTrackBar2->Pos(), c.feedback2);
        EXPECT_EQ(w.LVolumeTrackBar1->Pos(), c.lvolume1);
        EXPECT_EQ(w.RVolumeTrackBar2->Pos(), c.rvolume2);
        EXPECT_TRUE((w.*c.mode)->isChecked());
        EXPECT_EQ(w.cbVolume->isChecked(), c.minus6);
        EXPECT_EQ(w.DelayPanel1->text(), QString::number(c.delay1) + QStringLiteral(" ms "));
        // The echo runs what the window shows.
        EXPECT_EQ(w.Echo().Settings().Delay1, c.delay1);
        // The master volume is either -6 or 0 here, following the check box: the ini's -3 leaves
        // the box clear and gives 0.
        EXPECT_EQ(w.Echo().Settings().MasterVolume, c.minus6 ? -6 : 0);
    }
}

// What the effects rack does with the window: rate, stereo flag and blocks
// of any size give what the echo gives run alone with the same settings.
TEST_F(EchoWindow, RunsInRealTimeAsItsEcho)
{
    // At 48000 Hz the delays of 20 and 35 ms are 960 and 1680 frames, both longer than a block of
    // 333, so the echoes depend on frames kept from earlier calls.
    TSettings settings("[EchoProcessor]\nMode=1\nDelay1=20\nDelay2=35\nRVolume1=-3\n");
    const std::vector<TStereoFrame> in = tonetest::SoxSines({440, 3000}, 0.3, 1);
    TEchoProcessorForm w;
    w.SetFrequency(48000);
    w.SetStereo(true);
    w.ResetState();
    TEchoProcessor alone;
    alone.SetSettings(w.Settings());
    alone.SetFrequency(48000);
    std::vector<TStereoFrame> a = in, b = in;
    for (size_t i = 0; i < a.size(); i += 333)
        w.ProcessStereo(a.data() + i, int(std::min<size_t>(333, a.size() - i)));
    // The whole input in one call is the reference: how the stream is cut into blocks must not
    // alter the result.
    alone.ProcessStereo(b.data(), int(b.size()));
    EXPECT_TRUE(doctest::SameFrames(a, b));
    // The echoes are there: the right output is not the right input.
    double change = 0;
    // Guards the comparison above, which would also hold if both runs passed the input through
    // unchanged.
    for (size_t i = 0; i < a.size(); ++i)
        change = std::max(change, double(std::fabs(a[i].Right - in[i].Right)));
    EXPECT_GT(change, 0.1);
}

TEST_F(EchoWindow, OneChannelOfAStereoDocumentIsRefused)
{
    TSettings settings;
    const std::vector<TStereoFrame> in = effecttest::Burst(441, 0.5, true);
    TDoc doc(in);
    TKlsEchoFilterForm filter;
    Bind(filter, doc, 0, int32_t(in.size()) - 1);
    filter.SetChannelSelected(0, false);
    // The scripted answer must be ready before Process(), which asks exactly one message box as it
    // refuses and leaves the document as it was.
    klstest::ScriptedDialogs boxes;
    boxes.answer(kls::MsgResult::Ok);
    EXPECT_FALSE(filter.Process());
    EXPECT_EQ(boxes.asked().size(), 1);
    EXPECT_TRUE(doctest::SameFrames(doc.Content(), in));
}

TEST_F(EchoWindow, Picture)
{
    // With no ini text given, both pictures show the default settings, whatever other tests have
    // stored.
    TSettings settings;
    effecttest::GermanPicture<TEchoProcessorForm>(QStringLiteral("echo-window.png"));
    effecttest::GermanPicture<TKlsEchoFilterForm>(QStringLiteral("echo-filter.png"));
}

} // namespace
