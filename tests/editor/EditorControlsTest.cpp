// The editor window's control state and status line, the From/To edits, its
// [Editor] settings, page changes, the context menu, the wheel and closing.
#include "EditorFixture.h"

#include "CountingTrackProcessor.h"

#include "editor/core/EditorTrackList.h"

#include "foundation/core/config/KlsCfg.h"
#include "editor/forms/views/WavEditorColors.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/store/KlsUndoManager.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace editortest;

namespace {

// Adds to the editor fixture only a look at the settings file, so a test can tell a setting the
// editor has really written from one it merely holds.
class EditorControls : public EditorTest {
protected:
    // Each call opens the file anew, so it sees what was written up to now. A missing key reads as
    // "-", which no setting tested here has as its value, so an unwritten key fails the
    // comparison.
    QString ini(const QString &Key)
    {
        TIniFile file(CfgIniFileName());
        return file.ReadString(QStringLiteral("Editor"), Key, QStringLiteral("-"));
    }
};

// Goes through the edits' text as a user would: time text becomes frames at 44.1 per millisecond,
// unreadable text leaves the selection alone, and a reversed range raises RangeError until a valid
// From replaces it.
TEST_F(EditorControls, TypedRangesSelectAndWrongOnesSayWhy)
{
    // At 44.1 kHz 3000000 frames last about 68 s, so both 1:05.250 and 1:06.000 lie inside the
    // document.
    TWavEditor &e = open(3000000);
    e.edFrom->setText(QStringLiteral("1:05.250"));
    int32_t start, stop;
    // 65250 ms x 44.1 = 2877525. With From typed and To still to come, the cursor already stands
    // at that frame.
    EXPECT_EQ(e.GetPosition(), 2877525);
    e.edTo->setText(QStringLiteral("1:06.000"));
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 2877525);
    EXPECT_EQ(stop, 2910600); // round(44.1 x 66000)
    EXPECT_TRUE(e.BtnCut->isEnabled());

    // Letters change nothing.
    e.edFrom->setText(QStringLiteral("abc"));
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 2877525);

    // In samples a From above the To is no range.
    e.MnuAxisSample->trigger();
    EXPECT_EQ(e.edFrom->text(), QStringLiteral("2877525"));
    // 2950000 is above the To of 2910600 but still inside the document, so it is the order of the
    // two that makes the range invalid, not the length.
    e.edFrom->setText(QStringLiteral("2950000"));
    EXPECT_TRUE(e.RangeError);
    EXPECT_EQ(e.StatusBar->text(), QStringLiteral("Invalid range"));
    for (TVclxButton *b : {e.BtnCut, e.BtnCopy, e.BtnDelete})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // The To was never touched, so 100 to 2910600 is a range again. The error must clear by
    // itself, and the status line must return to its levels.
    e.edFrom->setText(QStringLiteral("100"));
    EXPECT_FALSE(e.RangeError);
    EXPECT_TRUE(e.BtnCut->isEnabled());
    EXPECT_TRUE(e.StatusBar->text().startsWith(QStringLiteral("Total")));
}

TEST_F(EditorControls, ASelectionToTheLastSampleIsARangeInEitherUnit)
{
    // Shown in milliseconds and read back, its end would lie past the
    // document's end.
    struct Case {
        // At 44100 frames the last sample, 44099, is 999.98 ms; rounded to 1000 ms it reads back
        // as 44100, one past the end. At 1000 frames, 999 is 22.65 ms, and 23 ms reads back as
        // 1014. At 123457 frames the rounding goes down instead, from 2799.46 to 2799 ms.
        int frames;
        bool timeMode;
    } cases[] = {{44100, true}, {44100, false}, {1000, true}, {123457, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << (c.timeMode ? " time" : " samples"));
        // The unit has to be in the file before the editor opens, as the editor takes its settings
        // from there.
        setIni(c.timeMode ? "[Editor]\nTimeMode=1\n" : "[Editor]\nTimeMode=0\n");
        TWavEditor &e = open(c.frames);
        e.EditSelectAll();
        EXPECT_FALSE(e.RangeError);
        EXPECT_TRUE(e.BtnCut->isEnabled());
        EXPECT_TRUE(e.BtnDelete->isEnabled());
        // Each case needs an editor of its own, since the next one starts from another length and
        // other settings.
        closeDocument();
    }
}

