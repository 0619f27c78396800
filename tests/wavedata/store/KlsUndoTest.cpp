/*
 * Checks that undo and redo bring a document's frames, length and Modified flag back to what they
 * were. A test first announces an edit with AddChange, AddInsert or AddOverlay, then makes it,
 * then undoes it and compares the content with doc.Model, which keeps the original frames. That
 * order matters, because the old frames must be saved before the edit overwrites or removes them.
 * With redo enabled, undoing an edit makes it available to redo, and redoing it makes it undoable
 * again. Later tests watch the progress reports, cancel saves half-way and provoke an undo that
 * fails.
 */
#include "wavedata/core/store/KlsUndoManager.h"

#include "DocTestSupport.h"
#include "RangeRecorder.h"
#include "StoreTestSupport.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

struct UndoResult {
    bool ok = false;
    // No test expects -9, so a result the manager left unset shows up in the comparisons.
    int32_t start = -9, last = -9, viewStart = -9, viewEnd = -9;
    bool select = false;
};

UndoResult DoUndo(TKlsUndo &undo, TWav &wav)
{
    UndoResult r;
    r.ok = undo.Undo(wav, r.start, r.last, r.viewStart, r.viewEnd, r.select);
    return r;
}

UndoResult DoRedo(TKlsUndo &undo, TWav &wav)
{
    UndoResult r;
    r.ok = undo.Redo(wav, r.start, r.last, r.viewStart, r.viewEnd, r.select);
    return r;
}

// An edit that overwrites Start..Last with a constant.
void Overwrite(TWav &wav, int32_t start, int32_t last, float value)
{
    // Both ends are included, hence the + 1: 0 to 9 makes ten frames.
    std::vector<TStereoFrame> frames(size_t(last - start + 1), TStereoFrame{value, value});
    wav.Tmp->WriteFrames(start, int(frames.size()), frames.data());
    wav.Modified = true;
}

using Undo = DocTest;

TEST_F(Undo, ChangeUndoneAndRedone)
{
    Doc doc(3 * WavTmpBlockFrames);
    TKlsUndo undo;
    undo.SetLevels(10);
    undo.SetRedoEnabled(true);
    // The 21 frames lie across a block border, so the save has to take parts of two blocks. 5 and
    // 500 are the view positions the undo must hand back.
    ASSERT_TRUE(undo.AddChange(doc.Wav, WavTmpBlockFrames - 10, WavTmpBlockFrames + 10, 5, 500, false));
    Overwrite(doc.Wav, WavTmpBlockFrames - 10, WavTmpBlockFrames + 10, 0.5f);
    const std::vector<TStereoFrame> edited = doc.Content();

    const UndoResult r = DoUndo(undo, doc.Wav);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.start, WavTmpBlockFrames - 10);
    EXPECT_EQ(r.last, WavTmpBlockFrames + 10);
    EXPECT_EQ(r.viewStart, 5);
    EXPECT_EQ(r.viewEnd, 500);
    EXPECT_TRUE(r.select);
    // Overwrite had set the flag; undoing the only edit clears it again.
    EXPECT_FALSE(doc.Wav.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    EXPECT_FALSE(undo.CanUndo());
    ASSERT_TRUE(undo.CanRedo());

    EXPECT_TRUE(DoRedo(undo, doc.Wav).ok);
    EXPECT_TRUE(SameFrames(doc.Content(), edited));
    EXPECT_TRUE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo());
    // And undone once more.
    EXPECT_TRUE(DoUndo(undo, doc.Wav).ok);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
    EXPECT_TRUE(undo.CanRedo());
    // A new edit ends the redo chain.
    ASSERT_TRUE(undo.AddChange(doc.Wav, 0, 9, 0, 0, false));
    EXPECT_FALSE(undo.CanRedo());
}

