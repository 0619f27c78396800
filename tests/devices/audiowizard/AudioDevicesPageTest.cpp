// The settings dialog's audio devices page: the device lists of each driver
// model and their mapping to device numbers, the playback format and the
// buffers, driver models that are not there, the device test on the test
// card (the dialog locked while it runs, the report), the wizard button,
// and pictures.
#include "ControlTestSupport.h"
#include "TestSoundCard.h"
#include "VirtualDevicesFixture.h"
#include "support/DeviceWait.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "devices/core/SndPortLoader.h"
#include "devices/forms/KlsAudioConfigWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "platform/core/DynLib.h"
#include "platform/jack/AudioDriver.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupAudioDevicesPage.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using cardtest::CardSetup;
using cardtest::ScopedTestCard;
using devicetest::waitFor;

// Drives the real settings dialog over virtual sound devices: a test fills a TCfg, the dialog
// receives it before it is shown, controls are worked on the page, and the outcome is read back
// from dialog->Cfg. Message boxes get scripted answers, queued before the step that raises them.
// The JACK server name is set here, while the globals are initialised, so it is in the environment
// before a test body runs. The comma expression drops setenv's result, and the 1 overwrites a name
// already set.
const bool jackChosen = (setenv("JACK_DEFAULT_SERVER", klstest::paths::JackServer, 1), true);

class AudioDevicesPage : public wizardtest::VirtualDevicesTest {
protected:
    // The base comes first: it loads the configuration, sets the English texts that the title and
    // report checks compare with, and selects the virtual devices. A failed assertion here keeps
    // the test body from running without the JACK backend.
    void SetUp() override
    {
        VirtualDevicesTest::SetUp();
        ASSERT_TRUE(kls::jackio::SelectDriverBackend("jack"));
    }
    // The dialog has to go while the virtual devices and the configuration are still in place.
    // Left to the destructor, it would outlive the base's TearDown, which switches back to the
    // "alsa" backend.
    void TearDown() override
    {
        dialog.reset();
        UnloadSndPortLibrary();
        VirtualDevicesTest::TearDown();
    }
    // The returned page belongs to the dialog, so the reference is good only until the dialog is
    // reset or open() is called again. On a second call the new dialog is built before the
    // assignment destroys the old one.
    TSetupAudioDevicesPage &open(const TCfg &Cfg)
    {
        dialog = std::make_unique<TDlgSetup>();
        dialog->Cfg = Cfg;
        dialog->show();
        dialog->ActivatePage(dialog->TabAudioDevices);
        QApplication::processEvents();
        return *dialog->Page<TSetupAudioDevicesPage>();
    }
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user, so
    // it is emitted by hand. It fires even when Index is already the current one; -1 stands for no
    // selection.
    static void choose(QComboBox *Box, int Index)
    {
        Box->setCurrentIndex(Index);
        emit Box->activated(Index);
    }

    // Declared in the derived class, it is destroyed before the base's members, such as the
    // scripted answers and the temporary folder.
    std::unique_ptr<TDlgSetup> dialog;
};

TEST_F(AudioDevicesPage, MultimediaListsStartWithTheWaveMapper)
{
    TCfg cfg;
    cfg.DriverMode = 0;
    cfg.PlaybackDevice = -1;
    cfg.RecorderDevice = 7; // no longer there
    TSetupAudioDevicesPage &p = open(cfg);
    EXPECT_TRUE(p.rbMMSystem->isChecked());
    // The wave mapper and the two virtual outputs.
    ASSERT_EQ(p.coBoxPlayDevice->count(), 3);
    EXPECT_EQ(p.coBoxPlayDevice->currentIndex(), 0);
    EXPECT_EQ(p.coBoxPlayDevice->itemText(2), "Virtual Output 2");
    EXPECT_EQ(p.coBoxRecordDevice->currentIndex(), 0) << "a device past the list shows the first item";
    EXPECT_EQ(dialog->Cfg.RecorderDevice, 7) << "and stays until the list is changed";
    EXPECT_FALSE(p.BtnAsioConfigPlayDevice->isVisibleTo(&p));
    EXPECT_EQ(p.grpAudioDevice->title(), "Audio devices  ( ALSA: straight to the sound card )");

    // The wave mapper takes the first place, so the device number is the list index less one:
    // index 2 stores 1, index 0 stores -1.
    choose(p.coBoxPlayDevice, 2);
    EXPECT_EQ(dialog->Cfg.PlaybackDevice, 1);
    choose(p.coBoxPlayDevice, 0);
    EXPECT_EQ(dialog->Cfg.PlaybackDevice, -1) << "the wave mapper";
    choose(p.coBoxRecordDevice, 1);
    EXPECT_EQ(dialog->Cfg.RecorderDevice, 0);
}

