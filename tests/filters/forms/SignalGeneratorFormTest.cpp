// The signal generator panel: its start state, the edits and bars as a user
// drives them, the type buttons, the wave file chosen through the open
// dialog (a good and a broken file), closing, and its picture.
#include "filters/forms/tools/KlsSignalGenerator.h"

#include "RestorationFormSupport.h"
#include "support/ScriptedDialogs.h"

#include "ControlTestSupport.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the panel with keys, clicks and bar steps, then checks the outcome in the controls, in
// Generator() and in the level of the frames it gives. Type and Click send real input events, so
// the panel's own handlers do the work. RmsOf pulls frames through GenerateFrame, which moves a
// playing signal on. The settings object is built before the panel in each test and outlives it.
void Type(QLineEdit *Edit, const QString &Text)
{
    // The field is emptied first, so the text replaces the old one, and an empty text leaves the
    // field empty. The keys arrive one by one, so the panel also sees each value on the way, such
    // as 4, 44 and 440 before 440.5.
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, Text);
}

// A click as the mouse makes it, which toggles a group button.
void Click(TVclxButton *Button)
{
    QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
}

// Takes the next Count frames and measures one channel of them. Count must be above zero, as it
// divides the sum.
double RmsOf(TSignalGeneratorForm &Form, int Count, bool Right = false)
{
    double sum = 0.0;
    for (int i = 0; i < Count; ++i) {
        TStereoFrame f;
        Form.GenerateFrame(f);
        const double v = Right ? f.Right : f.Left;
        sum += v * v;
    }
    return std::sqrt(sum / Count);
}

} // namespace

TEST(SignalGeneratorForm, StartsAsDesignedAndLocalised)
{
    restorationtest::TSettings settings;
    TSignalGeneratorForm form(nullptr, 3);
    form.show();
    EXPECT_EQ(form.Title->text(), QStringLiteral(" Signal Generator 3"));
    EXPECT_EQ(form.BtnSinus->Hint(), QStringLiteral("Sine generator"));
    EXPECT_EQ(form.BtnFile->Hint(), QStringLiteral("Play a wave file"));
    EXPECT_EQ(form.GetSignalType(), TSignalType::Sine);
    EXPECT_EQ(form.Generator().Frequency, 1000.0);
    EXPECT_EQ(form.edFrequency->text(), QStringLiteral("1000"));
    // The bar ends at half the sample rate: 22050 for 44100, and 11025 once the rate is 22050.
    EXPECT_EQ(form.FrequencyScrollBar->maximum(), 22050);
    EXPECT_EQ(form.VolumeEdit->text(), QStringLiteral("20"));
    // The volume field holds the attenuation in dB without its sign: 20 gives 10^(-20/20) = 0.1.
    EXPECT_NEAR(form.Generator().Volume, 0.1, 1e-12);
    // A sine at -20 dB: RMS 0.1 / sqrt(2).
    EXPECT_NEAR(RmsOf(form, 44100), 0.1 / std::sqrt(2.0), 1e-4);
    ctltest::saveArtifact(&form, QStringLiteral("signal-generator"));
}

TEST(SignalGeneratorForm, EditsAndBarsSetTheSignal)
{
    restorationtest::TSettings settings;
    TSignalGeneratorForm form;
    form.show();

    // A typed frequency above the bar's end of 22050 sets 0 and is not cut to the end, unlike one
    // given through SetFrequency further down.
    Type(form.edFrequency, QStringLiteral("30000"));
    EXPECT_EQ(form.Generator().Frequency, 0.0);
    EXPECT_EQ(form.edFrequency->text(), QStringLiteral("30000")); // the edit is left as typed
    Type(form.edFrequency, QStringLiteral("440.5"));
    EXPECT_EQ(form.Generator().Frequency, 440.5);
    EXPECT_EQ(form.FrequencyScrollBar->value(), 440); // halves to even
    Type(form.edFrequency, QStringLiteral("12a"));
    EXPECT_EQ(form.edFrequency->text(), QStringLiteral("12")); // letters are refused

    // A page step is 100, so the bar goes from 12 to 112 and carries the edit and the generator
    // with it.
    form.FrequencyScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Generator().Frequency, 112.0);
    EXPECT_EQ(form.edFrequency->text(), QStringLiteral("112"));

    // Phases wrap into one turn: 450 - 360 = 90, and -90 + 360 = 270.
    Type(form.edPhase, QStringLiteral("450"));
    EXPECT_EQ(form.Generator().Phase, 90.0);
    Type(form.edPhase, QStringLiteral("-90"));
    EXPECT_EQ(form.Generator().Phase, 270.0);

    // The bar runs in negative dB, so 6 in the field is -6 on the bar and a factor of 10^(-6/20),
    // about 0.501.
    Type(form.VolumeEdit, QStringLiteral("6"));
    EXPECT_NEAR(form.Generator().Volume, 0.501, 0.001);
    EXPECT_EQ(form.VolumeScrollBar->value(), -6);
    // An empty field counts as -100 dB. A page step of 10 then gives -90, which the field shows as
    // 90.
    Type(form.VolumeEdit, QString());
    EXPECT_EQ(form.VolumeScrollBar->value(), -100);
    form.VolumeScrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.VolumeEdit->text(), QStringLiteral("90"));
    EXPECT_NEAR(form.Generator().Volume, std::pow(10.0, -90.0 / 20.0), 1e-12);

    // A lower rate lowers the bar's end and the position with it.
    form.FrequencyScrollBar->setValue(20000);
    form.SetSampleRate(22050);
    EXPECT_EQ(form.FrequencyScrollBar->maximum(), 11025);
    EXPECT_EQ(form.FrequencyScrollBar->value(), 11025);
    form.SetFrequency(20000, true);
    EXPECT_EQ(form.Generator().Frequency, 11025.0);
    EXPECT_EQ(form.edFrequency->text(), QStringLiteral("11025"));
}

