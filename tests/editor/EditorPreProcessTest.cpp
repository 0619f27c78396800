// Processing on load with the suite's RIAA plug-in: an equalisation curve
// measured on sox tones against the curve computed from its time constants,
// a bad speed refused with the document untouched and a reason, the store's
// write callback and peaks going with a resampled store and back when the
// chain fails; and its settings dialog (what shows for which step, the
// curves the plug-in names, values written back, OK only with a usable
// plug-in), with a picture.
#include "EditorFixture.h"

#include "editor/forms/WavEditorPreProcess.h"
#include "editor/forms/WavEditorPreProcessConfigForm.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "support/SoxSynth.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

using namespace editortest;

namespace {

// The gain in dB at F relative to 1 kHz of (1 + s T2) / ((1 + s T1)(1 + s T3)).
double CurveDb(double T1, double T2, double T3, double F)
{
    auto h = [&](double f) {
        const std::complex<double> s(0, 2 * std::numbers::pi * f);
        return std::abs((1.0 + s * T2) / ((1.0 + s * T1) * (1.0 + s * T3)));
    };
    return 20 * std::log10(h(F) / h(1000));
}

class EditorPreProcess : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ScanFilterPlugins(QString::fromUtf8(klstest::paths::RiaaPluginDir));
    }
    // The document holds a sine of Frequency at 0.05; the gain Settings
    // give it, in dB.
    double GainDb(double Frequency, const TWavEditorPreProcessSettings &Settings)
    {
        const std::vector<TStereoFrame> tone = dsptest::ToFrames(
            klstest::soxSynth(44100, 2, {QStringLiteral("1"), QStringLiteral("sine"), QString::number(Frequency),
                                         QStringLiteral("vol"), QStringLiteral("0.05")}),
            2);
        fill(tone);
        TWavEditorPreProcess pre;
        pre.Settings = Settings;
        pre.Wav = &wav;
        pre.Cfg = &cfg;
        pre.AllowShowProgress = false;
        EXPECT_TRUE(pre.Execute()) << pre.ErrorText().toStdString();
        std::vector<float> left;
        for (const TStereoFrame &f : content())
            left.push_back(f.Left);
        return dsptest::Db(dsptest::ToneAmplitude(left.data() + 22050, left.size() - 22050, 1, Frequency, 44100)
                           / 0.05);
    }
};

TEST_F(EditorPreProcess, AnEqualisationCurveFollowsItsTimeConstants)
{
    open(44100);
    TWavEditorPreProcessSettings s;
    s.Equalization = true;
    s.EqualizationType = 1; // 1590 µs, 318 µs, 100 µs
    s.EqualizationVolume = -6;
    for (double f : {50.0, 1000.0, 10000.0}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(GainDb(f, s), CurveDb(1590e-6, 318e-6, 100e-6, f) - 6.0, 0.5);
    }
}

// The plug-in steps run the plug-in's descriptor: no window is made, and
// the progress climbs through both steps' shares to the end.
TEST_F(EditorPreProcess, ThePluginStepsMakeNoWindow)
{
    open(44100);
    const std::vector<TStereoFrame> before = content();
    TWavEditorPreProcess pre;
    pre.Settings.iRIAA = true;
    pre.Settings.Equalization = true;
    pre.Settings.EqualizationType = 1;
    pre.Wav = &wav;
    pre.Cfg = &cfg;
    pre.AllowShowProgress = false;
    const qsizetype widgets = QApplication::allWidgets().size();
    qsizetype most = widgets;
    std::vector<int> progress;
    pre.OnProgress = [&](QObject *, int Progress) {
        most = std::max(most, QApplication::allWidgets().size());
        progress.push_back(Progress);
    };
    ASSERT_TRUE(pre.Execute()) << pre.ErrorText().toStdString();
    EXPECT_EQ(most, widgets);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The inverse curve fills 0..25, the equalisation 50..75.
    EXPECT_LE(progress.front(), 25);
    EXPECT_GE(progress.back(), 50);
    EXPECT_LE(progress.back(), 75);
    EXPECT_FALSE(SameFrames(content(), before)) << "the curves changed nothing";
}

