// Filters over the editor's selection: the DC offset filter made by its id
// (its effect measured from the output, the rest of the document untouched,
// one undo entry), the filter page's run with soft edges (a negating filter
// makes every weight visible), and a filter form run for another caller.
#include "EditorFixture.h"

#include "CountingTrackProcessor.h"

#include "NegateForm.h"

#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/forms/framework/ProcessorForm.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "foundation/forms/controls/VclxButton.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QListWidget>
#include <QSet>
#include <QTabWidget>

#include <cmath>
#include <numeric>

using namespace editortest;

namespace {

class EditorFilter : public EditorTest {
protected:
    // A document whose every sample carries the offset Dc over a 441 Hz sine.
    TWavEditor &openWithOffset(int Frames, float Dc)
    {
        TWavEditor &e = open(Frames);
        std::vector<TStereoFrame> frames;
        for (int i = 0; i < Frames; ++i) {
            const float s = 0.25f * float(std::sin(2.0 * M_PI * 441.0 * i / 44100.0));
            frames.push_back({Dc + s, Dc - s});
        }
        fill(frames);
        e.BindWav(false);
        return e;
    }
};

double Mean(const std::vector<TStereoFrame> &Frames, int First, int Last, bool Left)
{
    double sum = 0;
    for (int i = First; i <= Last; ++i)
        sum += Left ? Frames[size_t(i)].Left : Frames[size_t(i)].Right;
    return sum / (Last - First + 1);
}

TEST_F(EditorFilter, TheDCOffsetFilterByIdClearsTheOffsetOfTheSelectionOnly)
{
    setIni("[Editor]\nFilterFading=0\n");
    TWavEditor &e = openWithOffset(441000, 0.2f);
    const std::vector<TStereoFrame> before = content();
    e.SetSelection(100000, 399999);
    ASSERT_TRUE(e.ApplyFilterById(QStringLiteral("fiDCOffs")));
    const std::vector<TStereoFrame> after = content();

    // The offset is gone from the selection once the filter has settled
    // (its corner lies at 10 Hz; two seconds in it has).
    EXPECT_NEAR(Mean(after, 200000, 399999, true), 0.0, 0.002);
    EXPECT_NEAR(Mean(after, 200000, 399999, false), 0.0, 0.002);
    // Outside it nothing changed.
    for (int i : {0, 99999, 400000, 440999})
        EXPECT_TRUE(SameFrames({after[size_t(i)]}, {before[size_t(i)]})) << i;
    EXPECT_TRUE(wav.Modified);
    EXPECT_EQ(processStarts, 1);
    EXPECT_EQ(processEnds, 1);

    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

// A track processor open beside the editor keeps a level scan of the
// samples: every tool that changed them tells it so.
TEST_F(EditorFilter, AChangeOfTheSamplesTellsAnOpenTrackProcessor)
{
    setIni("[Editor]\nFilterFading=0\n");
    TWavEditor &e = openWithOffset(44100, 0.2f);
    CountingTrackProcessor *processor = EnterTrackMode(e);
    ASSERT_NE(processor, nullptr);
    e.MnuTrkProDisableClick(); // the user edits again beside it
    settle();

    e.SetSelection(1000, 30000);
    ASSERT_TRUE(e.ApplyFilterById(QStringLiteral("fiDCOffs")));
    EXPECT_EQ(processor->ScansDropped, 1);
    e.SetSelection(1000, 30000);
    e.EditFadeIn(50, false);
    EXPECT_TRUE(wav.Modified);
    EXPECT_EQ(processor->ScansDropped, 2);
    DropTrackProcessor(e);
}

TEST_F(EditorFilter, TheClickFilterByIdRepairsClicksInTheSelectionOnly)
{
    setIni("[Editor]\nFilterFading=0\n");
    TWavEditor &e = openWithOffset(441000, 0.0f);
    // Three-sample clicks on a quiet sine: two inside the selection, one before it.
    std::vector<TStereoFrame> frames = content();
    const int clicks[] = {50000, 150000, 300000};
    for (int at : clicks)
        for (int i = 0; i < 3; ++i)
            frames[size_t(at + i)] = {frames[size_t(at + i)].Left + 0.7f, frames[size_t(at + i)].Right + 0.7f};
    fill(frames);
    e.BindWav(false);
    const std::vector<TStereoFrame> before = content();
    e.SetSelection(100000, 399999);
    ASSERT_TRUE(e.ApplyFilterById(QStringLiteral("fiClickPop")));
    const std::vector<TStereoFrame> after = content();

    // The sine stays below 0.25; a repaired click no longer stands out.
    for (int at : {150000, 300000})
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(std::abs(after[size_t(at + i)].Left), 0.3f) << at + i;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(SameFrames({after[size_t(50000 + i)]}, {before[size_t(50000 + i)]})) << "outside the selection";
    EXPECT_TRUE(wav.Modified);

    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorFilter, TheDCOffsetButtonRunsOverTheSelectionOrTheWholeDocument)
{
    TWavEditor &e = openWithOffset(441000, -0.1f);
    const std::vector<TStereoFrame> before = content();
    e.pgc->setCurrentWidget(e.TabExtra);
    e.UpdateControls(true);
    ASSERT_TRUE(e.BtnDCOffset->isEnabled());
    e.BtnDCOffset->Click();
    // The tool works on the editor page.
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    const std::vector<TStereoFrame> after = content();
    EXPECT_NEAR(Mean(after, 100000, 440999, true), 0.0, 0.002);
    EXPECT_TRUE(wav.Modified);
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorFilter, SoftEdgesPassFromUnfilteredToFilteredAndBack)
{
    // 10 ms at 44.1 kHz: 441 frames of fading at each end.
    TWavEditor &e = open(20000);
    const std::vector<TStereoFrame> before = content();
    e.SetSelection(5000, 14999);
    TNegateForm form;
    ASSERT_TRUE(e.RunFilterOnSelection(&form, 10));
    const std::vector<TStereoFrame> after = content();
    auto expect = [&](int Frame, double KeptShare, const char *Where) {
        // kept x (1 - w) + (-kept) x w = kept x (1 - 2w)
        const double k = before[size_t(Frame)].Left;
        EXPECT_NEAR(after[size_t(Frame)].Left, k * (2.0 * KeptShare - 1.0), 1e-6) << Where;
    };
    expect(5000, 1.0, "first frame of the selection: unfiltered");
    expect(5000 + 220, 0.5, "middle of the head window: half and half");
    expect(5000 + 440, 0.0, "end of the head window: filtered");
    expect(10000, 0.0, "inside: filtered");
    expect(14999 - 440, 0.0, "start of the tail window: filtered");
    expect(14999 - 220, 0.5, "middle of the tail window");
    expect(14999, 1.0, "last frame of the selection: unfiltered again");
    expect(4999, 1.0, "before the selection");
    expect(15000, 1.0, "after the selection");
}

TEST_F(EditorFilter, SoftEdgesStayInsideTheDocument)
{
    struct Case {
        const char *name;
        int frames, rate, fadingMs, first, last;
    } cases[] = {
        // No edge at the document's ends: everything filtered.
        {"the whole document", 20000, 44100, 10, 0, 19999},
        {"fading 0 ms", 20000, 44100, 0, 5000, 14999},
        // The head window would run past the last frame.
        {"a short selection near the end", 20000, 44100, 100, 19000, 19500},
        // The tail window would start before frame 0.
        {"a short selection near the start", 20000, 44100, 100, 10, 400},
        // A window of one frame has no weight of its own.
        {"a one-frame window", 2000, 1000, 1, 500, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWavEditor &e = open(c.frames, true, c.rate);
        const std::vector<TStereoFrame> before = content();
        e.SetSelection(c.first, c.last);
        TNegateForm form;
        ASSERT_TRUE(e.RunFilterOnSelection(&form, c.fadingMs));
        const std::vector<TStereoFrame> after = content();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_TRUE(std::isfinite(after[i].Left) && std::isfinite(after[i].Right)) << i;
            const bool inside = int(i) >= c.first && int(i) <= c.last;
            if (!inside)
                ASSERT_TRUE(SameFrames({after[i]}, {before[i]})) << "outside the selection, frame " << i;
            else
                ASSERT_LE(std::fabs(after[i].Left), std::fabs(before[i].Left) + 1e-6f) << i;
        }
        const bool edges = std::string(c.name) != "the whole document" && c.fadingMs > 0;
        // With soft edges the selection's first frame is unfiltered, without
        // them filtered.
        EXPECT_NEAR(after[size_t(c.first)].Left, edges ? before[size_t(c.first)].Left : -before[size_t(c.first)].Left,
                    1e-6);
        closeDocument();
    }
}

TEST_F(EditorFilter, AFilterFormOfAnotherCallerRunsWithoutSoftEdges)
{
    TWavEditor &e = open(20000);
    const std::vector<TStereoFrame> before = content();
    TNegateForm form;
    // Without a selection nothing runs.
    EXPECT_EQ(e.ApplyFilter(&form), 0);
    EXPECT_TRUE(SameFrames(content(), before));
    EXPECT_EQ(e.ApplyFilter(nullptr), 0);

    e.SetSelection(5000, 14999);
    e.SetPosition(123);
    EXPECT_EQ(e.ApplyFilter(&form), 1);
    EXPECT_TRUE(form.Unattended);
    const std::vector<TStereoFrame> after = content();
    EXPECT_NEAR(after[5000].Left, -before[5000].Left, 1e-7);
    EXPECT_NEAR(after[14999].Right, -before[14999].Right, 1e-7);
    EXPECT_TRUE(SameFrames({after[4999]}, {before[4999]}));
    EXPECT_EQ(e.GetPosition(), 123);
    EXPECT_TRUE(wav.Modified);
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

TEST_F(EditorFilter, WithUndoOffTheFilterRunsWithoutAnEntry)
{
    setIni("[Flags]\nUndo=0\n");
    TWavEditor &e = open(10000);
    e.SetSelection(100, 999);
    TNegateForm form;
    EXPECT_TRUE(e.RunFilterOnSelection(&form, 0));
    EXPECT_FALSE(e.UndoManager->CanUndo());
    EXPECT_FALSE(e.BtnUndo->isEnabled());
}

TEST_F(EditorFilter, UnknownIdsRunNothing)
{
    TWavEditor &e = open(1000);
    const std::vector<TStereoFrame> before = content();
    e.SetSelection(100, 999);
    EXPECT_FALSE(e.ApplyFilterById(QStringLiteral("fiNoSuchFilter")));
    EXPECT_TRUE(SameFrames(content(), before));
    EXPECT_FALSE(e.UndoManager->CanUndo());
    EXPECT_EQ(processStarts, 0);
}

} // namespace

TEST_F(EditorFilter, TheFilterPageRunsTheChosenFilterOverTheSelection)
{
    setIni("[Editor]\nFilterFading=0\n");
    TWavEditor &e = openWithOffset(441000, 0.2f);
    const std::vector<TStereoFrame> before = content();
    e.SetSelection(100000, 399999);
    e.pgc->setCurrentWidget(e.TabFilter);
    ASSERT_EQ(e.pgc->currentWidget(), e.TabFilter);
    ASSERT_NE(e.FilterDialog, nullptr);
    EXPECT_TRUE(e.FilterDialog->isVisible());
    e.FilterDialog->Button1->Click();
    // The repair category's third entry is the DC offset filter.
    e.FilterDialog->lBoxFilter->setCurrentRow(2);
    ASSERT_NE(e.FilterDialog->FilterForm, nullptr);
    e.FilterDialog->BtnApply->Click();
    // The run starts once the click is over, on the editor page.
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    EXPECT_EQ(processStarts, 0);
    settle();
    EXPECT_EQ(processStarts, 1);
    const std::vector<TStereoFrame> after = content();
    EXPECT_NEAR(Mean(after, 200000, 399999, true), 0.0, 0.002);
    for (int i : {0, 99999, 400000, 440999})
        EXPECT_TRUE(SameFrames({after[size_t(i)]}, {before[size_t(i)]})) << i;
    EXPECT_TRUE(wav.Modified);
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), before));
}