// JACK's test server is the one JACK driver; the lists are refilled and the
// devices stored from what they show. Back on the multimedia model the
// device names are found again.
TEST_F(AudioDevicesPage, ChangingTheDriverModelRefillsTheLists)
{
    TCfg cfg;
    cfg.DriverMode = 0;
    cfg.PlaybackDevice = 1;
    cfg.RecorderDevice = 1;
    TSetupAudioDevicesPage &p = open(cfg);
    ASSERT_EQ(p.coBoxPlayDevice->currentText(), "Virtual Output 2");
    // The JACK list has no wave mapper, so index and device number are the same here. "Virtual
    // Output 2" is not in it, so the only item is shown and the stored 1 becomes 0.
    p.rbASIO->setChecked(true);
    EXPECT_EQ(dialog->Cfg.DriverMode, 2);
    EXPECT_EQ(p.coBoxPlayDevice->count(), 1);
    EXPECT_EQ(p.coBoxPlayDevice->currentText(), klstest::paths::JackServer);
    EXPECT_EQ(dialog->Cfg.PlaybackDevice, 0);
    EXPECT_EQ(dialog->Cfg.RecorderDevice, 0);
    EXPECT_TRUE(p.BtnAsioConfigPlayDevice->isVisibleTo(&p));
    EXPECT_EQ(p.grpAudioDevice->title(), "Audio devices  ( The JACK audio server (low latency) )");

    choose(p.coBoxRecordDevice, 0);
    p.rbMMSystem->setChecked(true);
    EXPECT_EQ(dialog->Cfg.DriverMode, 0);
    EXPECT_EQ(p.coBoxPlayDevice->currentIndex(), 0) << "no such name here: the first item";
    EXPECT_EQ(dialog->Cfg.PlaybackDevice, -1);
    choose(p.coBoxPlayDevice, 1);
    // The device changes its place in the list: it is found again by its name.
    kls::mm::VirtualPcmBackend::Instance().SetDevices({"New Card", "Virtual Output 1"}, {"Virtual Input 1"});
    // The button is already checked, so setChecked(true) would emit nothing; the signal is sent by
    // hand to have the list filled again. The list is now wave mapper, "New Card", "Virtual Output
    // 1", so the kept name moves from index 1 to 2 and its device number from 0 to 1.
    emit p.rbMMSystem->toggled(true);
    EXPECT_EQ(p.coBoxPlayDevice->currentText(), "Virtual Output 1") << "kept by its name";
    EXPECT_EQ(dialog->Cfg.PlaybackDevice, 1);
}

TEST_F(AudioDevicesPage, MissingDriverModelsFallBackToMultimedia)
{
    // A sound-device library that is not there; no JACK server under the
    // name asked for.
    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QStringLiteral("libsndport-not-installed.so"));
    // Takes the place of the server name set for the whole file, for the length of this test.
    klstest::ScopedEnv noJack("JACK_DEFAULT_SERVER", "klsnone-no-such-server");
    TCfg cfg;
    cfg.DriverMode = 0;
    TSetupAudioDevicesPage &p = open(cfg);
    struct Case {
        QRadioButton *button;
        // Key of the expected message, looked up through the page's Text() rather than spelled out
        // here.
        const char *key;
    } cases[] = {{p.rbDirectX, "ErrDirectX"}, {p.rbASIO, "ErrNoAsioDrivers"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The error is raised inside setChecked, so its answer must be waiting before the button
        // is checked.
        dialogs.answer(kls::MsgResult::Ok);
        c.button->setChecked(true);
        EXPECT_TRUE(p.rbMMSystem->isChecked());
        EXPECT_EQ(dialog->Cfg.DriverMode, 0);
        EXPECT_EQ(dialogs.asked().last().Text, p.Text(c.key));
        EXPECT_EQ(dialogs.asked().last().Icon, kls::MsgIcon::Error);
        EXPECT_EQ(p.coBoxPlayDevice->count(), 3);
    }
    // Unlike noJack, the mapping is not bound to the scope, and later tests load the real library
    // under this name.
    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QString());
}

