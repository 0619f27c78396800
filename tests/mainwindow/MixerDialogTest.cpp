// The main window's mixer dialog: Tools > Mixer shows and hides it with its
// check mark, a place and a page can be asked for, and without [Flags] Mixer
// it does not show; the recorder window's Mixer button opens it or says why
// there is none. The mixer is the virtual one.
#include "MainFormFixture.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/WavInp.h"
#include "devices/forms/AudioMixerDialog.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "platform/alsamixer/VirtualMixer.h"

#include <QAction>
#include <QTest>

namespace {

using namespace mainformtest;
using namespace kls::mixer;

class MainMixerDialog : public MainFormTest {
protected:
    using Destination = VirtualMixerBackend::Destination;
    void SetUp() override
    {
        MainFormTest::SetUp();
        SelectMixerBackend("virtual");
        VirtualMixerBackend::Instance().SetDevices({card("Main Card", {side(TARGET_WAVEOUT, 100, 1)})});
    }
    // A destination of that type with a volume control of that id (none for 0).
    static Destination side(uint32_t Target, uint32_t Line, uint32_t Volume)
    {
        Destination d;
        const char *name = Target == TARGET_WAVEIN ? "Capture" : "Master";
        d.Own.Info = {Line, 2, 0, Target, name, name};
        if (Volume)
            d.Own.Controls = {{{Volume, CT_VOLUME, 0, 65535, 0, "Volume", "Master Volume"}, {}, {}, false}};
        return d;
    }
    static VirtualMixerBackend::Device card(const char *Name, std::vector<Destination> Destinations)
    {
        VirtualMixerBackend::Device device;
        device.Name = Name;
        device.Destinations = std::move(Destinations);
        return device;
    }
    void TearDown() override
    {
        if (form && form->Mixer)
            form->Mixer->Close();
        settle();
        MainFormTest::TearDown();
        SelectMixerBackend("alsa");
    }
    void withMixer()
    {
        // The master panel's mixer when it made one.
        if (!form->Mixer) {
            form->Mixer = new TAudioMixer(form.get());
            ASSERT_TRUE(form->Mixer->Open());
        }
    }
};

TEST_F(MainMixerDialog, ToolsMixerShowsAndHidesTheDialog)
{
    start();
    withMixer();
    QAction *item = form->Item(QStringLiteral("MnuToolsMixer"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    settle();
    TAudioMixerDialog *dialog = AudioMixerDialogOf(*form->Mixer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Main Card"));
    EXPECT_TRUE(item->isChecked());

    item->trigger();
    settle();
    EXPECT_EQ(AudioMixerDialogOf(*form->Mixer), nullptr);
    EXPECT_FALSE(item->isChecked());

    // Closing it by hand clears the mark as well.
    form->ShowMixerDialog(true, 300, mdpPlay, 200);
    QTest::qWait(150);
    settle();
    dialog = AudioMixerDialogOf(*form->Mixer);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(form->Mixer->DialogPage(), mdpPlay);
    EXPECT_EQ(form->Mixer->DialogLeft, 300);
    EXPECT_TRUE(item->isChecked());
    dialog->close();
    settle();
    EXPECT_FALSE(form->Mixer->DialogVisible());
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MainMixerDialog, WithoutTheMixerSettingNothingShows)
{
    start();
    withMixer();
    form->Cfg.Mixer = false;
    form->ShowMixerDialog(true, -2, mdpDevice, -2);
    settle();
    EXPECT_FALSE(form->Mixer->DialogVisible());
    EXPECT_EQ(AudioMixerDialogOf(*form->Mixer), nullptr);
}

// With the master panel hidden the mixer comes with it: the recorder's
// Mixer button shows the panel and opens the dialog below the recorder.
TEST_F(MainMixerDialog, TheRecorderMixerButtonOpensTheMixer)
{
    setIni("Window", "MasterPanel", "0");
    start();
    form->show();
    settle();
    ASSERT_EQ(form->Mixer, nullptr);
    form->ShowRecorderWindow();
    settle();
    ASSERT_TRUE(form->RecorderWindow);
    form->RecorderWindow->BtnMixer->Click();
    settle();
    ASSERT_NE(form->Mixer, nullptr);
    EXPECT_TRUE(form->Mixer->DialogVisible());
    EXPECT_EQ(form->Mixer->DialogTop,
              form->RecorderWindow->frameGeometry().top() + form->RecorderWindow->frameGeometry().height() + 8);
    EXPECT_TRUE(dialogs->asked().isEmpty());
}

// Without a mixer the button says why: switched off in the settings, or no
// mixer device on this machine.
TEST_F(MainMixerDialog, WithoutAMixerTheRecorderMixerButtonSaysWhy)
{
    struct Case {
        bool Setting, Devices;
        const char *Says;
    };
    for (const Case &c : {Case{false, true, "switched off"}, Case{true, false, "No mixer"}}) {
        SCOPED_TRACE(c.Says);
        if (!c.Devices)
            VirtualMixerBackend::Instance().SetDevices({});
        setIni("Flags", "Mixer", c.Setting ? "1" : "0");
        start();
        form->show();
        settle();
        form->ShowRecorderWindow();
        settle();
        dialogs->answer(kls::MsgResult::Ok);
        form->RecorderWindow->BtnMixer->Click();
        settle();
        ASSERT_EQ(dialogs->asked().size(), 1);
        EXPECT_TRUE(dialogs->asked().back().Text.contains(QLatin1String(c.Says), Qt::CaseInsensitive))
            << dialogs->asked().back().Text.toStdString();
        EXPECT_FALSE(form->Mixer && form->Mixer->DialogVisible());
        form.reset();
        dialogs.emplace();
    }
}

// A device chosen in the mixer dialog becomes the device of the master
// controls at once: the volume bar writes the new card's control (not the
// closed card's). A card without a volume control asks Abort/Retry/Ignore;
// Retry asks again, Abort goes back to the card before. Closing the dialog
// binds the controls again.
TEST_F(MainMixerDialog, ADeviceChosenInTheDialogRebindsTheMasterControls)
{
    VirtualMixerBackend &mixers = VirtualMixerBackend::Instance();
    mixers.SetDevices({card("Main Card", {side(TARGET_WAVEOUT, 100, 1)}),
                       card("Second Card", {side(TARGET_WAVEOUT, 200, 2)}),
                       card("Bare Card", {side(TARGET_WAVEOUT, 300, 0)})});
    start();
    withMixer();
    form->BindMixerMaster();
    ASSERT_TRUE(form->BtnMixerPlay->Down());
    ASSERT_EQ(form->Cfg.MixerDevice, 0);
    form->ShowMixerDialog(true, -2, mdpDevice, -2);
    settle();
    const auto volumeWrites = [&](uint32_t Control) {
        form->MasterVolumeTrackBar->SetPos(form->MasterVolumeTrackBar->Max() / 2);
        form->MasterVolumeTrackBar->SetPos(form->MasterVolumeTrackBar->Max());
        return mixers.Values(Control) == std::vector<int32_t>{65535, 65535};
    };

    form->Mixer->ChangeDevice(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cfg.MixerDevice == 1; }, 10000)) << "the new card is stored";
    ASSERT_TRUE(form->MasterVolumeTrackBar->isEnabled());
    EXPECT_TRUE(volumeWrites(2));

    dialogs->answer(kls::MsgResult::Retry);
    dialogs->answer(kls::MsgResult::Abort);
    form->Mixer->ChangeDevice(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->asked().size() == 2; }, 10000));
    for (const auto &asked : dialogs->asked()) {
        EXPECT_EQ(asked.Caption, form->Text(QStringLiteral("Error")));
        EXPECT_EQ(asked.Buttons, kls::MsgButtons::AbortRetryIgnore);
        EXPECT_TRUE(asked.Text.contains(form->Text(QStringLiteral("ErrAudioMixerChannelHasNoSlider"))));
    }
    settle();
    EXPECT_EQ(form->Cfg.MixerDevice, 1) << "Abort goes back";
    EXPECT_EQ(form->Mixer->DevNr(), 1);
    EXPECT_TRUE(volumeWrites(2));

