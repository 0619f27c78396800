// The main window with real editor windows: edit mode on and off, New, the
// editors opened by Open, the command line and drops, closing editors (the
// reopened file, the clipboard and save questions), the Edit menu, the
// cursor following playback, and the splits into channels and tracks.
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavSubEditor.h"
#include "filters/forms/framework/DlgFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/KlsTrackSplit.h"
#include "wavedata/core/store/KlsUndoManager.h"

#include <QAction>
#include <QListWidget>
#include <QTabWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QStyle>
#include <QTest>

using namespace mainformtest;

namespace {

// Drives a real main window through its buttons, menu actions and handlers, then reads the outcome
// back from the document slots, the editors, the transport and the list of questions asked. A
// typical test calls start(), puts a ramp file into slot 0 and its editor with editRamp, and
// queues the dialog answers before the action that will ask for them. A ramp frame's value encodes
// its own index, so one stored frame compared with RampFrame shows whether audio was cut, moved or
// copied to the right place. Slots filled by takeSlotsFrom are given back in TearDown, ahead of
// the base class's own.
class Editors : public MainFormTest {
protected:
    // The frames of a slot's store.
    std::vector<TStereoFrame> frames(int Slot, int First, int Count)
    {
        // A negative Count would turn into a huge size_t; clamped, it gives an empty vector.
        std::vector<TStereoFrame> out(size_t(std::max(Count, 0)));
        form->Documents->Wavs[size_t(Slot)].Tmp->ReadFrames(First, Count, out.data());
        return out;
    }
    // A ramp file opened in player mode, then edit mode pressed.
    TWavEditor *editRamp(const QString &Name, int Frames)
    {
        const QString path = writeFile(Name, RampWav(Frames));
        // ASSERT_ cannot be used in a function that returns a value, so a failed open is only
        // recorded here; callers check the returned editor for null before they use it.
        EXPECT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
        // The handler is called directly, without a mouse press, so nothing else puts the button
        // down. Its state is set first, as a real press would leave it.
        form->BtnEdit->SetDown(true);
        form->BtnEditClick();
        settle();
        return form->CurrentEditor();
    }
    void closeEditor(TWavEditor *Editor)
    {
        // Closes the window around the editor, so the close goes through the same questions a user
        // would get; their answers must be queued beforehand. Unless the close was refused, Editor
        // must not be used afterwards.
        Editor->Frame()->close();
        settle();
    }
    // Slots From and up held by one editor without a document, standing for
    // as many editors; given back at the end of the test.
    void takeSlotsFrom(int From)
    {
        // Each of these slots points at the same member object, which the test owns. The form must
        // not be left to treat it as an editor of its own, so the pointers have to be taken out
        // again.
        for (int slot = From; slot < TMainForm::SlotCount; ++slot) {
            form->Editors[size_t(slot)] = &standIn;
            form->Documents->Add(slot);
        }
        takenFrom = From;
    }
    void TearDown() override
    {
        if (form)
            for (int slot = takenFrom; slot < TMainForm::SlotCount; ++slot) {
                form->Editors[size_t(slot)] = nullptr;
                form->Documents->Close(slot);
            }
        MainFormTest::TearDown();
    }
    TWavEditor standIn;
    // The first slot taken by takeSlotsFrom. Starting at SlotCount makes the loop in TearDown run
    // zero times for tests that took none.
    int takenFrom = TMainForm::SlotCount;
};

// The frame of a ramp file at Index, as the store reads it.
TStereoFrame RampFrame(int Index)
{
    // Left counts 0 to 4095 in steps of 8/32768 and Right goes up one step each time Left wraps.
    // Index 10000 is 2 * 4096 + 1808, so Left is 14464/32768 and Right 16/32768. No pair repeats
    // within the first 4096 * 4096 frames.
    return {float((Index % 4096) * 8) / 32768.0f, float((Index / 4096) * 8) / 32768.0f};
}

bool Same(const TStereoFrame &A, const TStereoFrame &B)
{
    // Exact comparison is enough: ramp values are multiples of 1/4096, which a float holds without
    // rounding, so any difference means another frame or changed audio.
    return A.Left == B.Left && A.Right == B.Right;
}

TEST_F(Editors, EditModeMovesThePlayedDocumentIntoItsEditor)
{
    // With automatic opening off, the editor can only come from the edit button pressed in
    // editRamp.
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    TWavEditor *editor = editRamp("take.wav", 100000);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(form->Session->State.EditMode);
    EXPECT_EQ(form->Session->PlayLoader, nullptr) << "the store reads the file now";
    EXPECT_EQ(form->Editors[0], editor);
    EXPECT_EQ(editor->windowTitle(), file("take.wav"));
    EXPECT_EQ(form->MdiArea->subWindowList().size(), 1);
    // The first frame, the first one where Left wraps to 0 and Right takes its first step, and the
    // last frame of the file.
    for (int i : {0, 4096, 99999})
        EXPECT_TRUE(Same(frames(0, i, 1)[0], RampFrame(i))) << i;
    EXPECT_EQ(form->StatusBar->PanelText(5).trimmed(), "Edit mode");
    EXPECT_TRUE(form->Item("MnuEditOpen")->isEnabled());
}

// The Edit menu marks "Open editor" while editors are open and "Close
// editor" while edit mode is off.
TEST_F(Editors, TheEditMenuMarksTheModeThatIsOn)
{
    start();
    const auto marks = [this] {
        // The marks are read right after a refresh, so each reading shows the present mode. The
        // pair holds "Open editor" first and "Close editor" second, and just one of them is
        // expected to be set each time.
        form->WMRefreshMenus();
        return std::pair{form->Item("MnuEditOpen")->isChecked(), form->Item("MnuEditClose")->isChecked()};
    };
    EXPECT_EQ(marks(), std::pair(false, true)) << "no editor";
    ASSERT_NE(editRamp("take.wav", 44100), nullptr);
    EXPECT_EQ(marks(), std::pair(true, false)) << "an editor";
    form->MnuEditCloseClick();
    settle();
    ASSERT_FALSE(form->Session->State.EditMode);
    EXPECT_EQ(marks(), std::pair(false, true)) << "closed again";
}

// A maximized editor puts its caption into the program's, which names the
// program once and last: the desktop adds the program's name after any
// caption that does not end with it (once a progress window has set it as
// the application's name), and showed "Klarisonic - [file*] — Klarisonic".
TEST_F(Editors, TheCaptionNamesTheProgramOnceAndLast)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 44100);
    ASSERT_NE(editor, nullptr);
    // An editor window that is not maximized leaves the main window's caption alone; only
    // maximizing merges the two.
    EXPECT_EQ(form->windowTitle(), "Klarisonic");
    editor->Frame()->showMaximized();
    settle();
    // Deleting frames modifies the document while its editor is maximized, so the caption is
    // checked in its longest form, with the mark for unsaved changes.
    ASSERT_EQ(form->ExecuteRemoteCommand("EDIT SELECT 0 1000"), 100);
    ASSERT_EQ(form->ExecuteRemoteCommand("EDIT DELETE"), 100);
    settle();
    const QString title = form->windowTitle();
    EXPECT_EQ(title.count("Klarisonic"), 1) << title.toStdString();
    EXPECT_TRUE(title.endsWith("Klarisonic")) << title.toStdString();
    EXPECT_TRUE(title.contains(file("take.wav"))) << title.toStdString();
    editor->Frame()->showNormal();
    settle();
    EXPECT_EQ(form->windowTitle(), "Klarisonic");
}