TEST_F(Undo, DeleteUndoneAndRedone)
{
    Doc doc(3 * WavTmpBlockFrames);
    TKlsUndo undo;
    undo.SetLevels(5);
    undo.SetRedoEnabled(true);
    TKlsClipBoard clip;
    // The last argument says that the range is about to be removed, so undo must insert the frames
    // again instead of writing over them. 1000 to WavTmpBlockFrames + 999 is one block's worth of
    // frames, spread over two blocks.
    ASSERT_TRUE(undo.AddChange(doc.Wav, 1000, WavTmpBlockFrames + 999, 0, 0, true));
    ASSERT_EQ(clip.Delete(doc.Wav, 1000, WavTmpBlockFrames + 999), WavTmpBlockFrames);
    const std::vector<TStereoFrame> deleted = doc.Content();

    const UndoResult r = DoUndo(undo, doc.Wav);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.select);
    EXPECT_EQ(doc.Wav.NumSamples, 3 * WavTmpBlockFrames);
    EXPECT_FALSE(doc.Wav.Modified);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));

    EXPECT_TRUE(DoRedo(undo, doc.Wav).ok);
    EXPECT_EQ(doc.Wav.NumSamples, 2 * WavTmpBlockFrames);
    EXPECT_TRUE(SameFrames(doc.Content(), deleted));
    EXPECT_TRUE(DoUndo(undo, doc.Wav).ok);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(Undo, InsertAndOverlayUndone)
{
    Doc doc(2 * WavTmpBlockFrames);
    Doc other(500);
    TKlsUndo undo;
    undo.SetLevels(5);
    // The range is the one the new frames will occupy, so undoing means removing 100 to 599 again.
    ASSERT_TRUE(undo.AddInsert(doc.Wav, 100, 599, 0, 0));
    ASSERT_EQ(InsertWaveRange(doc.Wav, other.Wav.Tmp.get(), 0, 100, 599, false, false, {}), 500);
    ASSERT_TRUE(DoUndo(undo, doc.Wav).ok);
    EXPECT_EQ(doc.Wav.NumSamples, 2 * WavTmpBlockFrames);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));

    // An overlaid insert mixes 50 frames before and after it.
    ASSERT_TRUE(undo.AddOverlay(doc.Wav, 50, 100, 599, 649, 0, 0));
    ASSERT_EQ(InsertWaveRange(doc.Wav, other.Wav.Tmp.get(), 0, 100, 599, false, false, {}), 500);
    Overwrite(doc.Wav, 50, 99, 0.25f);   // the head mixed in
    Overwrite(doc.Wav, 600, 649, 0.75f); // the tail mixed in
    // Undo has to remove the 500 inserted frames and restore both mixed edges. Frames 600 to 649
    // lay at 100 to 149 when the entry was made, because the insert moved them by 500.
    const UndoResult r = DoUndo(undo, doc.Wav);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.select);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(Undo, LevelsKeepTheNewestEntries)
{
    Doc doc(WavTmpBlockFrames);
    TKlsUndo undo;
    ASSERT_TRUE(undo.AddChange(doc.Wav, 0, 9, 0, 0, false));
    Overwrite(doc.Wav, 0, 9, 0.5f);
    ASSERT_TRUE(undo.AddChange(doc.Wav, 20, 29, 0, 0, false));
    Overwrite(doc.Wav, 20, 29, 0.5f);
    EXPECT_EQ(undo.Count(), 1); // one level: the second edit replaced the first
    ASSERT_TRUE(DoUndo(undo, doc.Wav).ok);
    const std::vector<TStereoFrame> content = doc.Content();
    // The first edit lost its entry, so frame 5 keeps the overwritten value, while frame 25 from
    // the second edit comes back.
    EXPECT_EQ(content[5].Left, 0.5f);
    EXPECT_EQ(content[25].Left, DocFrame(25).Left);
    EXPECT_FALSE(undo.CanUndo());

    // The number of levels is held between 1 and 50.
    struct Case {
        int asked, levels;
    } cases[] = {{0, 1}, {-3, 1}, {99, 50}, {7, 7}};
    for (const auto &c : cases) {
        undo.SetLevels(c.asked);
        EXPECT_EQ(undo.Levels(), c.levels) << c.asked;
    }
    undo.SetLevels(10);
    undo.SetRedoEnabled(true);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(undo.AddChange(doc.Wav, i * 100, i * 100 + 9, i, 0, false));
    // ViewStart numbers the six entries 0 to 5. Going down to two levels drops the oldest four and
    // leaves 4 and 5; the redo manager takes the same limit.
    undo.SetLevels(2);
    EXPECT_EQ(undo.Count(), 2);
    EXPECT_EQ(undo.RedoManager()->Levels(), 2);
    EXPECT_EQ(undo.GetLastEntry()->ViewStart, 5);
    undo.DeleteLast();
    EXPECT_EQ(undo.GetLastEntry()->ViewStart, 4);
    undo.Clear();
    EXPECT_EQ(undo.GetLastEntry(), nullptr);
}

