// The effects rack on the playing signal: opened by its button, an effect
// switched on in it changes what the device plays (the limiter's ceiling
// measured from the played samples, stereo and mono documents), and closing
// the rack gives the document back unchanged.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "filters/effects/forms/KlsMainEffects.h"
#include "foundation/controls/VclxButton.h"

#include <QListWidget>
#include <QTest>

#include <cstdlib>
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
        EXPECT_TRUE(form->Output->Start());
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
        ASSERT_TRUE(SoxWav(tone, {"3", "sine", "1000", "gain", "-n", "-0.05"}, 44100, channels));
        start({tone});
        holdTimers();
        ASSERT_TRUE(form->Output->Start());
        EXPECT_GT(playedPeak(200), 0.99) << "the tone as it is";

        ASSERT_TRUE(form->BtnEffects->isEnabled());
        QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
        ASSERT_TRUE(form->EffectsForm);
        EXPECT_TRUE(form->EffectsForm->isVisible());
        // Switched on with a click on its check box: the playback starts
        // again through it. The limiter's defaults (threshold 70 %,
        // saturation 5 %) bend full scale to 75 %, this peak a hair below.
        form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)->setCheckState(Qt::Checked);
        EXPECT_EQ(form->EffectsForm->Chain().Stereo(), channels == 2);
        EXPECT_NEAR(playedPeak(300), 0.75, 0.005);

        // The button up closes the rack; the tone plays as it is again.
        QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
        EXPECT_EQ(form->EffectsForm, nullptr);
        EXPECT_FALSE(form->BtnEffects->Down());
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
    ASSERT_TRUE(form->Output->Start());
    EXPECT_EQ(form->Transport->LatencyFrames, form->EffectsForm->GetSampleDelay());
    EXPECT_GT(form->Transport->LatencyFrames, 0);
}

} // namespace
