// The audio configuration wizard on the test card: which formats it tries
// and proposes, the verification on Next, what Save stores and Cancel keeps,
// the driver models without a server, and pictures of every page.
#include "TestSoundCard.h"
#include "VirtualDevicesFixture.h"
#include "support/DeviceWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgRecord.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "platform/jack/AsioDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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

class ConfigWizard : public wizardtest::VirtualDevicesTest {
protected:
    // A wizard on a configuration without a mixer, shown.
    TAudioConfigWizardForm &open(const TCfg &Cfg)
    {
        wizard.emplace();
        wizard->Cfg() = Cfg;
        wizard->show();
        return *wizard;
    }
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

TEST_F(ConfigWizard, ProposesTheFirstFormatsThatRun)
{
    using Accepts = std::function<bool(bool, int, int, int)>;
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
        ScopedTestCard card(setup);
        TAudioConfigWizardForm &w = open(plainCfg());
        ASSERT_TRUE(toTests(w));
        const Proposal p = proposalOf(w);
        EXPECT_EQ(p.playRate, c.want.playRate);
        EXPECT_EQ(p.playBits, c.want.playBits);
        EXPECT_EQ(p.playStereo, c.want.playStereo);
        EXPECT_EQ(p.recordRate, c.want.recordRate);
        EXPECT_EQ(p.recordBits, c.want.recordBits);
        if (!c.want.recordRate.isEmpty()) {
            EXPECT_EQ(p.recordStereo, c.want.recordStereo);
        }
        int plays = 0, records = 0;
        for (const Format &f : card.Log().Tried())
            ++(f.Recorder ? records : plays);
        EXPECT_EQ(plays, c.playTries);
        EXPECT_EQ(records, c.recordTries);
        EXPECT_TRUE(w.TestSuggestPanel->isVisible());
        EXPECT_TRUE(w.BtnNext->isEnabled());
        if (c.want.recordRate.isEmpty()) {
            EXPECT_TRUE(w.RecordMemo->toPlainText().endsWith("Error")) << w.RecordMemo->toPlainText().toStdString();
        }
    }
}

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
    EXPECT_EQ(card.Log().LastDevNr, 1) << "the recording device of the configuration";
    EXPECT_EQ(w.PlayMemo->toPlainText(), "Testing playback:\nError");
    EXPECT_EQ(w.RecordMemo->toPlainText(), "Testing recording:\n22050 Hz, 16 Bit, Stereo");
    EXPECT_EQ(w.cbxPlayFrequency->currentIndex(), -1) << "nothing proposed where nothing ran";
    EXPECT_EQ(w.BestPlayIndex, -1);
    EXPECT_EQ(w.BestRecordIndex, 10);
}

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
    const size_t tried = card.Log().Tried().size();
    w.cbxPlayFrequency->setCurrentIndex(w.cbxPlayFrequency->findText("48000"));
    emit w.cbxPlayFrequency->activated(w.cbxPlayFrequency->currentIndex());
    w.BtnNext->click();
    EXPECT_FALSE(w.BtnNext->isEnabled()) << "navigation waits for the verification";
    ASSERT_TRUE(waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
    EXPECT_TRUE(w.BtnNext->isEnabled());
    EXPECT_EQ(w.BtnNext->text(), "Save");
    const std::vector<Format> all = card.Log().Tried();
    ASSERT_EQ(all.size(), tried + 2);
    EXPECT_EQ(all[tried], (Format{false, 48000, 24, 2}));
    EXPECT_EQ(all[tried + 1], (Format{true, 44100, 16, 2}));
    EXPECT_EQ(w.SavePlayParamsLabel->text(), "48000 Hz, 24 Bit, Stereo");
    EXPECT_EQ(w.SaveRecordParamsLabel->text(), "44100 Hz, 16 Bit, Stereo");
    EXPECT_EQ(w.SavePlayDeviceLabel->text(), "Virtual Output 1");
    EXPECT_EQ(w.SaveRecordDeviceLabel->text(), "Virtual Input 2");
    EXPECT_FALSE(w.SavePlayMixerLabel->isVisibleTo(&w));
    EXPECT_EQ(w.Cfg().PlaybackFrequency, 48000);
    EXPECT_EQ(w.Cfg().PlayBits, 24);
    EXPECT_EQ(w.Cfg().Bits, 16);

    w.BtnPrev->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsTest);
    EXPECT_TRUE(w.TestsValid);
    waitFor([] { return false; }, 150);
    EXPECT_EQ(card.Log().Tried().size(), tried + 2) << "no new tests";

    w.BtnPrev->click(); // recording
    w.BtnPrev->click(); // playback
    w.BtnPrev->click(); // driver
    w.rbAsio->setChecked(true);
    w.rbMMSystem->setChecked(true);
    EXPECT_FALSE(w.TestsValid);
    ASSERT_TRUE(toTests(w));
    EXPECT_GT(card.Log().Tried().size(), tried + 2) << "tested again";
}