// Checks the two levels apart from each other: the whole must show the louder half, the selection
// only the quieter one. Both are then shown again in decibels.
TEST_F(EditorControls, TheStatusLineShowsLevelsOfTheWholeAndTheSelection)
{
    // A mono document: 0.5 in its first half, 0.25 in its second.
    TWavEditor &e = open(20000, false);
    std::vector<TStereoFrame> frames(20000);
    for (int i = 0; i < 20000; ++i) {
        // The sign alternates from sample to sample, so the signal swings evenly around zero while
        // its peak stays exactly 0.5 or 0.25.
        const float v = (i < 10000 ? 0.5f : 0.25f) * (i % 2 ? 1.0f : -1.0f);
        frames[size_t(i)] = {v, v};
    }
    fill(frames);
    // The levels of the whole come from the peaks, which the idle steps build.
    wav.Tmp->Flush();
    // Does the idle work at once instead of waiting for it. ProcessPeaks returns true when nothing
    // is left to build; until then the total would not cover the whole document.
    while (!e.ProcessPeaks()) {
    }
    // Both ends belong to the selection: 15999 - 12000 + 1 = 4000 samples, all of them in the 0.25
    // half.
    e.SetSelection(12000, 15999);
    e.ShowStatus();
    EXPECT_EQ(e.StatusBar->text(), QStringLiteral("Total=50.0% N=20000 Samples \u2022 Selection=25.0% N=4000 Samples "
                                                  "\u2022 Zoom 1 :1"));
    // 20 x log10(0.5) = -6.02 and 20 x log10(0.25) = -12.04, hence -6.0dB and -12.0dB. The status
    // line follows the menu without a call to ShowStatus.
    e.MnuAxisDB->trigger();
    EXPECT_EQ(e.StatusBar->text(), QStringLiteral("Total=-6.0dB N=20000 Samples \u2022 Selection=-12.0dB N=4000 Samples "
                                                  "\u2022 Zoom 1 :1"));
    EXPECT_EQ(ini(QStringLiteral("VolumeMode")), QStringLiteral("1"));
    // Other pages say nothing of the wave.
    e.pgc->setCurrentWidget(e.TabExtra);
    EXPECT_EQ(e.StatusBar->text(), QString());
}

// Either flag alone must bring the asterisk, changed audio or changed tags, and it goes only when
// both are clear. The timer's handler is called directly so that the test need not wait for a
// tick.
TEST_F(EditorControls, TheCaptionMarksAModifiedDocument)
{
    TWavEditor &e = open(1000);
    EXPECT_EQ(e.windowTitle(), wav.FileName);
    wav.Modified = true;
    e.ChkTimerTimer();
    EXPECT_EQ(e.windowTitle(), wav.FileName + QLatin1Char('*'));
    wav.Modified = false;
    wav.TagsModified = true;
    e.ChkTimerTimer();
    EXPECT_EQ(e.windowTitle(), wav.FileName + QLatin1Char('*'));
    wav.TagsModified = false;
    e.ChkTimerTimer();
    EXPECT_EQ(e.windowTitle(), wav.FileName);
}

TEST_F(EditorControls, TrackModeCaptionsTheWindowAsTheTrackProcessor)
{
    TWavEditor &e = open(1000);
    QTest::mouseClick(e.BtnTrackMode, Qt::LeftButton);
    settle();
    ASSERT_TRUE(e.TrackMode);
    e.UpdateCaption();
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Track processor")); // no track processor, so no caption of its own
    // Leaving track mode must give the window its document caption back without another
    // UpdateCaption from here.
    e.MnuTrkProCloseClick();
    settle();
    ASSERT_FALSE(e.TrackMode);
    EXPECT_EQ(e.windowTitle(), wav.FileName);
}