// A filter run from the Filters page holds the main window and its editors
// still, but the filter's own window (its progress, Pause and Cancel) stays
// usable all the run long; afterwards the main window is usable again.
TEST_F(Editors, TheRunningFiltersWindowStaysUsableWhileTheMainWindowWaits)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 200000);
    ASSERT_NE(editor, nullptr);
    // The selection's last frame is included, so this covers the whole file of 200000 frames.
    editor->SetSelection(0, 199999);
    editor->pgc->setCurrentWidget(editor->TabFilter);
    settle();
    TDlgFilter *chooser = editor->FilterDialog;
    ASSERT_NE(chooser, nullptr);
    chooser->SetFilterWindowsVisible(true);
    chooser->Button1->Click();
    // The repair category's third entry is the DC offset filter.
    chooser->lBoxFilter->setCurrentRow(2);
    // Fetched after the row is chosen, so that the callback below is hooked to the form of the
    // filter that BtnApply will run.
    TFilterForm *filter = chooser->FilterForm;
    ASSERT_NE(filter, nullptr);
    int steps = 0;
    // Both flags can only go from true to false, so a single bad step is remembered to the end.
    // They would also stay true if no step came at all, which is why the step count is checked as
    // well.
    bool mainHeld = true, usable = true;
    // The state during the run can only be seen from inside it, so the checks sit in the progress
    // callback. It refers to locals of this test and must not be called after the test ends.
    filter->OnProgress = [&](QObject *, int) {
        ++steps;
        mainHeld = mainHeld && !form->isEnabled() && !editor->isEnabled();
        usable = usable && filter->isVisible() && filter->isEnabled() && filter->BtnCancel->isEnabled()
                 && filter->BtnPause->isEnabled();
    };
    chooser->BtnApply->Click();
    settle();
    EXPECT_GT(steps, 0) << "the filter ran";
    EXPECT_TRUE(mainHeld);
    EXPECT_TRUE(usable);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(chooser->lBoxFilter->isEnabled());
}