// A stored model that cannot run when the dialog shows: the page falls back
// on the multimedia model and OK must not hand the other model back with
// device numbers that were never shown.
TEST_F(AudioDevicesPage, AStoredModelThatCannotRunIsShownAndStoredAsMultimedia)
{
    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QStringLiteral("libsndport-not-installed.so"));
    klstest::ScopedEnv noJack("JACK_DEFAULT_SERVER", "klsnone-no-such-server");
    struct Case {
        uint8_t Mode;
        // Null where no message is expected: mode 7 belongs to no driver model and falls back
        // silently.
        const char *Key;
    };
    for (const Case c : {Case{1, "ErrDirectX"}, Case{2, "ErrNoAsioDrivers"}, Case{7, nullptr}}) {
        // Cast because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.Mode));
        TCfg cfg;
        cfg.DriverMode = c.Mode;
        // Both numbers would also be valid for the multimedia lists, at index 2 and 1. Expecting
        // index 0 and -1 below shows that numbers of another model are not carried over.
        cfg.PlaybackDevice = 1;
        cfg.RecorderDevice = 0;
        // The record of questions grows over all passes of the loop, so each pass counts from
        // where it began.
        const qsizetype asked = dialogs.asked().size();
        // The message appears while open() shows the dialog, so the answer is queued first, and
        // only when one will be used.
        if (c.Key)
            dialogs.answer(kls::MsgResult::Ok);
        TSetupAudioDevicesPage &p = open(cfg);
        if (c.Key) {
            ASSERT_EQ(dialogs.asked().size(), asked + 1);
            EXPECT_EQ(dialogs.asked().last().Text, p.Text(c.Key));
        } else {
            EXPECT_EQ(dialogs.asked().size(), asked);
        }
        EXPECT_TRUE(p.rbMMSystem->isChecked());
        EXPECT_EQ(p.grpAudioDevice->title(), "Audio devices  ( ALSA: straight to the sound card )");
        ASSERT_EQ(p.coBoxPlayDevice->count(), 3) << "the multimedia devices";
        EXPECT_EQ(p.coBoxRecordDevice->count(), 3);
        EXPECT_EQ(p.coBoxPlayDevice->currentIndex(), 0);
        EXPECT_EQ(p.coBoxRecordDevice->currentIndex(), 0);
        EXPECT_EQ(dialog->Cfg.DriverMode, 0);
        EXPECT_EQ(dialog->Cfg.PlaybackDevice, -1) << "the wave mapper shown";
        EXPECT_EQ(dialog->Cfg.RecorderDevice, -1);
        // Closes this pass's dialog before open() builds the next, so that two never exist
        // together.
        dialog.reset();
    }
    kls::SetLibraryNameMapping(QStringLiteral("SNDPORT.DLL"), QString());
}

TEST_F(AudioDevicesPage, ShowingTheMultimediaModelReleasesTheLibrary)
{
    // Loaded by the test itself, so that opening the page on the multimedia model has something to
    // release.
    ASSERT_TRUE(LoadSndPortLibrary());
    TCfg cfg;
    cfg.DriverMode = 0;
    TSetupAudioDevicesPage &p = open(cfg);
    EXPECT_FALSE(SndPortLibraryLoaded());
    p.rbDirectX->setChecked(true);
    EXPECT_TRUE(SndPortLibraryLoaded());
    EXPECT_EQ(dialog->Cfg.DriverMode, 1);
    EXPECT_EQ(p.grpAudioDevice->title(), "Audio devices  ( The sound server (PulseAudio) through the sound-device library )");
}