TEST_F(EditorControls, TheTrackPageIsLeftOnlyOnceTheTrackProcessorShowsItsTracks)
{
    TWavEditor &e = open(1000);
    // The processor starts with TrackPageActive false, which stands for its welcome page.
    CountingTrackProcessor *processor = EnterTrackMode(e);
    ASSERT_NE(processor, nullptr);
    ASSERT_EQ(e.pgc->currentWidget(), e.TabTrkPro);
    ASSERT_TRUE(processor->Window()->isEnabled());

    // The editor turns this change back by itself, so the current page is the track page again as
    // soon as the call returns.
    e.pgc->setCurrentWidget(e.TabEditor);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabTrkPro) << "still on its welcome page";
    processor->TrackPageActive = true;
    e.pgc->setCurrentWidget(e.TabEditor);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    DropTrackProcessor(e);
}

// The scheme travels only through the settings: it is written there, and RefreshColors must read
// it and hand it on to the view and its manager.
TEST_F(EditorControls, ANewColourSchemeReachesTheOtherEditorsViews)
{
    TWavEditor &e = open(1000);
    // Another editor's colour dialog wrote a black scheme.
    TWavEditorColors black = DefaultEditorColors(ecsBlack);
    // A width set apart from the scheme's own, so the check below shows that the written value
    // arrives and not just the scheme's name.
    black.CursorWidth = 3;
    WriteEditorColors(black);
    e.RefreshColors();
    EXPECT_EQ(e.SubEditor->Colors().LeftBkColor, QColor(0, 0, 0));
    EXPECT_EQ(e.SubEditor->Colors().RightFillColor, black.RightFillColor);
    EXPECT_EQ(e.SubEditor->Manager()->CursorFrameSize(), 3);
}

TEST_F(EditorControls, BindingAgainInTrackModeSelectsTheCurrentTrack)
{
    TWavEditor &e = open(100000);
    CountingTrackProcessor *processor = EnterTrackMode(e);
    ASSERT_NE(processor, nullptr);
    // Tracks are numbered from 1, and both ends of a track belong to it.
    e.Tracks->SetCount(2);
    e.Tracks->Set(1, 0, 29999);
    e.Tracks->Set(2, 40000, 69999);
    e.SelectTrack(2);
    // The document changed under the track processor (a recording loaded).
    e.WavChanged();
    // Starts at values no track has, so a call that left them unset could not pass.
    int32_t start = -1, stop = -1;
    ASSERT_TRUE(e.HasSelection());
    e.GetSelectedRange(start, stop);
    EXPECT_EQ(start, 40000);
    EXPECT_EQ(stop, 69999);
    DropTrackProcessor(e);
}

TEST_F(EditorControls, TheFirstShowPicksEachPageControlsStartPage)
{
    TWavEditor &e = open(1000);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    EXPECT_EQ(e.pgcExtra->currentWidget(), e.TabxTrackSplit);
    EXPECT_EQ(e.pgcSpeed->currentWidget(), e.tsFmtSpeed);
    EXPECT_EQ(e.pgcVol->currentWidget(), e.TabVolScale);
}

// Every setting in the file is the opposite of what the test switches to later, so each check
// afterwards proves a change on screen and in the file.
TEST_F(EditorControls, SettingsAreReadOnceAndWrittenWhenChanged)
{
    setIni("[Editor]\nTimeMode=0\nControlBarAlignTop=0\nTabAlign=1\n");
    TWavEditor &e = open(50000);
    EXPECT_TRUE(e.MnuAxisSample->isChecked());
    EXPECT_EQ(e.pgc->tabPosition(), QTabWidget::South);
    // The tool bar is one item of the page's layout: last place means the bottom, index 0 the top.
    EXPECT_EQ(e.TabEditor->layout()->indexOf(e.EditControlPanel), e.TabEditor->layout()->count() - 1)
        << "the tool bar at the bottom";
    e.SetSelection(100, 199);
    EXPECT_EQ(e.edFrom->text(), QStringLiteral("100"));

    // Sample 100 is 100 / 44.1 = 2.27 ms, shown as 00:00.002. The text loses precision here.
    e.MnuAxisTime->trigger();
    EXPECT_EQ(e.edFrom->text(), QStringLiteral("00:00.002"));
    EXPECT_EQ(ini(QStringLiteral("TimeMode")), QStringLiteral("1"));
    e.BtnAlign->Click();
    EXPECT_EQ(e.TabEditor->layout()->indexOf(e.EditControlPanel), 0);
    EXPECT_EQ(ini(QStringLiteral("ControlBarAlignTop")), QStringLiteral("1"));
    e.MnuTabAlignTop->trigger();
    EXPECT_EQ(e.pgc->tabPosition(), QTabWidget::North);
    EXPECT_EQ(ini(QStringLiteral("TabAlign")), QStringLiteral("0"));
}

