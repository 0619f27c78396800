// The specials window opened from the main window: a generator's tone played
// through the sound card (frequency and level measured from what the virtual
// device played, the time label counting in tenths), silence without a
// generator, a tone written into a file at the document's rate for exactly
// the time limit (read back by sox), the file target alone without sound
// output, closing while generating, and pictures in both languages.
#include "MainFormFixture.h"

#include "filters/forms/tools/KlsSignalGenerator.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsTimePanel.h"
#include "mainwindow/forms/KlsSignalDesk.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using namespace mainformtest;

// The generation loop waits through the process clock (PumpClock): each
// wait plays that long on the virtual device, then the test may act.

// The left channel of 16-bit stereo PCM, from the first sound on.
std::vector<float> leftFromFirstSound(const QByteArray &Pcm)
{
    std::vector<float> left;
    const auto *s = reinterpret_cast<const int16_t *>(Pcm.constData());
    const int frames = int(Pcm.size() / 4);
    int i = 0;
    while (i < frames && s[2 * i] == 0 && s[2 * i + 1] == 0)
        ++i;
    for (; i < frames; ++i)
        left.push_back(s[2 * i] / 32768.0f);
    return left;
}

// The strongest frequency in From..To (1 Hz steps) of a Hann-windowed scan.
double strongestFrequency(const std::vector<float> &X, double Rate, int From, int To)
{
    double best = 0.0, bestHz = 0.0;
    for (int hz = From; hz <= To; ++hz) {
        const double a = dsptest::ToneAmplitude(X.data(), X.size(), 1, hz, Rate);
        if (a > best) {
            best = a;
            bestHz = hz;
        }
    }
    return bestHz;
}

// A wave file as sox reads it: rate, and interleaved float samples.
struct SoxRead {
    int Rate = 0;
    int Channels = 0;
    std::vector<float> Samples;
};

SoxRead soxRead(const QString &File)
{
    SoxRead r;
    QProcess info;
    info.start(QStringLiteral("soxi"), {QStringLiteral("-r"), File});
    info.waitForFinished();
    r.Rate = info.readAllStandardOutput().trimmed().toInt();
    info.start(QStringLiteral("soxi"), {QStringLiteral("-c"), File});
    info.waitForFinished();
    r.Channels = info.readAllStandardOutput().trimmed().toInt();
    QProcess sox;
    sox.start(QStringLiteral("sox"), {File, QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-")});
    sox.waitForFinished();
    const QByteArray raw = sox.readAllStandardOutput();
    r.Samples.resize(size_t(raw.size()) / sizeof(float));
    std::memcpy(r.Samples.data(), raw.constData(), r.Samples.size() * sizeof(float));
    return r;
}

class SpecialsWindow : public MainFormTest {
protected:
    TSpecialsForm *openSpecials()
    {
        QTest::mouseClick(form->BtnSpecial, Qt::LeftButton);
        settle();
        return form->Specials;
    }
    // Presses generator Number's button and sets its frequency and volume (dB below full scale).
    TSignalGeneratorForm *openGenerator(TSpecialsForm *S, int Number, const QString &Hz, const QString &Db)
    {
        QTest::mouseClick(S->BtnSigGen[size_t(Number - 1)], Qt::LeftButton);
        TSignalGeneratorForm *g = S->Generator(Number);
        g->edFrequency->setText(Hz);
        g->edFrequencyChange();
        g->VolumeEdit->setText(Db);
        g->VolumeEditChange();
        return g;
    }
    PumpClock pump;
};

TEST_F(SpecialsWindow, GeneratorTwoPlaysItsToneFromTheSoundCard)
{
    start();
    holdTimers();
    TSpecialsForm *s = openSpecials();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(form->BtnSpecial->Down());
    EXPECT_TRUE(s->BtnSignalSound->Down());
    EXPECT_FALSE(s->edTimeLimit->isVisible());

    TSignalGeneratorForm *g = openGenerator(s, 2, QStringLiteral("2000"), QStringLiteral("20"));
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->GetSignalType(), TSignalType::Sine);
    // Stacked from the bottom of the sheet at its right edge.
    EXPECT_EQ(g->x(), s->TabSigGen->width() - g->width());
    EXPECT_EQ(g->y(), s->TabSigGen->height() - 3 * g->height());

    QStringList labels;
    bool transportOffWhileRunning = false;
    pump.OnSleep = [&](qint64 Ms) {
        if (labels.isEmpty() || labels.last() != s->TimeLabel->text())
            labels << s->TimeLabel->text();
        transportOffWhileRunning = !form->BtnLoad->isEnabled();
        if (Ms >= 2000 && s->BtnSigGenApply->Down())
            QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);
    };
    const kls::ScopedClock scope(pump);
    QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);

    EXPECT_FALSE(s->BtnSigGenApply->Down());
    EXPECT_FALSE(s->Generating());
    EXPECT_TRUE(transportOffWhileRunning);
    EXPECT_TRUE(form->BtnLoad->isEnabled());
    EXPECT_TRUE(s->BtnSignalSound->isEnabled());

    const std::vector<float> left = leftFromFirstSound(vb().Played());
    ASSERT_GT(left.size(), 44100u);
    EXPECT_NEAR(strongestFrequency(left, 44100, 1900, 2100), 2000.0, 1.0);
    EXPECT_NEAR(dsptest::Db(dsptest::ToneAmplitude(left.data(), left.size(), 1, 2000, 44100)), -20.0, 0.2);

    // The label counts up by tenths of a second ("0.5 s", "0.6 s", ...).
    ASSERT_GT(labels.size(), 10);
    double before = labels.first().chopped(2).toDouble();
    for (const QString &l : labels) {
        ASSERT_TRUE(l.endsWith(QStringLiteral(" s"))) << l.toStdString();
        const QString number = l.chopped(2);
        ASSERT_EQ(number.section(QLatin1Char('.'), 1).size(), 1) << l.toStdString();
        const double v = number.toDouble();
        EXPECT_GE(v, before);
        EXPECT_LE(v - before, 0.1 + 1e-9) << l.toStdString();
        before = v;
    }
}

