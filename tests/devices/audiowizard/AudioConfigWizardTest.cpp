// The audio configuration wizard on the test card: which formats it tries
// and proposes, the verification on Next, what Save stores and Cancel keeps,
// the driver models without a server, and pictures of every page.
#include "TestSoundCard.h"
#include "VirtualDevicesFixture.h"
#include "support/DeviceWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/alsamixer/VirtualMixer.h"
#include "platform/core/Clock.h"
#include "platform/jack/AudioDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using cardtest::CardSetup;
using cardtest::Format;
using cardtest::ScopedTestCard;
using devicetest::waitFor;

// Fixture that holds one wizard at a time. Tests install their card first, open the wizard on a
// configuration and then drive its buttons and boxes as a user would.
class ConfigWizard : public wizardtest::VirtualDevicesTest {
protected:
    // A wizard on a configuration without a mixer, shown.
    TAudioConfigWizardForm &open(const TCfg &Cfg)
    {
        // Destroys the wizard of an earlier call before it builds the new one, so a reference
        // returned by that earlier call must not be used any more.
        wizard.emplace();
        wizard->Cfg() = Cfg;
        wizard->show();
        return *wizard;
    }
    // The two device numbers differ, so the device number in the card's log tells the playback
    // device from the recording device.
    static TCfg plainCfg()
    {
        TCfg c;
        c.Mixer = false;
        c.DriverMode = 0;
        c.PlaybackDevice = 0; // "Virtual Output 1"
        c.RecorderDevice = 1; // "Virtual Input 2"
        return c;
    }
    std::optional<TAudioConfigWizardForm> wizard;
};

// What the test page offers, as the texts its boxes show. A rate or bit box without a selection
// gives an empty text.
struct Proposal {
    QString playRate, playBits;
    bool playStereo;
    QString recordRate, recordBits;
    bool recordStereo;
};

Proposal proposalOf(const TAudioConfigWizardForm &w)
{
    return {w.cbxPlayFrequency->currentText(), w.cbxPlayBits->currentText(), w.cbPlayStereo->isChecked(),
            w.cbxRecordFrequency->currentText(), w.cbxRecordBits->currentText(), w.cbRecordStereo->isChecked()};
}