TEST_F(AudioDevicesPage, PlaybackFormatAndBuffers)
{
    TCfg cfg;
    cfg.PlaybackFrequency = 12345;
    cfg.PlayBits = 24;
    cfg.PlayStereo = false;
    cfg.PlaybackBuffer = 0;
    cfg.RecorderBuffer = 30;
    TSetupAudioDevicesPage &p = open(cfg);
    EXPECT_EQ(p.cbxGrpPlayFrequency->currentText(), "Auto") << "a rate not in the list";
    EXPECT_EQ(p.cbxGrpPlayResolution->currentText(), "24 Bit");
    EXPECT_FALSE(p.cbGrpPlayStereo->isChecked());
    // Values outside the range are shown at its nearer end: 0 as 1 and 30 as 10.
    EXPECT_EQ(p.sedPlayBuffer->Value(), 1);
    EXPECT_EQ(p.sedRecorderBuffer->Value(), 10);
    EXPECT_EQ(dialog->Cfg.PlaybackBuffer, 0) << "shown clamped, stored only when changed";

    // Indexed like the combo box; the first entry, "Auto", is stored as 0.
    const int rates[] = {0, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
    for (int i = 0; i < 8; ++i) {
        choose(p.cbxGrpPlayFrequency, i);
        EXPECT_EQ(dialog->Cfg.PlaybackFrequency, rates[i]);
    }
    // With nothing selected the rate stored is 44100, not the 0 of "Auto".
    choose(p.cbxGrpPlayFrequency, -1);
    EXPECT_EQ(dialog->Cfg.PlaybackFrequency, 44100);
    choose(p.cbxGrpPlayResolution, 0);
    EXPECT_EQ(dialog->Cfg.PlayBits, 8);
    p.cbGrpPlayStereo->setChecked(true);
    EXPECT_TRUE(dialog->Cfg.PlayStereo);
    p.sedRecorderBuffer->SetValue(4);
    EXPECT_EQ(dialog->Cfg.RecorderBuffer, 4);
}

TEST_F(AudioDevicesPage, DeviceTestLocksTheDialogAndReports)
{
    CardSetup setup;
    // Playback takes only 44100 Hz, at any bit depth; recording takes only 16 bits, at any rate.
    // So 24 bit mono played at the automatic rate succeeds, and the 22050 Hz, 8 bit recording set
    // below fails.
    setup.Accepts = [](bool Rec, int Rate, int Bits, int) { return Rec ? Bits == 16 : Rate == 44100; };
    ScopedTestCard card(setup);
    TCfg cfg;
    cfg.DriverMode = 0;
    cfg.PlaybackDevice = 1;
    cfg.RecorderDevice = 0;
    cfg.PlaybackFrequency = 0;
    cfg.PlayBits = 24;
    cfg.PlayStereo = false;
    cfg.Frequency = 22050;
    cfg.Bits = 8;
    cfg.Stereo = true;
    TSetupAudioDevicesPage &p = open(cfg);

    dialogs.answer(kls::MsgResult::Ok);
    // Click() returns with the test still running, so the locked state can be checked before
    // waitFor lets the report arrive.
    p.BtnPlaybackTest->Click();
    EXPECT_TRUE(p.Busy());
    EXPECT_FALSE(dialog->pgcMain->isEnabled());
    EXPECT_FALSE(dialog->OKBtn->isEnabled());
    EXPECT_FALSE(dialog->CancelBtn->isEnabled());
    EXPECT_FALSE(p.BtnPlaybackTest->isEnabled());
    dialog->reject(); // the window's close button
    EXPECT_TRUE(dialog->isVisible()) << "no close while a test runs";
    ASSERT_TRUE(waitFor([&] { return !dialogs.asked().isEmpty(); }));
    EXPECT_EQ(card.Log().LastRate, 44100) << "automatic plays at 44100 Hz";
    EXPECT_EQ(card.Log().LastDevNr, 1);
    const auto report = dialogs.asked().last();
    EXPECT_EQ(report.Caption, "Test playback with this format");
    EXPECT_EQ(report.Text, "ALSA: straight to the sound card\nPlayback device:\nVirtual Output 2\n44100 Hz\n24 Bit Mono\n\n\n" +
                               p.Text("AudioTestSuccess"));
    EXPECT_EQ(report.Icon, kls::MsgIcon::Information);
    EXPECT_TRUE(dialog->OKBtn->isEnabled());
    EXPECT_TRUE(dialog->pgcMain->isEnabled());
    EXPECT_TRUE(p.BtnPlaybackTest->isEnabled());
    EXPECT_FALSE(p.Busy());

    // The recorder's test button is a member of the devices page but shows on the recorder format
    // tab.
    dialog->ActivatePage(dialog->TabAudioRecorderFormat);
    ASSERT_TRUE(p.BtnRecorderTest->isVisible());
    dialogs.answer(kls::MsgResult::Ok);
    p.BtnRecorderTest->Click();
    // Two, because the playback report is still in the record.
    ASSERT_TRUE(waitFor([&] { return dialogs.asked().size() == 2; }));
    EXPECT_TRUE(card.Log().LastRecorder);
    EXPECT_EQ(card.Log().LastChannels, 2);
    EXPECT_EQ(dialogs.asked().last().Text,
              "ALSA: straight to the sound card\nRecording device:\nVirtual Input 1\n22050 Hz\n8 Bit Stereo\n\n\n" +
                  p.Text("AudioTestFail"))
        << dialogs.asked().last().Text.toStdString();
    EXPECT_EQ(dialogs.asked().last().Icon, kls::MsgIcon::Error);
    // The same call that was ignored during the test now closes the dialog.
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
}

// The wizard runs on the working record; after Save every control shows its results.
TEST_F(AudioDevicesPage, WizardResultsShowOnThePage)
{
    ScopedTestCard card(CardSetup{});
    TCfg cfg;
    cfg.DriverMode = 0;
    cfg.Mixer = false;
    // Rate and bit depth start away from the wizard's proposal, so the checks at the end can pass
    // only if its results reach the record and the controls.
    cfg.PlaybackFrequency = 22050;
    cfg.PlayBits = 8;
    TSetupAudioDevicesPage &p = open(cfg);
    // Queued before the click because the wizard is modal and Click() returns only after it has
    // closed; the timer fires inside the wizard's own event loop. ASSERT_NE leaves only the
    // lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto *w = dynamic_cast<TAudioConfigWizardForm *>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        saveProposal(*w);
    });
    p.BtnDevWizard->Click();
    EXPECT_EQ(dialog->Cfg.PlaybackFrequency, 0);
    EXPECT_EQ(p.cbxGrpPlayFrequency->currentText(), "Auto");
    EXPECT_EQ(p.cbxGrpPlayResolution->currentText(), "24 Bit");
}

