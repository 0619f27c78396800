#include "editor/forms/views/WavSubEditor.h"

#include "SubEditorFixture.h"
#include "editor/forms/views/WavEditorColorSetup.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

using namespace signalstore;

namespace {

// Ten seconds of a square on the left and a sine of 0.5 on the right, in a
// view of 1000 x 400 pixels (channel panes 936 pixels wide).
class WavSubEditor : public SubEditorTest {
protected:
    static constexpr int Frames = 441000;

    void SetUp() override
    {
        Open(Frames, [](int64_t i) { return TStereoFrame{Square(i, 1000), Sine(i, 441, 0.5)}; });
        Start();
        Sub->OnPositionChanged = [this](QObject *) { ++PositionChanges; };
        Sub->OnSelectionChanged = [this](QObject *) { ++SelectionChanges; };
    }

    // Lets the needle delay pass and the posted cursor move arrive. On a busy
    // machine the timer may fire late: wait for it rather than a fixed time.
    void WaitNeedle()
    {
        QTest::qWait(TWavSubEditor::NeedleDelay + 80);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Sub->SetNeedleTimer->isActive(); }, 10000));
        viewtest::Pump();
    }

    void DoubleClick(int X)
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(X, 20), Sub->LPaintBox->mapToGlobal(QPointF(X, 20)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Sub->LPaintBox, &event);
        QTest::mouseRelease(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(X, 20));
    }

    int PositionChanges = 0;
    int SelectionChanges = 0;
};

TEST_F(WavSubEditor, AClickClearsTheSelectionAndMovesTheCursorAfterTheDelay)
{
    Sub->SetSelection(1000, 50000);
    Click(468);
    EXPECT_EQ(Sub->GetSelStart(), -1);
    EXPECT_EQ(SelectionChanges, 1);
    EXPECT_EQ(Sub->Position(), 0); // not yet
    WaitNeedle();
    EXPECT_EQ(Sub->Position(), FrameAt(468));
    EXPECT_EQ(Sub->Manager()->Position(), FrameAt(468));
    EXPECT_EQ(PositionChanges, 1);
}

TEST_F(WavSubEditor, ADoubleClickWithinTheDelayLeavesTheCursor)
{
    int doubleClicks = 0;
    Sub->OnDoubleClick = [&](QObject *) { ++doubleClicks; };
    Sub->SetPosition(1234);
    Click(300);
    DoubleClick(300);
    WaitNeedle();
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(Sub->Position(), 1234);
    EXPECT_EQ(PositionChanges, 0);
    // The next click counts again.
    Click(600);
    WaitNeedle();
    EXPECT_EQ(Sub->Position(), FrameAt(600));

    // Without double clicks the cursor moves at once (one posted message).
    Sub->AllowDoubleClick = false;
    Click(100);
    viewtest::Pump();
    EXPECT_EQ(Sub->Position(), FrameAt(100));
    DoubleClick(200); // taken as a press and a release: a click
    viewtest::Pump();
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(Sub->Position(), FrameAt(200));
}