// A page change during playback is undone, and the same change goes through once playback has
// stopped.
TEST_F(EditorControls, PagesStayWhileTheDocumentPlays)
{
    TWavEditor &e = open(1000);
    e.SetPlaying(true);
    e.pgc->setCurrentWidget(e.TabExtra);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    e.SetPlaying(false);
    e.pgc->setCurrentWidget(e.TabExtra);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabExtra);
    // The track page shows only in track mode.
    for (QWidget *page : {e.TabTrkPro})
        EXPECT_FALSE(e.pgc->isTabVisible(e.pgc->indexOf(page))) << page->objectName().toStdString();
    for (QWidget *page : {e.TabWizard, e.TabExtra, e.TabFilter, e.TabVolCtrl, e.TabFmtCvt, e.TabFmtSpeed})
        EXPECT_TRUE(e.pgc->isTabVisible(e.pgc->indexOf(page))) << page->objectName().toStdString();
}

// The view selects only on the editor page; the filter page is left again
// without a selection (the wizard page is not: it selects everything
// itself); the speed page takes the quality chosen meanwhile.
TEST_F(EditorControls, PagesFollowTheSelectionAndTheSettings)
{
    TWavEditor &e = open(100000);
    EXPECT_TRUE(e.SubEditor->SelectEnabled);
    e.pgc->setCurrentWidget(e.TabExtra);
    ASSERT_EQ(e.pgc->currentWidget(), e.TabExtra);
    EXPECT_FALSE(e.SubEditor->SelectEnabled);
    e.pgc->setCurrentWidget(e.TabEditor);
    EXPECT_TRUE(e.SubEditor->SelectEnabled);
    // Nothing is selected yet, so the filter page gives way to the editor page. The events have to
    // run before the result is looked at.
    e.pgc->setCurrentWidget(e.TabFilter);
    settle();
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    e.pgc->setCurrentWidget(e.TabWizard);
    settle();
    EXPECT_EQ(e.pgc->currentWidget(), e.TabWizard);
    e.pgc->setCurrentWidget(e.TabEditor);
    // With a selection the same page change holds, which shows that the missing selection was the
    // reason before.
    e.SetSelection(1000, 2999);
    e.pgc->setCurrentWidget(e.TabFilter);
    settle();
    EXPECT_EQ(e.pgc->currentWidget(), e.TabFilter);
    e.pgc->setCurrentWidget(e.TabEditor);
    // Changed after the editor was opened but before the page is entered, so the combo box must
    // take its value on entry.
    cfg.TransposerQuality = 2;
    e.pgc->setCurrentWidget(e.TabFmtSpeed);
    settle();
    EXPECT_EQ(e.FmtCbxTransposerQuality->currentIndex(), 2);
}

// The menu follows the selection and the clipboard: with neither it does not open, and with a
// selection alone it offers Cut but not Paste.
TEST_F(EditorControls, TheContextMenuOffersWhatTheButtonsOffer)
{
    TWavEditor &e = open(1000);
    e.ViewRightClick(e.EditPanel, 10, 10);
    EXPECT_FALSE(e.CopyCutPastePopupMenu->isVisible()) << "nothing to cut, copy or paste";
    e.SetSelection(100, 199);
    e.ViewRightClick(e.EditPanel, 10, 10);
    EXPECT_TRUE(e.CopyCutPastePopupMenu->isVisible());
    EXPECT_TRUE(e.PopMnuCut->isEnabled());
    EXPECT_FALSE(e.PopMnuPaste->isEnabled());
    // An open popup would otherwise outlast the test's last check.
    e.CopyCutPastePopupMenu->hide();
}