    // Closing the dialog binds the controls again: the hint comes back.
    form->MasterVolumeTrackBar->SetHint(QString());
    AudioMixerDialogOf(*form->Mixer)->close();
    settle();
    EXPECT_FALSE(form->MasterVolumeTrackBar->toolTip().isEmpty());
}

// The dialog's level wizard takes the input: while it runs the window's
// controls are off and level monitoring stops; afterwards both come back.
TEST_F(MainMixerDialog, TheLevelWizardHoldsTheWindowAndItsMonitoring)
{
    // A card that records: the wizard measures its capture side.
    VirtualMixerBackend::Instance().SetDevices(
        {card("Main Card", {side(TARGET_WAVEOUT, 100, 1), side(TARGET_WAVEIN, 50, 51)})});
    start();
    withMixer();
    form->BtnRecordLevel->SetDown(true);
    form->BtnRecordLevelClick();
    ASSERT_TRUE(form->RecordingSession->Input()->Start());
    form->UpdateControls(true);
    ASSERT_TRUE(form->BtnRecordLevel->isEnabled());
    form->ShowMixerDialog(true, -2, mdpDevice, -2);
    settle();
    form->Mixer->SetDialogPage(mdpWizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Mixer->DialogPage() == mdpWizard; }, 10000));
    settle();
    EXPECT_FALSE(form->RecordingSession->Input()->Start());
    EXPECT_FALSE(form->BtnRecordLevel->Down());
    EXPECT_FALSE(form->BtnRecordLevel->isEnabled()) << "the window's controls are off";

    form->Mixer->SetDialogPage(mdpDevice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Mixer->DialogPage() == mdpDevice; }, 10000));
    settle();
    EXPECT_TRUE(form->RecordingSession->Input()->Start());
    EXPECT_TRUE(form->BtnRecordLevel->Down());
    EXPECT_TRUE(form->BtnRecordLevel->isEnabled());
    form->BtnRecordLevel->SetDown(false);
    form->BtnRecordLevelClick();
}

// A changed recording source (a list control) binds the master controls
// again a moment later; a moved volume does not.
TEST_F(MainMixerDialog, AChangedSourceListBindsTheControlsAgain)
{
    Destination capture = side(TARGET_WAVEIN, 50, 0);
    VirtualMixerBackend::Control mux;
    mux.Info = {51, CT_MUX, 0, 1, 2, "Source", "Input Source"};
    mux.Texts = {"Line", "Mic"};
    mux.Values = {0, 1};
    capture.Own.Controls = {mux};
    VirtualMixerBackend &mixers = VirtualMixerBackend::Instance();
    mixers.SetDevices({card("Main Card", {side(TARGET_WAVEOUT, 100, 1), capture})});
    start();
    withMixer();
    form->BindMixerMaster();
    form->ShowMixerDialog(true, -2, mdpDevice, -2);
    settle();
    ASSERT_FALSE(form->MasterVolumeTrackBar->toolTip().isEmpty());

    form->MasterVolumeTrackBar->SetHint(QString());
    mixers.Notify(false, 1);
    QTest::qWait(300);
    settle();
    EXPECT_TRUE(form->MasterVolumeTrackBar->toolTip().isEmpty()) << "a volume change binds nothing";
    mixers.Notify(false, 51);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->MasterVolumeTrackBar->toolTip().isEmpty(); }, 10000));
}

} // namespace