TEST_F(Editors, OpenAndCommandLineOpenEditorsAsTheSettingsSay)
{
    {
        SCOPED_TRACE("Open with AutoOpenEditor on");
        start();
        const QString a = writeFile("a.wav", RampWav(4410));
        dialogs->answerFile(a);
        form->BtnLoadClick();
        ASSERT_NE(form->Editors[0], nullptr);
        EXPECT_TRUE(form->BtnEdit->Down());
        // Ends this program run, so the next part starts with empty slots and reads the settings
        // afresh.
        form.reset();
    }
    {
        SCOPED_TRACE("several files at once: each in its own editor");
        // With the setting off, the editors expected below come from opening several files at once
        // and not from automatic opening.
        setIni("Flags", "AutoOpenEditor", "0");
        start();
        // The two lengths differ, so the 8820 frames found in slot 1 show that the files took the
        // slots in the order given.
        const QStringList files{writeFile("b.wav", RampWav(4410)), writeFile("c.wav", RampWav(8820))};
        dialogs->answerFiles(files);
        form->BtnLoadClick();
        ASSERT_NE(form->Editors[0], nullptr);
        ASSERT_NE(form->Editors[1], nullptr);
        EXPECT_EQ(form->Documents->Wavs[1].NumSamples, 8820);
        form.reset();
    }
    {
        SCOPED_TRACE("the command line with -E");
        const QString d = writeFile("d.wav", RampWav(4410));
        const QString e = writeFile("e.wav", RampWav(8820));
        start({"-E", d, e});
        ASSERT_NE(form->Editors[0], nullptr);
        ASSERT_NE(form->Editors[1], nullptr);
        EXPECT_EQ(form->Documents->Wavs[0].FileName, d);
        EXPECT_EQ(form->Documents->Wavs[1].FileName, e);
        // Loaded while the program starts: each editor's waveform shows it.
        EXPECT_EQ(form->Editors[0]->SubEditor->NumSamples(), 4410);
        EXPECT_EQ(form->Editors[1]->SubEditor->NumSamples(), 8820);
        EXPECT_FALSE(form->Session->Playing());
        form.reset();
    }
    {
        SCOPED_TRACE("the command line without -E plays in player mode");
        const QString f = writeFile("f.wav", RampWav(44100));
        start({f});
        EXPECT_EQ(form->Editors[0], nullptr);
        EXPECT_TRUE(form->Session->Playing());
    }
}