// The plug-in steps show the plug-in's filter window where filter windows
// show (or when forced), otherwise the progress window where filter windows
// are hidden (or when forced), otherwise nothing.
TEST_F(EditorPreProcess, ThePluginStepsShowTheFilterWindowOrAProgressWindow)
{
    struct Case {
        bool WindowsVisible, Allow, ForceWindow, ForceBar;
        bool FilterWindow, ProgressWindow;
    } cases[] = {
        {true, true, false, false, true, false},  {false, true, false, false, false, true},
        {true, false, true, false, true, false},  {true, false, false, true, false, true},
        {false, false, false, false, false, true}, {true, false, false, false, false, false},
    };
    open(44100);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.WindowsVisible << c.Allow << c.ForceWindow << c.ForceBar);
        cfg.FilterWindowsVisible = c.WindowsVisible;
        TWavEditorPreProcess pre;
        pre.Settings.iRIAA = true;
        pre.Wav = &wav;
        pre.Cfg = &cfg;
        pre.AllowShowProgress = c.Allow;
        pre.ForceShowFilterWindow = c.ForceWindow;
        pre.ForceProgressBarMode = c.ForceBar;
        bool filterWindow = false, progressWindow = false;
        pre.OnProgress = [&](QObject *, int) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                if (auto *f = qobject_cast<TFilterForm *>(w))
                    filterWindow = filterWindow || f->windowTitle().startsWith(QStringLiteral("Inverse RIAA"));
                progressWindow = progressWindow || qobject_cast<TProgressBarForm *>(w);
            }
        };
        ASSERT_TRUE(pre.Execute()) << pre.ErrorText().toStdString();
        EXPECT_EQ(filterWindow, c.FilterWindow);
        EXPECT_EQ(progressWindow, c.ProgressWindow);
    }
}

