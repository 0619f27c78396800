// The plug-in button and the Tools menu open the real-time plug-in rack;
// closing the rack lets the button up again. While it is open Tools >
// Plugins holds its plug-ins and the switch-off item; [Flags] PluginsOn
// reopens it at the next start; a checked "Pseudostereo" plays a mono
// document in stereo.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>

namespace {

using namespace mainformtest;

using MainPluginRack = MainFormTest;

TEST_F(MainPluginRack, TheButtonAndTheMenuOpenTheRackAndClosingLetsTheButtonUp)
{
    start();
    ASSERT_EQ(form->PluginRack, nullptr);
    QTest::mouseClick(form->BtnPlugins, Qt::LeftButton, {}, form->BtnPlugins->rect().center());
    ASSERT_NE(form->PluginRack, nullptr);
    EXPECT_TRUE(form->PluginRack->isVisible());
    EXPECT_TRUE(form->BtnPlugins->Down());

    QTest::mouseClick(form->BtnPlugins, Qt::LeftButton, {}, form->BtnPlugins->rect().center());
    settle();
    EXPECT_EQ(form->PluginRack, nullptr);
    EXPECT_FALSE(form->BtnPlugins->Down());

    form->Item(QStringLiteral("MnuToolsPlugins"))->trigger();
    ASSERT_NE(form->PluginRack, nullptr);
    EXPECT_TRUE(form->BtnPlugins->Down());
    form->PluginRack->close();
    settle();
    EXPECT_EQ(form->PluginRack, nullptr);
    EXPECT_FALSE(form->BtnPlugins->Down());
}

// The rack lists the "Pseudostereo" test plug-in (and nothing else).
class MainPluginRackWithPlugin : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        installPseudostereo();
    }
    bool PluginsOnInIni() const
    {
        return ReadIniFileBool(CfgIniFileName(), QStringLiteral("Flags"), QStringLiteral("PluginsOn"), false);
    }
};

TEST_F(MainPluginRackWithPlugin, ToolsPluginsHoldsTheRackItemsAndItsSwitchOffWhileItIsOpen)
{
    start();
    QMenu *menu = form->MnuToolsPlugins;
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(PluginsOnInIni());
    // Alt+T and the arrow keys to Plugins; the mouse resting on it opens
    // its submenu but not the rack. Choosing it (the arrow into it) opens
    // the rack, which fills it before it shows.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto *tools = form->menuBar()->findChild<QMenu *>(QStringLiteral("MnuTools"));
    ASSERT_NE(tools, nullptr);
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 30000)) << "Alt+T did not open the Tools menu";
    for (int i = 0; i < 20 && tools->activeAction() != menu->menuAction(); ++i)
        QTest::keyClick(tools, Qt::Key_Down);
    ASSERT_EQ(tools->activeAction(), menu->menuAction()) << "the arrow keys never reached Plugins";
    QSignalSpy opened(menu, &QMenu::aboutToShow);
    const QPoint over = tools->actionGeometry(menu->menuAction()).center();
    QTest::mouseMove(tools, over + QPoint(1, 0));
    QTest::mouseMove(tools, over);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() > 0; }, 30000)) << "resting on Plugins opened nothing";
    EXPECT_EQ(form->PluginRack, nullptr) << "passing over Plugins opened the rack";
    EXPECT_FALSE(form->BtnPlugins->Down());
    // Back from the submenu to the Tools menu, then into it by the key.
    if (QApplication::activePopupWidget() == menu)
        QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == tools; }, 30000));
    ASSERT_EQ(tools->activeAction(), menu->menuAction());
    QTest::keyClick(tools, Qt::Key_Right);
    ASSERT_NE(form->PluginRack, nullptr) << "choosing Plugins did not open the rack";
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000)) << "the submenu did not open";
    EXPECT_FALSE(menu->actions().isEmpty()) << "the submenu opened empty";
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::keyClick(tools, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tools->isVisible(); }, 30000));
    EXPECT_TRUE(form->BtnPlugins->Down());
    EXPECT_TRUE(PluginsOnInIni());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Pseudostereo", "-", "Settings", "-", "Switch plug-ins &off"}));
    // The toggle item switches the plug-in in the rack.
    menu->actions()[0]->trigger();
    EXPECT_EQ(form->PluginRack->PluginCheckListBox->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(form->PluginRack->Active(0));

    form->Item(QStringLiteral("MnuToolsPluginsSwitchOff"))->trigger();
    settle();
    EXPECT_EQ(form->PluginRack, nullptr);
    EXPECT_FALSE(form->BtnPlugins->Down());
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(PluginsOnInIni());
}