TEST_F(EditorControls, TheWheelScrollsAndWithCtrlZooms)
{
    TWavEditor &e = open(100000);
    const QString whole = e.StatusBar->text();
    // The argument is packed as in a wheel message, turn in the high word and keys in the low one.
    // -120 is 0xFF88 in 16 bits, so the value is 0xFF880008; without the step through uint16_t the
    // sign would fill the upper bits as well.
    e.HandleMouseWheel((qint64(uint16_t(int16_t(-120))) << 16) | 8); // towards the user, Ctrl
    e.ShowStatus();
    EXPECT_NE(e.StatusBar->text(), whole) << "zoomed in";
    // The view's stop is the last frame shown, so the count needs the + 1.
    EXPECT_LT(e.SubEditor->GetViewStop() - e.SubEditor->GetViewStart() + 1, 100000) << "the waveform shows less";
    EXPECT_GT(e.SubEditor->GetZoomFactor(), 1.0);
    e.HandleMouseWheel((qint64(uint16_t(int16_t(120))) << 16) | 8);
    e.ShowStatus();
    EXPECT_EQ(e.StatusBar->text(), whole) << "zoomed out again";
}

// Each row is one set of answers from the owner and what must come of it. The window stays when a
// filter runs, when the owner cancels, or when changes are to be kept and saving them fails.
TEST_F(EditorControls, ClosingAsksTheOwnerAndKeepsWhatItMust)
{
    struct Case {
        const char *name;
        bool filterRunning;
        bool cancel, keepModified, saved;
        bool closes;
    } cases[] = {
        {"a filter at work keeps the window without a question", true, false, true, true, false},
        {"the owner cancels", false, true, false, false, false},
        {"No to saving: closes and forgets the changes", false, false, false, false, true},
        {"Yes and the save fails", false, false, true, false, false},
        {"Yes and the save works", false, false, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWavEditor &e = open(1000);
        wav.Modified = true;
        int asked = 0, saves = 0;
        // The owner answers through the two references. KeepModified leads on to the save question
        // below; without it the changes are dropped.
        e.OnCloseQueryDocument = [&](QObject *, bool &Cancel, bool &KeepModified) {
            ++asked;
            Cancel = c.cancel;
            KeepModified = c.keepModified;
        };
        e.OnSaveOnClose = [&](QObject *, bool &Saved) {
            ++saves;
            Saved = c.saved;
            if (Saved)
                wav.Modified = false;
        };
        // A running follow timer is what the editor takes for a filter at work.
        if (c.filterRunning)
            e.TmrFollowFilter->start();
        const bool closed = e.close();
        // Lets the closed window be deleted. From here on e may refer to a window that is gone, so
        // it is used again only in the cases that stay open.
        settle();
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(asked, c.filterRunning ? 0 : 1);
        EXPECT_EQ(editor.isNull(), c.closes);
        EXPECT_EQ(closes, c.closes ? 1 : 0);
        // A window that refused to close is still there and has to be removed by hand, with the
        // timer stopped first, before the next case opens its own.
        if (!c.closes) {
            e.TmrFollowFilter->stop();
            delete editor.data();
        }
        // Applies only to the third case: the document must be unmodified although nothing was
        // saved.
        if (!c.keepModified && !c.cancel) {
            EXPECT_FALSE(wav.Modified);
        }
        // The cases share the fixture's document, clipboard and close counter, so all three go
        // back to their initial state here.
        wav = TWav{};
        delete clip;
        clip = nullptr;
        closes = 0;
    }
}

TEST_F(EditorControls, AnEmptyDocumentOffersNoRangeTools)
{
    TWavEditor &e = open(0);
    for (TVclxButton *b : {e.BtnCut, e.BtnCopy, e.BtnDelete, e.BtnSelectAll, e.BtnScan, e.BtnDCOffset, e.BtnPaste})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // A stereo document shows a level for each channel, and with no samples at all both must come
    // out as 0.0%.
    EXPECT_TRUE(e.StatusBar->text().startsWith(QStringLiteral("Total L=0.0% R=0.0% N=0 Samples")));
}

} // namespace

