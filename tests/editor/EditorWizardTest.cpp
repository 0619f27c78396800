// The restoration wizard page: the RIAA plug-in's version judged as a
// number (stand-in plug-ins of other versions), pre-processing with the
// suite's own plug-in on a tone that sox makes (inverse RIAA, 45 -> 33 1/3
// rpm, volume scaling) and its undo, a chain that fails after the speed
// correction leaving the document as loaded and saying so, and pictures of
// the page in both languages.
#include "EditorFixture.h"

#include "filters/core/plugins/FilterPluginList.h"
#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "support/SoxSynth.h"
#include "support/TestSupport.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "support/TestPaths.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace editortest;

namespace {

// Seconds of a 1 kHz sine of Amplitude in both channels, from sox.
std::vector<TStereoFrame> SoxTone(double Seconds, double Amplitude)
{
    // sox generates the sine and its vol effect brings it to Amplitude. The samples come back with
    // two channels interleaved and are then grouped into frames.
    return dsptest::ToFrames(klstest::soxSynth(44100, 2,
                                               {QString::number(Seconds), QStringLiteral("sine"),
                                                QStringLiteral("1000"), QStringLiteral("vol"),
                                                QString::number(Amplitude)}),
                             2);
}

// The result of the RIAA plug-in check belongs to TWavEditor as a class and outlives each window,
// so it is reset around every test. installRiaa sets up what a plug-in scan will find, and
// openTone opens a known signal with only the pre-processing step ticked. The tests then show the
// wizard page, run Apply and let settle() work off the events before they look at the samples, the
// step boxes and the dialogs.
class EditorWizard : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        TWavEditor::ResetRiaaPluginCheck();
    }
    // The base class closes down first; only then is the check reset, so nothing that happens
    // during the closing can leave an answer for the next test.
    void TearDown() override
    {
        EditorTest::TearDown();
        TWavEditor::ResetRiaaPluginCheck();
    }
    // The plug-in folder the program scans holds Built as the RIAA plug-in
    // (nothing when Built is null).
    void installRiaa(const char *Built, const QString &Name)
    {
        // Each Name gets a folder of its own, so a plug-in from an earlier call is not found
        // again. A Name must not be used twice with a plug-in in one test, because QFile::copy
        // does not overwrite and would fail.
        const QString plugins = folder.file(QStringLiteral("program-") + Name + QStringLiteral("/Plugins/"));
        QDir().mkpath(plugins);
        if (Built) {
            // Whatever was built is copied under the one file name the editor asks for. A failing
            // ASSERT only leaves this helper, before the scan, and the calling test goes on.
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(klstest::paths::DspPluginDir) + QLatin1String(Built) + QStringLiteral(".so"),
                                    plugins + QStringLiteral("klarisonic_riaa.so")));
        }
        // The scan also runs on an empty folder; this is how a program without the plug-in is set
        // up.
        ScanFilterPlugins(plugins);
    }
    // A document of the tone with the wizard's filter steps switched off.
    TWavEditor &openTone(const QByteArray &PreProcess)
    {
        // PreProcess is appended right behind the section name, so it has to consist of complete
        // key lines of [EditorPreProcess].
        setIni("[Editor]\nWizardPreProcess=1\nWizardDeClick=0\nWizardRumble=0\nWizardDeNoise=0\n"
               "[EditorPreProcess]\n"
               + PreProcess);
        const std::vector<TStereoFrame> tone = SoxTone(2.0, 0.2);
        TWavEditor &e = open(int(tone.size()));
        fill(tone);
        e.BindWav(false);
        return e;
    }
};

