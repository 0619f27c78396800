// The dialog's frame: its tabs, the page locks of its openers, the pages it
// comes back to, and that only OK hands a changed record back.
#include "SetupFixture.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "filters/forms/framework/DlgFilter.h"
#include "settings/forms/SetupFilterPage.h"
#include "settings/forms/SetupGeneralPage.h"
#include "support/DeviceWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QTabBar>
#include <QTabWidget>

namespace {

using setuptest::SetupTest;

class SetupDialog : public SetupTest {};

TEST_F(SetupDialog, OpensOnTheGeneralPageWithLocalisedTabs)
{
    for (int language : {1, 0}) {
        setLanguage(language);
        auto dialog = open(readCfg());
        EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabGeneral);
        EXPECT_EQ(dialog->pgcAudio->currentWidget(), dialog->TabAudioDevices);
        EXPECT_EQ(dialog->pgcAudioRecorder->currentWidget(), dialog->TabAudioRecorderFormat);
        EXPECT_EQ(dialog->pgcCodecs->currentWidget(), dialog->TabMP3);
        EXPECT_EQ(dialog->windowTitle(), language ? "Settings" : "Einstellungen");
        EXPECT_EQ(dialog->pgcMain->tabText(0), language ? "General" : "Allgemein");
        EXPECT_EQ(dialog->OKBtn->Caption(), "OK");
        EXPECT_EQ(dialog->CancelBtn->Caption(), language ? "Cancel" : "Abbrechen");
        // Codec plug-ins show their page only when there are some.
        EXPECT_FALSE(dialog->pgcAudio->isTabVisible(dialog->pgcAudio->indexOf(dialog->TabPlugins)));
        EXPECT_FALSE(dialog->cbMarventisFullAccess->isVisible());
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupDialog, CancelHandsNothingBackAndWritesNothing)
{
    const QString ini = CfgIniFileName();
    const QByteArray before = klstest::readAll(ini);
    TCfg cfg = readCfg();
    auto dialog = open(cfg);
    auto *general = dialog->Page<TSetupGeneralPage>();
    ASSERT_NE(general, nullptr);
    choose(general->cbxPriority, 3);
    EXPECT_EQ(dialog->Cfg.Priority, 3);
    dialog->CancelBtnClick();
    EXPECT_EQ(dialog->result(), mrCancel);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(klstest::readAll(ini), before);
}

TEST_F(SetupDialog, PageTabsStayWhileTheOpenerLocksThem)
{
    struct Case {
        bool AllowMain, AllowAudio;
    };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}, Case{true, true}}) {
        auto dialog = open(readCfg(), 0, c.AllowMain, c.AllowAudio);
        clickTab(dialog->pgcMain, dialog->pgcMain->indexOf(dialog->TabAudio));
        EXPECT_EQ(dialog->pgcMain->currentWidget() == dialog->TabAudio, c.AllowMain);
        clickTab(dialog->pgcAudio, dialog->pgcAudio->indexOf(dialog->TabAudioOptions));
        EXPECT_EQ(dialog->pgcAudio->currentWidget() == dialog->TabAudioOptions, c.AllowAudio);
        // Inner page controls are never locked.
        clickTab(dialog->pgcCommon, 1);
        EXPECT_EQ(dialog->pgcCommon->currentIndex(), 1);
        dialog->CancelBtnClick();
    }
}

TEST_F(SetupDialog, RecorderOpenerShowsTheRecorderPageLocked)
{
    auto dialog = open(readCfg(), TDlgSetup::InitialPageRecorder, false, false);
    EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabGeneral);
    settle(400);
    EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabAudio);
    EXPECT_EQ(dialog->pgcAudio->currentWidget(), dialog->TabAudioRecorder);
    EXPECT_EQ(dialog->pgcAudioRecorder->currentWidget(), dialog->TabAudioRecorderFormat);
    clickTab(dialog->pgcMain, 0);
    clickTab(dialog->pgcAudio, 0);
    EXPECT_EQ(dialog->pgcMain->currentWidget(), dialog->TabAudio);
    EXPECT_EQ(dialog->pgcAudio->currentWidget(), dialog->TabAudioRecorder);
    dialog->CancelBtnClick();
}

TEST_F(SetupDialog, ComesBackToThePagesActiveAtClosing)
{
    auto first = open(readCfg());
    clickTab(first->pgcMain, first->pgcMain->indexOf(first->TabAudio));
    clickTab(first->pgcAudio, first->pgcAudio->indexOf(first->TabAudioOptions));
    clickTab(first->pgcCodecs, 2);
    first->CancelBtnClick();
    EXPECT_EQ(first->MainPageIndex, 2);
    EXPECT_EQ(first->AudioPageIndex, first->pgcAudio->indexOf(first->TabAudioOptions));
    EXPECT_EQ(first->CodecPageIndex, 2);

    auto second = std::make_unique<TDlgSetup>();
    second->Cfg = readCfg();
    second->MainPageIndex = first->MainPageIndex;
    second->AudioPageIndex = first->AudioPageIndex;
    second->CodecPageIndex = first->CodecPageIndex;
    second->show();
    // The pages come back when the initial timer fires, however late a loaded machine lets it.
    EXPECT_TRUE(devicetest::waitFor([&] { return !second->InitialSetPageIndexTimer->isActive(); }));
    EXPECT_EQ(second->pgcMain->currentWidget(), second->TabAudio);
    EXPECT_EQ(second->pgcAudio->currentWidget(), second->TabAudioOptions);
    EXPECT_EQ(second->pgcCodecs->currentIndex(), 2);
    second->CancelBtnClick();
}

} // namespace

namespace {

// A dialog that widened on one page moved OK to where Cancel had been.
TEST_F(SetupDialog, KeepsOneSizeOnEveryPage)
{
    auto dialog = open(readCfg());
    settle(50);
    const QSize size = dialog->size();
    const QRect ok = dialog->OKBtn->geometry();
    // The page asks for the same room before and after its chooser is made,
    // so the size given at the first showing holds it (fonts differ between
    // screens: the room asked for is what is compared).
    auto *page = dialog->Page<TSetupFilterPage>();
    const QSize asked = page->minimumSizeHint();
    clickTab(dialog->pgcMain, dialog->pgcMain->indexOf(dialog->TabAudio));
    clickTab(dialog->pgcAudio, dialog->pgcAudio->indexOf(dialog->TabAudioFilter));
    settle(100);
    ASSERT_NE(page->FilterDialog, nullptr);
    EXPECT_EQ(page->minimumSizeHint(), asked);
    EXPECT_EQ(dialog->size(), size);
    EXPECT_EQ(dialog->OKBtn->geometry(), ok);
    // The chooser shows whole, from the page's top.
    const QRect chooser(page->FilterDialog->mapTo(page, QPoint()), page->FilterDialog->size());
    EXPECT_TRUE(page->rect().contains(chooser)) << chooser.x() << ',' << chooser.y() << ' ' << page->width();
    EXPECT_LT(chooser.top(), 20);
    clickTab(dialog->pgcMain, dialog->pgcMain->indexOf(dialog->TabGeneral));
    settle(50);
    EXPECT_EQ(dialog->size(), size);
    dialog->CancelBtnClick();
}

} // namespace