// Saves, restores and re-inserts are captioned as undo or redo work, and a
// re-insert fills the bar in two halves.
TEST_F(Undo, UndoAndRedoReportTheirSteps)
{
    Doc doc(3 * WavTmpBlockFrames);
    TKlsUndo undo;
    undo.SetRedoEnabled(true);
    RangeRecorder recorder;
    undo.SetProgress(recorder.Receiver());
    TKlsClipBoard clip;

    ASSERT_TRUE(undo.AddChange(doc.Wav, 10, WavTmpBlockFrames, 0, 0, false));
    EXPECT_EQ(recorder.Keys(), QStringList{QStringLiteral("SavingUndoData")});
    Overwrite(doc.Wav, 10, WavTmpBlockFrames, 0.5f);
    // A fresh recorder clears the steps and counters, so the checks below see the undo alone.
    recorder = RangeRecorder();
    undo.SetProgress(recorder.Receiver());
    ASSERT_TRUE(DoUndo(undo, doc.Wav).ok);
    // The redo manager saves what the undo overwrites, then the frames go back.
    EXPECT_EQ(recorder.Keys(), (QStringList{QStringLiteral("RedoingData"), QStringLiteral("RestoringUndoData")}));
    // The redo save and the restore each end with their own OnDone.
    EXPECT_EQ(recorder.Done, 2);
    EXPECT_TRUE(recorder.ReachedFull());
    recorder = RangeRecorder();
    undo.SetProgress(recorder.Receiver());
    ASSERT_TRUE(DoRedo(undo, doc.Wav).ok);
    EXPECT_EQ(recorder.Keys(), (QStringList{QStringLiteral("SavingUndoData"), QStringLiteral("RedoingData")}));

    // An undone delete: space is made over the first half, the frames go in
    // over the second.
    const std::vector<TStereoFrame> redone = doc.Content();
    ASSERT_TRUE(undo.AddChange(doc.Wav, 100, WavTmpBlockFrames + 99, 0, 0, true));
    ASSERT_EQ(clip.Delete(doc.Wav, 100, WavTmpBlockFrames + 99), WavTmpBlockFrames);
    recorder = RangeRecorder();
    undo.SetProgress(recorder.Receiver());
    ASSERT_TRUE(DoUndo(undo, doc.Wav).ok);
    // Unlike the undone overwrite above, no RedoingData step comes first.
    ASSERT_EQ(recorder.Keys(), (QStringList{QStringLiteral("RestoringUndoData"), QStringLiteral("RestoringUndoData")}));
    EXPECT_EQ(recorder.Steps[0].Percents.back(), 50);
    EXPECT_GE(recorder.Steps[1].Percents.front(), 50);
    EXPECT_TRUE(recorder.ReachedFull());
    EXPECT_TRUE(SameFrames(doc.Content(), redone));
}

TEST_F(Undo, CancelledSavesLeaveNoBrokenEntries)
{
    Doc doc(3 * WavTmpBlockFrames);
    TKlsUndo undo;
    undo.SetLevels(5);
    undo.SetRedoEnabled(true);
    {
        // The save for a new edit is cancelled half-way: no entry that could
        // restore the wrong frames.
        RangeRecorder recorder;
        // Cancels at the second report, when part of the range has already been saved.
        recorder.CancelIn(QStringLiteral("SavingUndoData"), 2);
        undo.SetProgress(recorder.Receiver());
        EXPECT_FALSE(undo.AddChange(doc.Wav, 0, 2 * WavTmpBlockFrames, 0, 0, false));
        EXPECT_EQ(recorder.Cancels, 1);
        EXPECT_FALSE(undo.CanUndo());
    }
    // The callbacks point at the recorder that has just gone out of scope, so they must be
    // detached before the next operation reports.
    undo.SetProgress({});
    ASSERT_TRUE(undo.AddChange(doc.Wav, 0, 2 * WavTmpBlockFrames, 0, 0, false));
    Overwrite(doc.Wav, 0, 2 * WavTmpBlockFrames, 0.5f);
    const std::vector<TStereoFrame> edited = doc.Content();
    {
        // The redo save before an undo is cancelled: the undo waits, its
        // entry kept. The redo manager reports where its owner does.
        RangeRecorder recorder;
        recorder.CancelIn(QStringLiteral("RedoingData"));
        undo.SetProgress(recorder.Receiver());
        EXPECT_FALSE(DoUndo(undo, doc.Wav).ok);
        EXPECT_EQ(recorder.Cancels, 1);
        EXPECT_EQ(recorder.Keys(), QStringList{QStringLiteral("RedoingData")});
        // The document and its entry are untouched, so the same undo succeeds below once nothing
        // cancels it.
        EXPECT_TRUE(undo.CanUndo());
        EXPECT_FALSE(undo.CanRedo());
        EXPECT_TRUE(doc.Wav.Modified);
        EXPECT_TRUE(SameFrames(doc.Content(), edited));
    }
    undo.SetProgress({});
    EXPECT_TRUE(DoUndo(undo, doc.Wav).ok);
    EXPECT_TRUE(SameFrames(doc.Content(), doc.Model));
}

TEST_F(Undo, BrokenInsertUndoIsReported)
{
    Doc doc(500);
    TKlsUndo undo;
    // The insert the entry speaks of never happened.
    ASSERT_TRUE(undo.AddInsert(doc.Wav, 1000, 1999, 0, 0));
    // The scripted answer must be in place before the undo, which reports its failure in a message
    // box.
    storetest::ScriptedBoxes boxes{kls::MsgResult::Ok};
    EXPECT_FALSE(DoUndo(undo, doc.Wav).ok);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Texts()[0], KlsGeneralText(QStringLiteral("FatalUndoBreak")));
    EXPECT_EQ(boxes.asked()[0].Caption, KlsGeneralText(QStringLiteral("Error")));
    EXPECT_EQ(boxes.asked()[0].Icon, kls::MsgIcon::Error);
    // Unlike a cancelled undo, a failed one loses its entry and cannot be tried again.
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_EQ(doc.Wav.NumSamples, 500);
}

} // namespace
