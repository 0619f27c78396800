// The VST plug-in's filter window: configured plug-ins reach the filter
// chooser (the bad ones refused with their reason) and a real lsp plug-in
// chosen there changes a sox tone as its own display says; the program list
// switches programs and the saved state comes back in a new window; the
// generic parameter editor opens and closes from the window; the plug-in
// rack runs a VST plug-in exactly as the host runs it directly. With the
// window's picture in German.
#include "filters/forms/plugins/KlsFilterPluginVST.h"

#include "VstTestSupport.h"

#include "ControlTestSupport.h"
#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "SoxToneSupport.h"

#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterProcessBlock.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/VstHost.h"
#include "filters/forms/plugins/KlsMainPlugins.h"
#include "filters/forms/plugins/KlsVSTParamsEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace doctest;

using vsttest::Param;
using vsttest::ParamIndex;

namespace {

const QString FormTestDir = QString::fromUtf8(klstest::paths::VstPluginDir);
const QString FormLspGain = QStringLiteral(KLS_SYSTEM_VST_DIR) + QStringLiteral("comp-delay-mono.so");

// The test gain's output Out for input In, worked out by hand: the input
// 512 frames late, at program 0's gain (x0.5) for what came in before frame
// Changed and at program 2's (x1.5) after.
void ExpectTestGainOver(const std::vector<TStereoFrame> &In, const std::vector<TStereoFrame> &Out, size_t Changed)
{
    for (size_t i = 0; i < Out.size(); ++i) {
        const TStereoFrame want = i < 512 ? TStereoFrame{0, 0} : In[i - 512];
        const float gain = i < 512 + Changed ? 0.5f : 1.5f;
        ASSERT_NEAR(Out[i].Left, want.Left * gain, 1e-6) << i;
        ASSERT_NEAR(Out[i].Right, want.Right * gain, 1e-6) << i;
    }
}

class VstFilterForm : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        TCfg cfg;
        ReadCfg(cfg);
        SetProgramLanguage(1);
        RegisterVstPluginKind();
    }
    // The program ini's VST list, then a scan of an empty plug-in folder.
    void Configure(const QStringList &Names, const QStringList &Files)
    {
        WriteVSTPluginList(FormTestDir, Names, Files);
        ScanFilterPlugins(FFolder.path() + QStringLiteral("/Plugins/"));
    }

    filtertest::TSettingsFolder FSettings;
    klstest::TempFolder FFolder;
    QWidget FOwner;
};

// Runs Check while the modal window shows (its tool window placed), then
// leaves it with OK.
bool ConfigureWith(TVstPluginFilterForm &Form, const std::function<void()> &Check)
{
    QTimer::singleShot(50, &Form, [&Form, Check] {
        Check();
        Form.accept();
    });
    return Form.Configure();
}

TEST_F(VstFilterForm, TheChooserListsTheGoodPluginsAndRefusesTheBadOnesWithTheirReason)
{
    Configure({"Delay Compensator", "Crashing", "Gain", "Text file", "Many parameters"},
              {FormLspGain, FormTestDir + "crash.so", FormTestDir + "gain.so", FormTestDir + "not-a-library.so",
               FormTestDir + "many-params.so"});
    QStringList names;
    ListFilterPlugins(&names);
    EXPECT_EQ(names, (QStringList{"VST:Delay Compensator", "VST:Gain"}));
    std::map<QString, QString> refused;
    for (const TRefusedPlugin &r : RefusedFilterPlugins())
        refused[QFileInfo(r.Path).fileName()] = r.Reason;
    ASSERT_EQ(refused.size(), 3u);
    for (const char *file : {"crash.so", "not-a-library.so", "many-params.so"})
        EXPECT_FALSE(refused[QLatin1String(file)].isEmpty()) << file;
    EXPECT_TRUE(refused["many-params.so"].contains("10000")) << refused["many-params.so"].toStdString();
    // Both count as real-time plug-ins, named as listed.
    QStringList paths, shortNames;
    EXPECT_EQ(ListRealTimePlugins(paths, shortNames, true), 2);
    EXPECT_EQ(shortNames, (QStringList{"VST:Delay Compensator", "VST:Gain"}));
    EXPECT_EQ(paths, (QStringList{FormLspGain, FormTestDir + "gain.so"}));
}

