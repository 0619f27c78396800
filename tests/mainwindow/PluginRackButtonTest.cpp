// The plug-in button and the Tools menu open the real-time plug-in rack;
// closing the rack lets the button up again.
#include "MainFormFixture.h"

#include "filters/plugins/forms/KlsMainPlugins.h"
#include "foundation/controls/VclxButton.h"

#include <QAction>
#include <QTest>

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

} // namespace