namespace {

TEST_F(EditorControls, TheWaveformShowsTheSelectionAndTheMouseSelects)
{
    TWavEditor &e = open(100000);
    TWavSubEditor &view = *e.SubEditor;
    // The view gets going only once events run, so the test waits for it, at most 5 s, before
    // using the panes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Started(); }, 5000));
    EXPECT_EQ(view.NumSamples(), 100000);
    EXPECT_TRUE(view.isVisible());

    e.SetSelection(1000, 2999);
    EXPECT_EQ(view.GetSelStart(), 1000);
    EXPECT_EQ(view.GetSelStop(), 2999);

    // A drag over the left pane from a quarter to a half of its width
    // selects that part of the document, in the editor and its edits.
    const int w = view.LPaintBox->width();
    QTest::mousePress(view.LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(w / 4, 20));
    // Small steps, as a real drag would send them. They may end up to 4 px short of the middle, so
    // the release gives the exact end point.
    for (int x = w / 4; x <= w / 2; x += 5)
        QTest::mouseMove(view.LPaintBox, QPoint(x, 20));
    QTest::mouseRelease(view.LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(w / 2, 20));
    settle();
    int32_t start = -1, stop = -1;
    e.GetSelectedRange(start, stop);
    const double framesPerPixel = 100000.0 / w;
    // A pixel stands for many frames, so the ends are only compared to within two pixels. At a
    // width of 1000 px that is 200 frames either way.
    EXPECT_NEAR(start, 25000, 2 * framesPerPixel);
    EXPECT_NEAR(stop, 50000, 2 * framesPerPixel);
    EXPECT_EQ(start, view.GetSelStart());
    EXPECT_EQ(stop, view.GetSelStop());
    EXPECT_TRUE(e.BtnCut->isEnabled());

    // A cut shortens what the view shows.
    e.EditCut();
    EXPECT_EQ(view.NumSamples(), wav.NumSamples);
    // The range was read before the cut and includes both ends: 25000 to 50000 would take out
    // 25001 frames and leave 74999.
    EXPECT_EQ(wav.NumSamples, 100000 - (stop - start + 1));
}

TEST_F(EditorControls, TheWaveformsClicksAndButtonsReachTheEditorAndItsOwner)
{
    TWavEditor &e = open(100000);
    TWavSubEditor &view = *e.SubEditor;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Started(); }, 5000));
    std::vector<std::pair<int, bool>> channels;
    e.OnChannelSelect = [&](QObject *, int Channel, bool On) { channels.emplace_back(Channel, On); };
    int selectionChanges = 0;
    e.OnSelectionChange = [&](QObject *) { ++selectionChanges; };
    const int w = view.LPaintBox->width();
    const double framesPerPixel = 100000.0 / w;

    // A click puts the cursor there and the owner learns it.
    QTest::mouseClick(view.LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(w / 2, 20));
    // The owner's list of positions fills through the event loop, not within the click itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !positions.empty(); }, 5000));
    EXPECT_NEAR(positions.back(), 50000, 2 * framesPerPixel);
    EXPECT_EQ(positions.back(), e.GetPosition());
    // At least one: how many notices a single click causes is left open.
    EXPECT_GE(selectionChanges, 1);

    // A double click selects everything.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(view.LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(w / 4, 20));
    settle();
    int32_t start = -1, stop = -1;
    e.GetSelectedRange(start, stop);
    EXPECT_TRUE(e.HasSelection());
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 99999);

    // The right channel's select button leaves that channel out of the tools.
    QTest::mouseClick(view.BtnRSelect, Qt::LeftButton);
    EXPECT_FALSE(e.IsChannelSelected(1));
    EXPECT_TRUE(e.IsChannelSelected(0));
    ASSERT_FALSE(channels.empty());
    EXPECT_EQ(channels.back(), std::make_pair(1, false));
    QTest::mouseClick(view.BtnRSelect, Qt::LeftButton);
    EXPECT_TRUE(e.IsChannelSelected(1));
    EXPECT_EQ(channels.back(), std::make_pair(1, true));

    // The mark buttons move a selection end to the cursor.
    struct Case {
        // The cursor is placed first, then the button is pressed; Start and Stop are the selection
        // expected afterwards, -1 for none.
        int32_t Cursor;
        TVclxButton *Button;
        int32_t Start, Stop;
    };
    // The double click above left everything selected, and the first row needs to start from no
    // selection.
    e.EditSelectNone();
    // Each row builds on the one before, so their order matters. A start mark without a stop, or
    // past it, runs to the last sample: 30000 to 99999, and 70000 to 99999 after the stop at
    // 60000. A stop mark before the start, 10000 against 70000, clears the selection.
    for (const Case &c : {Case{30000, view.BtnMarkStart, 30000, 99999}, Case{60000, view.BtnMarkStop, 30000, 60000},
                          Case{40000, view.BtnMarkStart, 40000, 60000}, Case{70000, view.BtnMarkStart, 70000, 99999},
                          Case{10000, view.BtnMarkStop, -1, -1}}) {
        e.SetPosition(c.Cursor);
        QTest::mouseClick(c.Button, Qt::LeftButton);
        EXPECT_EQ(view.GetSelStart(), c.Start) << c.Cursor;
        EXPECT_EQ(view.GetSelStop(), c.Stop) << c.Cursor;
    }
}