// Each way a person chooses Tools > Plugins opens the rack, and its submenu
// opens holding the rack's items.
TEST_F(MainPluginRackWithPlugin, EachWayOfChoosingToolsPluginsOpensTheRackAndItsFilledSubmenu)
{
    QMenu *tools = nullptr;
    QAction *plugins = nullptr;
    const struct {
        const char *Way;
        bool KeysFirst; // the keys rest on the item first
        std::function<void()> Choose;
    } ways[] = {
        {"a click", false,
         [&] { QTest::mouseClick(tools, Qt::LeftButton, {}, tools->actionGeometry(plugins).center()); }},
        {"Return", true, [&] { QTest::keyClick(tools, Qt::Key_Return); }},
        {"the arrow into it", true, [&] { QTest::keyClick(tools, Qt::Key_Right); }},
        {"its mnemonic", false, [&] { QTest::keyClick(tools, Qt::Key_P); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Way);
        // Closed at the end of the last run.
        setIni(QStringLiteral("Flags"), QStringLiteral("PluginsOn"), QStringLiteral("0"));
        start();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        tools = form->menuBar()->findChild<QMenu *>(QStringLiteral("MnuTools"));
        ASSERT_NE(tools, nullptr);
        QMenu *menu = form->MnuToolsPlugins;
        plugins = menu->menuAction();
        QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tools->isVisible(); }, 30000)) << "Alt+T did not open the menu";
        if (way.KeysFirst)
            for (int i = 0; i < 20 && tools->activeAction() != plugins; ++i)
                QTest::keyClick(tools, Qt::Key_Down);
        ASSERT_EQ(form->PluginRack, nullptr);
        way.Choose();
        ASSERT_NE(form->PluginRack, nullptr) << "choosing Plugins did not open the rack";
        EXPECT_TRUE(form->BtnPlugins->Down());
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000)) << "the submenu did not open";
        EXPECT_EQ(menu->actions().size(), 5);
        form.reset();
    }
}

TEST_F(MainPluginRackWithPlugin, TheRackOpenAtTheEndOpensAgainAtTheStart)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        setIni(QStringLiteral("Flags"), QStringLiteral("PluginsOn"), on ? QStringLiteral("1") : QStringLiteral("0"));
        start();
        EXPECT_EQ(form->PluginRack != nullptr, on);
        EXPECT_EQ(form->BtnPlugins->Down(), on);
        EXPECT_EQ(form->MnuToolsPlugins->actions().size(), on ? 5 : 0);
        EXPECT_EQ(PluginsOnInIni(), on);
        form.reset();
    }
}

TEST_F(MainPluginRackWithPlugin, ACheckedPseudostereoPlaysAMonoDocumentInStereo)
{
    const QString tone = file(QStringLiteral("mono.wav"));
    ASSERT_TRUE(SoxWav(tone, {"3", "sine", "1000"}, 44100, 1));
    start({tone});
    holdTimers();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->OutputChannels, 1);
    QTest::mouseClick(form->BtnPlugins, Qt::LeftButton, {}, form->BtnPlugins->rect().center());
    ASSERT_NE(form->PluginRack, nullptr);
    // Checked: the playback starts again, now in stereo through the rack.
    form->PluginRack->PluginCheckListBox->item(0)->setCheckState(Qt::Checked);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_TRUE(form->ForceStereo);
    EXPECT_EQ(form->Transport->OutputChannels, 2);
    EXPECT_TRUE(form->PluginRack->Stereo);
    EXPECT_TRUE(form->PluginRack->Processor(0)->Stereo());
    const qsizetype before = vb().Played().size();
    form->PlayProcTimerTimer();
    play(200);
    EXPECT_GT(vb().Played().size(), before);

    form->PluginRack->PluginCheckListBox->item(0)->setCheckState(Qt::Unchecked);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_FALSE(form->ForceStereo);
    EXPECT_EQ(form->Transport->OutputChannels, 1);
}

// Opening the rack, and switching a plug-in on and off in it, while a
// stereo file plays goes on with the sound: no restart (which drops what the
// device holds and starts again from the shown position), so the tone's
// phase runs on unbroken through all three (the plug-in at its unit gain).
TEST_F(MainPluginRackWithPlugin, OpeningTheRackAndSwitchingAPlugInWhilePlayingKeepsTheSoundGoing)
{
    // 997 Hz: a jump back by whole milliseconds breaks its phase.
    const QString tone = file(QStringLiteral("tone997.wav"));
    ASSERT_TRUE(SoxWav(tone, {"8", "sine", "997", "gain", "-n", "-1"}));
    start({tone});
    holdTimers();
    settle();
    ASSERT_TRUE(form->Session->Playing());
    form->PlayProcTimerTimer();
    play(300);
    const qsizetype from = vb().Played().size();
    const qint64 startedAt = form->Transport->PlayStartMs;
    const auto goesOn = [&](const char *Step) {
        settle();
        EXPECT_TRUE(form->Session->Playing()) << Step;
        EXPECT_EQ(form->Transport->PlayStartMs, startedAt) << Step << " started the playback again";
        form->PlayProcTimerTimer();
        play(600);
    };
    QTest::mouseClick(form->BtnPlugins, Qt::LeftButton, {}, form->BtnPlugins->rect().center());
    ASSERT_NE(form->PluginRack, nullptr);
    goesOn("opening the rack");
    form->PluginRack->PluginCheckListBox->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(form->PluginRack->Active(0));
    goesOn("switching the plug-in on");
    form->PluginRack->PluginCheckListBox->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_FALSE(form->PluginRack->Active(0));
    goesOn("switching it off");

    const TToneRun run = ToneRun(vb().Played().mid(from), 997);
    ASSERT_GT(run.Crossings, size_t(1500)) << "about 1.8 s of the tone";
    EXPECT_EQ(run.Breaks, 0);
}

} // namespace