TEST_F(Editors, NewNamesTheDocumentByItsSlot)
{
    // With this off, New outside edit mode only prepares an empty document under a provisional
    // name; the editor and the numbered name come when edit mode is pressed.
    setIni("Flags", "NewOpenEditor", "0");
    start();
    form->BtnNewClick();
    EXPECT_TRUE(form->Session->State.NewFileMode);
    EXPECT_EQ(form->Documents->Wavs[0].FileName, "New file");
    EXPECT_EQ(form->Editors[0], nullptr);
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    ASSERT_NE(form->Editors[0], nullptr);
    // The number is the slot's index plus one in two digits: slot 0 gives 01, slot 1 gives 02.
    EXPECT_EQ(form->Documents->Wavs[0].FileName, "New_File(01)");
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 0);

    // Edit mode is on by now, so New opens an editor at once, although NewOpenEditor is still off.
    form->BtnNewClick();
    ASSERT_NE(form->Editors[1], nullptr);
    EXPECT_EQ(form->Documents->Wavs[1].FileName, "New_File(02)");
    EXPECT_EQ(form->Documents->Active(), 1);
    EXPECT_EQ(form->Editors[1]->windowTitle(), "New_File(02)");
}

TEST_F(Editors, NewWithEverySlotTakenChangesNothing)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 4410);
    ASSERT_NE(editor, nullptr);
    // Slot 0 holds the real editor, so with 1 and up taken no slot is left for New.
    takeSlotsFrom(1);
    dialogs->answer(kls::MsgResult::Ok);
    form->BtnNewClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Error");
    EXPECT_EQ(form->Documents->Active(), 0);
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 4410);
}

TEST_F(Editors, ClosingTheOnlyEditorOfASavedFileReopensItAtTheCursor)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 100000);
    ASSERT_NE(editor, nullptr);
    // At 44100 Hz this frame lies at about 1231.77 ms. A position carried over in whole
    // milliseconds would come back as another frame (1232 ms is frame 54331), so the exact match
    // below needs the frame itself to be kept.
    editor->SetPosition(54321);
    closeEditor(editor);
    EXPECT_EQ(form->Editors[0], nullptr);
    EXPECT_FALSE(form->Session->State.EditMode);
    EXPECT_FALSE(form->BtnEdit->Down());
    EXPECT_EQ(form->Documents->Wavs[0].FileName, file("take.wav"));
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 100000);
    EXPECT_NE(form->Session->PlayLoader, nullptr) << "back in player mode";
    EXPECT_EQ(form->Documents->Wavs[0].Position, 54321);
}

