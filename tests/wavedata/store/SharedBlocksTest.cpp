// Edits on documents whose blocks the undo entries and the clipboard share:
// the frames always equal a plain array model of the same edits, freeing a
// holder frees exactly the blocks nobody else holds, and a long session on
// disk keeps its temporary file as small as the blocks it still holds.

#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"

#include "DocTestSupport.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace doctest;

namespace {

constexpr int B = WavTmpBlockFrames;
using Frames = std::vector<TStereoFrame>;

TWavTmpStream &StreamOf(TWavTmp &Store)
{
    return *Store.Cache()->Map()->Stream();
}

// The editor's way of doing each edit, beside the same on plain arrays.
class Session {
public:
    explicit Session(Doc &D)
        : FDoc(D)
        , FModel(D.Model)
    {
        FUndo.SetLevels(TKlsUndo::MaxLevels);
        FUndo.SetRedoEnabled(true);
    }

    int32_t Length() const { return FDoc.Wav.NumSamples; }
    bool CanRedo() const { return !FRedoModels.empty(); }
    const Frames &Model() const { return FModel; }
    const Frames &ClipModel() const { return FClip; }
    TKlsClipBoard &Clip() { return FClipBoard; }
    TKlsUndo &Undo() { return FUndo; }

    void Cut(int32_t First, int32_t Last) { Remove(First, Last, true); }
    void Delete(int32_t First, int32_t Last) { Remove(First, Last, false); }
    void Copy(int32_t First, int32_t Last)
    {
        ASSERT_EQ(FClipBoard.Copy(FDoc.Wav, First, Last), Last - First + 1);
        FClip.assign(FModel.begin() + First, FModel.begin() + Last + 1);
    }
    void Paste(int32_t At)
    {
        const int32_t n = FClipBoard.Count();
        ASSERT_TRUE(FUndo.AddInsert(FDoc.Wav, At, At + n - 1, 0, 0));
        ASSERT_EQ(FClipBoard.Paste(FDoc.Wav, At), n);
        Push(true);
        FModel.insert(FModel.begin() + At, FClip.begin(), FClip.end());
    }
    // Frames written over the document from At on, as a filter does.
    void Overwrite(int32_t At, const Frames &F)
    {
        const int32_t last = At + int32_t(F.size()) - 1;
        ASSERT_TRUE(FUndo.AddChange(FDoc.Wav, At, last, 0, 0, false));
        FDoc.Wav.Tmp->WriteFrames(At, int(F.size()), F.data());
        FDoc.Wav.Tmp->Flush();
        Push();
        std::copy(F.begin(), F.end(), FModel.begin() + At);
    }
    void UndoLast()
    {
        int32_t s, l, vs, ve;
        bool select;
        ASSERT_TRUE(FUndo.Undo(FDoc.Wav, s, l, vs, ve, select));
        // Undoing an insert leaves nothing to redo, not even what was
        // undone before it.
        if (FUndoModels.back().Insert)
            FRedoModels.clear();
        else
            FRedoModels.push_back(FModel);
        FModel = FUndoModels.back().Model;
        FUndoModels.pop_back();
    }
    void RedoLast()
    {
        int32_t s, l, vs, ve;
        bool select;
        ASSERT_TRUE(FUndo.Redo(FDoc.Wav, s, l, vs, ve, select));
        if (int(FUndoModels.size()) == FUndo.Levels())
            FUndoModels.erase(FUndoModels.begin());
        FUndoModels.push_back({FModel, false});
        FModel = FRedoModels.back();
        FRedoModels.pop_back();
    }

    // A redo the model has nothing for; true when the store redid something.
    bool TryRedo()
    {
        int32_t s, l, vs, ve;
        bool select;
        return FUndo.Redo(FDoc.Wav, s, l, vs, ve, select);
    }

private:
    void Remove(int32_t First, int32_t Last, bool ToClip)
    {
        ASSERT_TRUE(FUndo.AddChange(FDoc.Wav, First, Last, 0, 0, true));
        const int n = ToClip ? FClipBoard.Cut(FDoc.Wav, First, Last) : FClipBoard.Delete(FDoc.Wav, First, Last);
        ASSERT_EQ(n, Last - First + 1);
        Push();
        if (ToClip)
            FClip.assign(FModel.begin() + First, FModel.begin() + Last + 1);
        FModel.erase(FModel.begin() + First, FModel.begin() + Last + 1);
    }
    void Push(bool Insert = false)
    {
        // The store's undo list drops its oldest entry when full; so does the model.
        if (int(FUndoModels.size()) == FUndo.Levels())
            FUndoModels.erase(FUndoModels.begin());
        FUndoModels.push_back({FModel, Insert});
        FRedoModels.clear();
    }