TEST_F(VstFilterForm, ALspPluginChosenInTheChooserChangesASoxToneAsItsDisplaySays)
{
    Configure({"Delay Compensator"}, {FormLspGain});
    const std::vector<TStereoFrame> tone = tonetest::SoxSine(1000, 0.25, 2);
    ASSERT_FALSE(tone.empty());
    Doc doc(0);
    doc.Wav.Tmp->WriteFrames(0, int(tone.size()), tone.data());
    doc.Wav.NumSamples = int(tone.size());

    TDlgFilter dialog;
    dialog.Wav = &doc.Wav;
    dialog.show();
    QTest::mouseClick(dialog.Button5, Qt::LeftButton);
    ASSERT_EQ(dialog.lBoxFilter->count(), 1);
    EXPECT_EQ(dialog.lBoxFilter->item(0)->text(), QStringLiteral("VST:Delay Compensator"));
    dialog.lBoxFilter->setCurrentRow(0);
    auto *form = dynamic_cast<TVstPluginFilterForm *>(dialog.FilterForm);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("VST:LSP Delay Compensator Mono [VST]"));
    const int handle = form->Engine().Handle();
    const int gain = ParamIndex(handle, "g_out");
    ASSERT_GE(gain, 0);
    vstplugSetParam(handle, gain, 0.3);
    char display[256] = {};
    vstplugGetParamDisplay(handle, gain, display, sizeof display);
    const double wantDb = std::stod(display);
    ASSERT_LT(wantDb, -3.0);

    form->StartFrame = 0;
    form->EndFrame = doc.Wav.NumSamples - 1;
    ASSERT_TRUE(dialog.RunFilter());
    const std::vector<TStereoFrame> out = doc.Content();
    ASSERT_EQ(out.size(), tone.size());
    // The second second, past any smoothing of the gain.
    EXPECT_NEAR(tonetest::ChangeDb(tone, out, 1000, tonetest::Rate), wantDb, 0.05);

    // By its library, with or without the extension, the same kind of form.
    for (const QString &path : {FormLspGain, FormLspGain.chopped(3)}) {
        std::unique_ptr<TFilterForm> byDll(CreatePluginFilterFormByDll(&FOwner, path));
        auto *vst = dynamic_cast<TVstPluginFilterForm *>(byDll.get());
        ASSERT_NE(vst, nullptr) << path.toStdString();
        EXPECT_EQ(vst->Engine().Path(), FormLspGain);
    }
}