TEST_F(SpecialsWindow, NoGeneratorPlaysSilence)
{
    start();
    holdTimers();
    TSpecialsForm *s = openSpecials();
    ASSERT_TRUE(s);
    pump.OnSleep = [&](qint64 Ms) {
        if (Ms >= 1000 && s->BtnSigGenApply->Down())
            QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);
    };
    const kls::ScopedClock scope(pump);
    QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);

    const QByteArray played = vb().Played();
    EXPECT_GT(played.size(), 4 * 22050);
    EXPECT_EQ(played.count('\0'), played.size());
    EXPECT_GT(s->GeneratedFrames(), 44100);
}

// The file gets the document's rate and ends at the time limit to the frame;
// two generators add up in it.
TEST_F(SpecialsWindow, TheFileTargetWritesTheTimeLimitAtTheDocumentsRate)
{
    const QString doc = file(QStringLiteral("doc32k.wav"));
    ASSERT_TRUE(SoxWav(doc, {"1", "sine", "100"}, 32000));
    start({doc});
    holdTimers();
    ASSERT_EQ(form->Documents->ActiveWav().Frequency, 32000);
    // The item is offered while nothing plays.
    QAction *item = form->Item(QStringLiteral("MnuToolsGenerator"));
    ASSERT_TRUE(item);
    QTest::mouseClick(form->BtnStop, Qt::LeftButton);
    settle();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    settle();
    TSpecialsForm *s = form->Specials;
    ASSERT_TRUE(s);
    EXPECT_TRUE(form->BtnSpecial->Down());
    // The status bar leaves the document out while the window is open.
    EXPECT_TRUE(form->StatusBar->PanelText(0).isEmpty());
    EXPECT_TRUE(form->TotalTimePanel->text().isEmpty());

    QTest::mouseClick(s->BtnSignalDisk, Qt::LeftButton);
    EXPECT_TRUE(s->BtnSignalDisk->Down());
    EXPECT_TRUE(s->edTimeLimit->isVisible());
    s->edTimeLimit->setText(QStringLiteral("1.5"));
    openGenerator(s, 1, QStringLiteral("440"), QStringLiteral("6"));
    openGenerator(s, 3, QStringLiteral("3000"), QStringLiteral("20"));

    const QString target = file(QStringLiteral("signal.wav"));
    dialogs->answerFile(target);
    // The end of the run tells the main window the length may have changed.
    form->Transport->TotalMs = 0;
    QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);
    EXPECT_FALSE(s->BtnSigGenApply->Down());
    EXPECT_FALSE(s->Generating());
    EXPECT_EQ(s->TimeLabel->text(), QStringLiteral("1.5 s"));
    EXPECT_EQ(form->Transport->TotalMs, 1000) << "the document's length again";

    const SoxRead r = soxRead(target);
    EXPECT_EQ(r.Rate, 32000);
    ASSERT_EQ(r.Channels, 2);
    ASSERT_EQ(r.Samples.size(), size_t(2 * 48000));
    for (size_t ch = 0; ch < 2; ++ch) {
        const float *x = r.Samples.data() + ch;
        EXPECT_NEAR(dsptest::Db(dsptest::ToneAmplitude(x, 48000, 2, 440, 32000)), -6.0, 0.1);
        EXPECT_NEAR(dsptest::Db(dsptest::ToneAmplitude(x, 48000, 2, 3000, 32000)), -20.0, 0.1);
    }

    QTest::mouseClick(form->BtnSpecial, Qt::LeftButton);
    settle();
    EXPECT_EQ(form->Specials, nullptr);
    EXPECT_EQ(form->StatusBar->PanelText(0), doc);
}

