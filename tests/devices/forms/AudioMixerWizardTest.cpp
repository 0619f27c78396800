// The recording-level wizard in the mixer dialog, listening through the
// PulseAudio null sink's monitor. The test stands in for the sound card: a
// tone goes into the sink only while the virtual mixer has "Line In" chosen
// for recording, at that line's volume; so the wizard must find that line
// and turn its volume until the peaks reach the target level.
#include "ControlTestSupport.h"
#include "MixerTestCard.h"
#include "support/DeviceWait.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavType.h"
#include "devices/core/WavOutPulse.h"
#include "devices/core/SndPortLoader.h"
#include "devices/forms/AudioMixerDialog.h"
#include "devices/forms/AudioMixerWizardForm.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedDialogService.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using mixertest::VM;

const bool serverChosen = (setenv("PULSE_SERVER", klstest::paths::PulseServer, 1), true);

constexpr double Amplitude = 0.95; // of the tone at full volume
constexpr int LineInVolume = 14, Mux = 10;

// Index of the sound-device library's playback or capture device whose
// description contains Text; -1 when none.
int deviceIndex(bool Capture, const char *Text)
{
    const TSndPortEntries &e = SndPort();
    for (int i = 0;; ++i) {
        char name[101] = {};
        const int ok = Capture ? e.GetCapDeviceInfo(i, name, 100, nullptr, 0) : e.GetDeviceInfo(i, name, 100, nullptr, 0);
        if (!ok)
            return -1;
        if (QString::fromUtf8(name).contains(QLatin1String(Text)))
            return i;
    }
}

// The card: a 1 kHz tone of Peak at full volume into the loopback sink, as
// loud as the mixer lets "Line In" through; silence while another line is
// chosen.
class ToneCard {
public:
    explicit ToneCard(bool Silent, double Peak = Amplitude) : m_silent(Silent), m_peak(Peak)
    {
        m_out.SetDevNr(deviceIndex(false, "Klarisonic-Loopback"));
        m_out.SetBufferSize(44100 * 4 / 10); // a tenth of a second: a short way to the monitor
        m_out.SetOpen(true);
        m_out.SetStart(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Feed(); });
        m_timer.start(10);
    }
    bool Running() const { return m_out.Start(); }

private:
    void Feed()
    {
        // A feed delayed by a busy machine finds the ring dry, and a dry
        // ring repeats what it last held (the tone at a volume long since
        // changed) while new blocks land behind its play cursor: start the
        // ring again instead.
        if (m_frame > 0 && m_out.GetEmpty()) {
            m_out.SetStart(false);
            m_out.SetStart(true);
        }
        const std::vector<int32_t> mux = VM::Instance().Values(Mux);
        const std::vector<int32_t> volume = VM::Instance().Values(LineInVolume);
        const bool chosen = !mux.empty() && mux[0] != 0;
        const double gain = m_silent || !chosen || volume.empty() ? 0.0 : volume[0] / 65535.0;
        // A short queue, so a change of the volume is heard at once.
        const int64_t queued = m_out.GetBufferPosition() - m_out.GetPosition();
        const int want = int(std::max<int64_t>(0, 2205 - queued)) / 441 * 441;
        if (want <= 0)
            return;
        std::vector<TStereoFrame> block(static_cast<size_t>(want));
        for (TStereoFrame &f : block) {
            const float s = float(m_peak * gain * std::sin(2 * M_PI * 1000.0 * double(m_frame++) / 44100.0));
            f = {s, s};
        }
        m_out.WriteFloat(block.data(), want);
        m_out.Flush();
    }

    bool m_silent;
    double m_peak;
    TWavOutPulse m_out;
    QTimer m_timer;
    int64_t m_frame = 0;
};

class LevelWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadSndPortLibrary());
        RegisterAudioMixerDialog();
        kls::setDialogService(&answers);
        // Other lines start open, so the scan has to close them itself.
        VM::Instance().SetStoredValues(11, {30000, 30000});
        VM::Instance().SetStoredValues(14, {20000, 20000});
        VM::Instance().SetStoredValues(Mux, {0, 1, 0});
        mixer.ConfigFile = folder.file("klarisonic.ini");
        mixer.AudioDriverMode = wavioftDX;
        mixer.SetDialogLanguage(0);
        ASSERT_TRUE(mixer.Open());
        mixer.ShowDialog();
        dialog = AudioMixerDialogOf(mixer);
        ASSERT_NE(dialog, nullptr);
        mixer.OnBeginWizard = [this] { ++begun; };
        mixer.OnEndWizard = [this] { ++ended; };
        dialog->BtnWizard->Click();
        wizard = dialog->WizardForm();
        ASSERT_NE(wizard, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(wizard->rbDirectX->isChecked());
        const int monitor = wizard->coboxAudioDevice->findText(QStringLiteral("Klarisonic-Loopback"), Qt::MatchContains);
        ASSERT_GE(monitor, 0);
        wizard->coboxAudioDevice->setCurrentIndex(monitor);
    }
    void TearDown() override
    {
        mixer.Close();
        QTest::qWait(10);
        kls::setDialogService(nullptr);
        UnloadSndPortLibrary();
    }
    // Runs the scan over the recording destination's lines.
    void scan()
    {
        wizard->BtnNext1Click();
        ASSERT_TRUE(devicetest::waitFor([&] { return wizard->ScanState() >= 0; }, 3000));
        ASSERT_TRUE(devicetest::waitFor([&] { return wizard->ScanState() < 0; }, 15000));
    }
    static double levelOf(int32_t Volume) { return 20 * std::log10(Amplitude * Volume / 65535.0); }

    mixertest::VirtualCards cards;
    klstest::TempFolder folder;
    kls::ScriptedDialogService answers;
    TAudioMixer mixer;
    TAudioMixerDialog *dialog = nullptr;
    TAudioMixerWizardForm *wizard = nullptr;
    int begun = 0, ended = 0;
};

TEST_F(LevelWizard, FindsTheLineWithSignalAndTurnsItToTheTarget)
{
    ToneCard card(false);
    ASSERT_TRUE(card.Running());
    EXPECT_EQ(begun, 1);
    ctltest::saveArtifact(wizard, QStringLiteral("level-wizard-welcome-de"));
    scan();
    ASSERT_EQ(wizard->lbxMixerLinesActive->count(), 1);
    EXPECT_EQ(wizard->lbxMixerLinesActive->item(0)->text(), QStringLiteral("Line In - Line In Volume"));
    EXPECT_TRUE(wizard->BtnNext2->isEnabled());
    EXPECT_EQ(wizard->lbxMixerLines->count(), 3);
    ctltest::saveArtifact(wizard, QStringLiteral("level-wizard-lines-de"));

    wizard->BtnNext2Click();
    // The target is -2 dB: the volume settles where the tone's peaks reach it.
    bool settled = devicetest::waitFor(
        [&] {
            const double level = levelOf(VM::Instance().Values(LineInVolume).at(0));
            return wizard->AdjustState() >= 3 && std::fabs(level + 2) < 0.3 && std::fabs(wizard->PeakDB(0) + 2) < 0.3;
        },
        30000);
    ASSERT_TRUE(settled) << "volume " << VM::Instance().Values(LineInVolume).at(0) << ", peak " << wizard->PeakDB(0);
    // It stays there while the loop goes on following the signal.
    QTest::qWait(1500);
    const std::vector<int32_t> volume = VM::Instance().Values(LineInVolume);
    EXPECT_NEAR(levelOf(volume.at(0)), -2.0, 0.3);
    EXPECT_EQ(volume.at(0), volume.at(1)) << "both channels move together";
    EXPECT_EQ(VM::Instance().Values(Mux), (std::vector<int32_t>{1, 0, 0}));
    ctltest::saveArtifact(wizard, QStringLiteral("level-wizard-adjust-de"));

    // Apply keeps the volume and stores it; the dialog goes to its record page.
    wizard->BtnNext3Click();
    QTest::qWait(50);
    EXPECT_EQ(dialog->WizardForm(), nullptr);
    EXPECT_EQ(mixer.DialogPage(), mdpRecord);
    EXPECT_EQ(ended, 1);
    TIniFile ini(mixer.ConfigFile);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AudioMixer"), QStringLiteral("AdjustL"), -1), volume.at(0));
    EXPECT_EQ(ini.ReadString(QStringLiteral("AudioMixer"), QStringLiteral("AdjustSelect"), {}),
              QStringLiteral("Line In - Line In Volume"));
    const int32_t kept = VM::Instance().Values(LineInVolume).at(0);
    EXPECT_NEAR(levelOf(kept), -2.0, 0.3);
}