TEST_F(EditorWizard, ThePluginVersionIsComparedAsANumber)
{
    struct Case {
        const char *plugin; // null: no plug-in
        bool usable;
    } cases[] = {
        {"riaa_v650", true},
        {"riaa_v640", true},
        {"riaa_v605", false},           // 6.05
        {"riaa_v1000_short641", true},  // 10.00 defers to "RIAA 6.41"
        {"riaa_v100_short", false},     // "RIAA": no digits
        {"riaa_v100_short64", true},    // "6.4" is 6.40 (as text it would be below)
        {"riaa_v100_short102", true},   // "10.2" (as text it would be below "6.40")
        {"gainfloat", false},           // 1.05 with no short name
        {nullptr, false},
    };
    TWavEditor &e = open(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plugin ? c.plugin : "none");
        // A found plug-in's answer is kept, so without this reset every case would get the answer
        // of the first one.
        TWavEditor::ResetRiaaPluginCheck();
        installRiaa(c.plugin, QLatin1String(c.plugin ? c.plugin : "none"));
        EXPECT_EQ(e.CheckRiaaPlugin(false), c.usable);
    }

    // With errors shown: a missing plug-in says so, and a found one is not
    // searched again.
    TWavEditor::ResetRiaaPluginCheck();
    installRiaa(nullptr, QStringLiteral("missing"));
    // The answer is queued before the call, because the message is shown and answered inside
    // CheckRiaaPlugin.
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(e.CheckRiaaPlugin(true));
    // One message in the whole test so far: this one. The checks in the loop, made with false,
    // asked nothing.
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked().back().Text.contains(QStringLiteral("klarisonic_riaa")));
    // There is no reset here. That a plug-in was missing is not kept, so the newly installed one
    // is found and judged.
    installRiaa("riaa_v605", QStringLiteral("old"));
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(e.CheckRiaaPlugin(true));
    EXPECT_TRUE(dialogs->asked().back().Text.contains(QStringLiteral("6.05")));
    installRiaa("riaa_v650", QStringLiteral("new"));
    // Version 6.50 would be usable, as the table shows, but the refusal of 6.05 still stands
    // because no reset came between.
    EXPECT_FALSE(e.CheckRiaaPlugin(false)) << "the found plug-in's answer is kept";
}

TEST_F(EditorWizard, PreProcessingRunsTheChainOnTheWholeDocument)
{
    ScanFilterPlugins(QString::fromUtf8(klstest::paths::RiaaPluginDir));
    TWavEditor &e = openTone("iRIAA=1\niRIAAvolume=0\nResample=1\nResampleIndex=8\nAutoScale=1\nAutoScalePercent=50\n");
    const std::vector<TStereoFrame> before = content();
    ASSERT_TRUE(e.cbWizardPreprocess->isChecked());
    // The range is selected before the page is shown, so the chain covers the document from its
    // first to its last frame.
    e.SelectRange(0, wav.NumSamples - 1, false);
    e.ShowWizardPage();
    ASSERT_EQ(e.pgc->currentWidget(), e.TabWizard);
    EXPECT_FALSE(e.BtnWizardSave->isEnabled());

    e.BtnWizardApplyClick();
    settle();
    // Going from 45 to 33 1/3 rpm stretches the sound by 45 / 33.333 = 1.35, so 88200 frames
    // become 119070 and the 1000 Hz tone drops to 1000 / 1.35 = 740.74 Hz.
    EXPECT_EQ(wav.NumSamples, int32_t(std::lrint(before.size() * 1.35)));
    const std::vector<TStereoFrame> after = content();
    std::vector<float> left;
    // A tenth of a second is left out at both ends, where the filters and the speed change have no
    // full signal around them. The test adds to i instead of subtracting from size(), which would
    // wrap around for a short result.
    for (size_t i = 4410; i + 4410 < after.size(); ++i)
        left.push_back(after[i].Left);
    EXPECT_NEAR(dsptest::ZeroCrossingFrequency(left.data(), left.size(), 1, 44100), 740.74, 0.5);
    float peak = 0;
    for (const TStereoFrame &f : after)
        peak = std::max({peak, std::abs(f.Left), std::abs(f.Right)});
    // The inverse RIAA curve changes the level, so the peak is known only because the scaling to
    // 50 per cent comes last in the chain.
    EXPECT_NEAR(peak, 0.5f, 1e-4);
    EXPECT_FALSE(e.cbWizardPreprocess->isEnabled()) << "the step is done";
    EXPECT_TRUE(e.BtnWizardSave->isEnabled());
    EXPECT_TRUE(wav.Modified);
    EXPECT_GE(lengthChanges, 1);

    // One undo entry on the editor page brings back the document as loaded.
    e.pgc->setCurrentWidget(e.TabEditor);
    settle();
    e.EditUndo();
    EXPECT_EQ(wav.NumSamples, int32_t(before.size()));
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorWizard, AChainThatFailsLeavesTheDocumentAsLoadedAndSaysSo)
{
    // The speed correction replaces the store; the equalisation after it
    // finds no plug-in.
    installRiaa(nullptr, QStringLiteral("none"));
    TWavEditor &e = openTone("Resample=1\nResampleIndex=8\nEqualization=1\n");
    e.cbWizardPreprocess->setChecked(true);
    const std::vector<TStereoFrame> before = content();
    e.SelectRange(0, wav.NumSamples - 1, false);
    e.ShowWizardPage();
    dialogs->answer(kls::MsgResult::Ok);
    e.BtnWizardApplyClick();
    settle();
    // This check is fatal because back() below needs at least one entry.
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked().back().Text.startsWith(QStringLiteral("Pre-processing failed")));
    EXPECT_EQ(dialogs->asked().back().Icon, kls::MsgIcon::Error);
    // The speed correction alone would have left 1.35 times as many frames, so the old count shows
    // that its result was taken back.
    EXPECT_EQ(wav.NumSamples, int32_t(before.size()));
    EXPECT_TRUE(SameFrames(content(), before));
    EXPECT_TRUE(e.cbWizardPreprocess->isEnabled()) << "not done: it may run again";
    EXPECT_TRUE(e.BtnWizardApply->isEnabled());
    // The failing path has to clear the running flag as well, like a chain that ends normally.
    EXPECT_FALSE(e.WizardRunning);
}