TEST_F(SpecialsWindow, WithoutSoundOutputOnlyTheFileTargetIsOffered)
{
    start({QStringLiteral("-S")});
    holdTimers();
    ASSERT_FALSE(form->SoundOutputAvailable);
    TSpecialsForm *s = openSpecials();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->BtnSignalDisk->Down());
    EXPECT_FALSE(s->BtnSignalSound->Down());
    EXPECT_FALSE(s->BtnSignalSound->isEnabled());
    EXPECT_TRUE(s->edTimeLimit->isVisible());

    // A time limit that is no number is refused with a message; nothing runs.
    s->edTimeLimit->setText(QStringLiteral("ten"));
    dialogs->answer(kls::MsgResult::Ok);
    QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);
    EXPECT_FALSE(s->BtnSigGenApply->Down());
    EXPECT_FALSE(s->Generating());
    EXPECT_FALSE(s->BtnSignalSound->isEnabled());
}

TEST_F(SpecialsWindow, ClosingWhileGeneratingStopsTheOutputFirst)
{
    start();
    holdTimers();
    QPointer<TSpecialsForm> s = openSpecials();
    ASSERT_TRUE(s);
    openGenerator(s, 1, QStringLiteral("1000"), QStringLiteral("20"));
    bool stoppedAtRefusedClose = false;
    pump.OnSleep = [&](qint64 Ms) {
        if (Ms >= 800 && s && s->isVisible() && !s->CloseTimer->isActive()) {
            EXPECT_FALSE(s->close());
            stoppedAtRefusedClose = !s->Generating() && !s->BtnSigGenApply->Down();
        }
    };
    const kls::ScopedClock scope(pump);
    QTest::mouseClick(s->BtnSigGenApply, Qt::LeftButton);
    ASSERT_TRUE(s);
    EXPECT_TRUE(stoppedAtRefusedClose);
    EXPECT_TRUE(s->CloseTimer->isActive());
    EXPECT_TRUE(form->BtnSpecial->Down());

    // The timer's retry closes it once the loop has ended.
    s->CloseTimerTimer();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(s);
    EXPECT_EQ(form->Specials, nullptr);
    EXPECT_FALSE(form->BtnSpecial->Down());
    EXPECT_TRUE(form->BtnLoad->isEnabled());
    // Its button opens a new one.
    EXPECT_TRUE(openSpecials());
}

TEST_F(SpecialsWindow, PicturesInBothLanguages)
{
    start();
    holdTimers();
    for (const int language : {1, 0}) {
        SetProgramLanguage(language);
        TSpecialsForm *s = openSpecials();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->windowTitle(), language ? QStringLiteral("Specials") : QStringLiteral("Spezialfunktionen"));
        openGenerator(s, 1, QStringLiteral("1000"), QStringLiteral("20"));
        openGenerator(s, 4, QStringLiteral("4000"), QStringLiteral("12"));
        QTest::mouseClick(s->BtnSignalDisk, Qt::LeftButton);
        settle();
        s->grab().save(klstest::artifactsFolder()
                       + QStringLiteral("specials-window-%1.png").arg(language ? QStringLiteral("en") : QStringLiteral("de")));
        QTest::mouseClick(form->BtnSpecial, Qt::LeftButton);
        settle();
        EXPECT_EQ(form->Specials, nullptr);
    }
}

} // namespace
