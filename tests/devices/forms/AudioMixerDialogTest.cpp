// The mixer dialog over the virtual mixer: the topology dump checked as text
// against a card of known shape, the page buttons of a card without a
// recording destination, choosing destinations and shown strips on the
// configuration page (kept in the ini), switching devices, the mixer's own
// calls reaching the dialog, its place and style. Pictures of its pages in
// both languages go to the artifacts, each checked for its page and for
// texts that fit.
#include "ControlTestSupport.h"
#include "MixerTestCard.h"

#include "devices/core/AudioMixer.h"
#include "devices/forms/AudioMixerDialog.h"
#include "devices/forms/AudioMixerElement.h"
#include "devices/forms/AudioMixerSub.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedDialogService.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace kls::mixer;
using mixertest::VM;

void settle(int Ms = 0)
{
    QTest::qWait(Ms);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Capture with a three-way multiplexer; a stereo line with a volume and a
// signed pan; a card without destinations.
std::vector<VM::Device> dumpCards()
{
    VM::Destination rec;
    rec.Own.Info = {50, 2, 0, TARGET_WAVEIN, "Capture", "Capture Group"};
    VM::Control mux;
    mux.Info = {51, CT_MUX, 0, 1, 2, "Source", "Input Source"};
    mux.Texts = {"Line", "Mic"};
    mux.Values = {0, 1};
    rec.Own.Controls = {mux};
    VM::Line line;
    line.Info = {52, 2, 0, TARGET_UNDEFINED, "Line", "Line In"};
    VM::Control volume;
    volume.Info = {53, CT_VOLUME, 0, 65535, 0, "Vol", "Line Volume"};
    volume.Values = {100, 200};
    VM::Control pan;
    pan.Info = {54, CT_PAN, -32768, 32767, 0, "Pan", "Line Pan"};
    pan.Values = {0xFFFF, 5};
    line.Controls = {volume, pan};
    rec.Sources = {line};
    VM::Device card;
    card.Name = "Dump Card";
    card.Destinations = {rec};
    VM::Device empty;
    empty.Name = "Empty Card";
    return {card, empty};
}

class MixerDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterAudioMixerDialog();
        kls::setDialogService(&answers);
        mixer.ConfigFile = folder.file("klarisonic.ini");
        mixer.SetDialogLanguage(1);
    }
    void TearDown() override
    {
        mixer.Close();
        settle();
        kls::setDialogService(nullptr);
    }
    TAudioMixerDialog *show()
    {
        EXPECT_TRUE(mixer.Open());
        mixer.ShowDialog();
        settle();
        return AudioMixerDialogOf(mixer);
    }

    mixertest::VirtualCards cards;
    klstest::TempFolder folder;
    kls::ScriptedDialogService answers;
    TAudioMixer mixer;
};

TEST_F(MixerDialog, TopologyDumpOfAKnownCard)
{
    VM::Instance().SetDevices(dumpCards());
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    const QString path = folder.file("mixer.log");
    answers.answerFile(path);
    dialog->BtnInfoProtocolClick();
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked()[0].Caption, QStringLiteral("Save Mixer Informationen to file"));
    EXPECT_EQ(answers.asked()[0].FileName, QStringLiteral("AudioMixer.log"));

    const char *expected = R"(MIXER
  Title = Dump Card
  MIXERDESTINATIONLINE
    ShortName = Capture
    LongName  = Capture Group
    Type      = 2
    Count     = 2
    MIXERLINE
      ShortName = Capture
      LongName  = Capture Group
      Count     = 1
      Stereo    = 1
      MIXERCONTROL
        ShortName = Source
        LongName  = Input Source
        Class     = mccList
        Type      = mctMux
        Stereo    = 0
        Minimum   = 0
        Maximum   = 1
        value[0]  = 0
        value[1]  = 1
        text[0]   = Line
        text[1]   = Mic
      end
    end
    MIXERLINE
      ShortName = Line
      LongName  = Line In
      Count     = 2
      Stereo    = 1
      MIXERCONTROL
        ShortName = Vol
        LongName  = Line Volume
        Class     = mccFader
        Type      = mctVolume
        Stereo    = 1
        Minimum   = 0
        Maximum   = 65535
        value[0]  = 100
        value[1]  = 200
        text[0]   = 
        text[1]   = 
      end
      MIXERCONTROL
        ShortName = Pan
        LongName  = Line Pan
        Class     = mccSlider
        Type      = mctPan
        Stereo    = 1
        Minimum   = -32768
        Maximum   = 32767
        value[0]  = -1
        value[1]  = 5
        text[0]   = 
        text[1]   = 
      end
    end
  end
end
)";
    EXPECT_EQ(QString::fromUtf8(klstest::readAll(path)), QString::fromUtf8(expected));

    // The information page shows the same description for a chosen node.
    dialog->BtnInfo->Click();
    QTreeWidgetItem *pan = dialog->InfoTreeView->topLevelItem(0)->child(1)->child(1);
    dialog->InfoTreeView->setCurrentItem(pan);
    EXPECT_TRUE(dialog->InfoMemo->toPlainText().startsWith(QStringLiteral("ShortName = Pan\nLongName  = Line Pan\n")));
    EXPECT_TRUE(dialog->InfoMemo->toPlainText().contains(QStringLiteral("value[0]  = -1")));
}

