// Cut, copy, paste, delete, undo and redo of the editor window over a real
// memory store and the program's clipboard: the document, the clipboard, the
// selection, the cursor and the view after each, compared with a model built
// by hand; and bad input (other formats, an empty clipboard, undo past the
// oldest level, a full disk under the undo store).
#include "EditorFixture.h"

#include "editor/forms/EditorRadioGroup.h"

#include "foundation/forms/controls/VclxButton.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsUndoManager.h"

#include <QCoreApplication>
#include <QLabel>


using namespace editortest;

namespace {

class EditorEdit : public EditorTest {
};

TEST_F(EditorEdit, CutPutsTheRangeOnTheClipboardAndUndoAndRedoFollow)
{
    constexpr int n = 200000; // over three store blocks
    TWavEditor &e = open(n);
    const std::vector<TStereoFrame> model = content();
    e.SetSelection(70000, 139999);
    ASSERT_TRUE(e.BtnCut->isEnabled());
    e.EditCut();

    EXPECT_EQ(wav.NumSamples, n - 70000);
    EXPECT_TRUE(SameFrames(content(), Without(model, 70000, 139999)));
    EXPECT_TRUE(SameFrames(clipboard(), IndexFrames(70000, 70000)));
    EXPECT_FALSE(e.HasSelection());
    EXPECT_TRUE(wav.Modified);
    EXPECT_EQ(lengthChanges, 1);
    EXPECT_TRUE(e.BtnUndo->isEnabled());
    EXPECT_TRUE(e.BtnPaste->isEnabled());

    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), model));
    EXPECT_FALSE(wav.Modified);
    // The range comes back selected; the clipboard keeps its copy.
    int32_t start, stop;
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 70000);
    EXPECT_EQ(stop, 139999);
    EXPECT_EQ(e.GetPosition(), 70000);
    EXPECT_TRUE(SameFrames(clipboard(), IndexFrames(70000, 70000)));

    ASSERT_TRUE(e.BtnRedo->isEnabled());
    e.EditRedo();
    EXPECT_TRUE(SameFrames(content(), Without(model, 70000, 139999)));
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), model));
}

TEST_F(EditorEdit, CopyKeepsTheDocumentAndDeleteKeepsTheClipboard)
{
    TWavEditor &e = open(5000);
    const std::vector<TStereoFrame> model = content();
    e.SetSelection(1000, 1999);
    e.EditCopy();
    EXPECT_TRUE(SameFrames(content(), model));
    EXPECT_FALSE(wav.Modified);
    EXPECT_FALSE(e.UndoManager->CanUndo());
    EXPECT_TRUE(SameFrames(clipboard(), IndexFrames(1000, 1000)));

    e.SetSelection(0, 499);
    e.EditDelete();
    EXPECT_TRUE(SameFrames(content(), Without(model, 0, 499)));
    EXPECT_TRUE(SameFrames(clipboard(), IndexFrames(1000, 1000)));
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), model));
}

TEST_F(EditorEdit, PasteGoesWhereTheCursorStandsAndSelectsWhatCame)
{
    struct Case {
        const char *name;
        int cursor;
        int at; // where the frames land
    } cases[] = {
        {"at the start", 0, 0},
        {"in the middle", 2500, 2500},
        {"on the second-to-last sample", 4998, 4998},
        {"on the last sample: appended", 4999, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWavEditor &e = open(5000);
        const std::vector<TStereoFrame> model = content();
        clip->Copy(wav, 100, 399); // 300 frames
        const std::vector<TStereoFrame> pasted = clipboard();
        e.SetPosition(c.cursor);
        e.UpdateControls(true);
        ASSERT_TRUE(e.BtnPaste->isEnabled());
        e.EditPaste();
        EXPECT_TRUE(SameFrames(content(), With(model, c.at, pasted)));
        int32_t start, stop;
        e.GetSelectedRange(start, stop);
        EXPECT_EQ(start, c.at);
        EXPECT_EQ(stop, c.at + 299);
        EXPECT_EQ(e.GetPosition(), c.at);
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.back(), c.at);

        e.EditUndo();
        EXPECT_TRUE(SameFrames(content(), model));
        closeDocument();
    }
}

