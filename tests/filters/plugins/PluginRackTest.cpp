// The real-time plug-in rack: the real-time plug-ins listed by name, a
// checked entry run over playback blocks exactly as the plug-ins run
// directly with no window made until its settings open, a plug-in that does
// not load, the summed delay, the menu, and the window's place kept in the
// program ini; with its picture.
#include "filters/forms/plugins/KlsMainPlugins.h"

#include "filters/core/framework/RealTimeProcessor.h"

#include "ControlTestSupport.h"
#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "PluginTestSupport.h"

#include "filters/forms/framework/KlsFilter.h"
#include "filters/core/plugins/DspPlugin.h"
#include "filters/core/plugins/DspPluginLoader.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "foundation/core/config/KlsCfg.h"
#include "support/TestSupport.h"

#include "wavedata/dsp/DspTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace doctest;
using namespace dsptest;
using plugintest::Built;
using plugintest::CopyBuilt;

namespace {

class PluginRack : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        FTop = FFolder.path() + QStringLiteral("/Plugins/");
        ASSERT_TRUE(CopyBuilt("gain16", FTop + QStringLiteral("gain16.so")));
        ASSERT_TRUE(CopyBuilt("gainfloat", FTop + QStringLiteral("gainfloat.so")));
        ASSERT_TRUE(CopyBuilt("gaindelay", FTop + QStringLiteral("gaindelay.so")));
        ASSERT_TRUE(CopyBuilt("gainscan", FTop + QStringLiteral("gainscan.so")));
        SetProgramLanguage(1);
    }
    void Scan() { ScanFilterPlugins(FTop); }

    filtertest::TSettingsFolder FSettings;
    klstest::TempFolder FFolder;
    QString FTop;
};

QStringList Items(const QListWidget *List)
{
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->item(i)->text();
    return items;
}

