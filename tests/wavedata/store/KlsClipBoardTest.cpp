/*
 * Checks copying, cutting, deleting and pasting of frame ranges through TKlsClipBoard, and through
 * CutCopyWaveRange and InsertWaveRange called directly. The edit tests mostly repeat the operation
 * on a plain vector taken from Doc::Model and compare it with doc.Content(), so frames, length and
 * the Modified flag are judged apart from the store's own block handling. Ranges name their first
 * and last frame, both included, and results count frames. Where progress matters, a RangeRecorder
 * is attached as the receiver; it logs the announced steps and can ask for a cancel at a chosen
 * report.
 */
#include "wavedata/core/store/KlsClipBoardManager.h"

#include "DocTestSupport.h"
#include "RangeRecorder.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace doctest;

namespace {

// Lengths and positions are written in terms of the store's block size, so that ranges start, end
// or cross at block borders whatever its value.
constexpr int B = WavTmpBlockFrames;

class ClipBoard : public DocTest {
protected:

    // Takes an inclusive last index, like the clipboard calls, hence the + 1 for the half-open
    // vector range.
    static std::vector<TStereoFrame> Slice(const std::vector<TStereoFrame> &v, size_t first, size_t last)
    {
        return std::vector<TStereoFrame>(v.begin() + long(first), v.begin() + long(last) + 1);
    }
    static std::vector<TStereoFrame> Frames(TWavTmp *store, int count)
    {
        // A negative count, such as the -1 of a cancelled operation, must not turn into a huge
        // unsigned size.
        std::vector<TStereoFrame> frames(size_t(std::max(count, 0)));
        store->ReadFrames(0, count, frames.data());
        return frames;
    }
};

TEST_F(ClipBoard, CopyClipsTheRange)
{
    Doc doc(3 * B + 100);
    TKlsClipBoard clip;
    doc.Wav.Frequency = 48000;
    doc.Wav.BitsPerSample = 24;
    // A range whose end lies before its start copies nothing and leaves the clipboard empty.
    EXPECT_EQ(clip.Copy(doc.Wav, 10, 5), 0);
    EXPECT_EQ(clip.Count(), 0);

    // The start is clipped to 0, leaving 0..99, which is 100 frames.
    EXPECT_EQ(clip.Copy(doc.Wav, -20, 99), 100);
    EXPECT_TRUE(SameFrames(Frames(clip.Buffer(), 100), Slice(doc.Model, 0, 99)));
    // Beyond the end: up to the last frame.
    EXPECT_EQ(clip.Copy(doc.Wav, B - 7, 10 * B), 2 * B + 107);
    // From B - 7 to the last frame, 3 * B + 99, both included: 2 * B + 107 frames.
    EXPECT_EQ(clip.Count(), 2 * B + 107);
    EXPECT_TRUE(SameFrames(Frames(clip.Buffer(), clip.Count()), Slice(doc.Model, B - 7, 3 * B + 99)));
    EXPECT_EQ(clip.Frequency(), 48000);
    EXPECT_EQ(clip.BitsPerSample(), 24);
    EXPECT_FALSE(doc.Wav.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(ClipBoard, CutRemovesAndKeepsTheRange)
{
    // The ranges cover the head of a block, a cut of B + 101 frames that takes one block whole and
    // parts of its neighbours, the entire short last block, and a single frame.
    struct Case {
        int first, last;
    } cases[] = {{0, 99}, {B - 50, 2 * B + 50}, {3 * B, 3 * B + 99}, {5, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        Doc doc(3 * B + 100);
        TKlsClipBoard clip;
        const int n = c.last - c.first + 1;
        ASSERT_EQ(clip.Cut(doc.Wav, c.first, c.last), n);
        EXPECT_EQ(doc.Wav.NumSamples, 3 * B + 100 - n);
        EXPECT_TRUE(doc.Wav.Modified);
        std::vector<TStereoFrame> model = doc.Model;
        model.erase(model.begin() + c.first, model.begin() + c.last + 1);
        EXPECT_TRUE(SameFrames(doc.Content(), model));
        EXPECT_TRUE(SameFrames(Frames(clip.Buffer(), n), Slice(doc.Model, size_t(c.first), size_t(c.last))));
    }
}

TEST_F(ClipBoard, DeleteLeavesTheClipboard)
{
    Doc doc(2 * B);
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(doc.Wav, 0, 9), 10);
    // 100..B + 99 is exactly one block long but aligned to no block border, so both neighbours are
    // cut into.
    ASSERT_EQ(clip.Delete(doc.Wav, 100, B + 99), B);
    EXPECT_EQ(clip.Count(), 10);
    EXPECT_EQ(doc.Wav.NumSamples, B);
    std::vector<TStereoFrame> model = doc.Model;
    model.erase(model.begin() + 100, model.begin() + B + 100);
    EXPECT_TRUE(SameFrames(doc.Content(), model));
}

TEST_F(ClipBoard, PasteInsertsAndShiftsTheTail)
{
    Doc doc(2 * B);
    TKlsClipBoard clip;
    EXPECT_EQ(clip.Paste(doc.Wav, 0), 0); // empty clipboard
    // One frame more than a block, so the tail behind the insertion moves to a different offset
    // within its blocks.
    ASSERT_EQ(clip.Copy(doc.Wav, 1000, 1000 + B), B + 1);
    ASSERT_EQ(clip.Paste(doc.Wav, 70000), B + 1);
    EXPECT_EQ(doc.Wav.NumSamples, 3 * B + 1);
    EXPECT_TRUE(doc.Wav.Modified);
    std::vector<TStereoFrame> model = doc.Model;
    // The inserted frames come from doc.Model, not from model, because a vector may not insert a
    // range of its own elements. The position needs 2 * B to be at least 70,000.
    model.insert(model.begin() + 70000, doc.Model.begin() + 1000, doc.Model.begin() + 1001 + B);
    EXPECT_TRUE(SameFrames(doc.Content(), model));
}

TEST_F(ClipBoard, PasteBeyondTheEndLeavesSilence)
{
    Doc doc(B + 500);
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(doc.Wav, 0, 9), 10);
    // Cut the tail away: its frames stay behind in the store.
    ASSERT_EQ(clip.Delete(doc.Wav, B, B + 499), 500);
    // The answer counts the gap as well: 100 silent frames from B to B + 99, then the 10 pasted
    // ones.
    ASSERT_EQ(clip.Paste(doc.Wav, B + 100), 110);
    EXPECT_EQ(doc.Wav.NumSamples, B + 110);
    const std::vector<TStereoFrame> content = doc.Content();
    // The deleted frames used to lie here; they would sound again if the paste only extended the
    // length without clearing the gap.
    for (int i = B; i < B + 100; ++i)
        ASSERT_TRUE(content[size_t(i)].Left == 0 && content[size_t(i)].Right == 0) << i;
    EXPECT_TRUE(SameFrames(std::vector<TStereoFrame>(content.begin() + B + 100, content.end()), Slice(doc.Model, 0, 9)));
}

TEST_F(ClipBoard, PasteIntoEmptyOrMonoDocuments)
{
    Doc source(100);
    source.Wav.Frequency = 22050;
    source.Wav.BitsPerSample = 8;
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(source.Wav, 0, 99), 100);

    // An empty document takes over rate, depth and stereo from the clipboard, although it was
    // created as mono.
    Doc empty(0, false);
    ASSERT_EQ(clip.Paste(empty.Wav, 0), 100);
    EXPECT_EQ(empty.Wav.Frequency, 22050);
    EXPECT_EQ(empty.Wav.BitsPerSample, 8);
    EXPECT_TRUE(empty.Wav.Stereo);
    EXPECT_TRUE(empty.Wav.Modified);
    EXPECT_TRUE(SameFrames(empty.Content(), source.Model));

    // A document that already has frames stays mono, so the paste is mixed down instead.
    Doc mono(10, false);
    ASSERT_EQ(clip.Paste(mono.Wav, 10), 100);
    EXPECT_FALSE(mono.Wav.Stereo);
    const std::vector<TStereoFrame> content = mono.Content();
    for (int i = 0; i < 100; ++i) {
        const TStereoFrame f = DocFrame(i);
        // Both channels carry the mean, so 0.5 and 0.25 become 0.375 in each. The comparison is
        // exact, so the rounding has to match this expression.
        const float mean = (f.Left + f.Right) * 0.5f;
        ASSERT_TRUE(content[size_t(10 + i)].Left == mean && content[size_t(10 + i)].Right == mean) << i;
    }
}

// Each operation announces its steps by their caption keys in the general
// texts, with what a cancel does in them, and ends at 100 per cent.
TEST_F(ClipBoard, OperationsReportTheirSteps)
{
    using C = TRangeCancel;
    struct Step {
        const char *key;
        TRangeCancel cancel;
    };
    // The third argument of run is the source store, used by the two paste cases only. Results
    // count inclusive ranges: 10..2 * B is 2 * B - 9 frames. Pasting at 3 * B, the document's end,
    // has no tail to move and so announces no InsertSpace step.
    struct Case {
        const char *name;
        std::function<int(TKlsClipBoard &, TWav &, TWavTmp *)> run;
        int result;
        std::vector<Step> steps;
    } cases[] = {
        {"copy", [](TKlsClipBoard &c, TWav &w, TWavTmp *) { return c.Copy(w, 10, 2 * B); }, 2 * B - 9,
         {{"CopyToClipBoard", C::Stops}}},
        {"cut", [](TKlsClipBoard &c, TWav &w, TWavTmp *) { return c.Cut(w, 10, 2 * B); }, 2 * B - 9,
         {{"CopyToClipBoard", C::Stops}, {"CutOutSelReg", C::Confirm}}},
        {"cut the tail", [](TKlsClipBoard &c, TWav &w, TWavTmp *) { return c.Cut(w, B, 3 * B - 1); }, 2 * B,
         {{"CopyToClipBoard", C::Stops}, {"CutOutSelReg", C::Confirm}}},
        {"delete", [](TKlsClipBoard &c, TWav &w, TWavTmp *) { return c.Delete(w, 10, 2 * B); }, 2 * B - 9,
         {{"CutOutSelReg", C::Confirm}}},
        {"paste inside", [](TKlsClipBoard &c, TWav &w, TWavTmp *s) { return c.InsertBuffer(w, s, B, 100); }, B,
         {{"InsertSpace", C::Ignored}, {"PasteData", C::Ignored}}},
        {"paste at the end", [](TKlsClipBoard &c, TWav &w, TWavTmp *s) { return c.InsertBuffer(w, s, 100, 3 * B); },
         100,
         {{"PasteData", C::Ignored}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(3 * B);
        Doc source(B);
        TKlsClipBoard clip;
        RangeRecorder recorder;
        clip.SetProgress(recorder.Receiver());
        EXPECT_EQ(c.run(clip, doc.Wav, source.Wav.Tmp.get()), c.result);
        // Must stop the test on a mismatch, since the loop below indexes both lists together.
        ASSERT_EQ(recorder.Steps.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(recorder.Steps[i].Key, QString::fromLatin1(c.steps[i].key));
            EXPECT_EQ(recorder.Steps[i].Cancel, c.steps[i].cancel) << c.steps[i].key;
        }
        EXPECT_TRUE(recorder.ReachedFull());
        EXPECT_EQ(recorder.Done, 1);
        EXPECT_EQ(recorder.ReportsOutsideSteps, 0);
        EXPECT_EQ(recorder.Cancels, 0);
    }
}

TEST_F(ClipBoard, CancelledCopyOfACutChangesNothing)
{
    // At the first report, and half-way through a copy of three blocks.
    for (int at : {1, 2}) {
        SCOPED_TRACE(at);
        Doc doc(4 * B);
        TKlsClipBoard clip;
        // Fills the clipboard first, so that the count of 0 below shows that a cancelled copy
        // empties it rather than keeping the old content.
        ASSERT_EQ(clip.Copy(doc.Wav, 0, 9), 10);
        RangeRecorder recorder;
        recorder.CancelIn(QStringLiteral("CopyToClipBoard"), at);
        clip.SetProgress(recorder.Receiver());
        // A cancel is answered with -1, which tells it apart from the 0 of an empty range.
        EXPECT_EQ(clip.Cut(doc.Wav, 10, 3 * B - 1), -1);
        EXPECT_EQ(recorder.Cancels, 1);
        EXPECT_EQ(recorder.Keys(), QStringList{QStringLiteral("CopyToClipBoard")}) << "nothing was removed";
        EXPECT_EQ(recorder.Steps[0].Percents.size(), size_t(at)) << "the copy stopped at once";
        EXPECT_EQ(recorder.Done, 1);
        EXPECT_EQ(clip.Count(), 0);
        EXPECT_EQ(doc.Wav.NumSamples, 4 * B);
        EXPECT_FALSE(doc.Wav.Modified);
        EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    }
}

TEST_F(ClipBoard, RemovalIsWholeWhateverTheReceiverAsks)
{
    // The removal moves block references in one step: a cancel asked at its
    // report cannot leave it half done.
    SteppingClock clock;
    kls::ScopedClock useClock(clock);
    struct Case {
        const char *name;
        bool allowCancel;
        int cancelAt; // report of the removal at which the receiver cancels; 0 never
        int result;
    } cases[] = {
        {"not stopped", true, 0, 1000},
        {"stop asked at its report", true, 1, 1000},
        {"stop not allowed", false, 1, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(6 * B);
        RangeRecorder recorder;
        if (c.cancelAt > 0)
            recorder.CancelIn(QStringLiteral("CutOutSelReg"), c.cancelAt);
        TWavTmp target;
        // 100..1099 is 1,000 frames, and that stays the answer even when the receiver asks to stop
        // during the removal.
        EXPECT_EQ(CutCopyWaveRange(doc.Wav, &target, 100, 1099, true, true, false, false, c.allowCancel,
                                   recorder.Receiver()),
                  c.result);
        // The copy is step 0 and the removal step 1; allowCancel changes only how the removal is
        // announced, not its outcome.
        ASSERT_EQ(recorder.Steps.size(), 2u);
        EXPECT_EQ(recorder.Steps[1].Cancel, c.allowCancel ? TRangeCancel::Confirm : TRangeCancel::Ignored);
        // The removal ran to its end all the same; the document is the one
        // asked for, whole.
        EXPECT_TRUE(recorder.ReachedFull());
        EXPECT_EQ(doc.Wav.NumSamples, 6 * B - 1000);
        EXPECT_TRUE(doc.Wav.Modified);
        std::vector<TStereoFrame> model = doc.Model;
        model.erase(model.begin() + 100, model.begin() + 1100);
        EXPECT_TRUE(SameFrames(doc.Content(), model));
        EXPECT_TRUE(SameFrames(Frames(&target, 1000), Slice(doc.Model, 100, 1099)));
    }
}

TEST_F(ClipBoard, OversizedPasteIsRefused)
{
    Doc doc(1000);
    TKlsClipBoard clip;
    ASSERT_EQ(clip.Copy(doc.Wav, 0, 999), 1000);
    // INT32_MAX - 500 + 1000 would exceed what a 32-bit length can hold, so the paste is refused
    // before anything changes.
    EXPECT_EQ(clip.Paste(doc.Wav, INT32_MAX - 500), 0);
    EXPECT_EQ(doc.Wav.NumSamples, 1000);
    EXPECT_FALSE(doc.Wav.Modified);
    // The longest document a length can tell still fits.
    TWavTmp &store = *doc.Wav.Tmp;
    // Ten frames go to the last ten positions a length can cover. The answer again includes the
    // gap from frame 1000 on, hence INT32_MAX - 1000.
    EXPECT_EQ(InsertWaveRange(doc.Wav, clip.Buffer(), 0, INT32_MAX - 10, INT32_MAX - 1, false, false, {}),
              INT32_MAX - 1000);
    EXPECT_EQ(doc.Wav.NumSamples, INT32_MAX);
    TStereoFrame f;
    // The tenth pasted frame, source index 9, must be the very last of the document.
    store.ReadFrame(INT32_MAX - 1, f);
    EXPECT_TRUE(f.Left == DocFrame(9).Left);
}

} // namespace