TEST_F(WavSubEditor, DraggingSelectsTheSameEitherWay)
{
    struct Case {
        int from, to;
    } cases[] = {{100, 400}, {400, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        Drag(c.from, c.to);
        EXPECT_EQ(Sub->GetSelStart(), FrameAt(100));
        EXPECT_EQ(Sub->GetSelStop(), FrameAt(400) - 1); // up to the frame before the larger
        WaitNeedle();
        EXPECT_EQ(Sub->Position(), FrameAt(100));
    }
    EXPECT_EQ(SelectionChanges, 2);
    // A drag of one pixel is a click.
    Drag(300, 301);
    EXPECT_EQ(Sub->GetSelStart(), -1);
    WaitNeedle();
    EXPECT_EQ(Sub->Position(), FrameAt(301));
}

TEST_F(WavSubEditor, ClickedPositionsSnapToTheTimeGrid)
{
    Sub->TimeGrid = 75; // CD frames: 588 frames at 44.1 kHz
    Sub->AllowDoubleClick = false;
    for (int x : {1, 17, 333, 700, 935}) {
        Click(x);
        viewtest::Pump();
        EXPECT_EQ(Sub->Position() % 588, 0) << x;
        EXPECT_LE(std::abs(Sub->Position() - FrameAt(x)), 588) << x;
    }
}

TEST_F(WavSubEditor, TheStartEdgeStopsOneFrameBeforeTheStop)
{
    Sub->SetSelection(FrameAt(200), FrameAt(500));
    // Hovering over the start edge takes it: the split cursor and the hint.
    QTest::mouseMove(Sub->LPaintBox, QPoint(200, 30));
    EXPECT_EQ(Sub->LPaintBox->cursor().shape(), Qt::SplitHCursor);
    ASSERT_NE(Sub->EdgeHint(), nullptr);
    EXPECT_TRUE(Sub->EdgeHint()->isVisible());
    QTest::mousePress(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
    for (int x = 210; x <= 800; x += 30)
        QTest::mouseMove(Sub->LPaintBox, QPoint(x, 30));
    QTest::mouseRelease(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(800, 30));
    EXPECT_EQ(Sub->GetSelStop(), FrameAt(500));
    EXPECT_EQ(Sub->GetSelStart(), FrameAt(500) - 1);
    WaitNeedle();
    EXPECT_EQ(Sub->Position(), 0); // an edge drag leaves the cursor
    // Away from both edges: the hand and no hint.
    QTest::mouseMove(Sub->LPaintBox, QPoint(50, 30));
    EXPECT_EQ(Sub->LPaintBox->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Sub->EdgeHint(), nullptr);

    // The stop edge, dragged left past the start, stops one frame after it.
    Sub->SetSelection(FrameAt(200), FrameAt(500));
    QTest::mouseMove(Sub->LPaintBox, QPoint(500, 30));
    QTest::mousePress(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(500, 30));
    QTest::mouseMove(Sub->LPaintBox, QPoint(300, 30));
    EXPECT_EQ(Sub->GetSelStop(), FrameAt(300) - 1);
    QTest::mouseMove(Sub->LPaintBox, QPoint(20, 30));
    QTest::mouseRelease(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    EXPECT_EQ(Sub->GetSelStart(), FrameAt(200));
    EXPECT_EQ(Sub->GetSelStop(), FrameAt(200) + 1);
}

TEST_F(WavSubEditor, ShiftCtrlAndRightClicks)
{
    QString calls;
    Sub->OnShiftClick = [&](QObject *box, int x, int) {
        calls += QStringLiteral("shift %1 %2;").arg(box == Sub->LPaintBox).arg(x);
    };
    Sub->OnCtrlClick = [&](QObject *, int x, int) { calls += QStringLiteral("ctrl %1;").arg(x); };
    Sub->OnRightClick = [&](QObject *box, int x, int y) {
        calls += QStringLiteral("right %1 %2 %3;").arg(box == Sub->RPaintBox).arg(x).arg(y);
    };
    Click(250, Qt::ShiftModifier);
    EXPECT_EQ(PositionChanges, 1); // at once, at the press
    EXPECT_EQ(Sub->Position(), FrameAt(250));
    Click(260, Qt::ControlModifier | Qt::ShiftModifier);
    Click(270, Qt::ControlModifier);
    QTest::mouseClick(Sub->RPaintBox, Qt::RightButton, Qt::NoModifier, QPoint(40, 7));
    EXPECT_EQ(calls, QStringLiteral("shift 1 250;shift 1 260;ctrl 270;right 1 40 7;"));
}

TEST_F(WavSubEditor, SelectionsAndZoomsStayInsideTheDocument)
{
    Sub->SetSelection(100, Frames + 50);
    EXPECT_EQ(Sub->GetSelStart(), 100);
    EXPECT_EQ(Sub->GetSelStop(), Frames - 1);
    // Kept as given: past the end, or ending before it starts, it is empty.
    Sub->SetSelection(Frames + 5, Frames + 10);
    EXPECT_EQ(Sub->GetSelStart(), Frames + 5);
    EXPECT_EQ(Sub->GetSelStop(), Frames - 1);
    Sub->SetSelection(2000, 1999);
    EXPECT_EQ(Sub->GetSelStart(), 2000);
    EXPECT_EQ(Sub->GetSelStop(), 1999);
    Sub->SetSelection(-5, 300);
    EXPECT_EQ(Sub->GetSelStart(), -1);
    EXPECT_EQ(Sub->GetSelStop(), -1);
    Sub->SetSelStop(Frames); // not a frame of the document
    EXPECT_EQ(Sub->GetSelStop(), -1);

    // A range of one frame, or past the end, goes to the manager, which
    // zooms in as far as it goes there.
    Sub->SetZoomLevel(20);
    for (auto range : {std::pair{5000, 5000}, std::pair{Frames + 10, Frames + 20}}) {
        Sub->SetZoomLevel(20);
        Sub->ZoomToRange(range.first, range.second);
        const int32_t at = std::min(range.first, Frames - 2);
        EXPECT_GT(Sub->GetZoom(), 20) << range.first;
        EXPECT_LE(Sub->GetViewStart(), at);
        EXPECT_GE(Sub->GetViewStop(), at);
    }
    // An empty selection zooms nowhere.
    Sub->SetZoomLevel(20);
    Sub->SetSelection(3000, 3000);
    Sub->ZoomToSelection();
    EXPECT_EQ(Sub->GetZoom(), 20);
    // A real range: the view shows it.
    Sub->ZoomToRange(100000, 140000);
    EXPECT_EQ(Sub->GetZoom(), 62); // a factor of 11: 40,091 frames
    EXPECT_LE(Sub->GetViewStart(), 100000);
    EXPECT_GE(Sub->GetViewStop(), 140000);
    EXPECT_EQ(Sub->ZoomTrackBar->Pos(), Sub->GetZoom());
}

TEST_F(WavSubEditor, ZoomBarStepsAndTheTimeBar)
{
    Sub->SetZoomLevel(355);
    Sub->ZoomIn();
    EXPECT_EQ(Sub->GetZoom(), 360);
    Sub->SetZoomLevel(5);
    Sub->ZoomOut();
    EXPECT_EQ(Sub->GetZoom(), 0);
    EXPECT_EQ(Sub->GetViewStart(), 0);
    EXPECT_EQ(Sub->GetViewStop(), Frames - 1);

    Sub->SetZoomLevel(60); // a tenth: 44,100 frames
    const int32_t w = Sub->GetViewStop() - Sub->GetViewStart();
    // The user moves the time bar to its end and to its middle.
    Sub->TimeTrackBar->SetPos(1000);
    EXPECT_EQ(Sub->GetViewStop(), Frames - 1);
    Sub->TimeTrackBar->SetPos(500);
    EXPECT_EQ(Sub->GetViewStart(), std::lrint((Frames - w - 1) * 0.5));
    EXPECT_EQ(Sub->GetViewStop() - Sub->GetViewStart(), w);
    // Scrolling is held at both ends; the bar follows.
    Sub->ScrollBy(-10000000);
    EXPECT_EQ(Sub->GetViewStart(), 0);
    EXPECT_EQ(Sub->TimeTrackBar->Pos(), 0);
    Sub->ScrollBy(10000000);
    EXPECT_EQ(Sub->GetViewStop(), Frames - 1);
    EXPECT_EQ(Sub->TimeTrackBar->Pos(), 1000);
    // The zoom bar moved by the user zooms.
    Sub->ZoomTrackBar->SetPos(120);
    EXPECT_EQ(Sub->GetZoom(), 120);
}

TEST_F(WavSubEditor, DraggingTheTimePaneMovesTheView)
{
    QTest::mousePress(Sub->TimePaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
    QTest::mouseMove(Sub->TimePaintBox, QPoint(400, 5));
    QTest::mouseRelease(Sub->TimePaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(400, 5));
    EXPECT_EQ(Sub->GetViewStart(), 0); // the whole wave: nothing moves

    Sub->SetZoomLevel(60);
    Sub->ScrollBy(100000);
    const int32_t start = Sub->GetViewStart(), stop = Sub->GetViewStop();
    QTest::mousePress(Sub->TimePaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(500, 5));
    QTest::mouseMove(Sub->TimePaintBox, QPoint(400, 5));
    const int32_t moved = FrameAt(500) - FrameAt(400);
    QTest::mouseRelease(Sub->TimePaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(400, 5));
    EXPECT_EQ(Sub->GetViewStart(), start + moved);
    EXPECT_EQ(Sub->GetViewStop(), stop + moved);
}

TEST_F(WavSubEditor, AutoScrollAtTheRightEdgeExtendsTheSelection)
{
    Sub->SetZoomLevel(60);
    const int32_t start = Sub->GetViewStart(), stop = Sub->GetViewStop();
    QTest::mousePress(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    QTest::mouseMove(Sub->LPaintBox, QPoint(600, 30));
    QTest::mouseMove(Sub->LPaintBox, QPoint(933, 30));
    EXPECT_TRUE(Sub->AutoScrollTimer->isActive());
    Sub->AutoScrollTimerTimer();
    const int32_t step = (stop - start) / 50;
    EXPECT_EQ(Sub->GetViewStop(), stop + step);
    EXPECT_EQ(Sub->GetViewStart(), start + step);
    EXPECT_EQ(Sub->GetSelStop(), FrameAt(935) - 1);
    QTest::mouseRelease(Sub->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(933, 30));
    EXPECT_FALSE(Sub->AutoScrollTimer->isActive());
}

TEST_F(WavSubEditor, PositionModeFollowsPlayingAndTheSelection)
{
    EXPECT_EQ(Sub->Manager()->PositionMode(), pomNone);
    Sub->SetPlaying(true);
    EXPECT_EQ(Sub->Manager()->PositionMode(), pomStep); // no selection
    Sub->SetPlaying(false);
    Sub->SetSelection(1000, 2000);
    Sub->SetPlaying(true);
    EXPECT_EQ(Sub->Manager()->PositionMode(), pomNone); // the selection is in view
    Sub->SetCenterCursor(true);
    EXPECT_TRUE(Sub->BtnCenterCursor->Down());
    EXPECT_EQ(Sub->Manager()->PositionMode(), pomCenter);
    Sub->SetPlaying(false);
    EXPECT_EQ(Sub->Manager()->PositionMode(), pomNone);
}

TEST_F(WavSubEditor, ChannelButtonsAndWhatIsDrawn)
{
    std::vector<std::pair<int, bool>> events;
    Sub->OnChannelSelect = [&](QObject *, int channel, bool down) { events.emplace_back(channel, down); };
    EXPECT_TRUE(Sub->IsChannelSelected(0));
    EXPECT_FALSE(Sub->IsChannelSelected(2));
    Sub->SetChannelSelected(1, false);
    Sub->SetChannelSelected(1, false); // no change, no event
    viewtest::Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(1, false));
    const QImage &right = Sub->RPaintBox->Picture();
    int green = 0;
    for (int y = 0; y < right.height(); ++y)
        for (int x = 0; x < right.width(); x += 7)
            green += right.pixelColor(x, y) == QColor(0, 191, 0);
    EXPECT_EQ(green, 0);
    QTest::mouseClick(Sub->BtnLSelect, Qt::LeftButton);
    EXPECT_FALSE(Sub->IsChannelSelected(0));
    EXPECT_EQ(events.back(), std::make_pair(0, false));
}

// The cursor in the editor's view: both channel panes show its line (the
// pixels inverted) and its shaded band; a move puts back what was under the
// old band, so the panes differ from the picture without a cursor only
// around the new one.
TEST_F(WavSubEditor, TheCursorShowsOnBothChannelsAndMovesWithoutATrace)
{
    TWavPaintBox *boxes[2] = {Sub->LPaintBox, Sub->RPaintBox};
    Sub->SetPosition(Frames / 4);
    viewtest::Pump();
    const int first = Sub->Manager()->CursorX(0);
    ASSERT_GT(first, 20);
    const QImage at[2] = {boxes[0]->Picture(), boxes[1]->Picture()};
    Sub->SetPosition(Frames * 3 / 4);
    viewtest::Pump();
    const int second = Sub->Manager()->CursorX(0);
    ASSERT_GT(second, first + 30);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Sub->Manager()->CursorX(c), second);
        const QImage now = boxes[c]->Picture();
        ASSERT_EQ(now.size(), at[c].size());
        for (int y = 0; y < now.height(); y += 3) {
            // The line is the inverse of what lay under it before the move.
            const QColor under = at[c].pixelColor(second, y), line = now.pixelColor(second, y);
            ASSERT_EQ(line, QColor(255 - under.red(), 255 - under.green(), 255 - under.blue())) << y;
            // Where the old line was, the wave is back as the other side of the view shows it.
            const QColor old = now.pixelColor(first, y), inverse = at[c].pixelColor(first, y);
            ASSERT_EQ(old, QColor(255 - inverse.red(), 255 - inverse.green(), 255 - inverse.blue())) << y;
        }
        // Away from both bands nothing changed.
        for (int x = 0; x < now.width(); x += 5) {
            if (std::abs(x - first) > 10 && std::abs(x - second) > 10) {
                ASSERT_EQ(now.pixelColor(x, now.height() / 3), at[c].pixelColor(x, now.height() / 3)) << x;
            }
        }
    }
}

TEST_F(WavSubEditor, PaintingOneChannelElsewhere)
{
    QImage image(200, 50, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    Sub->PaintWaveTo(0, &image, 200, 50);
    EXPECT_EQ(image.pixelColor(100, 25), QColor(255, 0, 0)); // the square fills the pane
    EXPECT_EQ(Sub->Manager()->PaintData()->Canvas[0], Sub->LPaintBox);
    QImage tiny(5, 50, QImage::Format_RGB32);
    tiny.fill(Qt::magenta);
    Sub->PaintWaveTo(0, &tiny, 5, 50);
    Sub->PaintWaveTo(2, &image, 200, 50);
    EXPECT_EQ(tiny.pixelColor(2, 25), QColor(Qt::magenta));
}

TEST_F(WavSubEditor, PaintingTheRightChannelElsewhereShowsItsLevel)
{
    // The right channel is a sine of half full scale: on a canvas 60 pixels
    // high its wave spans the middle half, and the square of the left
    // channel is not drawn.
    const QRect rightPane = Sub->Manager()->PaintData()->Rect[1];
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    Sub->PaintWaveTo(1, &image, 300, 60);
    const QColor back = image.pixelColor(150, 0);
    ASSERT_NE(back, QColor(Qt::magenta));
    int top = -1, bottom = -1;
    for (int y = 0; y < 60; ++y) {
        bool wave = false;
        for (int x = 0; x < 300; ++x)
            wave = wave || image.pixelColor(x, y) != back;
        if (wave && top < 0)
            top = y;
        if (wave)
            bottom = y;
    }
    EXPECT_NEAR(top, 15, 2);
    EXPECT_NEAR(bottom, 44, 2);
    EXPECT_EQ(Sub->Manager()->PaintData()->Rect[1], rightPane);
    EXPECT_EQ(Sub->Manager()->PaintData()->Canvas[1], Sub->RPaintBox);
    // Less than 6 pixels high, or a channel below 0: nothing drawn.
    QImage flat(300, 5, QImage::Format_RGB32);
    flat.fill(Qt::magenta);
    Sub->PaintWaveTo(1, &flat, 300, 5);
    Sub->PaintWaveTo(-1, &flat, 300, 5);
    Sub->PaintWaveTo(-1, &image, 300, 60);
    EXPECT_EQ(flat.pixelColor(150, 2), QColor(Qt::magenta));
}

TEST_F(WavSubEditor, TrackList)
{
    Sub->SetTrack(3, 1000, 2000);
    EXPECT_EQ(Sub->GetTrackCount(), 3);
    int32_t s, e;
    Sub->GetTrack(1, s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(-1, -1));
    Sub->GetTrack(3, s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(1000, 2000));
    Sub->GetTrack(4, s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 0));
    Sub->ClearTracks();
    EXPECT_EQ(Sub->GetTrackCount(), 0);
}

TEST_F(WavSubEditor, ColoursButtonAppliesKeepsOrRestores)
{
    int changed = 0;
    Sub->OnColorsChanged = [&](QObject *) { ++changed; };
    // Apply a new selection colour, then cancel: the ini's scheme returns.
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<TWavEditorColorSetup *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->SelPanel->SetColor(QColor(1, 2, 3));
        QTest::mouseClick(dlg->BtnApply, Qt::LeftButton);
        QTest::mouseClick(dlg->BtnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(Sub->BtnColors, Qt::LeftButton);
    EXPECT_EQ(Sub->Colors().SelectionColor, QColor(0, 0, 255));
    EXPECT_EQ(changed, 0);
    // OK keeps it and writes it.
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<TWavEditorColorSetup *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->SelPanel->SetColor(QColor(1, 2, 3));
        QTest::mouseClick(dlg->BtnOk, Qt::LeftButton);
    });
    QTest::mouseClick(Sub->BtnColors, Qt::LeftButton);
    EXPECT_EQ(Sub->Colors().SelectionColor, QColor(1, 2, 3));
    EXPECT_EQ(Sub->Manager()->PaintData()->SelectionColor, QColor(1, 2, 3));
    EXPECT_EQ(changed, 1);
    TWavEditorColors stored;
    ReadEditorColors(stored);
    EXPECT_EQ(stored.SelectionColor, QColor(1, 2, 3));
}

TEST_F(WavSubEditor, ControlBarPlaceAndDisplayOnly)
{
    EXPECT_EQ(Sub->ControlPanel->y(), 0);
    QTest::mouseClick(Sub->BtnAlign, Qt::LeftButton);
    EXPECT_EQ(Sub->ControlPanel->geometry().bottom(), Sub->height() - 1);
    EXPECT_FALSE(ReadIniFileBool(CfgIniFileName(), QStringLiteral("Editor"), QStringLiteral("ZoomBarAlignTop"), true));
    // A new view takes the place from the ini.
    TWavSubEditor other;
    other.resize(600, 300);
    other.show();
    EXPECT_GT(other.ControlPanel->y(), 0);

    Sub->BtnMarkStop->setProperty("Tag", 1);
    Sub->SetDisplayOnly(true);
    EXPECT_FALSE(Sub->ControlPanel->isVisible());
    EXPECT_FALSE(Sub->BtnMarkStart->isVisible());
    EXPECT_FALSE(Sub->BtnLSelect->isVisible());
    EXPECT_FALSE(Sub->LChannelPanel->isEnabled());
    Sub->SetDisplayOnly(false);
    EXPECT_TRUE(Sub->ControlPanel->isVisible());
    EXPECT_TRUE(Sub->BtnMarkStart->isVisible());
    EXPECT_FALSE(Sub->BtnMarkStop->isVisible()); // tagged: hidden either way
}

TEST_F(WavSubEditor, NeedleMessages)
{
    Sub->PostSetNeedle(5000);
    viewtest::Pump();
    EXPECT_EQ(Sub->Position(), 5000);
    EXPECT_EQ(PositionChanges, 1);
    // Below 0: the stored cursor goes to the manager again.
    Sub->Manager()->SetPosition(7);
    Sub->PostSetNeedle(-1);
    viewtest::Pump();
    EXPECT_EQ(Sub->Manager()->Position(), 5000);
    EXPECT_EQ(PositionChanges, 1);
    Sub->WMSetNeedle(9, 100); // another message number: nothing
    EXPECT_EQ(Sub->Position(), 5000);
}

TEST_F(WavSubEditor, LevelsOfTheWaveAndTheSelection)
{
    while (!Sub->ProcessPeaks()) {
    }
    QTest::qWait(10);
    EXPECT_FLOAT_EQ(Sub->GetWaveLevel().Left, 1.0f);
    EXPECT_NEAR(Sub->GetSelectionLevel().Right, 0.5, 0.001); // no selection: the wave's
}

TEST_F(WavSubEditor, PeakCacheFileForLongDocuments)
{
    const QString folder = User.Path() + QStringLiteral("peaks/");
    QDir().mkpath(folder);
    const QString source = User.Path() + QStringLiteral("source.wav");
    klstest::writeAll(source, QByteArray(1000, 'x'));
    Sub->SetFileName(source);
    Sub->SetPeakFolder(folder);
    Sub->SetPeakFiles(25);
    // Short documents keep no cache file.
    Sub->StorePeakFile();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("~00~.pk")));

    auto store = MakeStore(1000000, [](int64_t i) { return TStereoFrame{Square(i, 1000), 0}; });
    Sub->SetWav(store.get());
    Sub->SetNumSamples(1000000);
    Sub->StorePeakFile();
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("~00~.pk")));
    Sub->ResetPeaks();
    ASSERT_TRUE(Sub->LoadPeakFile());
    int complete = 0;
    for (const auto &record : *store->Cache()->PeakList())
        complete += record && record->State == 2;
    EXPECT_EQ(complete, 16);
    Sub->SetPeakFiles(0);
    EXPECT_FALSE(Sub->LoadPeakFile());
    // Shortened below a million frames: the file goes.
    Sub->SetPeakFiles(25);
    Sub->SetNumSamples(999999);
    Sub->StorePeakFile();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("~00~.pk")));
    Sub->SetWav(Store.get());
}

class WavSubEditorTiny : public SubEditorTest {};

TEST_F(WavSubEditorTiny, OneFrameShowsOnlyTheBackgrounds)
{
    Open(1, [](int64_t) { return TStereoFrame{1.0f, 1.0f}; });
    Start();
    for (TWavPaintBox *box : {Sub->LPaintBox, Sub->RPaintBox}) {
        const QImage &p = box->Picture();
        ASSERT_EQ(p.size(), box->size());
        int other = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                other += p.pixelColor(x, y) != QColor(255, 255, 255);
        EXPECT_EQ(other, 0);
    }
    EXPECT_EQ(Sub->Manager()->PaintData()->Canvas[0], nullptr);
}

} // namespace