TEST_F(VstFilterForm, TheProgramListSwitchesProgramsAndTheStateComesBackInANewWindow)
{
    const QString path = FormTestDir + QStringLiteral("gain.so");
    {
        TVstPluginFilterForm form;
        ASSERT_TRUE(form.LoadPlugin(path));
        const int handle = form.Engine().Handle();
        EXPECT_TRUE(ConfigureWith(form, [&] {
            // No editor shows offscreen: the hint and the parameter button.
            ASSERT_NE(form.NoEditorLabel, nullptr);
            EXPECT_TRUE(form.NoEditorLabel->isVisible());
            EXPECT_EQ(form.NoEditorLabel->text(), QStringLiteral("This plug-in has no editor of its own."));
            ASSERT_NE(form.BtnEditParams, nullptr);
            EXPECT_TRUE(form.BtnEditParams->isVisible());
            EXPECT_EQ(form.size(), QSize(270, 100));
            ASSERT_NE(form.ToolWindow, nullptr);
            EXPECT_TRUE(form.ToolWindow->isVisible());
            QStringList items;
            for (int i = 0; i < form.ProgramComboBox->count(); ++i)
                items << form.ProgramComboBox->itemText(i);
            EXPECT_EQ(items, (QStringList{"000 Preset 1", "001 Preset 2", "002 Preset 3"}));
            EXPECT_EQ(form.ProgramComboBox->currentIndex(), 0);
            form.ProgramComboBox->setCurrentIndex(2);
            EXPECT_EQ(vstplugGetProgram(handle), 2);
            EXPECT_DOUBLE_EQ(Param(handle, 0), 0.75); // the plug-in's own value of program 2
            vstplugSetParam(handle, 0, 0.375);
            QTest::mouseClick(form.BtnSave, Qt::LeftButton);
        }));
        // Back to the filter window's own size and progress.
        EXPECT_FALSE(form.ProgressBarPanel->isHidden());
        EXPECT_FALSE(form.ToolWindow->isVisible());
    }
    TVstPluginFilterForm again;
    ASSERT_TRUE(again.LoadPlugin(path));
    const int handle = again.Engine().Handle();
    EXPECT_EQ(vstplugGetProgram(handle), 2);
    EXPECT_DOUBLE_EQ(Param(handle, 0), 0.375);
    ConfigureWith(again, [&] {
        EXPECT_EQ(again.ProgramComboBox->currentIndex(), 2);
        // Default: the program's first-seen values.
        QTest::mouseClick(again.BtnDefault, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(Param(handle, 0), 0.75);
        // Another program without saved state keeps the plug-in's values.
        again.ProgramComboBox->setCurrentIndex(0);
        EXPECT_DOUBLE_EQ(Param(handle, 0), 0.25);
    });
}

TEST_F(VstFilterForm, BothParameterButtonsOpenAndCloseTheGenericEditorBesideTheWindow)
{
    TVstPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(FormLspGain));
    const int count = vstplugNumParams(form.Engine().Handle());
    ASSERT_GT(count, 0);
    form.move(100, 100);
    ConfigureWith(form, [&] {
        for (TVclxButton *button : {form.BtnEditParams, form.BtnParams}) {
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            TKlsVSTParamsEditorForm *editor = form.ParamsEditor();
            ASSERT_NE(editor, nullptr) << button->objectName().toStdString();
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->ParamCount(), count);
            EXPECT_EQ(editor->windowTitle(), form.windowTitle());
            EXPECT_GT(editor->x(), form.frameGeometry().right());
            EXPECT_EQ(editor->y(), form.frameGeometry().top());
            EXPECT_TRUE(editor->screen()->availableGeometry().contains(editor->frameGeometry()));
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(form.ParamsEditor(), nullptr);
        }
        // Closing the editor itself makes the window forget it.
        QTest::mouseClick(form.BtnParams, Qt::LeftButton);
        ASSERT_NE(form.ParamsEditor(), nullptr);
        form.ParamsEditor()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form.ParamsEditor(), nullptr);
    });
}