TEST_F(LevelWizard, SilenceListsNoLineAndCancelRestoresTheMixer)
{
    ToneCard card(true);
    ASSERT_TRUE(card.Running());
    scan();
    EXPECT_FALSE(wizard->lbxMixerLinesActive->isEnabled());
    EXPECT_FALSE(wizard->BtnNext2->isEnabled());
    ASSERT_GT(wizard->lbxMixerLinesActive->count(), 0);
    EXPECT_EQ(wizard->lbxMixerLinesActive->item(0)->text(), QStringLiteral("Es wurden keine Kanäle"));
    // The scan left the lines closed; cancelling puts back what was there.
    EXPECT_EQ(VM::Instance().Values(11).at(0), 0);
    wizard->BtnCancel->click();
    QTest::qWait(50);
    EXPECT_EQ(mixer.DialogPage(), mdpDevice);
    EXPECT_EQ(VM::Instance().Values(11), (std::vector<int32_t>{30000, 30000}));
    EXPECT_EQ(VM::Instance().Values(14), (std::vector<int32_t>{20000, 20000}));
    EXPECT_EQ(VM::Instance().Values(Mux), (std::vector<int32_t>{0, 1, 0}));
}

// Adjusting from a stored start towards a target the tone cannot reach: the
// volume rises in fine steps of (65535 div 20) div 10 + 1 = 328 from 60000;
// the step that reaches the maximum is not written, and the coarse steps
// take over from there.
class LevelWizardFromAStoredStart : public LevelWizard {
protected:
    void SetUp() override
    {
        TIniFile ini(folder.file("klarisonic.ini"));
        ini.WriteInteger(QStringLiteral("AudioMixer"), QStringLiteral("AdjustL"), 60000);
        ini.WriteInteger(QStringLiteral("AudioMixer"), QStringLiteral("AdjustR"), 60000);
        ini.WriteInteger(QStringLiteral("AudioMixer"), QStringLiteral("DB"), -1);
        LevelWizard::SetUp();
    }
};

TEST_F(LevelWizardFromAStoredStart, TheStepThatReachesTheMaximumIsNotWritten)
{
    ToneCard card(false, 0.5); // -6 dB at full volume, below the target of -1 dB
    ASSERT_TRUE(card.Running());
    scan();
    wizard->BtnNext2Click();
    // 60000 + 16 x 328 = 65248; the 17th step would reach 65535.
    const bool climbed = devicetest::waitFor([&] { return VM::Instance().Values(LineInVolume).at(0) == 65248; }, 30000);
    ASSERT_TRUE(climbed) << "volume " << VM::Instance().Values(LineInVolume).at(0);
    QTest::qWait(2500);
    EXPECT_EQ(VM::Instance().Values(LineInVolume), (std::vector<int32_t>{65248, 65248}));
    EXPECT_EQ(wizard->AdjustState(), 3);
    EXPECT_LT(wizard->PeakDB(0), -5.0);
}

// A line volume without a range: the level labels show the sign without a
// number, and the wizard cannot turn it.
class LevelWizardOnAFixedVolume : public LevelWizard {
protected:
    void SetUp() override
    {
        std::vector<VM::Device> devices = mixertest::Cards();
        for (VM::Destination &d : devices[0].Destinations)
            for (VM::Line &l : d.Sources)
                for (VM::Control &c : l.Controls)
                    if (c.Info.ControlId == LineInVolume)
                        c.Info.Minimum = c.Info.Maximum = 65535;
        VM::Instance().SetDevices(devices);
        VM::Instance().SetStoredValues(LineInVolume, {65535, 65535});
        LevelWizard::SetUp();
    }
};

TEST_F(LevelWizardOnAFixedVolume, TheValueLabelsKeepTheirPercentSign)
{
    ToneCard card(false, 0.5);
    ASSERT_TRUE(card.Running());
    scan();
    ASSERT_EQ(wizard->lbxMixerLinesActive->count(), 1);
    wizard->BtnNext2Click();
    ASSERT_TRUE(devicetest::waitFor([&] { return wizard->AdjustState() >= 3 && wizard->PeakDB(0) > -90; }, 30000));
    EXPECT_EQ(wizard->SliderValueLLabel->text(), QStringLiteral("Wert L = %"));
    EXPECT_EQ(wizard->SliderValueRLabel->text(), QStringLiteral("Wert R = %"));
}

} // namespace