TEST_F(ConfigWizard, RefusedProposalIsReportedAndTheWizardStaysUsable)
{
    CardSetup setup;
    setup.Accepts = [](bool Rec, int Rate, int, int) { return !Rec || Rate != 96000; };
    ScopedTestCard card(setup);
    TAudioConfigWizardForm &w = open(plainCfg());
    ASSERT_TRUE(toTests(w));
    w.cbxRecordFrequency->setCurrentIndex(w.cbxRecordFrequency->findText("96000"));
    emit w.cbxRecordFrequency->activated(w.cbxRecordFrequency->currentIndex());
    dialogs.answer(kls::MsgResult::Ok);
    w.BtnNext->click();
    ASSERT_TRUE(waitFor([&] { return !dialogs.asked().isEmpty() && w.BtnNext->isEnabled(); }));
    EXPECT_EQ(dialogs.asked().last().Text, w.Text("ErrTestRecordParams"));
    EXPECT_EQ(dialogs.asked().last().Icon, kls::MsgIcon::Error);
    EXPECT_EQ(w.pgc->currentWidget(), w.tsTest);
    EXPECT_TRUE(w.pgc->isEnabled());
    EXPECT_TRUE(w.BtnPrev->isEnabled());
    w.BtnConfigSuggestion->click();
    w.BtnNext->click();
    EXPECT_TRUE(waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
}

TEST_F(ConfigWizard, SaveHandsTheCopyOverAndCancelKeepsTheRecord)
{
    ScopedTestCard card(CardSetup{});
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        TCfg cfg = plainCfg();
        cfg.Frequency = 8000;
        cfg.PlaybackFrequency = 22050;
        bool ended = false;
        QTimer::singleShot(0, [&] {
            auto *w = dynamic_cast<TAudioConfigWizardForm *>(QApplication::activeModalWidget());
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
        EXPECT_EQ(cfg.PlaybackFrequency, save ? 0 : 22050);
    }
}

// The sound-device library over a PulseAudio address where no server runs,
// and JACK without its server: the driver page reports the model as
// unavailable and stays.
TEST_F(ConfigWizard, DriverModelsWithoutAServerAreReported)
{
    klstest::ScopedEnv noPulse("PULSE_SERVER", ("unix:" + folder.file("no-pulse")).toUtf8().constData());
    klstest::ScopedEnv noJack("JACK_DEFAULT_SERVER", "klsnone-no-such-server");
    ASSERT_TRUE(kls::asio::SelectAsioBackend("jack"));
    TAudioConfigWizardForm &w = open(plainCfg());
    w.BtnNext->click();
    ASSERT_EQ(w.pgc->currentWidget(), w.tsDriver);
    for (QRadioButton *rb : {w.rbDirectX, w.rbAsio}) {
        rb->setChecked(true);
        dialogs.answer(kls::MsgResult::Ok);
        w.BtnNext->click();
        EXPECT_EQ(w.pgc->currentWidget(), w.tsDriver);
        EXPECT_EQ(dialogs.asked().last().Text, w.Text("ErrNoDevices"));
    }
    w.rbMMSystem->setChecked(true);
    w.BtnNext->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsPlay);
    EXPECT_EQ(w.cbxAudioPlay->count(), 3) << "the wave mapper and the two virtual outputs";
}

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
                ASSERT_TRUE(waitFor([&] { return w.TestsValid; }));
            }
            if (page == 5) {
                ASSERT_TRUE(waitFor([&] { return w.pgc->currentWidget() == w.tsSave; }));
            }
            QTest::qWait(20);
            EXPECT_TRUE(w.grab().save(klstest::artifactsFolder() +
                                      QString("audio-config-wizard-%1-%2.png").arg(names[page], language ? "en" : "de")));
            w.BtnNext->click();
        }
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
}

} // namespace