// After the wizard the page shows its results where the user is: the page
// the dialog came up on is not brought back, and the start-up question for
// the folders is not asked again.
TEST_F(AudioDevicesPage, TheWizardLeavesTheUserOnTheDevicesPage)
{
    ScopedTestCard card(CardSetup{});
    for (const int initialPage : {TDlgSetup::InitialPageNone, TDlgSetup::InitialPagePath}) {
        SCOPED_TRACE(initialPage);
        TCfg cfg;
        cfg.DriverMode = 0;
        cfg.LoadPath = folder.path();
        // open() is not used: the initial page and the tab indices must be set before show(), and
        // open() would go straight to the devices page.
        dialog = std::make_unique<TDlgSetup>();
        dialog->Cfg = cfg;
        dialog->InitialPage = initialPage;
        dialog->MainPageIndex = dialog->pgcMain->indexOf(dialog->TabAudio);
        dialog->AudioPageIndex = dialog->pgcAudio->indexOf(dialog->TabAudioEditor);
        QWidget *const first = initialPage == TDlgSetup::InitialPagePath ? dialog->TabPath : dialog->TabAudioEditor;
        const qsizetype asked = dialogs.asked().size();
        if (initialPage == TDlgSetup::InitialPagePath)
            dialogs.answer(kls::MsgResult::Ok);
        dialog->show();
        ASSERT_TRUE(waitFor([&] { return dialog->PageIsCurrent(first); }));
        // Once the timer has run out, the start-up question has been asked and is counted in
        // questions; a later one would show as a difference.
        ASSERT_TRUE(waitFor([&] { return !dialog->InitialPathPageTimer->isActive(); }));
        const qsizetype questions = dialogs.asked().size() - asked;

        dialog->ActivatePage(dialog->TabAudioDevices);
        auto &p = *dialog->Page<TSetupAudioDevicesPage>();
        QTimer::singleShot(0, [&] {
            auto *w = dynamic_cast<TAudioConfigWizardForm *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            saveProposal(*w);
        });
        p.BtnDevWizard->Click();
        EXPECT_EQ(p.cbxGrpPlayResolution->currentText(), "24 Bit") << "the wizard's results show";
        // The condition is never true, so this waits out its full time on purpose and its result
        // is ignored.
        waitFor([] { return false; }, 400); // longer than every start-up timer
        EXPECT_TRUE(dialog->PageIsCurrent(dialog->TabAudioDevices));
        EXPECT_EQ(dialogs.asked().size() - asked, questions) << "no question again";
        EXPECT_TRUE(dialog->isVisible());
        dialog.reset();
    }
}

TEST_F(AudioDevicesPage, Pictures)
{
    for (int language : {1, 0}) {
        // Set before open(), so that the dialog is built with the texts of this language; the next
        // test's SetUp goes back to English.
        SetProgramLanguage(language);
        TCfg cfg;
        cfg.DriverMode = 2;
        open(cfg);
        QApplication::processEvents();
        ctltest::saveArtifact(dialog.get(), QStringLiteral("setup-audio-devices-jack-%1").arg(language ? "en" : "de"));
        dialog->ActivatePage(dialog->TabAudioRecorderFormat);
        QApplication::processEvents();
        ctltest::saveArtifact(dialog.get(),
                              QStringLiteral("setup-recorder-format-buttons-%1").arg(language ? "en" : "de"));
    }
}

} // namespace