// Each case gives the card a rule for accepted formats, then expects a proposal and a number of
// tries per direction. Playback stops at the first format that runs: a card that plays only 48000
// Hz, 16 bit, stereo is reached at the fourth candidate. Recording that runs at 24 bit costs one
// more try, which ends at 16 bit when everything runs and at 24 bit when only that does. Mono at
// 32000 Hz is the tenth candidate, and a card that records nothing uses up all twelve.
TEST_F(ConfigWizard, ProposesTheFirstFormatsThatRun)
{
    using Accepts = std::function<bool(bool, int, int, int)>;
    // A null accepts leaves the card's rule empty, and the card then opens with every format.
    struct Case {
        const char *what;
        Accepts accepts;
        Proposal want;
        int playTries, recordTries;
    } cases[] = {
        {"everything runs", nullptr, {"Automatic", "24", true, "44100", "16", true}, 1, 2},
        {"records only 24 bit", [](bool Rec, int, int Bits, int) { return !Rec || Bits == 24; },
         {"Automatic", "24", true, "44100", "24", true}, 1, 2},
        {"plays only 48000 Hz 16 bit stereo",
         [](bool Rec, int Rate, int Bits, int Ch) { return Rec || (Rate == 48000 && Bits == 16 && Ch == 2); },
         {"48000", "16", true, "44100", "16", true}, 4, 2},
        {"records only mono 32000 Hz", [](bool Rec, int Rate, int, int Ch) { return !Rec || (Rate == 32000 && Ch == 1); },
         {"Automatic", "24", true, "32000", "16", false}, 1, 10},
        {"records nothing", [](bool Rec, int, int, int) { return !Rec; }, {"Automatic", "24", true, "", "", true}, 1,
         12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CardSetup setup;
        setup.Accepts = c.accepts;
        // Made anew in each round, so the counts below start from an empty log.
        ScopedTestCard card(setup);
        TAudioConfigWizardForm &w = open(plainCfg());
        ASSERT_TRUE(toTests(w));
        const Proposal p = proposalOf(w);
        EXPECT_EQ(p.playRate, c.want.playRate);
        EXPECT_EQ(p.playBits, c.want.playBits);
        EXPECT_EQ(p.playStereo, c.want.playStereo);
        EXPECT_EQ(p.recordRate, c.want.recordRate);
        EXPECT_EQ(p.recordBits, c.want.recordBits);
        // When nothing recorded, the stereo box is not compared; the value in the table then has
        // no meaning.
        if (!c.want.recordRate.isEmpty()) {
            EXPECT_EQ(p.recordStereo, c.want.recordStereo);
        }
        int plays = 0, records = 0;
        for (const Format &f : card.Log().Tried())
            ++(f.Recorder ? records : plays);
        EXPECT_EQ(plays, c.playTries);
        EXPECT_EQ(records, c.recordTries);
        EXPECT_TRUE(w.TestSuggestPanel->isVisible());
        // Next stays enabled even when one direction found no format, so a user without a working
        // recording device is not stuck on this page.
        EXPECT_TRUE(w.BtnNext->isEnabled());
        if (c.want.recordRate.isEmpty()) {
            EXPECT_TRUE(w.RecordMemo->toPlainText().endsWith("Error")) << w.RecordMemo->toPlainText().toStdString();
        } else {
            // The test box names the format that ran and is proposed.
            const QString line = c.want.recordRate + " Hz, " + c.want.recordBits + " Bit, " +
                                 (c.want.recordStereo ? "Stereo" : "Mono");
            EXPECT_TRUE(w.RecordMemo->toPlainText().endsWith(line)) << w.RecordMemo->toPlainText().toStdString();
        }
    }
}

// The card refuses all playback, so the log shows the complete candidate list for that direction.
// Recording runs only at 22050 Hz and so stops at the eleventh candidate, 22050 Hz, 16 bit,
// stereo, without trying the mono one after it.
TEST_F(ConfigWizard, TriesTheCandidatesInOrderOnTheChosenDevices)
{
    CardSetup setup;
    setup.Accepts = [](bool Rec, int Rate, int, int) { return Rec ? Rate == 22050 : false; };
    ScopedTestCard card(setup);
    TAudioConfigWizardForm &w = open(plainCfg());
    ASSERT_TRUE(toTests(w));
    const std::vector<Format> want = {
        {false, 44100, 24, 2}, {false, 48000, 24, 2}, {false, 44100, 16, 2}, {false, 48000, 16, 2},
        {false, 44100, 24, 1}, {false, 48000, 24, 2}, {false, 44100, 16, 1}, {false, 48000, 16, 1},
        {false, 32000, 16, 2}, {false, 32000, 16, 1}, {false, 22050, 16, 2}, {false, 22050, 16, 1},
        {true, 44100, 24, 2},  {true, 48000, 24, 2},  {true, 44100, 16, 2},  {true, 48000, 16, 2},
        {true, 44100, 24, 1},  {true, 48000, 24, 2},  {true, 44100, 16, 1},  {true, 48000, 16, 1},
        {true, 32000, 16, 2},  {true, 32000, 16, 1},  {true, 22050, 16, 2},
    };
    EXPECT_EQ(card.Log().Tried(), want);
    // Recording is tried after playback, so the last device number in the log is the recorder's.
    EXPECT_EQ(card.Log().LastDevNr, 1) << "the recording device of the configuration";
    EXPECT_EQ(w.PlayMemo->toPlainText(), "Testing playback:\nError");
    EXPECT_EQ(w.RecordMemo->toPlainText(), "Testing recording:\n22050 Hz, 16 Bit, Stereo");
    EXPECT_EQ(w.cbxPlayFrequency->currentIndex(), -1) << "nothing proposed where nothing ran";
    EXPECT_EQ(w.BestPlayIndex, -1);
    // The index counts from zero, so the eleventh candidate is 10, while -1 above means that no
    // candidate ran.
    EXPECT_EQ(w.BestRecordIndex, 10);
}

// With DeviceWizardOk set, the boxes start with the stored formats instead of the proposal,
// although the tests run all the same. The stored values differ from what the tests would propose
// on this card, so the two sources cannot be confused. The suggestion button then replaces them
// with the proposal.
TEST_F(ConfigWizard, ShowsTheCurrentFormatsOnceConfigured)
{
    ScopedTestCard card(CardSetup{});
    TCfg cfg = plainCfg();
    cfg.DeviceWizardOk = true;
    cfg.PlaybackFrequency = 96000;
    cfg.PlayBits = 32;
    cfg.PlayStereo = false;
    cfg.Frequency = 22050;
    cfg.Bits = 8;
    cfg.Stereo = false;
    TAudioConfigWizardForm &w = open(cfg);
    ASSERT_TRUE(toTests(w));
    const Proposal p = proposalOf(w);
    EXPECT_EQ(p.playRate, "96000");
    EXPECT_EQ(p.playBits, "32");
    EXPECT_FALSE(p.playStereo);
    EXPECT_EQ(p.recordRate, "22050");
    EXPECT_EQ(p.recordBits, "8");
    EXPECT_FALSE(p.recordStereo);
    w.BtnConfigSuggestion->click();
    EXPECT_EQ(proposalOf(w).playRate, "Automatic");
    EXPECT_EQ(proposalOf(w).recordBits, "16");
}

// Next verifies the proposal; Save stores it with the devices; back from the
// save page the results stay, a new driver model tests again.
TEST_F(ConfigWizard, VerifiesSavesAndKeepsResults)
{
    ScopedTestCard card(CardSetup{});
    TAudioConfigWizardForm &w = open(plainCfg());
    ASSERT_TRUE(toTests(w));
    // Remembered so that the tries made by the verification can be told from those of the first
    // tests.
    const size_t tried = card.Log().Tried().size();
    w.cbxPlayFrequency->setCurrentIndex(w.cbxPlayFrequency->findText("48000"));
    // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the test
    // sends it by hand. The same pair of calls is used wherever a test picks from a list.
    emit w.cbxPlayFrequency->activated(w.cbxPlayFrequency->currentIndex());
    w.BtnNext->click();
    // The verification runs on after the click has returned, so the page has not changed yet and a
    // second click must be kept out.
    EXPECT_FALSE(w.BtnNext->isEnabled()) << "navigation waits for the verification";
    ASSERT_TRUE(waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
    EXPECT_TRUE(w.BtnNext->isEnabled());
    EXPECT_EQ(w.BtnNext->text(), "Save");
    const std::vector<Format> all = card.Log().Tried();
    // One try for each direction and no search through the candidates: playback with the rate
    // picked by hand and the proposed 24 bit stereo, recording with the proposal as it was.
    ASSERT_EQ(all.size(), tried + 2);
    EXPECT_EQ(all[tried], (Format{false, 48000, 24, 2}));
    EXPECT_EQ(all[tried + 1], (Format{true, 44100, 16, 2}));
    EXPECT_EQ(w.SavePlayParamsLabel->text(), "48000 Hz, 24 Bit, Stereo");
    EXPECT_EQ(w.SaveRecordParamsLabel->text(), "44100 Hz, 16 Bit, Stereo");
    EXPECT_EQ(w.SavePlayDeviceLabel->text(), "Virtual Output 1");
    EXPECT_EQ(w.SaveRecordDeviceLabel->text(), "Virtual Input 2");
    EXPECT_FALSE(w.SavePlayMixerLabel->isVisibleTo(&w));
    // The wizard's own configuration already holds the verified formats here, before Save has been
    // clicked.
    EXPECT_EQ(w.Cfg().PlaybackFrequency, 48000);
    EXPECT_EQ(w.Cfg().PlayBits, 24);
    EXPECT_EQ(w.Cfg().Bits, 16);

    w.BtnPrev->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsTest);
    EXPECT_TRUE(w.TestsValid);
    // The condition never holds, so this uses up its whole time limit. A test started by going
    // back would show in the log by then.
    waitFor([] { return false; }, 150);
    EXPECT_EQ(card.Log().Tried().size(), tried + 2) << "no new tests";

    w.BtnPrev->click(); // recording
    w.BtnPrev->click(); // playback
    w.BtnPrev->click(); // driver
    // Switching to another model and back ends on the model it began with, yet the results count
    // as outdated: the change itself drops them, not a comparison with the old choice.
    w.rbAsio->setChecked(true);
    w.rbMMSystem->setChecked(true);
    EXPECT_FALSE(w.TestsValid);
    ASSERT_TRUE(toTests(w));
    EXPECT_GT(card.Log().Tried().size(), tried + 2) << "tested again";
}

// Only recording at 96000 Hz is refused, so the first tests succeed and the failure comes from the
// rate picked by hand.
TEST_F(ConfigWizard, RefusedProposalIsReportedAndTheWizardStaysUsable)
{
    CardSetup setup;
    setup.Accepts = [](bool Rec, int Rate, int, int) { return !Rec || Rate != 96000; };
    ScopedTestCard card(setup);
    TAudioConfigWizardForm &w = open(plainCfg());
    ASSERT_TRUE(toTests(w));
    w.cbxRecordFrequency->setCurrentIndex(w.cbxRecordFrequency->findText("96000"));
    emit w.cbxRecordFrequency->activated(w.cbxRecordFrequency->currentIndex());
    // The answer is queued before the click, because the message appears while the verification
    // runs and must find its answer waiting.
    dialogs.answer(kls::MsgResult::Ok);
    w.BtnNext->click();
    // Waits for both the message and the enabled button, since the wizard is usable again only
    // after the message has been answered.
    ASSERT_TRUE(waitFor([&] { return !dialogs.asked().isEmpty() && w.BtnNext->isEnabled(); }));
    EXPECT_EQ(dialogs.asked().last().Text, w.Text("ErrTestRecordParams"));
    EXPECT_EQ(dialogs.asked().last().Icon, kls::MsgIcon::Error);
    EXPECT_EQ(w.pgc->currentWidget(), w.tsTest);
    EXPECT_TRUE(w.pgc->isEnabled());
    EXPECT_TRUE(w.BtnPrev->isEnabled());
    // Going back to the proposal puts a rate that runs in place of 96000, so the next verification
    // must reach the save page.
    w.BtnConfigSuggestion->click();
    w.BtnNext->click();
    EXPECT_TRUE(waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
}

// Runs the wizard through its modal entry point, once cancelled and once saved. The record starts
// with rates that differ from the proposal, so each outcome is visible: 8000 and 22050 remain
// after Cancel, 44100 and 0 arrive after Save.
TEST_F(ConfigWizard, SaveHandsTheCopyOverAndCancelKeepsTheRecord)
{
    ScopedTestCard card(CardSetup{});
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        TCfg cfg = plainCfg();
        cfg.Frequency = 8000;
        cfg.PlaybackFrequency = 22050;
        bool ended = false;
        // ShowAudioConfigWizard does not return until the wizard closes, so the steps are queued
        // first and run inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *w = dynamic_cast<TAudioConfigWizardForm *>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, not the test. That is why ended is set at
            // the end of each path and checked after the dialog.
            ASSERT_NE(w, nullptr);
            w->rbAsio->setChecked(true);
            w->rbMMSystem->setChecked(true);
            if (!save) {
                QTest::keyClick(w, Qt::Key_Escape);
                ended = true;
                return;
            }
            saveProposal(*w);
            ended = true;
        });
        const bool ok = ShowAudioConfigWizard(nullptr, cfg);
        EXPECT_TRUE(ended);
        EXPECT_EQ(ok, save);
        EXPECT_EQ(cfg.Frequency, save ? 44100 : 8000);
        // 0 is how the proposed "Automatic" playback rate is stored.
        EXPECT_EQ(cfg.PlaybackFrequency, save ? 0 : 22050);
    }
}