    Doc &FDoc;
    Frames FModel, FClip;
    struct TUndone {
        Frames Model;
        bool Insert;
    };
    std::vector<TUndone> FUndoModels;
    std::vector<Frames> FRedoModels;
    TKlsClipBoard FClipBoard;
    TKlsUndo FUndo;
};

class SharedBlocks : public DocTest {};

TEST_F(SharedBlocks, EditSequencesMatchAPlainModel)
{
    // End stands for the document's length at the time of the step.
    constexpr int32_t End = -1;
    enum Kind { Cut, Copy, Paste, Delete, Undo, Redo, NothingToRedo };
    struct Step {
        Kind kind;
        int32_t a = 0, b = 0;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"cut, paste at 0 and at the end, undo, redo",
         {{Cut, 100, 2 * B + 50}, {Paste, 0}, {Paste, End}, {Undo}, {Undo}, {Undo}, {Redo}, {Paste, End}, {Undo},
          {Undo}}},
        {"copy, paste twice inside, delete across block edges",
         {{Copy, B / 2, B / 2 + 999}, {Paste, 3 * B}, {Paste, 3 * B}, {Undo}, {Delete, B - 10, 3 * B + 10}, {Undo},
          {Redo}, {Undo}, {Undo}}},
        {"whole blocks, single frames, the last frames",
         {{Cut, 0, B - 1}, {Paste, End}, {Cut, 2 * B + 1, 2 * B + 1}, {Paste, 0}, {Delete, 5 * B, End}, {Undo},
          {Redo}, {Undo}, {Undo}, {Undo}, {Redo}, {Paste, 7}}},
        {"a cut pasted into itself again and again",
         {{Cut, 12345, 12345 + 3 * B}, {Paste, 1}, {Paste, 2}, {Paste, 3}, {Cut, 5, 4 * B}, {Paste, End}, {Undo},
          {Undo}, {Redo}, {Undo}, {Undo}}},
        // The redo entry of the cut names frames of a document that held
        // the paste; once the paste is undone it must not be redone.
        {"a paste undone after a cut was undone",
         {{Copy, 10, B + 10}, {Paste, 2 * B}, {Cut, 3 * B, 4 * B}, {Undo}, {Undo}, {NothingToRedo}, {Cut, 0, 99},
          {Undo}, {Redo}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(6 * B + 123);
        Session s(doc);
        int index = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(index++);
            const int32_t a = step.a == End ? s.Length() : step.a;
            const int32_t b = step.b == End ? s.Length() - 1 : step.b;
            switch (step.kind) {
            case Cut: s.Cut(a, b); break;
            case Copy: s.Copy(a, b); break;
            case Paste: s.Paste(a); break;
            case Delete: s.Delete(a, b); break;
            case Undo: s.UndoLast(); break;
            case Redo: s.RedoLast(); break;
            case NothingToRedo:
                EXPECT_FALSE(s.CanRedo());
                EXPECT_FALSE(s.TryRedo());
                break;
            }
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            ASSERT_EQ(doc.Wav.NumSamples, int32_t(s.Model().size()));
            ASSERT_TRUE(SameFrames(doc.Content(), s.Model()));
        }
        Frames clip(s.ClipModel().size());
        s.Clip().Buffer()->ReadFrames(0, int(clip.size()), clip.data());
        EXPECT_TRUE(SameFrames(clip, s.ClipModel()));
    }
}

TEST_F(SharedBlocks, FreeingAHolderFreesWhatNobodyElseHolds)
{
    // A document of ten whole blocks, physical blocks 0..9. Counts are of
    // the document's backing store: after the edit, after the clipboard was
    // cleared, after the undo list was cleared.
    struct Case {
        const char *name;
        bool copyFirst; // the clipboard takes the range, then a delete removes it
        int32_t first, last;
        int afterEdit, afterClip, afterUndo;
    } cases[] = {
        // The undo entry and the clipboard hold blocks 3..5; the document 7.
        {"cut of whole blocks", false, 3 * B, 6 * B - 1, 10, 10, 7},
        // The document keeps halves of blocks 2 and 5; blocks 3 and 4 stay
        // for the undo entry and the clipboard.
        {"cut across block edges", false, 2 * B + B / 2, 5 * B + B / 2 - 1, 10, 10, 8},
        // Both hold block 7.
        {"copy, then delete", true, 7 * B, 8 * B - 1, 10, 10, 9},
    };
    for (const auto &c : cases) {
        for (const bool clipFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (clipFirst ? ", clipboard first" : ", undo first"));
            Doc doc(10 * B);
            doc.Wav.Tmp->Flush();
            TWavTmpStream &stream = StreamOf(*doc.Wav.Tmp);
            ASSERT_EQ(stream.LiveBlocks(), 10);
            Session s(doc);
            if (c.copyFirst) {
                s.Copy(c.first, c.last);
                s.Delete(c.first, c.last);
            } else {
                s.Cut(c.first, c.last);
            }
            EXPECT_EQ(stream.LiveBlocks(), c.afterEdit);
            if (clipFirst) {
                s.Clip().Clear();
                EXPECT_EQ(stream.LiveBlocks(), c.afterClip);
                s.Undo().Clear();
            } else {
                s.Undo().Clear();
                EXPECT_EQ(stream.LiveBlocks(), c.afterClip);
                s.Clip().Clear();
            }
            EXPECT_EQ(stream.LiveBlocks(), c.afterUndo);
            EXPECT_TRUE(SameFrames(doc.Content(), s.Model()));
        }
    }
}

