// The strips of the mixer over the virtual mixer: what a strip shows of raw
// volume values, what it writes back, its lamp over a mute switch or a
// recording selector, the coalescing of change notices, its keys, the extra
// window, and the panel's layout by the shown-strip flags.
#include "ControlTestSupport.h"
#include "MixerTestCard.h"

#include "devices/core/AudioMixer.h"
#include "devices/forms/AudioMixerElement.h"
#include "devices/forms/AudioMixerElementSlider.h"
#include "devices/forms/AudioMixerExtraForm.h"
#include "devices/forms/AudioMixerSub.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mixertest::VM;

void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class MixerStrips : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mixer.Open());
        host = ctltest::makeHost(QColor(212, 208, 200), {400, 240});
    }

    TAudioMixerSub *panel(int Destination, bool RecordSide, int Flags = -1)
    {
        auto *sub = new TAudioMixerSub(host.get());
        sub->Flags = Flags;
        sub->Build(mixer.GetDestination(Destination), RecordSide);
        sub->show();
        return sub;
    }
    static TAudioMixerElement *strip(TAudioMixerSub *Sub, const QString &Caption)
    {
        for (TAudioMixerElement *e : Sub->Elements())
            if (e->Caption() == Caption)
                return e;
        return nullptr;
    }
    // Values written to the device, read back from the device itself.
    static std::vector<int32_t> stored(uint32_t Id) { return VM::Instance().Values(Id); }

    mixertest::VirtualCards cards;
    TAudioMixer mixer;
    std::unique_ptr<QWidget> host;
};

TEST_F(MixerStrips, StereoVolumeShowsFaderAndBalanceAndWritesThemBack)
{
    VM::Instance().SetStoredValues(1, {65535, 32767});
    ASSERT_TRUE(mixer.Open());
    TAudioMixerSub *sub = panel(0, false);
    TAudioMixerElement *master = strip(sub, "Master Out - Volume");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Slider->Position(), 100);
    // round(100 * (32767 / 65535 - 1)) = -50
    EXPECT_EQ(master->PanTrackBar->Pos(), -50);
    EXPECT_TRUE(master->PanTrackBar->isVisibleTo(master));

    // Balance +40 at fader 50: left = 0.5 * 0.6, right = 0.5 of the maximum.
    master->PanTrackBar->SetPos(40);
    master->Slider->SetPosition(50);
    master->Slider->OnChange(master->Slider);
    EXPECT_EQ(stored(1), (std::vector<int32_t>{int32_t(std::lrint(0.3 * 65535)), int32_t(std::lrint(0.5 * 65535))}));

    // A mono strip has no balance bar and writes its one value.
    TAudioMixerElement *phone = strip(sub, "Phone");
    ASSERT_NE(phone, nullptr);
    EXPECT_FALSE(phone->PanTrackBar->isVisibleTo(phone));
    phone->Slider->SetPosition(25);
    phone->Slider->OnChange(phone->Slider);
    EXPECT_EQ(stored(5).at(0), int32_t(std::lrint(0.25 * 65535)));
}

TEST_F(MixerStrips, LampSwitchesMuteAndRecordingSelector)
{
    TAudioMixerSub *play = panel(0, false);
    TAudioMixerElement *wave = strip(play, "Wave - Volume");
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->On()); // mute value 0
    wave->LampClick();
    EXPECT_FALSE(wave->On());
    EXPECT_EQ(stored(4).at(0), 1);
    // Space on the focus target switches it back.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(wave->FocusDummy, &space);
    EXPECT_EQ(stored(4).at(0), 0);

    TAudioMixerSub *rec = panel(1, true);
    TAudioMixerElement *cd = strip(rec, "CD Audio Player - Volume");
    TAudioMixerElement *line = strip(rec, "Line In - Volume");
    ASSERT_NE(cd, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(cd->SelectItem(), 1);
    EXPECT_EQ(line->SelectItem(), 0);
    cd->LampClick();
    EXPECT_EQ(stored(10), (std::vector<int32_t>{0, 1, 0}));
    settleEvents();
    EXPECT_TRUE(cd->On());
    // A multiplexer keeps one source: the lit lamp stays lit.
    cd->LampClick();
    EXPECT_TRUE(cd->On());
    EXPECT_EQ(stored(10), (std::vector<int32_t>{0, 1, 0}));
    // Choosing another source puts out the first lamp once the notice is handled.
    line->LampClick();
    VM::Instance().Notify(false, 10);
    settleEvents();
    EXPECT_TRUE(line->On());
    EXPECT_FALSE(cd->On());
}