TEST_F(EditorControls, WhilePlayingTheWaveformFollowsTheCursor)
{
    TWavEditor &e = open(100000);
    TWavSubEditor &view = *e.SubEditor;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Started(); }, 5000));
    // Zoomed in twice so that the view holds less than half the document; showing all of it, the
    // view would contain the cursor without following.
    view.ZoomIn();
    view.ZoomIn();
    const int32_t span = view.GetViewStop() - view.GetViewStart();
    ASSERT_LT(span, 50000);
    e.SetPlaying(true);
    // The cursor runs through the document as playback moves it.
    for (int32_t frame = 0; frame < 100000; frame += span / 4) {
        e.SetPosition(frame);
        ASSERT_LE(view.GetViewStart(), frame) << frame;
        ASSERT_GE(view.GetViewStop(), frame) << frame;
        EXPECT_EQ(view.GetViewStop() - view.GetViewStart(), span) << "the zoom stays";
    }
    e.SetPlaying(false);
}

// The edit buttons have a designed width of 52 px; a caption longer than
// that in the program's language ("Kopieren", "Einfügen") must still show
// whole.
TEST_F(EditorControls, EditButtonCaptionsFitInEveryLanguage)
{
    // The language is a setting of the whole program, so it is put back at the end. The checks in
    // between are EXPECTs, which let the test run on to that line after a failure.
    const int language = GetProgramLanguage();
    for (const int shown : {0, 1}) {
        // Set before the editor opens, so that the window is built with captions in this language.
        SetProgramLanguage(shown);
        TWavEditor &e = open(44100);
        settle();
        for (TVclxButton *b : {e.BtnUndo, e.BtnRedo, e.BtnCut, e.BtnCopy, e.BtnPaste, e.BtnDelete, e.BtnSelectAll}) {
            QString caption = b->Caption();
            // The ampersand only marks the shortcut letter and is not drawn as a character, so it
            // must not count towards the width.
            caption.remove(QLatin1Char('&'));
            EXPECT_FALSE(caption.startsWith(QLatin1Char('#')) || caption.startsWith(QStringLiteral("?(")))
                << "untranslated " << caption.toStdString();
            // 8 px are kept for the button's edges: at the designed 52 px a caption may take 44
            // px, and for a wider one the button has to grow.
            EXPECT_LE(b->fontMetrics().horizontalAdvance(caption) + 8, b->width())
                << "language " << shown << ": " << caption.toStdString() << " in " << b->width() << " px";
        }
        closeDocument();
    }
    SetProgramLanguage(language);
}

} // namespace