// The sound-device library over a PulseAudio address where no server runs,
// and JACK without its server: the driver page reports the model as
// unavailable and stays.
TEST_F(ConfigWizard, DriverModelsWithoutAServerAreReported)
{
    // Both variables are set before the wizard opens and hold until the end of the test. The
    // PulseAudio address lies in the test's own folder, so a server running on the machine is not
    // reached.
    klstest::ScopedEnv noPulse("PULSE_SERVER", ("unix:" + folder.file("no-pulse")).toUtf8().constData());
    klstest::ScopedEnv noJack("JACK_DEFAULT_SERVER", "klsnone-no-such-server");
    ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
    TAudioConfigWizardForm &w = open(plainCfg());
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsDriver);
    for (QRadioButton *rb : {w.rbDirectX, w.rbAsio}) {
        rb->setChecked(true);
        // Each refused model brings up its own message, so an answer is queued in each round.
        dialogs.answer(kls::MsgResult::Ok);
        w.BtnNext->click();
        EXPECT_EQ(w.pgc->currentWidget(), w.tsDriver);
        EXPECT_EQ(dialogs.asked().last().Text, w.Text("ErrNoDevices"));
    }
    w.rbMMSystem->setChecked(true);
    w.BtnNext->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsPlay);
    // The wave mapper takes the first place in the list, so a device number is its list index
    // minus one: index 1 is device 0, index 0 is -1.
    EXPECT_EQ(w.cbxAudioPlay->count(), 3) << "the wave mapper and the two virtual outputs";
}