TEST(SignalGeneratorForm, ButtonsChannelsAndVisibility)
{
    restorationtest::TSettings settings;
    TSignalGeneratorForm form;
    form.show();
    Click(form.BtnNoise);
    EXPECT_EQ(form.Generator().Type, TSignalType::Noise);
    EXPECT_TRUE(form.edFrequency->isHidden()); // noise has no frequency
    Click(form.BtnRect);
    EXPECT_EQ(form.Generator().Type, TSignalType::Square);
    EXPECT_FALSE(form.edFrequency->isHidden());
    Click(form.BtnRect); // all buttons may be up
    EXPECT_EQ(form.Generator().Type, TSignalType::None);
    EXPECT_EQ(RmsOf(form, 100), 0.0);

    Click(form.BtnSinus);
    form.cbRight->setChecked(false);
    // The sine at -20 dB has an RMS of about 0.071, so 0.05 proves the left channel still plays
    // while the right one is exactly zero.
    EXPECT_GT(RmsOf(form, 4410), 0.05);
    EXPECT_EQ(RmsOf(form, 4410, true), 0.0);

    // A hidden panel is silent and keeps its place.
    form.hide();
    // Read after hiding, so that the 100 frames pulled next must leave it where it is.
    const uint32_t counter = form.Generator().Counter;
    EXPECT_EQ(RmsOf(form, 100), 0.0);
    EXPECT_EQ(form.Generator().Counter, counter);

    bool closed = false;
    form.OnCloseEvent = [&](QObject *) { closed = true; };
    form.show();
    // Closing tells the host, hides the panel and also releases the pressed button, so the
    // generator is left without a type.
    form.close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.BtnSinus->Down());
    EXPECT_EQ(form.Generator().Type, TSignalType::None);
}

TEST(SignalGeneratorForm, WaveFileFromTheOpenDialog)
{
    restorationtest::TSettings settings;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("Tone.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {"-n", "-r", "44100", "-b", "16", "-c", "2", good, "synth", "1", "sine", "440", "vol", "0.5"});
    // waitForFinished also returns false when sox could not be started; the limit is in
    // milliseconds.
    ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0);
    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the text holds zero bytes, where a plain string would end.
        // The 16 bytes start like a wave file, but no format chunk follows.
        f.write("RIFF\x10\0\0\0WAVEjunk", 16);
    }

    TSignalGeneratorForm form(nullptr, 2);
    form.show();
    {
        klstest::ScriptedDialogs dialogs;
        // The answer has to be in place before the click, because the click itself opens the
        // dialog.
        dialogs.answerFile(broken);
        Click(form.BtnFile);
        // A file that cannot be read releases the button again, and the sine that was on before
        // does not come back.
        EXPECT_FALSE(form.BtnFile->Down());
        EXPECT_EQ(form.Generator().Type, TSignalType::None);
    }
    {
        klstest::ScriptedDialogs dialogs;
        dialogs.answerFile(good);
        Click(form.BtnFile);
    }
    EXPECT_TRUE(form.BtnFile->Down());
    EXPECT_FALSE(form.BtnSinus->Down());
    EXPECT_EQ(form.Generator().Type, TSignalType::File);
    // The file panel shows in place of the frequency controls, as a file has no frequency to set.
    EXPECT_FALSE(form.FileNamePanel->isHidden());
    EXPECT_TRUE(form.FrequencyScrollBar->isHidden());
    EXPECT_EQ(form.FileNamePanel->text(), QStringLiteral("wave file"));
    // The title shows the path in lower case, though the file is named Tone.wav.
    EXPECT_EQ(form.Title->text(), QStringLiteral(" Signal Generator 2 : ") + good.toLower());
    // The file's half-scale sine at -20 dB.
    EXPECT_NEAR(RmsOf(form, 44100), 0.05 / std::sqrt(2.0), 0.001);
    ctltest::saveArtifact(&form, QStringLiteral("signal-generator-file"));

    // A second click releases the button, which ends the playing and takes the file name out of
    // the title.
    Click(form.BtnFile);
    EXPECT_EQ(form.Title->text(), QStringLiteral(" Signal Generator 2"));
    EXPECT_EQ(form.Generator().Type, TSignalType::None);
}