namespace {

// The filter windows and effect windows there are.
QSet<QWidget *> FilterWindows()
{
    QSet<QWidget *> windows;
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<TFilterForm *>(w) || qobject_cast<TProcessorForm *>(w))
            windows.insert(w);
    return windows;
}

} // namespace

// Every built-in filter of the page runs its job with the chosen entry's
// window as the editor of its settings that shows the run: no other filter
// or effect window comes up, neither when the run starts nor after it.
TEST_F(EditorFilter, TheFilterPageRunMakesNoFilterWindow)
{
    setIni("[Editor]\nFilterFading=0\n");
    TWavEditor &e = openWithOffset(44100, 0.2f);
    e.SetSelection(5000, 39999);
    e.pgc->setCurrentWidget(e.TabFilter);
    ASSERT_NE(e.FilterDialog, nullptr);
    TVclxButton *const categories[] = {e.FilterDialog->Button1, e.FilterDialog->Button2, e.FilterDialog->Button3,
                                       e.FilterDialog->Button4};
    int runs = 0;
    for (TVclxButton *category : categories) {
        e.pgc->setCurrentWidget(e.TabFilter);
        category->Click();
        for (int row = 0; row < e.FilterDialog->lBoxFilter->count(); ++row) {
            SCOPED_TRACE(e.FilterDialog->lBoxFilter->item(row)->text().toStdString());
            e.pgc->setCurrentWidget(e.TabFilter);
            e.FilterDialog->lBoxFilter->setCurrentRow(row);
            TFilterForm *form = e.FilterDialog->FilterForm;
            ASSERT_NE(form, nullptr);
            const QSet<QWidget *> before = FilterWindows();
            ASSERT_TRUE(before.contains(form));
            int started = 0;
            QSet<QWidget *> during;
            form->OnProgress = [&](QObject *, int) {
                if (started++ == 0)
                    during = FilterWindows();
            };
            const int starts = processStarts;
            e.FilterDialog->BtnApply->Click();
            settle();
            EXPECT_EQ(processStarts, starts + 1);
            EXPECT_GT(started, 0) << "the run did not start";
            EXPECT_EQ(during, before);
            EXPECT_EQ(FilterWindows(), before);
            ++runs;
        }
    }
    EXPECT_EQ(runs, 22);
}