TEST_F(MixerStrips, SecondNoticeBeforeTheFirstIsHandledIsDropped)
{
    TAudioMixerSub *sub = panel(0, false);
    TAudioMixerElement *wave = strip(sub, "Wave - Volume");
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(wave->On());
    // Someone else changes volume and mute; both notices arrive together.
    VM::Instance().SetStoredValues(3, {6553, 6553});
    VM::Instance().SetStoredValues(4, {1});
    VM::Instance().Notify(false, 3);
    VM::Instance().Notify(false, 4);
    settleEvents();
    EXPECT_EQ(wave->Slider->Position(), 10);
    EXPECT_TRUE(wave->On()) << "the mute notice came while the first was pending";
    // The next notice alone is handled.
    VM::Instance().Notify(false, 4);
    settleEvents();
    EXPECT_FALSE(wave->On());
}

TEST_F(MixerStrips, KeysMoveFaderAndBalanceAndResetsFromTheMenu)
{
    VM::Instance().SetStoredValues(3, {32768, 32768});
    ASSERT_TRUE(mixer.Open());
    TAudioMixerSub *sub = panel(0, false);
    TAudioMixerElement *wave = strip(sub, "Wave - Volume");
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->Slider->Position(), 50);
    auto key = [&](int Key) {
        QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
        QApplication::sendEvent(wave->FocusDummy, &press);
    };
    key(Qt::Key_Up);
    EXPECT_EQ(wave->Slider->Position(), 51);
    EXPECT_EQ(stored(3), (std::vector<int32_t>{int32_t(std::lrint(0.51 * 65535)), int32_t(std::lrint(0.51 * 65535))}));
    key(Qt::Key_Right);
    EXPECT_EQ(wave->PanTrackBar->Pos(), 5);
    EXPECT_EQ(stored(3).at(0), int32_t(std::lrint(0.51 * 0.95 * 65535)));
    wave->BalanceReset();
    EXPECT_EQ(stored(3).at(0), stored(3).at(1));
    wave->VolumeReset();
    EXPECT_EQ(wave->Slider->Position(), 50);
}

TEST_F(MixerStrips, ExtraWindowWritesSwitchesAndLists)
{
    TAudioMixerSub *sub = panel(0, false);
    TAudioMixerElement *phone = strip(sub, "Phone");
    ASSERT_NE(phone, nullptr);
    ASSERT_TRUE(phone->BtnExtra->isVisibleTo(phone));
    // Both items chosen: the list opens on the first, a change shows the last.
    VM::Instance().SetStoredValues(7, {1, 1});
    VM::Instance().Notify(false, 7);
    settleEvents();
    phone->BtnExtra->click();
    TAudioMixerExtraForm *extra = sub->ExtraForm();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->windowTitle(), QStringLiteral("Phone"));
    ASSERT_EQ(extra->Rows().size(), 2u);
    QComboBox *mode = extra->Rows()[1].List;
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Near"));
    VM::Instance().Notify(false, 7);
    settleEvents();
    EXPECT_EQ(mode->currentText(), QStringLiteral("Far"));
    VM::Instance().SetStoredValues(7, {1, 0});
    VM::Instance().Notify(false, 7);
    settleEvents();
    EXPECT_EQ(mode->currentText(), QStringLiteral("Near"));
    extra->Rows()[0].Check->click();
    EXPECT_EQ(stored(6).at(0), 1);
    emit mode->activated(1);
    EXPECT_EQ(stored(7), (std::vector<int32_t>{0, 1}));
    // A change from outside shows in the window.
    VM::Instance().SetStoredValues(6, {0});
    VM::Instance().Notify(false, 6);
    settleEvents();
    EXPECT_FALSE(extra->Rows()[0].Check->isChecked());
    extra->close();
}

TEST_F(MixerStrips, PanelShowsTheFlaggedStripsSideBySide)
{
    TAudioMixerSub *sub = panel(0, false, 0b101);
    ASSERT_EQ(sub->Elements().size(), 3u);
    EXPECT_TRUE(sub->Elements()[0]->isVisible());
    EXPECT_FALSE(sub->Elements()[1]->isVisible());
    EXPECT_TRUE(sub->Elements()[2]->isVisible());
    EXPECT_EQ(sub->Elements()[2]->x(), 1 + TAudioMixerElement::ElementWidth);
    EXPECT_EQ(sub->NeededWidth(), 2 * 35 + 2);
    EXPECT_EQ(sub->NeededHeight(), 212);
    sub->Flags = 0;
    sub->LayoutElements();
    EXPECT_EQ(sub->NeededWidth(), 10);

    TAudioMixerSub *all = panel(1, true);
    all->resize(all->NeededWidth(), all->NeededHeight());
    ctltest::saveArtifact(all, QStringLiteral("mixer-strips-record"));
}

} // namespace