TEST_F(Editors, ClosingTheOnlyEditorOfANewDocumentAsksAboutTheClipboard)
{
    struct Case {
        const char *name;
        bool remote;
        // Without a value, no answer is queued for the case.
        std::optional<kls::MsgResult> answer;
        bool emptied;
    } cases[] = {
        {"Yes empties it", false, kls::MsgResult::Yes, true},
        {"No keeps it", false, kls::MsgResult::No, false},
        {"a remote command empties it without asking", true, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setIni("Flags", "NewOpenEditor", "1");
        start();
        form->BtnNewClick();
        TWavEditor *editor = form->CurrentEditor();
        ASSERT_NE(editor, nullptr);
        // Something on the clipboard from another document.
        TWav other;
        QObject owner;
        InitWav(other, "x.wav", 44100, 16, true, FileTypeFromNumber(1), FileFormatFromNumber(1), true);
        OpenWaveTempBuffer(other.Tmp.get(), nullptr);
        // Set by hand, because opening the buffer puts no audio into the document; Copy then takes
        // frames 0 to 999, both ends included.
        other.NumSamples = 1000;
        form->ClipBoard->Copy(other, 0, 999);
        ASSERT_EQ(form->ClipBoard->Count(), 1000);

        // Set only after New has run, so that just the closing happens as part of a remote
        // command.
        form->Session->RemoteCommandActive = c.remote;
        if (c.answer)
            dialogs->answer(*c.answer);
        closeEditor(editor);
        EXPECT_EQ(form->ClipBoard->Count() == 0, c.emptied);
        if (c.answer) {
            ASSERT_EQ(dialogs->asked().size(), 1);
            EXPECT_TRUE(dialogs->asked()[0].Text.startsWith("The editor's clipboard still"))
                << dialogs->asked()[0].Text.toStdString();
        }
        // A new document has no file behind it, so closing its editor leaves the slot without a
        // name instead of reopening something.
        EXPECT_TRUE(form->Documents->Wavs[0].FileName.isEmpty());
        other = TWav{};
        form.reset();
        dialogs.emplace();
    }
}

TEST_F(Editors, ClosingAModifiedDocumentAsksWhetherToSave)
{
    struct Case {
        const char *name;
        kls::MsgResult answer;
        bool closed;
        // Left at 0 for Cancel, where nothing is read again and the value is not used.
        int fileFrames; // of the file read again after closing
    } cases[] = {
        {"No closes without saving", kls::MsgResult::No, true, 10000},
        {"Cancel keeps the editor", kls::MsgResult::Cancel, false, 0},
        // Yes saves over the file (after the overwrite question), then closes.
        {"Yes saves and closes", kls::MsgResult::Yes, true, 9000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 9000 frames are off the time grid; its question is tested with Save.
        setIni("Audio", "TimeGrid", "0");
        start();
        TWavEditor *editor = editRamp("take.wav", 10000);
        ASSERT_NE(editor, nullptr);
        // Both ends are included, so 1000 frames go and 9000 of the 10000 remain.
        editor->SetSelection(0, 999);
        editor->EditDelete();
        ASSERT_TRUE(form->Documents->Wavs[0].Modified);
        dialogs->answer(c.answer);
        // Yes leads to two questions, first whether to save and then whether to overwrite, so a
        // second answer must be waiting.
        if (c.answer == kls::MsgResult::Yes)
            dialogs->answer(kls::MsgResult::Yes);
        closeEditor(editor);
        ASSERT_EQ(dialogs->asked().size(), c.answer == kls::MsgResult::Yes ? 2 : 1);
        EXPECT_EQ(dialogs->asked()[0].Caption, "Save file");
        EXPECT_EQ(dialogs->asked()[0].Text, file("take.wav") + " has been modified.\nDo you want to save the changes ?");
        EXPECT_EQ(form->Editors[0] == nullptr, c.closed);
        // After No the file still has its 10000 frames, as the deletion was never written; after
        // Yes it has the 9000 that were saved.
        if (c.closed) {
            // The file is read again as it is on disk.
            EXPECT_EQ(form->Documents->Wavs[0].NumSamples, c.fileFrames);
            EXPECT_FALSE(form->Documents->Wavs[0].Modified);
        } else {
            EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 9000);
            EXPECT_TRUE(form->BtnEdit->Down());
            // The editor is still open with its change. Clearing the flag lets the form go without
            // asking again, for which no answer is queued.
            form->Documents->Wavs[0].Modified = false;
        }
        form.reset();
        dialogs.emplace();
    }
}

TEST_F(Editors, EditModeStaysOnWhileAnEditorRefusesToClose)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 10000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    dialogs->answer(kls::MsgResult::Cancel);
    form->MnuEditCloseClick();
    EXPECT_TRUE(form->Session->State.EditMode);
    EXPECT_TRUE(form->BtnEdit->Down());
    EXPECT_EQ(form->Editors[0], editor);
    // With the flag cleared there is nothing left to ask about, so the same menu entry now
    // succeeds without a queued answer.
    form->Documents->Wavs[0].Modified = false;
    form->MnuEditCloseClick();
    settle();
    EXPECT_FALSE(form->Session->State.EditMode);
    EXPECT_EQ(form->Editors[0], nullptr);
}