// Enter goes on to the next page wherever the focus is, as in any wizard:
// Back and Cancel do not take it over when they have the focus.
TEST_F(ConfigWizard, EnterGoesOnEvenWithTheFocusOnBack)
{
    TAudioConfigWizardForm &w = open(plainCfg());
    w.show();
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsDriver);
    w.rbMMSystem->setChecked(true);
    // The rounds build on each other: Enter on Back leads from the driver page to playback, then
    // Enter on Cancel leads from there to recording.
    for (QPushButton *focused : {w.BtnPrev, w.BtnCancel}) {
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_TRUE(w.isVisible()) << "Cancel must not take Enter";
        EXPECT_EQ(w.pgc->currentWidget(), focused == w.BtnPrev ? w.tsPlay : w.tsRecord);
    }
}

// A device chosen while the tests still run: the running sequence ends on
// the devices it began with, and the next visit of the test page tests the
// new ones.
TEST_F(ConfigWizard, DevicesChangedDuringTheTestsAreTestedAgain)
{
    // The card setup only points to this gate, so it has to live for as long as an opening may
    // wait at it.
    cardtest::Gate gate;
    CardSetup setup;
    setup.OpenGate = &gate;
    ScopedTestCard card(setup);
    TAudioConfigWizardForm &w = open(plainCfg());
    while (w.pgc->currentWidget() != w.tsTest)
        w.BtnNext->click();
    // The first opening is now held at the gate, with the tests certainly under way. It waits on
    // another thread, otherwise this thread could not go on to click Back.
    ASSERT_TRUE(waitFor([&] { return gate.Arrived() == 1; }));
    w.BtnPrev->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsRecord);
    // List index 1 is device 0, while the running tests began with recording device 1.
    w.cbxAudioRecord->setCurrentIndex(1);
    emit w.cbxAudioRecord->activated(1);
    EXPECT_EQ(w.Cfg().RecorderDevice, 0);
    // Opens the gate for good, so the remaining tries of the old sequence and those of the next
    // one run through without stopping.
    gate.Open();
    ASSERT_TRUE(waitFor([&] { return !w.Testing(); }));
    EXPECT_FALSE(w.TestsValid) << "the results do not belong to the chosen device";
    const size_t tried = card.Log().Tried().size();
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsTest);
    ASSERT_TRUE(waitFor([&] { return w.TestsValid; }));
    EXPECT_GT(card.Log().Tried().size(), tried) << "tested again";
    // The last try is a recording, so 0 is the newly chosen device; the old one would give 1.
    EXPECT_EQ(card.Log().LastDevNr, 0);
}