TEST_F(EditorEdit, RemovingTheEndPutsTheCursorOnTheNewLastSample)
{
    struct Case {
        const char *name;
        int cursor;
        int expected;
    } cases[] = {
        {"cursor inside the removed range", 900, 799},
        {"cursor before the range", 300, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWavEditor &e = open(1000);
        e.SetPosition(c.cursor);
        e.SetSelection(800, 999);
        e.SetPosition(c.cursor);
        e.EditDelete();
        EXPECT_EQ(wav.NumSamples, 800);
        EXPECT_EQ(e.GetPosition(), c.expected);
        closeDocument();
    }
}

TEST_F(EditorEdit, DeletingEverythingLeavesAnEmptyDocumentWithoutRangeTools)
{
    TWavEditor &e = open(3000);
    e.EditSelectAll();
    ASSERT_TRUE(e.HasSelection());
    e.EditDelete();
    EXPECT_EQ(wav.NumSamples, 0);
    for (TVclxButton *b : {e.BtnCut, e.BtnCopy, e.BtnDelete, e.BtnSelectAll, e.BtnDCOffset})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(e.StatusBar->text().startsWith(QStringLiteral("Total L=0.0% R=0.0% N=0 Samples")))
        << e.StatusBar->text().toStdString();

    // Undo brings the document back whole.
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), IndexFrames(0, 3000)));
}

TEST_F(EditorEdit, WithoutASelectionTheRangeCommandsDoNothing)
{
    TWavEditor &e = open(3000);
    const std::vector<TStereoFrame> model = content();
    EXPECT_FALSE(e.BtnCut->isEnabled());
    EXPECT_FALSE(e.BtnCopy->isEnabled());
    EXPECT_FALSE(e.BtnDelete->isEnabled());
    e.EditCut();
    e.EditCopy();
    e.EditDelete();
    EXPECT_TRUE(SameFrames(content(), model));
    EXPECT_EQ(clip->Count(), 0);
    EXPECT_FALSE(e.UndoManager->CanUndo());
}

// ---- bad input --------------------------------------------------------------------------------