TEST_F(VstFilterForm, TheRackRunsAVstPluginExactlyAsTheHostRunsItDirectly)
{
    Configure({"Delay Compensator"}, {FormLspGain});
    TPluginListForm rack;
    ASSERT_EQ(rack.Count, 1);
    EXPECT_EQ(rack.PluginCheckListBox->item(0)->text(), QStringLiteral("VST:Delay Compensator"));
    rack.SetFrequency(48000);
    rack.SetStereo(true);
    const qsizetype widgets = QApplication::allWidgets().size();
    rack.PluginCheckListBox->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(rack.Active(0));
    EXPECT_EQ(rack.Form(0), nullptr);

    const std::vector<TStereoFrame> tone = tonetest::SoxSine(440, 0.5, 1);
    ASSERT_FALSE(tone.empty());
    constexpr int Block = 256;
    auto viaRack = [&] {
        std::vector<TStereoFrame> frames = tone;
        rack.BeginProcess();
        for (size_t p = 0; p < frames.size(); p += Block)
            rack.Chain().ProcessBlock(frames.data() + p, int(std::min<size_t>(Block, frames.size() - p)), true);
        rack.EndProcess();
        return frames;
    };
    // The same plug-in through the host's plain calls, block by block, with
    // its output gain at Gain (none: as it opens).
    auto sameAsHost = [&](const std::vector<TStereoFrame> &Result, int Gain, double Value) {
        const int direct = vstplugOpen(FormLspGain.toUtf8().constData());
        ASSERT_GT(direct, 0);
        vsthostSampleRate(48000);
        vstplugSampleRate(direct, 48000);
        if (Gain >= 0)
            vstplugSetParam(direct, Gain, Value);
        vstplugResume(direct);
        std::vector<float> in(Block), out(Block);
        float *ins[] = {in.data(), nullptr, nullptr};
        float *outs[] = {out.data(), nullptr, nullptr};
        int lastCount = 0;
        for (size_t p = 0; p < tone.size(); p += Block) {
            const int n = int(std::min<size_t>(Block, tone.size() - p));
            if (n != lastCount) {
                vsthostBlockSize(n);
                vstplugBlockSize(direct, n);
                lastCount = n;
            }
            for (int k = 0; k < n; ++k)
                in[size_t(k)] = tone[p + size_t(k)].Left;
            vstplugProcessReplacing(direct, ins, outs);
            for (int k = 0; k < n; ++k) {
                // One output: both channels take it.
                ASSERT_EQ(Result[p + size_t(k)].Left, out[size_t(k)]) << p + size_t(k);
                ASSERT_EQ(Result[p + size_t(k)].Right, out[size_t(k)]) << p + size_t(k);
            }
        }
        vstplugSuspend(direct);
        vstplugClose(direct);
    };

    // Switched on, it runs an instance of its own with no window.
    sameAsHost(viaRack(), -1, 0);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "the rack made a window to run the plug-in";

    // A double click shows its settings beside the running rack: the window
    // with the parameter button and the program tool window, kept on top.
    rack.PluginCheckListBoxDblClick(0);
    auto *form = dynamic_cast<TVstPluginFilterForm *>(rack.Form(0));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_NE(form->BtnEditParams, nullptr);
    EXPECT_TRUE(form->BtnEditParams->isVisible());
    ASSERT_NE(form->ToolWindow, nullptr);
    EXPECT_TRUE(form->ToolWindow->isVisible());

    // From then on the rack runs what the window edits.
    const int gain = ParamIndex(form->Engine().Handle(), "g_out");
    ASSERT_GE(gain, 0);
    vstplugSetParam(form->Engine().Handle(), gain, 0.3);
    const std::vector<TStereoFrame> edited = viaRack();
    sameAsHost(edited, gain, 0.3);
    EXPECT_LT(tonetest::ChangeDb(tone, edited, 440, 0), -3.0);

    form->close();
    EXPECT_FALSE(form->ToolWindow->isVisible());
}

// As one of the recorder's filters, the test gain (512 frames late, its
// program 0 at -6 dB, program 2 at +3.5 dB) runs on unbroken while its
// settings window opens, switches to program 2 and closes again: every
// frame out is the input 512 frames earlier at the gain of its program
// when it came in.
TEST_F(VstFilterForm, TheRecorderRunsWhatTheWindowEditsUnbroken)
{
    Configure({"Test Gain"}, {FormTestDir + QStringLiteral("gain.so")});
    std::unique_ptr<TRealTimeFilterProcessor> processor =
        TRealTimeFilterProcessor::Create(QStringLiteral("VST:Test Gain"), 44100, true);
    ASSERT_NE(processor, nullptr);
    processor->ResetState();
    EXPECT_EQ(processor->GetSampleDelay(), 512);
    std::vector<TStereoFrame> in(12000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = TStereoFrame{float(0.4 * std::sin(0.05 * double(i))), float(0.3 * std::cos(0.011 * double(i)))};
    std::vector<TStereoFrame> out = in;
    const size_t opened = 1000, changed = 4000, closed = 7000;
    processor->ProcessStereo(out.data(), int(opened));
    ASSERT_TRUE(processor->ShowSetup());
    auto *form = dynamic_cast<TVstPluginFilterForm *>(processor->Form());
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->ProgramComboBox, nullptr);
    EXPECT_TRUE(form->ToolWindow->isVisible());
    EXPECT_EQ(form->ProgramComboBox->currentIndex(), 0);
    processor->ProcessStereo(out.data() + opened, int(changed - opened));
    form->ProgramComboBox->setCurrentIndex(2);
    processor->ProcessStereo(out.data() + changed, int(closed - changed));
    form->close();
    processor->ProcessStereo(out.data() + closed, int(out.size() - closed));
    ExpectTestGainOver(in, out, changed);
}