// A device number that names no device of the driver model (as after a
// change of model) selects nothing: the page must not show a device that is
// neither stored nor tested.
TEST_F(ConfigWizard, UnknownDeviceNumbersSelectNoDevice)
{
    ScopedTestCard card(CardSetup{});
    // Device 1 exists in both directions, device 5 in neither.
    for (int device : {1, 5}) {
        SCOPED_TRACE(device);
        TCfg cfg = plainCfg();
        cfg.PlaybackDevice = device;
        cfg.RecorderDevice = device;
        TAudioConfigWizardForm &w = open(cfg);
        w.BtnNext->click();
        w.BtnNext->click();
        ASSERT_EQ(w.pgc->currentWidget(), w.tsPlay);
        EXPECT_EQ(w.cbxAudioPlay->currentText(), device == 1 ? "Virtual Output 2" : "");
        w.BtnNext->click();
        ASSERT_EQ(w.pgc->currentWidget(), w.tsRecord);
        EXPECT_EQ(w.cbxAudioRecord->currentText(), device == 1 ? "Virtual Input 2" : "");
        // The unknown number is only not shown: passing through the pages leaves 5 stored and does
        // not replace it with a default.
        EXPECT_EQ(w.Cfg().PlaybackDevice, device);
        EXPECT_EQ(w.Cfg().RecorderDevice, device);
    }
}

// Mixer cards of the virtual mixer, each with a playback and a recording
// destination (indexes 0 and 1).
std::vector<kls::mixer::VirtualMixerBackend::Device> mixerCards(std::initializer_list<const char *> Names)
{
    using VM = kls::mixer::VirtualMixerBackend;
    auto line = [](uint32_t Id, uint32_t Target, const char *Label) {
        VM::Line l;
        l.Info.LineId = Id;
        l.Info.Channels = 2;
        l.Info.TargetType = Target;
        l.Info.Name = l.Info.ShortName = Label;
        VM::Control c;
        c.Info.ControlId = Id + 1;
        c.Info.Type = kls::mixer::CT_VOLUME;
        c.Info.Maximum = 100;
        c.Info.Name = c.Info.ShortName = Label;
        l.Controls = {c};
        return l;
    };
    std::vector<VM::Device> cards;
    uint32_t id = 100;
    for (const char *name : Names) {
        VM::Device d;
        d.Name = name;
        VM::Destination play, rec;
        play.Own = line(id, kls::mixer::TARGET_WAVEOUT, "Master");
        rec.Own = line(id + 10, kls::mixer::TARGET_WAVEIN, "Capture");
        d.Destinations = {play, rec};
        cards.push_back(d);
        id += 100;
    }
    return cards;
}