TEST_F(EditorPreProcess, ABadSpeedIsRefusedWithTheDocumentUntouched)
{
    open(50000);
    const std::vector<TStereoFrame> before = content();
    TWavEditorPreProcess pre;
    pre.Settings.Resample = true;
    pre.Settings.ResampleIndex = 0;
    pre.Settings.ResamplePercentX100 = 0;
    pre.Wav = &wav;
    pre.Cfg = &cfg;
    EXPECT_FALSE(pre.Execute());
    EXPECT_EQ(pre.ErrorText(), QStringLiteral("The speed must lie between 20 and 500 %."));
    EXPECT_EQ(wav.NumSamples, 50000);
    EXPECT_TRUE(SameFrames(content(), before));
    EXPECT_FALSE(pre.ExecuteResample());
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorPreProcess, TheStoresWriteCallbackAndPeaksGoWithTheResampledStoreAndBack)
{
    open(44100);
    int calls = 0;
    wav.Tmp->SetOnWriteBlock([&](QObject *, int, const TStereoFrame *) { ++calls; });
    wav.Tmp->SetPeaks(2);
    auto run = [&](bool Equalization) {
        TWavEditorPreProcess pre;
        pre.Settings.Resample = true;
        pre.Settings.ResamplePercentX100 = 5000; // half the speed: twice as long
        pre.Settings.Equalization = Equalization;
        pre.Wav = &wav;
        pre.Cfg = &cfg;
        pre.AllowShowProgress = false;
        return pre.Execute();
    };
    ASSERT_TRUE(run(false));
    EXPECT_NEAR(wav.NumSamples, 88200, 256);
    EXPECT_EQ(wav.Tmp->Peaks(), 2);
    ASSERT_TRUE(wav.Tmp->OnWriteBlock()) << "the callback went with the new store";
    wav.Tmp->OnWriteBlock()(nullptr, 0, nullptr);
    EXPECT_EQ(calls, 1);
    // The old store is gone: the shown editor takes the new one before any
    // event can repaint it, as every caller that swaps the store does.
    editor->WavChanged();

    // Without the plug-in the equalisation after the speed correction
    // fails: the store as it was comes back with its callback and peaks.
    ScanFilterPlugins(folder.file(QStringLiteral("no-plugins/")));
    TWavTmp *before = wav.Tmp.get();
    const int32_t length = wav.NumSamples;
    EXPECT_FALSE(run(true));
    EXPECT_EQ(wav.Tmp.get(), before);
    EXPECT_EQ(wav.NumSamples, length);
    EXPECT_EQ(wav.Tmp->Peaks(), 2);
    ASSERT_TRUE(wav.Tmp->OnWriteBlock());
    wav.Tmp->OnWriteBlock()(nullptr, 0, nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(EditorPreProcess, TheDialogShowsWhatEachStepNeedsAndWritesBack)
{
    TWavEditorPreProcessConfigForm form;
    form.SetValid(false);
    form.SetPluginNotInstalledText(QStringLiteral("missing\r\n\r\nplease install\n\nit"));
    EXPECT_EQ(form.PluginNotInstalledText(), QStringLiteral("missing\r\nplease install\nit"));
    form.Settings.iRIAA = true;
    form.Settings.iRIAAvolume = 7; // cannot be shown
    form.Settings.Resample = true;
    form.Settings.ResampleIndex = 0;
    form.Settings.ResamplePercentX100 = 12345;
    form.Settings.Equalization = true;
    form.Settings.EqualizationType = 2;
    form.Settings.AutoScale = false;
    form.Settings.AutoScalePercent = 500; // cannot be shown
    form.show();
    settle();
    EXPECT_FALSE(form.BtnOk->isEnabled());
    EXPECT_TRUE(form.PluginNotInstalledLabel->isVisible());
    EXPECT_EQ(form.InverseRIAAvolumeTrackBar->Pos(), -15);
    EXPECT_TRUE(form.InverseRIAAvolumeTrackBar->isVisible());
    EXPECT_EQ(form.InverseRIAAvolumeLabel->text(), QStringLiteral("-15 dB"));
    EXPECT_TRUE(form.sedResamplePercent->isVisible());
    EXPECT_DOUBLE_EQ(form.sedResamplePercent->Value(), 123.45);
    // The curves come from the plug-in.
    ASSERT_GE(form.GetEqualizationCount(), 3);
    EXPECT_EQ(form.GetEqualizationName(0), QStringLiteral("RIAA"));
    EXPECT_EQ(form.cbxEqualization->currentIndex(), 2);
    EXPECT_EQ(form.EqualizationInfo->toPlainText(), form.GetEqualizationKey(2));
    EXPECT_TRUE(form.EqualizationInfo->toPlainText().contains(QStringLiteral("50 \u00b5s")));
    EXPECT_FALSE(form.sedVolumeScale->isVisible());

    // A record speed hides the percentage; choices go into the settings.
    form.cbxResample->setCurrentIndex(8);
    EXPECT_FALSE(form.sedResamplePercent->isVisible());
    EXPECT_EQ(form.Settings.ResampleIndex, 8);
    form.cbxEqualization->setCurrentIndex(1);
    EXPECT_EQ(form.Settings.EqualizationType, 1);
    form.cbxResample->setCurrentIndex(0);
    form.sedResamplePercent->SetValue(50.0);
    EXPECT_EQ(form.Settings.ResamplePercentX100, 5000);
    form.cbVolumeScale->setChecked(true);
    EXPECT_TRUE(form.sedVolumeScale->isVisible());
    EXPECT_TRUE(form.Settings.AutoScale);
    EXPECT_EQ(form.Settings.AutoScalePercent, 90);
    form.cbInverseRIAA->setChecked(false);
    EXPECT_FALSE(form.InverseRIAAvolumeTrackBar->isVisible());

    form.SetValid(true);
    EXPECT_TRUE(form.BtnOk->isEnabled());
    EXPECT_FALSE(form.PluginNotInstalledLabel->isVisible());
    settle();
    EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() + QStringLiteral("editor-preprocess-settings.png")));
}

} // namespace
