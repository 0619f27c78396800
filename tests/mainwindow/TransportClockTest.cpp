// The transport plays on its own clock: the main window on ALSA's PCM
// backend into a PulseAudio server of the test's own, whose default sink's
// monitor parec records. While a tone plays, the GUI thread is held busy for
// longer than the device holds sound, and an effect is switched on in the
// middle of it: what the sink heard runs on without a gap or a jump of the
// tone's phase, and the effect is heard.
#include "MainFormFixture.h"
#include "PulseSink.h"

#include "devices/core/WavOut.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "SinkCapture.h"
#include "fixtures/PrivateServers.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace {

using namespace mainformtest;

constexpr int HeardRate = 44100;
constexpr double HeardToneHz = 997.25;

class TransportOwnClock : public RealDevicesTest {
protected:
    void TearDown() override
    {
        stopCapture();
        RealDevicesTest::TearDown();
    }
    bool startCapture() { return capture.Start(file(QStringLiteral("heard.raw"))); }
    void stopCapture() { capture.Stop(); }
    // The left channel heard so far, in full scale.
    std::vector<float> heard() const
    {
        std::vector<float> left;
        for (const int16_t v : SinkCapture::Left(file(QStringLiteral("heard.raw"))))
            left.push_back(float(v) / 32768.0f);
        return left;
    }
    static qsizetype firstSound(const std::vector<float> &Left)
    {
        for (size_t i = 0; i < Left.size(); ++i)
            if (std::abs(Left[i]) > 0.1f)
                return qsizetype(i);
        return -1;
    }

    fixturetest::PrivatePulseServer server{file(QStringLiteral("s")) + QStringLiteral("/")};
    SinkCapture capture;
};

// The tone's amplitude and phase in one window of 10 ms, the phase against
// the capture's own time, so that a tone that runs on keeps it.
struct TWindow {
    double Amplitude;
    double Phase;
};

std::vector<TWindow> toneWindows(const std::vector<float> &Left, size_t From, size_t To)
{
    constexpr int Size = HeardRate / 100;
    std::vector<TWindow> windows;
    for (size_t at = From; at + Size <= To; at += Size) {
        std::complex<double> sum;
        for (int i = 0; i < Size; ++i) {
            const double w = 2 * M_PI * HeardToneHz * double(at + size_t(i)) / HeardRate;
            sum += double(Left[at + size_t(i)]) * std::complex<double>(std::cos(w), -std::sin(w));
        }
        windows.push_back({2 * std::abs(sum) / Size, std::arg(sum)});
    }
    return windows;
}

TEST_F(TransportOwnClock, ABusyGuiThreadAndAnEffectSwitchedOnLeaveTheSoundWhole)
{
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("s"))));
    ASSERT_TRUE(server.Start());
    // The system's default device: the server's default sink.
    setIni("Playback", "Device", "0");
    // 997.25 Hz a hair below full scale, made by sox: the limiter's defaults
    // (threshold 70 %, saturation 5 %) bend it to 75 % without moving its
    // phase. A second of it ends a quarter cycle off, so that the device's
    // ring of a second played again is heard as a jump.
    const QString tone = file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(SoxWav(tone, {"30", "sine", QString::number(HeardToneHz), "gain", "-n", "-0.05"}));
    ASSERT_TRUE(startCapture());
    start({tone});
    QTest::mouseClick(form->BtnEffects, Qt::LeftButton);
    ASSERT_TRUE(form->EffectsForm);
    ASSERT_TRUE(form->Session->Playing()) << "the command-line file plays";
    ASSERT_TRUE(waitFor([&] { return firstSound(heard()) >= 0; }, 30000)) << "nothing was heard";
    QTest::qWait(1000);

    // A handler that keeps the GUI thread for 1.5 s, longer than the
    // device's buffer (1 s), and switches the limiter on halfway.
    bool ran = false;
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 750) {
            }
            form->EffectsForm->CheckListBox->item(TEffectsChain::Limiter)->setCheckState(Qt::Checked);
            while (busy.elapsed() < 1500) {
            }
            ran = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return ran; }, 10000));
    // What plays after the switch and the device's buffer reaches the sink.
    QTest::qWait(2500);
    EXPECT_TRUE(form->Session->Playing()) << "still playing the 30-second tone";
    stopCapture();

    const std::vector<float> left = heard();
    const qsizetype from = firstSound(left);
    ASSERT_GE(from, 0);
    // The first and the last 20 ms may hold the fade of a start or stop.
    const size_t first = size_t(from) + HeardRate / 50;
    ASSERT_GT(left.size(), first + size_t(4 * HeardRate)) << "the capture ended early";
    const std::vector<TWindow> windows = toneWindows(left, first, left.size() - HeardRate / 50);

    // Every window holds the tone, its phase running on from the window
    // before (a gap, a block played twice or one left out moves it).
    int gaps = 0, jumps = 0;
    double worstJump = 0;
    QStringList where;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].Amplitude < 0.5) {
            ++gaps;
            where << QStringLiteral("gap at %1 ms").arg(i * 10);
        }
        if (i > 0) {
            const double jump = std::abs(std::remainder(windows[i].Phase - windows[i - 1].Phase, 2 * M_PI));
            worstJump = std::max(worstJump, jump);
            if (jump > 0.2) {
                ++jumps;
                where << QStringLiteral("jump of %1 rad at %2 ms").arg(jump).arg(i * 10);
            }
        }
    }
    EXPECT_EQ(gaps, 0) << "windows of 10 ms without the tone: " << where.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(jumps, 0) << "the tone's phase jumped, at most by " << worstJump << " rad: "
                        << where.join(QStringLiteral(", ")).toStdString();

    // The limiter was heard: the tone's peak at full scale first, bent to
    // 75 % at the end.
    auto peak = [&](size_t At) {
        float p = 0;
        for (size_t i = At; i < At + HeardRate / 10; ++i)
            p = std::max(p, std::abs(left[i]));
        return p;
    };
    EXPECT_NEAR(peak(first), 1.0, 0.02);
    EXPECT_NEAR(peak(left.size() - HeardRate / 5), 0.75, 0.02);
}

} // namespace