// Adds three mixer cards to the fixture. "Onboard" is named like no audio device, while the other
// two share their names with playback device 1 and recording device 0, which is what brings up the
// question about the matching mixer.
class ConfigWizardMixers : public ConfigWizard {
protected:
    void SetUp() override
    {
        ConfigWizard::SetUp();
        ASSERT_TRUE(kls::mixer::SelectMixerBackend("virtual"));
        kls::mixer::VirtualMixerBackend::Instance().SetDevices(
            mixerCards({"Onboard", "Virtual Output 2", "Virtual Input 1"}));
    }
    void TearDown() override
    {
        // Undone in reverse order: the virtual cards go and the ALSA backend is selected again
        // before the base fixture takes down its own part.
        kls::mixer::VirtualMixerBackend::Instance().SetDevices({});
        kls::mixer::SelectMixerBackend("alsa");
        ConfigWizard::TearDown();
    }
    static TCfg mixerCfg()
    {
        TCfg c = plainCfg();
        c.Mixer = true;
        c.MixerDevice = 0;
        c.MixerLine = 7;
        c.MixerRecorderDevice = 0;
        c.MixerRecorderLine = 7;
        return c;
    }
};

// The hints under the lists, the offer of the mixer named like the device
// (asked once per page), and what the mixer lists store.
TEST_F(ConfigWizardMixers, HintsAndTheMixerNamedLikeTheDevice)
{
    TAudioConfigWizardForm &w = open(mixerCfg());
    w.BtnNext->click();
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsPlay);
    ASSERT_EQ(w.cbxMixerPlay->count(), 3);
    EXPECT_EQ(w.cbxMixerPlay->currentText(), "Onboard");
    EXPECT_TRUE(w.cbxMixerPlay->isVisible());
    EXPECT_TRUE(w.PlaybackDeviceInfoLabel->isVisible());
    EXPECT_EQ(w.PlaybackDeviceInfoLabel->text(), w.Text("HintPlayAudioNoAccordingMix"));

    // The wave mapper.
    w.cbxAudioPlay->setCurrentIndex(0);
    emit w.cbxAudioPlay->activated(0);
    // The wave mapper stands for no particular device, so it is stored as -1, gets a hint of its
    // own and brings up no question.
    EXPECT_EQ(w.Cfg().PlaybackDevice, -1);
    EXPECT_EQ(w.PlaybackDeviceInfoLabel->text(), w.Text("HintPlayAudioWaveMapper"));
    EXPECT_TRUE(dialogs.asked().isEmpty());

    // A device with a mixer of its name: asked, No keeps the mixer.
    dialogs.answer(kls::MsgResult::No);
    w.cbxAudioPlay->setCurrentIndex(2);
    emit w.cbxAudioPlay->activated(2);
    EXPECT_EQ(w.Cfg().PlaybackDevice, 1);
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_EQ(dialogs.asked().last().Text, "Virtual Output 2\n\n" + w.Text("QueryUseMixerPlaySameName"));
    EXPECT_EQ(dialogs.asked().last().Caption, w.Text("tsPlay"));
    EXPECT_EQ(dialogs.asked().last().Buttons, kls::MsgButtons::YesNo);
    EXPECT_EQ(w.cbxMixerPlay->currentText(), "Onboard");
    EXPECT_EQ(w.PlaybackDeviceInfoLabel->text(), w.Text("HintPlayAudioMixSameName"));
    // This flag records that the playback page has put its question; the recording page still asks
    // its own.
    EXPECT_TRUE(w.PlaySameNameAsked);
    EXPECT_TRUE(w.grab().save(klstest::artifactsFolder() + "audio-config-wizard-playback-mixers-en.png"));

    // Leaving the page does not ask again; the next page asks once, Yes
    // takes the mixer and its recording line.
    dialogs.answer(kls::MsgResult::Yes);
    // The Yes queued above must not be used up by leaving the page. The number of questions stays
    // at 1, and the answer serves the recording page.
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsRecord);
    EXPECT_EQ(dialogs.asked().size(), 1);
    w.cbxAudioRecord->setCurrentIndex(1);
    emit w.cbxAudioRecord->activated(1);
    EXPECT_EQ(w.Cfg().RecorderDevice, 0);
    ASSERT_EQ(dialogs.asked().size(), 2);
    EXPECT_EQ(dialogs.asked().last().Text, "Virtual Input 1\n\n" + w.Text("QueryUseMixerRecordSameName"));
    EXPECT_EQ(w.cbxMixerRecord->currentText(), "Virtual Input 1");
    // "Virtual Input 1" is the third card, hence 2, and its recording destination has index 1.
    EXPECT_EQ(w.Cfg().MixerRecorderDevice, 2);
    EXPECT_EQ(w.Cfg().MixerRecorderLine, 1);
    EXPECT_FALSE(w.RecordDeviceInfoLabel->isVisible()) << "device and mixer agree";
    EXPECT_EQ(w.Cfg().MixerDevice, 0);
    EXPECT_EQ(w.Cfg().MixerLine, 7) << "the playback mixer was kept";

    // The playback mixer chosen by hand stores its device and line.
    w.BtnPrev->click();
    // The mixer list has no wave mapper in front, so its index is the card number itself: index 1
    // is "Virtual Output 2", which bears the name of the chosen playback device, and the hint goes
    // away.
    w.cbxMixerPlay->setCurrentIndex(1);
    emit w.cbxMixerPlay->activated(1);
    EXPECT_EQ(w.Cfg().MixerDevice, 1);
    EXPECT_EQ(w.Cfg().MixerLine, 0);
    EXPECT_FALSE(w.PlaybackDeviceInfoLabel->isVisible());
}