TEST_F(SharedBlocks, FreedMemoryBlocksAreReused)
{
    TWavTmpStream stream;
    ASSERT_TRUE(stream.Open({}));
    const Frames block = storetest::PatternBlock(1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(stream.AllocBlock(), i);
        ASSERT_TRUE(stream.WriteTmpBlock(i, block.data()));
    }
    stream.Release(1);
    stream.Release(3);
    EXPECT_EQ(stream.LiveBlocks(), 2);
    // The lowest free block comes first, and no block was given back.
    EXPECT_EQ(stream.AllocBlock(), 1);
    EXPECT_EQ(stream.AllocBlock(), 3);
    EXPECT_EQ(stream.MemoryBlocks(), 4);
    for (int i = 0; i < 4; ++i)
        stream.Release(i);
    EXPECT_EQ(stream.LiveBlocks(), 0);
    EXPECT_EQ(stream.MemoryBlocks(), 4);

    // A store that shrinks keeps 64 free blocks above the highest one held
    // and gives the memory of the others back; what it holds stays intact.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(stream.AllocBlock(), i);
        ASSERT_TRUE(stream.WriteTmpBlock(i, storetest::PatternBlock(i).data()));
    }
    for (int i = 99; i >= 10; --i)
        stream.Release(i);
    EXPECT_EQ(stream.LiveBlocks(), 10);
    EXPECT_EQ(stream.MemoryBlocks(), 10 + 64);
    Frames back(WavTmpBlockFrames);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(stream.ReadTmpBlock(i, back.data()));
        EXPECT_TRUE(storetest::SameBlock(back.data(), storetest::PatternBlock(i).data())) << i;
    }
    // The next blocks are those kept, then fresh ones again.
    for (int i = 10; i < 80; ++i) {
        ASSERT_EQ(stream.AllocBlock(), i);
        ASSERT_TRUE(stream.WriteTmpBlock(i, storetest::PatternBlock(-i).data()));
    }
    for (int i : {10, 73, 74, 79}) {
        ASSERT_TRUE(stream.ReadTmpBlock(i, back.data()));
        EXPECT_TRUE(storetest::SameBlock(back.data(), storetest::PatternBlock(-i).data())) << i;
    }
    EXPECT_EQ(stream.MemoryBlocks(), 80);
}

TEST_F(SharedBlocks, LongSessionOnDiskKeepsTheFileToTheBlocksHeld)
{
    SteppingClock clock;
    kls::ScopedClock useClock(clock);
    klstest::TempFolder folder;
    Doc doc(8 * B + 777);
    // The same frames in a store on disk.
    doc.Wav.Tmp->Close();
    ASSERT_TRUE(doc.Wav.Tmp->Open(MakeTempFileName(folder.path(), {}), nullptr, true));
    doc.Wav.Tmp->WriteFrames(0, int(doc.Model.size()), doc.Model.data());
    doc.Wav.Tmp->Flush();
    Session s(doc);
    s.Undo().SetLevels(8);
    TWavTmpStream &stream = StreamOf(*doc.Wav.Tmp);
    ASSERT_FALSE(stream.MemoryMode());

    std::mt19937 random(7);
    auto pick = [&](int32_t Below) { return int32_t(random() % uint32_t(std::max(Below, 1))); };
    int64_t largest = 0;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        const int32_t length = s.Length();
        const int what = int(random() % 10);
        if (length < 2 * B || (what < 3 && s.Clip().Count() > 0 && length < 12 * B)) {
            if (s.Clip().Count() == 0)
                s.Copy(0, B + 17);
            s.Paste(pick(length + 1));
        } else if (what < 6) {
            const int32_t first = pick(length - 1);
            s.Cut(first, std::min(length - 1, first + pick(2 * B)));
        } else if (what < 7) {
            const int32_t first = pick(length - 1);
            s.Delete(first, std::min(length - 1, first + pick(B)));
        } else if (what < 8 && s.Undo().CanUndo()) {
            s.UndoLast();
        } else if (what < 9 && s.CanRedo()) {
            s.RedoLast();
        } else {
            // A filter's write into the document.
            s.Overwrite(pick(length - 1000), Frames(1000, TStereoFrame{float(step) / 4096.0f, -0.25f}));
        }
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        // The files take no more disk than the blocks still held.
        const int live = stream.LiveBlocks();
        largest = std::max(largest, stream.FileBytes());
        ASSERT_LE(stream.FileBytes(), int64_t(live + 2) * WavTmpBlockBytes) << live;
    }
    EXPECT_TRUE(SameFrames(doc.Content(), s.Model()));
    // Nobody else holding anything, the document holds at most four blocks
    // per block of its length, and its files no more.
    s.Undo().Clear();
    s.Clip().Clear();
    const int live = stream.LiveBlocks();
    EXPECT_LE(live, 4 * (s.Length() / B) + 2);
    EXPECT_LE(stream.FileBytes(), int64_t(live + 2) * WavTmpBlockBytes);
    EXPECT_GT(largest, 0);
}

} // namespace