TEST_F(EditorEdit, PasteIntoAnotherFormatTakesTheFramesAsTheyAre)
{
    // A clipboard from a 48 kHz stereo document.
    TWav other;
    QObject otherOwner;
    InitWav(other, QStringLiteral("other.wav"), 48000, 24, true, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    OpenWaveTempBuffer(other.Tmp.get(), nullptr);
    std::vector<TStereoFrame> source = {{0.5f, -0.25f}, {0.25f, 0.75f}, {-1.0f, 0.0f}};
    other.Tmp->WriteFrames(0, 3, source.data());
    other.NumSamples = 3;

    struct Case {
        const char *name;
        bool stereo;
        std::vector<TStereoFrame> expected;
    } cases[] = {
        {"into stereo at 44.1 kHz", true, source},
        // A mono document takes each frame as the mean of its channels.
        {"into mono at 44.1 kHz", false, {{0.125f, 0.125f}, {0.5f, 0.5f}, {-0.5f, -0.5f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWavEditor &e = open(100, c.stereo);
        const std::vector<TStereoFrame> model = content();
        clip->Copy(other, 0, 2);
        e.SetPosition(10);
        e.UpdateControls(true);
        e.EditPaste();
        EXPECT_TRUE(SameFrames(content(), With(model, 10, c.expected)));
        EXPECT_EQ(wav.Frequency, 44100);
        EXPECT_EQ(wav.Stereo, c.stereo);
        closeDocument();
    }
    other = TWav{};
}

TEST_F(EditorEdit, PasteIntoAnEmptyDocumentTakesTheClipboardsFormat)
{
    TWav other;
    QObject otherOwner;
    InitWav(other, QStringLiteral("other.wav"), 22050, 8, false, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
    OpenWaveTempBuffer(other.Tmp.get(), nullptr);
    const std::vector<TStereoFrame> source = {{0.5f, 0.5f}, {-0.5f, -0.5f}};
    other.Tmp->WriteFrames(0, 2, source.data());
    other.NumSamples = 2;

    TWavEditor &e = open(0, true);
    clip->Copy(other, 0, 1);
    e.UpdateControls(true);
    e.EditPaste();
    EXPECT_TRUE(SameFrames(content(), source));
    EXPECT_EQ(wav.Frequency, 22050);
    EXPECT_EQ(wav.BitsPerSample, 8);
    EXPECT_FALSE(wav.Stereo);
    // The format page shows the format the document took.
    EXPECT_EQ(e.rgSrcFrequency->ItemText(e.rgSrcFrequency->ItemIndex()), QStringLiteral("22050 Hz"));
    EXPECT_EQ(e.rgSrcBits->ItemIndex(), 0);
    EXPECT_EQ(e.rgSrcSound->ItemIndex(), 0);
    other = TWav{};
}

TEST_F(EditorEdit, AnEmptyClipboardPastesNothingAndLeavesNoUndoEntry)
{
    TWavEditor &e = open(1000);
    const std::vector<TStereoFrame> model = content();
    EXPECT_FALSE(e.BtnPaste->isEnabled());
    e.EditPaste();
    // Even when the button is pressed by a stale state.
    e.BtnPasteClick();
    EXPECT_TRUE(SameFrames(content(), model));
    EXPECT_FALSE(e.UndoManager->CanUndo());
    EXPECT_FALSE(wav.Modified);
}

TEST_F(EditorEdit, UndoStopsAtTheOldestLevel)
{
    setIni("[Flags]\nUndo=2\n");
    TWavEditor &e = open(1000);
    const std::vector<TStereoFrame> model = content();
    std::vector<TStereoFrame> expected = model;
    for (int i = 0; i < 3; ++i) {
        e.SetSelection(0, 99);
        e.EditDelete();
        if (i == 0)
            expected = content(); // the state the two kept levels lead back to
    }
    EXPECT_EQ(wav.NumSamples, 700);
    e.EditUndo();
    e.EditUndo();
    EXPECT_TRUE(SameFrames(content(), expected));
    EXPECT_FALSE(e.BtnUndo->isEnabled());
    e.EditUndo(); // past the oldest level: nothing happens
    e.BtnUndoClick();
    EXPECT_TRUE(SameFrames(content(), expected));
}

TEST_F(EditorEdit, AFullDiskUnderTheUndoStoreDoesNotStopACut)
{
    // The undo store goes to temporary files; the document stays in memory.
    setIni("[Flags]\nTempFiles=1\n");
    TWavEditor &e = open(300000);
    const std::vector<TStereoFrame> model = content();
    e.SetSelection(0, 299999);

    {
        // The undo entry and the clipboard hold the document's own blocks,
        // so neither writes a block of its own: a full disk asks nothing.
        klstest::FileSizeLimit full(100000);
        e.EditCut();
    }

    EXPECT_TRUE(dialogs->asked().isEmpty());
    EXPECT_EQ(wav.NumSamples, 0);
    EXPECT_EQ(clip->Count(), 300000);
    ASSERT_TRUE(e.UndoManager->CanUndo());
    e.EditUndo();
    EXPECT_EQ(wav.NumSamples, 300000);
    EXPECT_TRUE(SameFrames(content(), model));
    EXPECT_FALSE(wav.Modified);
}

} // namespace

// A hidden editor binds its new document when it is shown; a selection made
// in between (as a remote command makes it) is one of the new document and
// stays when the window shows.
TEST_F(EditorEdit, ASelectionMadeWhileHiddenBelongsToTheNewDocumentAndStays)
{
    TWavEditor &e = open(44100);
    e.hide();
    fill(IndexFrames(0, 88200));
    e.WavChanged();
    e.SetSelection(50000, 59999);
    int32_t start = -1, stop = -1;
    ASSERT_TRUE(e.HasSelection());
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 50000);
    EXPECT_EQ(stop, 59999);
    e.show();
    settle();
    ASSERT_TRUE(e.HasSelection());
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 50000);
    EXPECT_EQ(stop, 59999);
}