// The sound server's mixer is named after the server, not after a device:
// chosen for a device that goes through the server it draws no hint that
// no mixer bears the device's name; chosen for a device of a card it does.
TEST_F(ConfigWizardMixers, TheSoundServersMixerBelongsToTheDevicesThroughTheServer)
{
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"PulseAudio Sound Server", "Virtual Output 2"},
                                                      {"PulseAudio Sound Server", "Virtual Input 2"});
    auto mixers = mixerCards({"PulseAudio", "Onboard"});
    // Only the SoundServer mark sets this card apart. Its name differs from that of the device
    // "PulseAudio Sound Server", so comparing names alone would draw the hint in the first case as
    // well.
    mixers[0].SoundServer = true;
    kls::mixer::VirtualMixerBackend::Instance().SetDevices(mixers);
    const struct {
        int Device;
        const char *Mixer;
        bool Hint;
    } cases[] = {
        {0, "PulseAudio", false},
        {1, "PulseAudio", true},
        {0, "Onboard", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Device);
        SCOPED_TRACE(c.Mixer);
        TCfg cfg = mixerCfg();
        cfg.PlaybackDevice = c.Device;
        cfg.RecorderDevice = c.Device;
        // The mixers were listed as "PulseAudio", then "Onboard", so the name turns into 0 or 1.
        // Both directions get the same mixer, and one table row covers both pages.
        cfg.MixerDevice = cfg.MixerRecorderDevice = QString(c.Mixer) == "PulseAudio" ? 0 : 1;
        TAudioConfigWizardForm &w = open(cfg);
        w.BtnNext->click();
        w.BtnNext->click();
        ASSERT_EQ(w.pgc->currentWidget(), w.tsPlay);
        ASSERT_EQ(w.cbxMixerPlay->currentText(), c.Mixer);
        EXPECT_EQ(w.PlaybackDeviceInfoLabel->isVisible(), c.Hint) << w.PlaybackDeviceInfoLabel->text().toStdString();
        if (c.Hint) {
            EXPECT_EQ(w.PlaybackDeviceInfoLabel->text(), w.Text("HintPlayAudioNoAccordingMix"));
        }
        w.BtnNext->click();
        ASSERT_EQ(w.pgc->currentWidget(), w.tsRecord);
        ASSERT_EQ(w.cbxMixerRecord->currentText(), c.Mixer);
        EXPECT_EQ(w.RecordDeviceInfoLabel->isVisible(), c.Hint) << w.RecordDeviceInfoLabel->text().toStdString();
        // The devices come from the configuration and none is picked in a list, so no question may
        // appear.
        EXPECT_TRUE(dialogs.asked().isEmpty());
        wizard.reset();
    }
}

// Without mixer use the mixer lists, their labels and the hints stay hidden
// and nothing is asked.
TEST_F(ConfigWizardMixers, WithoutMixerUseNothingOfTheMixersShows)
{
    TCfg cfg = mixerCfg();
    cfg.Mixer = false;
    // Device 1 shares its name with a mixer card, so with mixer use switched on this choice would
    // have something to say about mixers.
    cfg.PlaybackDevice = 1;
    TAudioConfigWizardForm &w = open(cfg);
    w.BtnNext->click();
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsPlay);
    EXPECT_FALSE(w.cbxMixerPlay->isVisible());
    EXPECT_FALSE(w.MixerPlaybackDeviceLabel->isVisible());
    EXPECT_FALSE(w.PlaybackDeviceInfoLabel->isVisible());
    w.BtnNext->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsRecord);
    EXPECT_TRUE(dialogs.asked().isEmpty());
}