TEST_F(MixerDialog, TheInformationPageDescribesTheValuesOfNow)
{
    VM::Instance().SetDevices(dumpCards());
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    dialog->BtnInfo->Click();
    QTreeWidgetItem *volume = dialog->InfoTreeView->topLevelItem(0)->child(1)->child(0);
    dialog->InfoTreeView->setCurrentItem(volume);
    EXPECT_TRUE(dialog->InfoMemo->toPlainText().contains(QStringLiteral("value[0]  = 100\nvalue[1]  = 200")));
    // The volume moves (as its fader on the record page would move it).
    TAudioMixerControl *control = mixer.FindControlByID(53);
    ASSERT_NE(control, nullptr);
    control->SetValues(300, 400);
    // Coming back to the page shows the chosen node as it is now.
    dialog->BtnSelect->Click();
    dialog->BtnInfo->Click();
    EXPECT_EQ(dialog->InfoTreeView->currentItem(), volume);
    EXPECT_TRUE(dialog->InfoMemo->toPlainText().contains(QStringLiteral("value[0]  = 300\nvalue[1]  = 400")))
        << dialog->InfoMemo->toPlainText().toStdString();
    // So does choosing it again after the memo was emptied.
    dialog->BtnInfoTreeImplode->click();
    EXPECT_TRUE(dialog->InfoMemo->toPlainText().isEmpty());
    dialog->InfoTreeView->setCurrentItem(dialog->InfoTreeView->topLevelItem(0));
    dialog->InfoTreeView->setCurrentItem(volume);
    EXPECT_TRUE(dialog->InfoMemo->toPlainText().contains(QStringLiteral("value[0]  = 300")));
}

TEST_F(MixerDialog, CardWithoutDestinationsWritesNoDump)
{
    VM::Instance().SetDevices(dumpCards());
    mixer.SetDevNr(1);
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    dialog->BtnInfo->Click();
    EXPECT_EQ(dialog->InfoTreeView->topLevelItemCount(), 0);
    dialog->BtnInfoProtocolClick();
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_FALSE(dialog->BtnPlay->isEnabled());
    EXPECT_FALSE(dialog->BtnRecord->isEnabled());
    EXPECT_FALSE(dialog->BtnWizard->isEnabled());
}

TEST_F(MixerDialog, PagesFollowTheMixerAndItsPageCall)
{
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(mixer.DialogVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Test Card"));
    EXPECT_EQ(mixer.DialogPage(), mdpDevice);
    EXPECT_TRUE(dialog->BtnSelect->Down());
    mixer.SetDialogPage(mdpPlay);
    EXPECT_EQ(mixer.DialogPage(), mdpDevice) << "the page follows 100 ms later";
    settle(150);
    EXPECT_EQ(mixer.DialogPage(), mdpPlay);
    EXPECT_TRUE(dialog->BtnPlay->Down());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Test Card - Master Out"));
    ASSERT_NE(dialog->PlayPanel(), nullptr);
    EXPECT_TRUE(dialog->PlayPanel()->isVisible());
    EXPECT_EQ(dialog->PlayPanel()->Elements().size(), 3u);

    // Back on the start page the device box stands at its designed left
    // edge, as wide as the large buttons less two, inside the window.
    const int comboLeft = dialog->coboxMixDevice->x();
    dialog->BtnSelect->Click();
    const QRect combo = dialog->coboxMixDevice->geometry();
    EXPECT_GT(combo.x(), comboLeft) << "on other pages it starts further left";
    EXPECT_EQ(combo.width(), dialog->BtnSelectWizard->width() - 2);
    EXPECT_LE(combo.right(), dialog->width());

    // The large button of the start page presses its side button.
    dialog->BtnSelectRecord->Click();
    EXPECT_EQ(mixer.DialogPage(), mdpRecord);
    EXPECT_FALSE(dialog->PlayPanel()->isVisible());
    EXPECT_TRUE(dialog->RecordPanel()->isVisible());

    // Without the wizard allowed its buttons go, and its page is not chosen.
    mixer.SetAllowWizard(false);
    EXPECT_FALSE(dialog->BtnWizard->isEnabled());
    mixer.SetDialogPage(mdpWizard);
    settle(150);
    EXPECT_EQ(mixer.DialogPage(), mdpRecord);

    int closed = 0;
    mixer.OnDialogClose = [&] { ++closed; };
    mixer.HideDialog();
    settle();
    EXPECT_FALSE(mixer.DialogVisible());
    EXPECT_EQ(AudioMixerDialogOf(mixer), nullptr);
    EXPECT_GE(closed, 1);
}

TEST_F(MixerDialog, ConfigurationChoosesDestinationsAndStripsAndKeepsThem)
{
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    dialog->BtnCfg->Click();
    ASSERT_EQ(dialog->clbPlayChn->count(), 2);
    EXPECT_EQ(dialog->clbPlayChn->item(0)->checkState(), Qt::Checked);
    // The record destination cannot be chosen for playback.
    EXPECT_FALSE(dialog->clbPlayChn->item(1)->flags() & Qt::ItemIsEnabled);

    // Hiding the second playback strip.
    ASSERT_EQ(dialog->clbPlay->count(), 3);
    dialog->clbPlay->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(mixer.PlayFlags, 0b101);
    TIniFile ini(mixer.ConfigFile);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AudioMixer0"), QStringLiteral("PlayFlags"), 0), 0b101);
    EXPECT_FALSE(dialog->PlayPanel()->Elements()[1]->isVisibleTo(dialog->PlayPanel()));

    // Unchecking the play destination with nothing else checked: no playback destination.
    dialog->clbPlayChn->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(mixer.DestinationPlayIndex(), -1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("AudioMixer0"), QStringLiteral("PlayChannel"), 0), -1);
    EXPECT_FALSE(dialog->BtnPlay->isEnabled());
    EXPECT_FALSE(dialog->BtnSelectPlay->isEnabled());
    mixer.HideDialog();
    settle();
    TAudioMixer again;
    again.ConfigFile = mixer.ConfigFile;
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.DestinationPlayIndex(), -1);
    EXPECT_EQ(again.PlayFlags, 0b101);
}

