// The main window's mixer dialog: Tools > Mixer shows and hides it with its
// check mark, a place and a page can be asked for, and without [Flags] Mixer
// it does not show; the recorder window's Mixer button opens it or says why
// there is none. The mixer is the virtual one.
#include "MainFormFixture.h"

#include "devices/core/AudioMixer.h"
#include "devices/forms/AudioMixerDialog.h"
#include "devices/forms/klsrecorderwizard.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/alsamixer/VirtualMixer.h"

#include <QAction>
#include <QTest>

namespace {

using namespace mainformtest;
using namespace kls::mixer;

class MainMixerDialog : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        SelectMixerBackend("virtual");
        VirtualMixerBackend::Destination play;
        play.Own.Info = {100, 2, 0, TARGET_WAVEOUT, "Master", "Master"};
        play.Own.Controls = {{{1, CT_VOLUME, 0, 65535, 0, "Volume", "Master Volume"}, {}, {}, false}};
        VirtualMixerBackend::Device card;
        card.Name = "Main Card";
        card.Destinations = {play};
        VirtualMixerBackend::Instance().SetDevices({card});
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

} // namespace