TEST_F(EditorWizard, TheFilterStepsRunOnceAndASecondRunSkipsThem)
{
    // A 1 kHz tone over 10 Hz rumble; only the rumble step is ticked.
    setIni("[Editor]\nFilterFading=0\nWizardPreProcess=0\nWizardDeClick=0\nWizardRumble=1\nWizardDeNoise=0\n");
    const std::vector<TStereoFrame> tone = SoxTone(3.0, 0.2);
    // The rumble is made with the same length and rate as the tone, since the mixing loop uses one
    // index for both. The sum peaks at no more than 0.2 + 0.3 = 0.5 and does not clip.
    const std::vector<TStereoFrame> rumble = dsptest::ToFrames(
        klstest::soxSynth(44100, 2, {QStringLiteral("3"), QStringLiteral("sine"), QStringLiteral("10"),
                                     QStringLiteral("vol"), QStringLiteral("0.3")}),
        2);
    std::vector<TStereoFrame> mixed = tone;
    for (size_t i = 0; i < mixed.size(); ++i) {
        mixed[i].Left += rumble[i].Left;
        mixed[i].Right += rumble[i].Right;
    }
    TWavEditor &e = open(int(mixed.size()));
    fill(mixed);
    e.BindWav(false);
    auto level = [&](double Frequency) {
        std::vector<float> left;
        for (const TStereoFrame &f : content())
            left.push_back(f.Left);
        // Leaves out the first and the last second, so 132300 frames give 44100 to measure. One
        // second holds whole numbers of periods of both 10 Hz and 1000 Hz. The content must be
        // longer than two seconds, or the subtraction wraps around.
        return dsptest::ToneAmplitude(left.data() + 44100, left.size() - 88200, 1, Frequency, 44100);
    };
    ASSERT_NEAR(level(10), 0.3, 0.01);
    e.SelectRange(0, wav.NumSamples - 1, false);
    e.ShowWizardPage();
    e.BtnWizardApplyClick();
    settle();
    // From 0.3 to below 0.03 is a drop of at least 20 dB, while the tone at 1000 Hz must keep its
    // 0.2.
    EXPECT_LT(level(10), 0.03) << "the rumble filter ran";
    EXPECT_NEAR(level(1000), 0.2, 0.01);
    EXPECT_FALSE(e.cbWizardRumble->isEnabled());
    // The pictures are compared as images because QPixmap has no comparison of its own. A finished
    // step shows the tick picture and has its box disabled.
    EXPECT_EQ(e.ImgWizardRumble->pixmap().toImage(), e.ImgWizardChk->pixmap().toImage());
    EXPECT_EQ(e.pgc->currentWidget(), e.TabWizard);
    EXPECT_TRUE(e.BtnWizardSave->isEnabled());
    EXPECT_FALSE(e.WizardRunning);

    const std::vector<TStereoFrame> once = content();
    // The count is noted, not assumed, so that the second Apply is judged by the difference alone.
    const int starts = processStarts;
    e.BtnWizardApplyClick();
    settle();
    EXPECT_EQ(processStarts, starts) << "nothing left to run";
    EXPECT_TRUE(SameFrames(content(), once));
}