TEST_F(MixerDialog, DeviceChangeKeepsTheDialogAndItsPage)
{
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->coboxMixDevice->count(), 2);
    int changed = 0;
    mixer.OnChangeDevice = [&] { ++changed; };
    dialog->BtnPlay->Click();
    dialog->coboxMixDeviceChange(1);
    settle(150);
    EXPECT_EQ(AudioMixerDialogOf(mixer), dialog);
    EXPECT_EQ(mixer.DevNr(), 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(mixer.DialogPage(), mdpPlay);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Second Card - Speakers"));
    EXPECT_FALSE(dialog->BtnRecord->isEnabled());
    ASSERT_EQ(dialog->PlayPanel()->Elements().size(), 1u);
}

TEST_F(MixerDialog, PositionAndStyleOfTheDialog)
{
    EXPECT_EQ(mixer.DialogPosition(), poScreenCenter);
    EXPECT_EQ(mixer.DialogFormStyle, fsNormal);
    TAudioMixerDialog *dialog = show();
    ASSERT_NE(dialog, nullptr);
    const QPoint middle = dialog->screen()->availableGeometry().center();
    EXPECT_LE((dialog->frameGeometry().center() - middle).manhattanLength(), 1) << "centred on the screen";
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A new position applies at once to the open dialog.
    mixer.DialogLeft = 40;
    mixer.DialogTop = 60;
    mixer.SetDialogPosition(poDesigned);
    EXPECT_EQ(dialog->pos(), QPoint(40, 60));

    // The style counts when the dialog is made.
    mixer.DialogFormStyle = fsStayOnTop;
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    mixer.HideDialog();
    settle();
    dialog = show();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog->pos(), QPoint(40, 60));
}

TEST_F(MixerDialog, RenderingsOfThePagesInBothLanguages)
{
    for (int language : {0, 1}) {
        mixer.SetDialogLanguage(language);
        TAudioMixerDialog *dialog = show();
        ASSERT_NE(dialog, nullptr);
        const QString suffix = language == 0 ? QStringLiteral("-de") : QStringLiteral("-en");
        // Each page is the one shown, its texts fit, and the picture holds more than a blank window.
        auto picture = [&](QWidget *Page, const QString &Name) {
            settle();
            EXPECT_TRUE(Page->isVisible()) << Name.toStdString();
            EXPECT_EQ(ctltest::textsThatDoNotFit(*dialog), QStringList()) << Name.toStdString();
            EXPECT_TRUE(ctltest::savePicture(*dialog, Name + suffix + QStringLiteral(".png"))) << Name.toStdString();
        };
        picture(dialog->TabSelect, QStringLiteral("mixer-dialog-start"));
        dialog->BtnPlay->Click();
        picture(dialog->TabPlay, QStringLiteral("mixer-dialog-play"));
        ASSERT_NE(dialog->PlayPanel(), nullptr);
        EXPECT_EQ(dialog->PlayPanel()->Elements().size(), 3u);
        dialog->BtnRecord->Click();
        picture(dialog->TabRecord, QStringLiteral("mixer-dialog-record"));
        dialog->BtnCfg->Click();
        picture(dialog->TabCfg, QStringLiteral("mixer-dialog-config"));
        dialog->BtnInfo->Click();
        dialog->InfoTreeView->expandAll();
        dialog->InfoTreeView->setCurrentItem(dialog->InfoTreeView->topLevelItem(0)->child(1));
        picture(dialog->TabInfo, QStringLiteral("mixer-dialog-info"));
        EXPECT_GT(dialog->InfoTreeView->topLevelItemCount(), 0);
        mixer.HideDialog();
        settle();
    }
}

} // namespace
