// The effects rack on the playing signal: opened by its button, an effect
// switched on in it changes what the device plays (the limiter's ceiling
// measured from the played samples, stereo and mono documents), and closing
// the rack gives the document back unchanged.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QListWidget>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <vector>
#include <cstring>

namespace {

using namespace mainformtest;

class EffectsRackPlay : public MainFormTest {
protected:
    // Starts the pump again after a (re)start and plays Ms; the peak of what
    // was played, as a share of full scale.
    double playedPeak(int Ms)
    {
        settle();
        EXPECT_TRUE(form->Session->Playing());
        form->PlayProcTimerTimer();
        const qsizetype before = vb().Played().size();
        play(Ms);
        const QByteArray pcm = vb().Played().mid(before);
        int peak = 0;
        for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, pcm.constData() + i, 2);
            peak = std::max(peak, std::abs(int(v)));
        }
        EXPECT_GT(pcm.size(), 0);
        return peak / 32768.0;
    }
};

TEST_F(EffectsRackPlay, TheLimiterBoundsWhatIsPlayed)
{
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        // A 1 kHz sine made by sox, its peak 0.05 dB below full scale.
        const QString tone = file(QStringLiteral("tone%1.wav").arg(channels));
        ASSERT_TRUE(SoxWav(tone, {"6", "sine", "1000", "gain", "-n", "-0.05"}, 44100, channels));
        start({tone});
        holdTimers();
        ASSERT_TRUE(form->Session->Playing());
        EXPECT_GT(playedPeak(200), 0.99) << "the tone as it is";

        ASSERT_TRUE(form->BtnEffects->isEnabled());
        QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
        ASSERT_TRUE(form->EffectsForm);
        EXPECT_TRUE(form->EffectsForm->isVisible());
        // Switched on with a click on its check box: the sound goes on
        // through it once the device has played what it held (a buffer of
        // at most 1 s here). The limiter's defaults (threshold 70 %,
        // saturation 5 %) bend full scale to 75 %, this peak a hair below.
        form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)->setCheckState(Qt::Checked);
        EXPECT_EQ(form->EffectsForm->Chain().Stereo(), channels == 2);
        playedPeak(1100);
        EXPECT_NEAR(playedPeak(300), 0.75, 0.005);

        // The button up closes the rack; the tone plays as it is again.
        QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
        EXPECT_EQ(form->EffectsForm, nullptr);
        EXPECT_FALSE(form->BtnEffects->Down());
        playedPeak(1100);
        EXPECT_GT(playedPeak(300), 0.99);
        form.reset();
    }
}

TEST_F(EffectsRackPlay, TheRacksDelayIsDroppedAtTheStart)
{
    const QString tone = file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(SoxWav(tone, {"3", "sine", "1000"}));
    start({tone});
    holdTimers();
    QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
    ASSERT_TRUE(form->EffectsForm);
    form->EffectsForm->SetEffectState(TEffectsChain::Dynamic, 1, 0);
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->LatencyFrames, form->EffectsForm->GetSampleDelay());
    EXPECT_GT(form->Transport->LatencyFrames, 0);
}

// Switching an effect while a file plays goes on with the sound: no restart
// (which drops the buffered sound and starts again from the shown position),
// no gap, the effect heard from the next block on.
TEST_F(EffectsRackPlay, SwitchingAnEffectWhilePlayingKeepsTheSoundGoing)
{
    // 997 Hz: a jump back by whole milliseconds breaks its phase.
    const QString tone = file(QStringLiteral("tone997.wav"));
    ASSERT_TRUE(SoxWav(tone, {"6", "sine", "997", "gain", "-n", "-0.05"}));
    start({tone});
    holdTimers();
    QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
    ASSERT_TRUE(form->EffectsForm);
    EXPECT_GT(playedPeak(300), 0.99);
    const qsizetype from = vb().Played().size();
    const qint64 startedAt = form->Transport->PlayStartMs;
    form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)->setCheckState(Qt::Checked);
    settle();
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->PlayStartMs, startedAt) << "the playback was started again";
    form->PlayProcTimerTimer();
    play(1500);
    const TToneRun run = ToneRun(vb().Played().mid(from), 997);
    ASSERT_GT(run.Crossings, size_t(1000)) << "about 1.5 s of the tone";
    EXPECT_EQ(run.Breaks, 0);
    // And the limiter works on it from then on.
    EXPECT_NEAR(playedPeak(300), 0.75, 0.005);
}

} // namespace