TEST_F(EditorWizard, ACancelledFilterStepStopsTheChainOnTheWizardPage)
{
    // Rumble and noise ticked; the rumble filter is cancelled while it runs.
    setIni("[Editor]\nFilterFading=0\nWizardPreProcess=0\nWizardDeClick=0\nWizardRumble=1\nWizardDeNoise=1\n");
    // A minute of sound, about 2.6 million frames, keeps the filter busy long enough for the timer
    // below to catch it at work.
    const std::vector<TStereoFrame> tone = SoxTone(60.0, 0.2);
    TWavEditor &e = open(int(tone.size()));
    fill(tone);
    e.BindWav(false);
    e.SelectRange(0, wav.NumSamples - 1, false);
    e.ShowWizardPage();
    bool cancelled = false;
    QTimer watch;
    // The test itself waits inside Apply and settle(), so the cancel has to come from the event
    // loop. The lambda checks that the filter is being followed and that its dialog and form exist
    // before it uses them, and the flag makes sure that it cancels only once.
    QObject::connect(&watch, &QTimer::timeout, &e, [&] {
        if (!cancelled && e.TmrFollowFilter->isActive() && e.FilterDialog && e.FilterDialog->FilterForm) {
            e.FilterDialog->FilterForm->CancelProcess();
            cancelled = true;
        }
    });
    // With an interval of 0 the timer fires on each round of the event loop, so the running filter
    // is noticed as early as possible.
    watch.start(0);
    const int starts = processStarts;
    e.BtnWizardApplyClick();
    settle();
    watch.stop();
    ASSERT_TRUE(cancelled) << "the filter ran long enough to be cancelled";
    // One start more is the rumble step alone.
    EXPECT_EQ(processStarts, starts + 1) << "the noise step did not run";
    // Both boxes stay enabled, the cancelled step as well as the one never reached, so Apply can
    // run them again.
    EXPECT_TRUE(e.cbWizardRumble->isEnabled()) << "not done";
    EXPECT_TRUE(e.cbWizardNoise->isEnabled());
    EXPECT_FALSE(e.WizardRunning);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabWizard);
}