TEST_F(Editors, TheEditMenuWorksOnTheActiveEditor)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 50000);
    ASSERT_NE(editor, nullptr);
    // The entries' enabled state is brought up to date by this call, so it is repeated after each
    // change before an entry is checked or triggered.
    form->UpdateControls(true);
    EXPECT_FALSE(form->Item("MnuEditCut")->isEnabled()) << "nothing selected";
    EXPECT_TRUE(form->Item("MnuEditSelectAll")->isEnabled());
    editor->SetSelection(10000, 19999);
    form->UpdateControls(true);
    ASSERT_TRUE(form->Item("MnuEditCut")->isEnabled());
    form->Item("MnuEditCut")->trigger();
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 40000);
    // Frames 10000 to 19999 are gone, so the old frame 20000 has moved up to 10000.
    EXPECT_TRUE(Same(frames(0, 10000, 1)[0], RampFrame(20000)));
    EXPECT_EQ(form->Transport->TotalMs, form->SampleToTime(40000)) << "the length change reached the main window";
    form->UpdateControls(true);
    ASSERT_TRUE(form->Item("MnuEditUndo")->isEnabled());
    form->Item("MnuEditUndo")->trigger();
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 50000);
    EXPECT_TRUE(Same(frames(0, 10000, 1)[0], RampFrame(10000)));
    form->UpdateControls(true);
    // Undo brings the audio back but leaves the clipboard as it was, so the cut frames can still
    // be pasted.
    EXPECT_TRUE(form->Item("MnuEditPaste")->isEnabled());
    editor->SetPosition(0);
    form->Item("MnuEditPaste")->trigger();
    // The 10000 cut frames are added to the restored 50000, and the first of them now stands at
    // the cursor, frame 0.
    EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 60000);
    EXPECT_TRUE(Same(frames(0, 0, 1)[0], RampFrame(10000)));
}

TEST_F(Editors, TheCursorFollowsPlaybackAndPlaybackFollowsTheCursor)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 441000);
    ASSERT_NE(editor, nullptr);
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    play(1000);
    EXPECT_GT(form->Transport->PositionMs, 900);
    EXPECT_NEAR(double(editor->GetPositionMs()), double(form->Transport->PositionMs), 10.0);

    // A cursor set in the editor moves playback there.
    editor->OnPositionChange(editor, 220500);
    EXPECT_EQ(form->Transport->PositionMs, 5000);
    settle();
    EXPECT_TRUE(form->Session->Playing()) << "playback goes on from the new place";
    form->StopAll();
    // After the stop, the editor's cursor and the position kept in the document must agree, or the
    // next start would begin somewhere else.
    EXPECT_EQ(editor->GetPosition(), form->Documents->Wavs[0].Position);
}

TEST_F(Editors, PlayingASelectionPlaysOnlyIt)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 441000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(44100, 88199);
    editor->SetPosition(44100);
    // 1000 ms is frame 44100, the selection's first, so the transport and the editor's cursor
    // agree and both lie inside the selection when playback is asked for.
    form->Transport->PositionMs = 1000;
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    EXPECT_EQ(form->Transport->PlayRangeStart, 44100);
    EXPECT_EQ(form->Transport->PlayRangeEnd, 88199);
}