void Check(TPluginListForm &Rack, int Index, bool On)
{
    Rack.PluginCheckListBox->item(Index)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

// The gain (parameter 2, in 1/100 dB) of the plug-in at Path: its module
// holds it for every user of the file, the rack's engine as its window.
void SetGain(const QString &Path, int Hundredths)
{
    TDspPlugin plugin;
    ASSERT_TRUE(plugin.Bind(TLoadedPlugins::Load(Path)));
    plugin.SetParameter(2, Hundredths);
}

TEST_F(PluginRack, ItListsTheRealTimePluginsByName)
{
    Scan();
    TPluginListForm rack;
    EXPECT_EQ(rack.Count, 3);
    // Sorted by short name ignoring case; the one without "RealTime" missing.
    EXPECT_EQ(Items(rack.PluginCheckListBox),
              (QStringList{QStringLiteral("Agile gain"), QStringLiteral("Delayed Gain"), QStringLiteral("gain sixteen")}));
    EXPECT_EQ(rack.Paths[0], FTop + QStringLiteral("gainfloat.so"));
    EXPECT_EQ(rack.Slots.size(), 3u);
}

TEST_F(PluginRack, TheBlocksComeOutAsThePluginsRunDirectly)
{
    Scan();
    TPluginListForm rack;
    rack.SetFrequency(48000);
    rack.SetStereo(true);
    int changes = 0;
    rack.OnChange = [&changes](QObject *) { ++changes; };
    const qsizetype widgets = QApplication::allWidgets().size();
    Check(rack, 0, true); // the float gain
    Check(rack, 2, true); // the 16-bit gain
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "a switched-on plug-in made a window";
    ASSERT_TRUE(rack.Active(0));
    ASSERT_TRUE(rack.Active(2));
    EXPECT_FALSE(rack.Active(1));
    EXPECT_EQ(rack.Form(0), nullptr);
    EXPECT_EQ(rack.Processor(0)->Frequency(), 48000);
    SetGain(FTop + QStringLiteral("gainfloat.so"), -600);
    SetGain(FTop + QStringLiteral("gain16.so"), -350);

    const std::vector<float> tone = Sine(4800, 1000, 48000, 0.8);
    std::vector<TStereoFrame> input(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        input[i] = TStereoFrame{tone[i], -tone[i] * 0.5f};
    std::vector<TStereoFrame> viaRack = input;
    rack.BeginProcess();
    for (size_t p = 0; p < viaRack.size(); p += 256)
        rack.Chain().ProcessBlock(viaRack.data() + p, int(std::min<size_t>(256, viaRack.size() - p)), true);
    rack.EndProcess();
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);

    // The same two plug-ins, one after the other, over the whole signal.
    std::vector<TStereoFrame> direct = input;
    for (const char *name : {"gainfloat.so", "gain16.so"}) {
        TDspPlugin plugin;
        ASSERT_TRUE(plugin.Bind(TLoadedPlugins::Load(FTop + QLatin1String(name))));
        plugin.BeginProcess(48000, true, 0x7FFFFFFF);
        ASSERT_TRUE(plugin.ProcessBlock(direct.data(), int(direct.size()), true));
        plugin.EndProcess();
    }
    for (size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(viaRack[i].Left, direct[i].Left) << i;
        ASSERT_EQ(viaRack[i].Right, direct[i].Right) << i;
    }
    // And that is the tone 9.5 dB down.
    std::vector<float> left(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        left[i] = viaRack[i].Left;
    EXPECT_NEAR(Db(ToneAmplitude(left.data(), left.size(), 1, 1000, 48000) /
                   ToneAmplitude(tone.data(), tone.size(), 1, 1000, 48000)),
                -9.5, 0.01);

    // Its settings open: the window is made, and the rack runs what it edits
    // from then on, with the same result.
    rack.PluginCheckListBoxDblClick(2);
    ASSERT_NE(rack.Form(2), nullptr);
    EXPECT_EQ(rack.Form(2)->Frequency, 48000);
    std::vector<TStereoFrame> viaWindow = input;
    rack.BeginProcess();
    rack.Chain().ProcessBlock(viaWindow.data(), int(viaWindow.size()), true);
    rack.EndProcess();
    EXPECT_TRUE(SameFrames(viaWindow, direct));

    // Unchecked: the block goes through untouched.
    Check(rack, 0, false);
    Check(rack, 2, false);
    EXPECT_FALSE(rack.Active(0));
    EXPECT_FALSE(rack.HasActivePlugins());
    std::vector<TStereoFrame> untouched = input;
    rack.Chain().ProcessBlock(untouched.data(), int(untouched.size()), true);
    EXPECT_TRUE(SameFrames(untouched, input));
}

// The delayed gain (100 frames late) plays on unbroken while its window is
// opened by a double click, turns it down and is closed: every frame out is
// the input 100 frames earlier at the gain of the moment it goes out, and no
// block goes through the window.
TEST_F(PluginRack, OpeningAPluginsWindowLeavesThePlayedStreamUnbroken)
{
    Scan();
    TPluginListForm rack;
    rack.SetFrequency(44100);
    rack.SetStereo(true);
    const QString path = FTop + QStringLiteral("gaindelay.so");
    SetGain(path, 0);
    Check(rack, 1, true);
    ASSERT_TRUE(rack.Active(1));
    rack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rack));

    const std::vector<float> tone = Sine(12000, 1000, 44100, 0.8);
    std::vector<TStereoFrame> in(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        in[i] = TStereoFrame{tone[i], float(0.3 * std::cos(0.011 * double(i)))};
    std::vector<TStereoFrame> out = in;
    auto play = [&](size_t From, size_t To) {
        for (size_t p = From; p < To; p += 256)
            rack.Chain().ProcessBlock(out.data() + p, int(std::min<size_t>(256, To - p)), true);
    };
    const size_t opened = 1000, changed = 5000, closed = 9000;
    rack.BeginProcess();
    play(0, opened);
    const QRect item = rack.PluginCheckListBox->visualItemRect(rack.PluginCheckListBox->item(1));
    QTest::mouseClick(rack.PluginCheckListBox->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(rack.PluginCheckListBox->viewport(), Qt::LeftButton, {}, item.center());
    TPluginFilterForm *window = rack.Form(1);
    ASSERT_NE(window, nullptr);
    play(opened, changed);
    window->SetParameter(2, -600);
    play(changed, closed);
    window->close();
    play(closed, out.size());
    rack.EndProcess();
    EXPECT_EQ(rack.PluginCheckListBox->item(1)->checkState(), Qt::Checked);

    for (size_t i = 0; i < out.size(); ++i) {
        const TStereoFrame want = i < 100 ? TStereoFrame{0, 0} : in[i - 100];
        const double gain = i < changed ? 1.0 : std::pow(10.0, -6.0 / 20.0);
        ASSERT_NEAR(out[i].Left, want.Left * gain, 1e-5) << i;
        ASSERT_NEAR(out[i].Right, want.Right * gain, 1e-5) << i;
    }
}

TEST_F(PluginRack, MonoBlocksAreSamplesOfTheLeftChannel)
{
    Scan();
    TPluginListForm rack;
    rack.SetStereo(false);
    Check(rack, 0, true);
    SetGain(FTop + QStringLiteral("gainfloat.so"), -2000);
    std::vector<float> samples = Sine(1000, 440, 44100, 0.5);
    const std::vector<float> before = samples;
    rack.BeginProcess();
    rack.Chain().ProcessBlock(reinterpret_cast<TStereoFrame *>(samples.data()), int(samples.size()), false);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(samples[i], float(double(before[i]) * 0.1)) << i;
}

TEST_F(PluginRack, ThePluginDelaysAddUp)
{
    Scan();
    TPluginListForm rack;
    Check(rack, 1, true);
    EXPECT_EQ(rack.GetSampleDelay(), 100);
    Check(rack, 0, true);
    EXPECT_EQ(rack.GetSampleDelay(), 100);
}

TEST_F(PluginRack, AnEntryThatDoesNotLoadStaysUnchecked)
{
    Scan();
    TPluginListForm rack;
    // The file went away after the scan; the probe of its new content
    // refuses it.
    QFile::remove(FTop + QStringLiteral("gainfloat.so"));
    ASSERT_TRUE(CopyBuilt("badconstructor", FTop + QStringLiteral("gainfloat.so")));
    int changes = 0;
    rack.OnChange = [&changes](QObject *) { ++changes; };
    Check(rack, 0, true);
    EXPECT_EQ(rack.PluginCheckListBox->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(rack.Active(0));
    EXPECT_EQ(changes, 1);
}

TEST_F(PluginRack, TheMenuTogglesAndOpensSettings)
{
    Scan();
    TPluginListForm rack;
    QMenu menu;
    rack.AttachMenu(&menu);
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Agile gain"));
    EXPECT_TRUE(actions[3]->isSeparator());
    ASSERT_NE(actions[4]->menu(), nullptr);
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Settings"));
    EXPECT_EQ(actions[4]->menu()->actions().size(), 3);

    actions[2]->trigger();
    EXPECT_TRUE(rack.Active(2));
    EXPECT_EQ(rack.Form(2), nullptr);
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_EQ(rack.PluginCheckListBox->item(2)->checkState(), Qt::Checked);
    actions[2]->trigger();
    EXPECT_FALSE(rack.Active(2));
    EXPECT_FALSE(actions[2]->isChecked());

    // The settings of an inactive entry activate it first and make its
    // window.
    actions[4]->menu()->actions()[1]->trigger();
    EXPECT_TRUE(rack.Active(1));
    EXPECT_NE(rack.Form(1), nullptr);
    EXPECT_EQ(rack.PluginCheckListBox->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(actions[1]->isChecked());
}

TEST_F(PluginRack, WithoutPluginsTheRackIsAnEmptyListOfLeastHeight)
{
    ScanFilterPlugins(FFolder.path() + QStringLiteral("/empty/"));
    TPluginListForm rack;
    EXPECT_EQ(rack.Count, 0);
    EXPECT_EQ(rack.height(), 8);
    QMenu menu;
    rack.AttachMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[0]->isSeparator());
    EXPECT_TRUE(menu.actions()[1]->menu()->actions().isEmpty());
}

TEST_F(PluginRack, ItsPlaceIsKeptInTheIni)
{
    Scan();
    ASSERT_TRUE(FSettings.WriteIni("[Window]\nPlugins=5,5,10,200\n"));
    {
        TPluginListForm rack;
        // Narrower than 20 pixels: no place of its own.
        EXPECT_EQ(rack.pos(), QPoint(-1, -1));
    }
    ASSERT_TRUE(FSettings.WriteIni("[Window]\nPlugins=40,30,339,229\n"));
    QPointer<TPluginListForm> rack = new TPluginListForm;
    EXPECT_EQ(rack->pos(), QPoint(40, 30));
    rack->show();
    rack->move(70, 60);
    bool closed = false;
    rack->OnClose = [&closed](QObject *) { closed = true; };
    rack->close();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(rack->Closed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rack.isNull());
    TPluginListForm again;
    EXPECT_EQ(again.pos(), QPoint(70, 60));
}

TEST_F(PluginRack, TheGermanPicture)
{
    Scan();
    SetProgramLanguage(0);
    TPluginListForm rack;
    Check(rack, 1, true);
    rack.show();
    EXPECT_EQ(rack.PluginCheckListBox->toolTip().left(6), QStringLiteral("Haken:"));
    for (int i = 0; i < rack.Count; ++i)
        EXPECT_LE(rack.PluginCheckListBox->visualItemRect(rack.PluginCheckListBox->item(i)).bottom(),
                  rack.PluginCheckListBox->viewport()->height());
    ctltest::saveArtifact(&rack, QStringLiteral("plugin-rack"));
}

} // namespace