TEST_F(EditorWizard, AStepThatDidNotStartOrFailedLetsTheChainGoOn)
{
    // Only a cancel the filter reports stops the chain. Rumble and noise are
    // ticked; in the first case each step's undo entry is refused (Cancel in
    // its "saving undo data" window), so neither filter starts; in the second
    // the noise filter refuses a document shorter than one measuring block,
    // without a cancel.
    struct Case {
        const char *name;
        bool refuseUndo;
        int frames;
        bool rumbleRuns;
    } cases[] = {
        {"undo refused", true, 3 * 44100, false},
        {"noise filter refuses the range", false, 3000, true},
    };
    const std::vector<TStereoFrame> tone = SoxTone(3.0, 0.2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setIni("[Editor]\nFilterFading=0\nWizardPreProcess=0\nWizardDeClick=0\nWizardRumble=1\nWizardDeNoise=1\n"
               "[Flags]\nUndo=10\n");
        TWavEditor &e = open(c.frames);
        // The tone is cut to the length of the case, so frames may be at most 3 * 44100, the
        // length of the tone; more would read past its end.
        fill(std::vector<TStereoFrame>(tone.begin(), tone.begin() + c.frames));
        e.BindWav(false);
        const std::vector<TStereoFrame> before = content();
        e.SelectRange(0, wav.NumSamples - 1, false);
        e.ShowWizardPage();
        int undoCancels = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &e, [&] {
            // The undo window is a top-level window that the test holds no pointer to, so it is
            // searched for and told from other progress windows by its caption. Skipping one that
            // is already cancelled keeps a window from being clicked and counted twice.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<TProgressBarForm *>(w);
                    c.refuseUndo && p && p->isVisible() && !p->Canceled()
                    && p->Caption() == KlsGeneralText(QStringLiteral("SavingUndoData"))) {
                    QTest::mouseClick(p->BtnCancel, Qt::LeftButton);
                    ++undoCancels;
                }
        });
        watch.start(0);
        const int starts = processStarts;
        e.BtnWizardApplyClick();
        settle();
        watch.stop();
        // Two ticked steps each ask for their own undo entry, so two windows are refused in the
        // first case and none in the second.
        EXPECT_EQ(undoCancels, c.refuseUndo ? 2 : 0);
        // The counter also rises for a step whose filter then does not start, so both cases count
        // two.
        EXPECT_EQ(processStarts, starts + 2) << "the noise step was reached";
        // With the undo refused the content must be untouched. In the second case the change comes
        // from the rumble filter, as the noise filter refuses the short range.
        EXPECT_EQ(!SameFrames(content(), before), c.rumbleRuns);
        for (auto [box, picture] : {std::pair{e.cbWizardRumble, e.ImgWizardRumble},
                                    std::pair{e.cbWizardNoise, e.ImgWizardNoise}}) {
            EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
            // Such a step still counts as done: it gets the tick and a disabled box, unlike one
            // that was cancelled.
            EXPECT_EQ(picture->pixmap().toImage(), e.ImgWizardChk->pixmap().toImage());
        }
        EXPECT_FALSE(e.WizardRunning);
        EXPECT_EQ(e.pgc->currentWidget(), e.TabWizard);
        EXPECT_TRUE(dialogs->asked().empty());
        closeDocument();
    }
}

TEST_F(EditorWizard, WithNothingTickedApplyOnlyFinishes)
{
    setIni("[Editor]\nWizardPreProcess=0\nWizardDeClick=0\nWizardRumble=0\nWizardDeNoise=0\n");
    TWavEditor &e = open(44100);
    e.SelectRange(0, 44099, false);
    e.ShowWizardPage();
    const std::vector<TStereoFrame> before = content();
    e.BtnWizardApplyClick();
    settle();
    // The fixture is new for each test, so the counter can be compared with 0 directly.
    EXPECT_EQ(processStarts, 0);
    EXPECT_FALSE(wav.Modified);
    // Save depends on something having been processed; a run without any step changes nothing and
    // leaves it disabled.
    EXPECT_FALSE(e.BtnWizardSave->isEnabled());
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorWizard, PicturesOfThePageInBothLanguages)
{
    ScanFilterPlugins(QString::fromUtf8(klstest::paths::RiaaPluginDir));
    // The language belongs to the whole program and not to the window, so it is noted here and put
    // back at the end for the tests that follow.
    const int language = GetProgramLanguage();
    QStringList captions;
    for (int lang : {1, 0}) {
        setIni("[Editor]\nWizardPreProcess=1\n");
        SetProgramLanguage(lang);
        TWavEditor &e = open(44100);
        e.resize(900, 360);
        e.SelectRange(0, 44099, false);
        e.ShowWizardPage();
        settle();
        EXPECT_FALSE(e.cbWizardClicks->text().startsWith(QLatin1Char('#')));
        captions << e.cbWizardClicks->text();
        const QString name = lang == 1 ? QStringLiteral("editor-wizard-page.png")
                                       : QStringLiteral("editor-wizard-page-de.png");
        EXPECT_TRUE(e.grab().save(klstest::artifactsFolder() + name));
        closeDocument();
    }
    // The order follows the loop: language 1 is English and comes first, then 0, German.
    EXPECT_EQ(captions, QStringList({QStringLiteral("Remove clicks and crackle"),
                                     QStringLiteral("Knackser und Klicks entfernen")}));
    SetProgramLanguage(language);
}

} // namespace
