// The zoom window over a sox-made file under the offscreen platform: marks
// set at the cursor through the track assistant's commands, a start edge
// dragged with the mouse (stopping at the previous mark), a click away from
// the edges posted to the owner, and its picture with the marks.
#include "trackproc/batch/KlsTrackProcessorBatchWaveFormZoom.h"

#include "BatchTestFiles.h"
#include "ControlTestSupport.h"
#include "editor/KlsEditorTrackAssistent.h"
#include "editor/views/WavPaintBox.h"
#include "editor/views/WavTmpPeaksMan.h"
#include "foundation/config/KlsCfg.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using batchtest::OpenFile;
constexpr int ZoomRate = 44100;
constexpr int ZoomGrid = ZoomRate / 75;

class BatchZoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(klstest::programFile());
        file = folder.file("zoom.wav");
        // 2 s tone, 2 s silence, 4 s tone, 2 s silence: 10 s.
        ASSERT_TRUE(batchtest::Sox({"-n", "-r", QString::number(ZoomRate), "-c", "2", "-b", "16", file, "synth", "2",
                                    "sine", "440", "vol", "0.7", "pad", "0", "2", "repeat", "0", ":", "synth", "4",
                                    "sine", "660", "vol", "0.5", "pad", "0", "2"}));
    }
    void TearDown() override { InitKlsCfg(); }

    // The first pixel column whose frame is at or after Frame.
    static int ColumnOf(TTrackProcessorBatchWaveFormZoom &Zoom, int32_t Frame)
    {
        for (int x = 0; x < Zoom.WavePaintBox->width(); ++x)
            if (Zoom.PeaksMan->QueryPoint(0, x, 0, 2) >= Frame)
                return x;
        return -1;
    }

    klstest::TempFolder folder;
    QString file;
};

TEST_F(BatchZoom, MarksAreSetDraggedAndClickedAsTheUserDoes)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    const int32_t frames = int32_t(open.Data.FrameCount());
    ASSERT_EQ(frames, 10 * ZoomRate);
    TTrackProcessorBatchWaveFormZoom zoom;
    zoom.Bind(nullptr, nullptr, &open.Data);
    zoom.resize(800, 260);
    zoom.show();
    QApplication::processEvents();
    std::vector<std::pair<int, int32_t>> messages;
    zoom.OnUserMessage = [&](QObject *, int Message, int32_t LParam) { messages.push_back({Message, LParam}); };
    int edits = 0;
    zoom.OnMarksEdited = [&](QObject *) { ++edits; };

    // Start at 4 s (snapped), then an end at 1.9 s before it: a first mark from 0.
    zoom.SetCursor(4 * ZoomRate + 100, false);
    zoom.AssistantCommand(tacStart, 0);
    zoom.SetCursor(2 * ZoomRate - 300, false);
    zoom.AssistantCommand(tacStop, 0);
    using M = TTrackProcessorBatchTrackMarks::TMark;
    const std::vector<M> expected{{0, 2 * ZoomRate - 300 + 1 - (2 * ZoomRate - 300 + 1) % ZoomGrid - 1}, {4 * ZoomRate, 10 * ZoomRate - 1}};
    EXPECT_EQ(zoom.Marks.Marks, expected);
    EXPECT_EQ(edits, 2);
    ASSERT_EQ(zoom.Assistant->ListBox->count(), 2);
    EXPECT_TRUE(zoom.Assistant->ListBox->item(0)->text().startsWith("01"));
    EXPECT_TRUE(zoom.Assistant->ListBox->item(1)->text().startsWith("02"));
    // A refused edit changes nothing.
    zoom.OnQueryEdit = [](QObject *, bool &Allow) { Allow = false; };
    zoom.AssistantCommand(tacSplit, 0);
    EXPECT_EQ(zoom.Marks.Marks, expected);
    zoom.OnQueryEdit = nullptr;

    // Drag the second mark's start far to the left: it stops one frame
    // after the first mark's end.
    const int x = ColumnOf(zoom, zoom.Marks.Marks[1].Start);
    ASSERT_GT(x, 10);
    ctltest::press(zoom.WavePaintBox, QPoint(x + 2, 50));
    QTest::mouseMove(zoom.WavePaintBox, QPoint(x + 2 - 300, 50));
    ctltest::release(zoom.WavePaintBox, QPoint(x + 2 - 300, 50));
    QApplication::processEvents();
    EXPECT_EQ(zoom.Marks.Marks[1].Start, zoom.Marks.Marks[0].End + 1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().first, TTrackProcessorBatchWaveFormZoom::WmUser + 1);
    EXPECT_EQ(messages.back().first, TTrackProcessorBatchWaveFormZoom::WmUser + 2);

    // A click in the middle of the first mark posts its frame.
    messages.clear();
    const int mid = ColumnOf(zoom, ZoomRate);
    ctltest::press(zoom.WavePaintBox, QPoint(mid, 50));
    ctltest::release(zoom.WavePaintBox, QPoint(mid, 50));
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, TTrackProcessorBatchWaveFormZoom::WmUser);
    EXPECT_NEAR(messages[0].second, ZoomRate, 10.0 * ZoomRate / zoom.WavePaintBox->width() + 1);

    // The picture: peaks built, wave drawn.
    QTRY_VERIFY_WITH_TIMEOUT(zoom.PeaksMan->ProcessPeaks(), 60000);
    zoom.PeaksMan->FullRepaint();
    const QImage shot = zoom.WavePaintBox->Picture();
    ASSERT_FALSE(shot.isNull());
    // Tone at 1.5 s reaches far above the middle; the silence at 2.5 s does
    // not (both between grid lines).
    const int h = shot.height();
    const QColor back = shot.pixelColor(ColumnOf(zoom, ZoomRate * 5 / 2), h / 8);
    EXPECT_NE(shot.pixelColor(ColumnOf(zoom, ZoomRate * 3 / 2), h / 2 - h / 5), shot.pixelColor(ColumnOf(zoom, ZoomRate * 5 / 2), h / 2 - h / 5));
    EXPECT_EQ(shot.pixelColor(ColumnOf(zoom, ZoomRate * 5 / 2), h / 2 - h / 5), back);
    EXPECT_TRUE(ctltest::savePicture(zoom, "trackproc-batch-zoom.png"));
}

} // namespace