// In the plug-in rack the same: the test gain plays on unbroken while its
// window opens, switches to program 2 and closes.
TEST_F(VstFilterForm, TheRackRunsWhatTheWindowEditsUnbroken)
{
    Configure({"Test Gain"}, {FormTestDir + QStringLiteral("gain.so")});
    TPluginListForm rack;
    ASSERT_EQ(rack.Count, 1);
    rack.SetFrequency(44100);
    rack.SetStereo(true);
    rack.PluginCheckListBox->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(rack.Active(0));
    std::vector<TStereoFrame> in(12000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = TStereoFrame{float(0.4 * std::sin(0.05 * double(i))), float(0.3 * std::cos(0.011 * double(i)))};
    std::vector<TStereoFrame> out = in;
    auto play = [&](size_t From, size_t To) {
        for (size_t p = From; p < To; p += 256)
            rack.Chain().ProcessBlock(out.data() + p, int(std::min<size_t>(256, To - p)), true);
    };
    const size_t opened = 1000, changed = 4000, closed = 7000;
    rack.BeginProcess();
    EXPECT_EQ(rack.GetSampleDelay(), 512);
    play(0, opened);
    rack.PluginCheckListBoxDblClick(0);
    auto *form = dynamic_cast<TVstPluginFilterForm *>(rack.Form(0));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->ProgramComboBox, nullptr);
    EXPECT_TRUE(form->ToolWindow->isVisible());
    EXPECT_EQ(form->ProgramComboBox->currentIndex(), 0);
    play(opened, changed);
    form->ProgramComboBox->setCurrentIndex(2);
    play(changed, closed);
    form->close();
    play(closed, out.size());
    rack.EndProcess();
    ExpectTestGainOver(in, out, changed);
}

TEST_F(VstFilterForm, TheGermanWindowShowsItsTextsWhole)
{
    SetProgramLanguage(0);
    TVstPluginFilterForm form;
    ASSERT_TRUE(form.LoadPlugin(FormTestDir + QStringLiteral("gain.so")));
    form.move(60, 60);
    ConfigureWith(form, [&] {
        for (TVclxButton *b : {form.BtnDefault, form.BtnParams, form.BtnSave, form.BtnEditParams})
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->Caption().trimmed()) + 8, b->width())
                << b->Caption().toStdString();
        EXPECT_EQ(form.BtnSave->Caption(), QStringLiteral("Speichern"));
        const QRect need = form.NoEditorLabel->fontMetrics().boundingRect(
            form.NoEditorLabel->rect(), Qt::AlignCenter | Qt::TextWordWrap, form.NoEditorLabel->text());
        EXPECT_LE(need.height(), form.NoEditorLabel->height());
        EXPECT_LE(form.BtnEditParams->geometry().bottom(), form.InfoPanel->height());
        // The window with its tool window right under it, as a user sees them.
        EXPECT_EQ(form.ToolWindow->pos(), QPoint(form.frameGeometry().left(), form.frameGeometry().bottom() + 1));
        const QImage window = form.grab().toImage();
        const QImage tools = form.ToolWindow->grab().toImage();
        QImage both(std::max(window.width(), tools.width()), window.height() + tools.height(), QImage::Format_RGB32);
        both.fill(Qt::white);
        QPainter painter(&both);
        painter.drawImage(0, 0, window);
        painter.drawImage(0, window.height(), tools);
        painter.end();
        QLabel picture;
        picture.setPixmap(QPixmap::fromImage(both));
        picture.resize(both.size());
        ctltest::saveArtifact(&picture, QStringLiteral("vst-filter-window-german"));
    });
}

} // namespace