TEST_F(Editors, SplittingChannelsOfASelection)
{
    start();
    TWavEditor *editor = editRamp("side.wav", 200000);
    ASSERT_NE(editor, nullptr);
    // One frame of known values in the selection.
    const TStereoFrame known{0.5f, 0.25f};
    // Written at the selection's start plus 5, so it turns up as frame 5 of each split document,
    // where the mixed values can be worked out by hand.
    form->Documents->Wavs[0].Tmp->WriteFrames(100005, 1, &known);
    editor->SetSelection(100000, 149999);

    form->SplitChannels(editor, true, false);
    settle();
    ASSERT_NE(form->Editors[1], nullptr);
    ASSERT_NE(form->Editors[2], nullptr);
    EXPECT_EQ(form->Documents->Wavs[1].FileName, file("side_L_.wav"));
    EXPECT_EQ(form->Documents->Wavs[2].FileName, file("side_R_.wav"));
    EXPECT_EQ(form->Documents->Wavs[1].NumSamples, 50000);
    // Left is 13568/32768 and Right 192/32768 here, so swapped or mixed channels could not pass.
    // Each new document carries its one side in both channels.
    const TStereoFrame source = RampFrame(100000);
    EXPECT_TRUE(Same(frames(1, 0, 1)[0], TStereoFrame{source.Left, source.Left}));
    EXPECT_TRUE(Same(frames(2, 0, 1)[0], TStereoFrame{source.Right, source.Right}));
    EXPECT_TRUE(form->Documents->Wavs[1].Modified);

    // The first pair stays open in slots 1 and 2, so the mono and difference documents go to 3 and
    // 4.
    form->SplitChannels(editor, false, true);
    settle();
    ASSERT_NE(form->Editors[4], nullptr);
    EXPECT_EQ(form->Documents->Wavs[3].FileName, file("side_mono_.wav"));
    EXPECT_EQ(form->Documents->Wavs[4].FileName, file("side_diff_.wav"));
    EXPECT_FALSE(form->Documents->Wavs[3].Stereo);
    // Mono is half the sum, (0.5 + 0.25) / 2 = 0.375, and the other is half the difference, (0.5 -
    // 0.25) / 2 = 0.125. A mono document is still read as stereo frames with equal sides.
    EXPECT_TRUE(Same(frames(3, 5, 1)[0], TStereoFrame{0.375f, 0.375f}));
    EXPECT_TRUE(Same(frames(4, 5, 1)[0], TStereoFrame{0.125f, 0.125f}));
}

TEST_F(Editors, SplittingTracksStopsWhenTheSlotsRunOut)
{
    start();
    TWavEditor *editor = editRamp("side.wav", 120000);
    ASSERT_NE(editor, nullptr);
    TTrackSplit split;
    // Twelve tracks of 5000 frames with gaps of 5000 between them; the last ends at 114999, inside
    // the file's 120000 frames.
    for (int n = 0; n < 12; ++n)
        split.SetTrack(n, n * 10000, n * 10000 + 4999);
    takeSlotsFrom(6); // only five slots are free
    dialogs->answer(kls::MsgResult::Ok); // no more editors
    form->SplitIntoTracks(editor, &split);
    settle();
    for (int n = 0; n < 5; ++n) {
        const int slot = n + 1;
        ASSERT_NE(form->Editors[size_t(slot)], nullptr) << slot;
        EXPECT_EQ(form->Documents->Wavs[size_t(slot)].FileName, file(QStringLiteral("side_track_%1_.wav").arg(n + 1, 2, 10, QLatin1Char('0'))));
        EXPECT_EQ(form->Documents->Wavs[size_t(slot)].NumSamples, 5000);
        EXPECT_TRUE(Same(frames(slot, 0, 1)[0], RampFrame(n * 10000)));
        // The end position belongs to the track, so its last frame is checked as well as its
        // first; a range off by one would fail at one end.
        EXPECT_TRUE(Same(frames(slot, 4999, 1)[0], RampFrame(n * 10000 + 4999)));
    }
    // Seven tracks are still left when the slots run out, yet the error comes once: the split
    // stops there and does not try each remaining track.
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Error");
}

TEST_F(Editors, AnEightBitFileAsksOnceForSixteenBits)
{
    start();
    QByteArray data;
    // Eight-bit WAV samples are unsigned with silence at 128, so this is a sawtooth from silence
    // up to 191.
    for (int i = 0; i < 8000; ++i)
        data.append(char(128 + (i % 64)));
    const QString path = writeFile("eight.wav", WavBytes(8000, 1, 8, data));
    ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
    // Queued after the file has been opened: playing it needs no question, and only edit mode
    // asks.
    dialogs->answer(kls::MsgResult::Yes);
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Question");
    EXPECT_EQ(form->Documents->Wavs[0].BitsPerSample, 16);
    // The conversion to 16 bits makes the document differ from its file, so it counts as a change.
    // The flag is cleared below so that the end of the test asks nothing.
    EXPECT_TRUE(form->Documents->Wavs[0].Modified);
    form->Documents->Wavs[0].Modified = false;
}