// On a mono document a "pseudostereo" plug-in asks first: No leaves the
// document as it was; Yes (and the conversion's own warning) makes it
// stereo at the same rate, both channels the former one, before it runs.
TEST_F(EditorFilter, APseudoStereoPlugInOnAMonoDocumentAsksForStereoFirst)
{
    TWavEditor &e = open(44100, false);
    const std::vector<TStereoFrame> before = content();
    TPluginFilterForm pseudo;
    ASSERT_TRUE(pseudo.LoadPlugin(QString::fromUtf8(klstest::paths::DspPluginDir) + QStringLiteral("pseudostereo.so"))) << pseudo.LoadError().toStdString();
    TPluginFilterForm gain;
    ASSERT_TRUE(gain.LoadPlugin(QString::fromUtf8(klstest::paths::DspPluginDir) + QStringLiteral("gainfloat.so")));
    EXPECT_TRUE(TWavEditor::IsPseudoStereoForm(&pseudo));
    EXPECT_FALSE(TWavEditor::IsPseudoStereoForm(&gain));
    EXPECT_FALSE(TWavEditor::IsPseudoStereoForm(nullptr));

    dialogs->answer(kls::MsgResult::No);
    EXPECT_FALSE(e.ConvertToStereoForPseudoStereo());
    EXPECT_FALSE(wav.Stereo);
    EXPECT_TRUE(SameFrames(content(), before));

    dialogs->answer(kls::MsgResult::Yes);
    dialogs->answer(kls::MsgResult::Yes);
    EXPECT_TRUE(e.ConvertToStereoForPseudoStereo());
    EXPECT_TRUE(wav.Stereo);
    EXPECT_EQ(wav.Frequency, 44100);
    EXPECT_EQ(wav.BitsPerSample, 16);
    const std::vector<TStereoFrame> after = content();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i += 997) {
        EXPECT_EQ(after[i].Left, before[i].Left) << i;
        EXPECT_EQ(after[i].Right, before[i].Left) << i;
    }
}