// The header picture is the program's name with "top.jpg"; without that
// file the wizard shows none.
TEST_F(ConfigWizard, HeaderPictureBesideTheProgram)
{
    const QString program = folder.file("prog/klarisonic");
    ASSERT_TRUE(QDir().mkpath(folder.file("prog")));
    // Tells the program its own path, from which the place and name of the picture follow:
    // "prog/klarisonic" leads to "prog/klarisonictop.jpg".
    InitKlsCfg(program);
    {
        // This wizard lives only in the inner block. The one below is built after the picture has
        // been written, so it can find the file.
        TAudioConfigWizardForm w;
        w.show();
        EXPECT_FALSE(w.Image1->isVisible());
    }
    QImage header(320, 40, QImage::Format_RGB32);
    header.fill(Qt::darkBlue);
    ASSERT_TRUE(header.save(folder.file("prog/klarisonictop.jpg"), "JPG"));
    TAudioConfigWizardForm w;
    w.show();
    EXPECT_TRUE(w.Image1->isVisible());
    EXPECT_EQ(w.Image1->pixmap().size(), QSize(320, 40));
    EXPECT_EQ(w.pgc->currentWidget(), w.tsWelcome);
    EXPECT_EQ(w.CapSelectionLabel->text(), w.Text("tsWelcome"));
}

// The driver models are named by what runs here, in both languages: ALSA,
// the sound server through the sound-device library, JACK; none by the
// names of another system's interfaces. Each name fits its button.
TEST_F(ConfigWizard, TheDriverModelsAreNamedByWhatRunsHere)
{
    for (int language : {1, 0}) {
        SCOPED_TRACE(language ? "English" : "German");
        // Set before the wizard is built, so that its texts come up in this language; 1 is English
        // and 0 German.
        SetProgramLanguage(language);
        TAudioConfigWizardForm &w = open(plainCfg());
        w.BtnNext->click();
        ASSERT_EQ(w.pgc->currentWidget(), w.tsDriver);
        // Lets the pending layout work finish, since the widths compared below are meaningful only
        // after that.
        QApplication::processEvents();
        const struct {
            QRadioButton *Button;
            const char *Names;
        } models[] = {{w.rbMMSystem, "ALSA"}, {w.rbDirectX, "PulseAudio"}, {w.rbAsio, "JACK"}};
        for (const auto &m : models) {
            const QString caption = m.Button->text();
            EXPECT_TRUE(caption.contains(QLatin1String(m.Names))) << caption.toStdString();
            for (const char *foreign : {"DirectX", "DirectSound", "Multimedia System", "ASIO"})
                EXPECT_FALSE(caption.contains(QLatin1String(foreign))) << caption.toStdString();
            // A button narrower than its size hint would cut off the caption, which can happen in
            // one language and not in the other.
            EXPECT_GE(m.Button->width(), m.Button->sizeHint().width()) << caption.toStdString();
        }
        EXPECT_TRUE(w.rbDirectX->text().contains(language ? "sound server" : "Sound-Server"))
            << w.rbDirectX->text().toStdString();
        wizard.reset();
    }
    SetProgramLanguage(1);
}

// Walks through the six pages in both languages and saves a picture of each. The page number picks
// the file name, so the order of names has to follow the order of the pages.
TEST_F(ConfigWizard, Pictures)
{
    ScopedTestCard card(CardSetup{});
    for (int language : {1, 0}) {
        SetProgramLanguage(language);
        TCfg cfg = plainCfg();
        cfg.Mixer = true;
        TAudioConfigWizardForm &w = open(cfg);
        const char *names[] = {"welcome", "driver", "playback", "recording", "tests", "save"};
        for (int page = 0; page < 6; ++page) {
            if (page == 4) {
                // The picture of the test page should show results, so it waits until the tests
                // have finished.
                ASSERT_TRUE(waitFor([&] { return w.TestsValid; }));
            }
            if (page == 5) {
                // Next on the test page only starts the verification; the save page appears once
                // that has succeeded.
                ASSERT_TRUE(waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
            }
            QTest::qWait(20);
            EXPECT_TRUE(w.grab().save(klstest::artifactsFolder() +
                                      QString("audio-config-wizard-%1-%2.png").arg(names[page], language ? "en" : "de")));
            // On the last round this button is Save, which closes the wizard as accepted.
            w.BtnNext->click();
        }
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
}

} // namespace