TEST_F(Editors, TheProgramAsksEveryEditorBeforeItCloses)
{
    start();
    TWavEditor *editor = editRamp("take.wav", 10000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    dialogs->answer(kls::MsgResult::Cancel);
    // One refusal stops the whole close and must leave Closing false, so that the program goes on
    // as before and can be closed later.
    EXPECT_FALSE(form->close());
    EXPECT_FALSE(form->Closing);
    EXPECT_EQ(form->Editors[0], editor);
    dialogs->answer(kls::MsgResult::No);
    EXPECT_TRUE(form->close());
}

} // namespace

namespace {

// Editor windows and the main window show the program's own icon, not the
// style's generic one.
TEST_F(Editors, EditorWindowsCarryTheProgramsIcon)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    TWavEditor *editor = editRamp(QStringLiteral("icon.wav"), 44100);
    ASSERT_TRUE(editor);
    const QIcon icon = editor->Frame()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage shown = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // Drawn at the same size and in the same pixel format as the shown icon, so the two images
    // differ only if the pictures do.
    const QImage generic = form->style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(32, 32).toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(shown, generic);
    // A drawn picture: most of it opaque, in more than one colour.
    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qAlpha(shown.pixel(x, y)) == 255) {
                ++opaque;
                colours.insert(shown.pixel(x, y));
            }
    // A blank or nearly transparent icon would differ from the generic one too, so more than half
    // of the pixels must be opaque.
    EXPECT_GT(opaque, shown.width() * shown.height() / 2);
    EXPECT_GE(colours.size(), 2);
    // Equal cache keys mean that both windows share the same icon data, not just pictures that
    // look alike.
    EXPECT_EQ(form->windowIcon().cacheKey(), icon.cacheKey());
}

} // namespace

namespace {

// While an editor previews its tracks, End skips to the next track's part
// instead of moving the document: the preview ends that much earlier.
TEST_F(Editors, EndDuringATrackPreviewSkipsToTheNextTrack)
{
    setIni("Editor", "QueryPreviewTracks", "0");
    start();
    TWavEditor *editor = editRamp("tracks.wav", 40 * 44100);
    ASSERT_NE(editor, nullptr);
    // Track 1 runs from 2 s to 7 s and track 2 from 10 s to 30 s, so there is a second track to
    // skip to.
    editor->SetTrack(1, 2 * 44100, 7 * 44100 - 1);
    editor->SetTrack(2, 10 * 44100, 30 * 44100 - 1);
    const auto preview = [&](bool SkipOnce) {
        // Starts as true when no skip is wanted, so the watcher never clicks in that run and the
        // check after the preview still holds.
        bool skipped = !SkipOnce;
        const qint64 started = clock.now();
        // Looks in at every turn of the preview's waiting loop.
        QTimer watch;
        // PreviewTracks returns only when the preview is over, so the click has to come from its
        // own event loop; a timer with interval 0 fires on each turn of it.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Clicks once, after a second of preview on the test's clock, while the first track's
            // part is still playing.
            if (!skipped && editor->IsPreviewingTracks() && clock.now() - started >= 1000) {
                skipped = true;
                QTest::mouseClick(form->BtnEndPos, Qt::LeftButton);
            }
        });
        watch.start();
        editor->PreviewTracks();
        watch.stop();
        EXPECT_TRUE(skipped);
        return clock.now() - started;
    };
    const qint64 whole = preview(false);
    EXPECT_GE(whole, 13000);
    const qint64 cut = preview(true);
    // Both runs preview the same tracks and differ only in the click, so the time saved is what
    // End cut from the first part; at least a second of it must be gone.
    EXPECT_LE(cut, whole - 1000) << "the first track's part was cut short";
    EXPECT_GT(editor->Wav->NumSamples, 0);
}

} // namespace
