// The zoom window over a sox-made file under the offscreen platform: marks
// set at the cursor through the track assistant's commands, a start edge
// dragged with the mouse (stopping at the previous mark), a click away from
// the edges posted to the owner, and its picture with the marks; the ruler
// dragged, the window rectangles kept in the ini, the hint panel during a
// drag, following the play cursor, the texts of its buttons.
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"

#include "BatchTestFiles.h"
#include "BatchTextsFixture.h"
#include "ControlTestSupport.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/IniFile.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "support/DeviceWait.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using batchtest::OpenFile;
using TUserMessage = TTrackProcessorBatchWaveFormZoom::TUserMessage;
constexpr int ZoomRate = 44100;
constexpr int ZoomGrid = ZoomRate / 75;

class BatchZoom : public BatchTextsFixture {
protected:
    void SetUp() override
    {
        BatchTextsFixture::SetUp();
        file = folder.file("zoom.wav");
        // 2 s tone, 2 s silence, 4 s tone, 2 s silence: 10 s.
        ASSERT_TRUE(batchtest::Sox({"-n", "-r", QString::number(ZoomRate), "-c", "2", "-b", "16", file, "synth", "2",
                                    "sine", "440", "vol", "0.7", "pad", "0", "2", "repeat", "0", ":", "synth", "4",
                                    "sine", "660", "vol", "0.5", "pad", "0", "2"}));
    }

    // The window over an opened file, 800 x 260, shown.
    static void Show(TTrackProcessorBatchWaveFormZoom &Zoom, OpenFile &Open)
    {
        Zoom.Bind(nullptr, nullptr, &Open.Data);
        Zoom.resize(800, 260);
        Zoom.show();
        QApplication::processEvents();
    }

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
    std::vector<std::pair<TUserMessage, int32_t>> messages;
    zoom.OnUserMessage = [&](QObject *, TUserMessage Message, int32_t Param2) {
        messages.push_back({Message, Param2});
    };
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
    EXPECT_EQ(messages.front().first, TUserMessage::EdgeMoved);
    EXPECT_EQ(messages.back().first, TUserMessage::DragEnded);

    // A click in the middle of the first mark posts its frame.
    messages.clear();
    const int mid = ColumnOf(zoom, ZoomRate);
    ctltest::press(zoom.WavePaintBox, QPoint(mid, 50));
    ctltest::release(zoom.WavePaintBox, QPoint(mid, 50));
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, TUserMessage::Seek);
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

// A press on the very column of an edge is near an edge, yet neither left
// of the pointer (a start) nor right of it (an end): no drag, and, being
// near an edge, no seek either; one column beside it grabs the edge.
TEST_F(BatchZoom, APressRightOnAnEdgeNeitherDragsNorSeeks)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    TTrackProcessorBatchWaveFormZoom zoom;
    Show(zoom, open);
    std::vector<std::pair<TUserMessage, int32_t>> messages;
    zoom.OnUserMessage = [&](QObject *, TUserMessage Message, int32_t Param2) {
        messages.push_back({Message, Param2});
    };
    zoom.SetCursor(4 * ZoomRate, false);
    zoom.AssistantCommand(tacStart, 0);
    ASSERT_EQ(zoom.Marks.Marks.size(), 1u);
    const auto marks = zoom.Marks.Marks;
    const int x = ColumnOf(zoom, marks[0].Start);
    ASSERT_GT(x, 10);

    ctltest::press(zoom.WavePaintBox, QPoint(x, 50));
    ctltest::move(zoom.WavePaintBox, QPoint(x - 100, 50), Qt::LeftButton);
    ctltest::release(zoom.WavePaintBox, QPoint(x - 100, 50));
    QApplication::processEvents();
    EXPECT_EQ(zoom.Marks.Marks, marks);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(zoom.HintPanel->isVisible());

    // One column to the right the start lies left of the pointer: dragged.
    ctltest::press(zoom.WavePaintBox, QPoint(x + 1, 50));
    ctltest::move(zoom.WavePaintBox, QPoint(x - 100, 50), Qt::LeftButton);
    ctltest::release(zoom.WavePaintBox, QPoint(x - 100, 50));
    QApplication::processEvents();
    EXPECT_LT(zoom.Marks.Marks[0].Start, marks[0].Start);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().first, TUserMessage::DragEnded);
}

// Dragging the ruler pans the view by the frames between the old and the
// new pointer column; with the whole file visible it does nothing.
TEST_F(BatchZoom, RulerDragPansTheView)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    const int32_t frames = int32_t(open.Data.FrameCount());
    TTrackProcessorBatchWaveFormZoom zoom;
    zoom.Bind(nullptr, nullptr, &open.Data);
    zoom.resize(800, 260);
    zoom.show();
    process();
    QWidget *ruler = zoom.TimePaintBox;
    const int w = ruler->width();
    ASSERT_GT(w, 400);
    const auto drag = [&](int From, int To) {
        ctltest::press(ruler, QPoint(From, 10));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(ruler, QPoint(From + (To - From) * step / 4, 10));
        ctltest::release(ruler, QPoint(To, 10));
        process();
    };

    zoom.ZoomToRange(3 * ZoomRate, 5 * ZoomRate);
    const int32_t s = zoom.PeaksMan->ViewStart(), e = zoom.PeaksMan->ViewStop();
    ASSERT_GT(s, 0);
    ASSERT_LT(e, frames - 1);
    // Half the ruler to the left: the view moves half its span to the right.
    drag(w * 3 / 4, w / 4);
    const double half = double(w / 2) / w * (e - s + 1);
    EXPECT_NEAR(zoom.PeaksMan->ViewStart() - s, half, 4 * ZoomGrid + 4);
    EXPECT_EQ(zoom.PeaksMan->ViewStop() - zoom.PeaksMan->ViewStart(), e - s) << "the span is kept";
    const int32_t s2 = zoom.PeaksMan->ViewStart(), e2 = zoom.PeaksMan->ViewStop();
    EXPECT_NEAR(zoom.TimeTrackBar->value(), double(s2) / (double(frames) + s2 - e2 - 1) * 1000.0, 1.0);
    // Back again.
    drag(w / 4, w * 3 / 4);
    EXPECT_NEAR(zoom.PeaksMan->ViewStart(), s, 8 * ZoomGrid + 8);
    // Far to the right, many times: the view stops at the file's start.
    for (int i = 0; i < 5; ++i)
        drag(5, w - 5);
    EXPECT_EQ(zoom.PeaksMan->ViewStart(), 0);
    EXPECT_EQ(zoom.PeaksMan->ViewStop(), e - s);
    // And at its end.
    for (int i = 0; i < 8; ++i)
        drag(w - 5, 5);
    EXPECT_EQ(zoom.PeaksMan->ViewStop(), frames - 1);
    EXPECT_EQ(zoom.PeaksMan->ViewStart(), frames - 1 - (e - s));

    zoom.BtnZoomOutFull->click();
    ASSERT_EQ(zoom.PeaksMan->ViewStart(), 0);
    ASSERT_EQ(zoom.PeaksMan->ViewStop(), frames - 1);
    drag(w * 3 / 4, w / 4);
    EXPECT_EQ(zoom.PeaksMan->ViewStart(), 0);
    EXPECT_EQ(zoom.PeaksMan->ViewStop(), frames - 1);
}

// Hiding writes both rectangles to the ini; the next window (another
// configuration over the same file) opens where they were; a rectangle off
// the screen comes back onto it, a tiny one is ignored.
TEST_F(BatchZoom, WindowRectanglesAreKeptInTheIni)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    const QString iniFile = folder.file("klarisonic.ini");
    const QString section = QStringLiteral("Trackprocessor.BatchWizard.Window");
    SetDesktopWorkArea(1024, 768);
    {
        TTrackProcessorBatchCfg cfg(iniFile, QStringLiteral("Trackprocessor.BatchWizard"));
        TTrackProcessorBatchWaveFormZoom zoom;
        zoom.Bind(nullptr, &cfg, &open.Data);
        zoom.show();
        process();
        zoom.setGeometry(100, 120, 500, 260);
        zoom.Assistant->setGeometry(650, 130, 300, 400);
        process();
        zoom.hide();
        EXPECT_FALSE(zoom.Assistant->isVisible());
    }
    {
        TIniFile ini(iniFile);
        EXPECT_EQ(ini.ReadString(section, QStringLiteral("Zoom"), QString()), QStringLiteral("100,120,600,380"));
        EXPECT_EQ(ini.ReadString(section, QStringLiteral("Assi"), QString()), QStringLiteral("650,130,950,530"));
    }
    TTrackProcessorBatchCfg cfg(iniFile, QStringLiteral("Trackprocessor.BatchWizard"));
    TTrackProcessorBatchWaveFormZoom zoom;
    zoom.Bind(nullptr, &cfg, &open.Data);
    zoom.show();
    process();
    EXPECT_EQ(zoom.geometry(), QRect(100, 120, 500, 260));
    EXPECT_TRUE(zoom.Assistant->isVisible());
    EXPECT_EQ(zoom.Assistant->geometry(), QRect(650, 130, 300, 400));
    zoom.hide();

    cfg.Ini->WriteString(section, QStringLiteral("Zoom"), QStringLiteral("5000,4000,5500,4260"));
    cfg.Ini->WriteString(section, QStringLiteral("Assi"), QStringLiteral("10,10,35,35"));
    zoom.Assistant->setGeometry(640, 100, 300, 400);
    zoom.show();
    process();
    const QRect g = zoom.geometry();
    EXPECT_EQ(g.size(), QSize(500, 260));
    EXPECT_GE(g.left(), 0);
    EXPECT_GE(g.top(), 0);
    EXPECT_LE(g.right(), 1023);
    EXPECT_LE(g.bottom(), 767);
    EXPECT_EQ(zoom.Assistant->geometry(), QRect(640, 100, 300, 400)) << "25 x 25 is too small to restore";

    // Closing the assistant hides the window too, tells the owner and
    // keeps both rectangles.
    int closed = 0;
    zoom.OnClose = [&](QObject *) { ++closed; };
    zoom.Assistant->close();
    process();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(zoom.isVisible());
    EXPECT_FALSE(zoom.Assistant->isVisible());
    EXPECT_EQ(cfg.Ini->ReadString(section, QStringLiteral("Assi"), QString()), QStringLiteral("640,100,940,500"));
    TCfgRect kept;
    ReadIniRect(*cfg.Ini, section, QStringLiteral("Zoom"), kept);
    EXPECT_EQ(QRect(kept.Left, kept.Top, kept.Right - kept.Left, kept.Bottom - kept.Top), g);
}

// Pressing on an edge shows the hint beside the pointer with the edge's
// image and text, it follows the drag and goes on release; hovering over an
// edge shows it too, away from the edges it goes.
TEST_F(BatchZoom, HintPanelDuringADrag)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    const auto texts = BatchTexts(1);
    TTrackProcessorBatchWaveFormZoom zoom;
    zoom.Bind(texts.get(), nullptr, &open.Data);
    zoom.resize(800, 260);
    zoom.show();
    process();
    zoom.Marks.Marks = {{ZoomRate, 3 * ZoomRate - 1}, {5 * ZoomRate, 8 * ZoomRate - 1}};
    zoom.ListTracks();
    QWidget *hint = zoom.HintPanel;
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(hint->size(), QSize(150, 22));

    const int x = ColumnOf(zoom, 5 * ZoomRate);
    ctltest::press(zoom.WavePaintBox, QPoint(x + 2, 80));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(zoom.HintText->text(), QStringLiteral("Move track start"));
    EXPECT_EQ(hint->pos(), QPoint(x + 2 + 5, 80 - 25));
    QTest::mouseMove(zoom.WavePaintBox, QPoint(x - 40, 30));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->pos(), QPoint(x - 40 + 5, 25)) << "near the top it stays at 25";
    EXPECT_LT(zoom.Marks.Marks[1].Start, 5 * ZoomRate);
    process();
    EXPECT_TRUE(ctltest::savePicture(zoom, "trackproc-batch-zoom-hint.png"));
    ctltest::release(zoom.WavePaintBox, QPoint(x - 40, 30));
    EXPECT_FALSE(hint->isVisible());

    const int xe = ColumnOf(zoom, 3 * ZoomRate - 1);
    QTest::mouseMove(zoom.WavePaintBox, QPoint(xe - 2, 120));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(zoom.HintText->text(), QStringLiteral("Move track end"));
    EXPECT_EQ(hint->pos(), QPoint(xe - 2 - 150 - 5, 120 - 25));
    EXPECT_EQ(zoom.WavePaintBox->cursor().shape(), Qt::SplitHCursor);
    QTest::mouseMove(zoom.WavePaintBox, QPoint(ColumnOf(zoom, 4 * ZoomRate), 120));
    EXPECT_FALSE(hint->isVisible());
    EXPECT_EQ(zoom.WavePaintBox->cursor().shape(), Qt::ArrowCursor);

    // A press away from every edge posts the frame and shows no hint.
    QTest::mouseMove(zoom.WavePaintBox, QPoint(xe - 2, 120));
    ASSERT_TRUE(hint->isVisible());
    ctltest::press(zoom.WavePaintBox, QPoint(ColumnOf(zoom, 4 * ZoomRate), 120));
    EXPECT_FALSE(hint->isVisible());
    ctltest::release(zoom.WavePaintBox, QPoint(ColumnOf(zoom, 4 * ZoomRate), 120));
}

// Following is off until asked for; then the moving cursor stays in sight,
// page by page or centred as the centre button says.
TEST_F(BatchZoom, FollowPlayKeepsTheCursorInView)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    TTrackProcessorBatchWaveFormZoom zoom;
    zoom.Bind(nullptr, nullptr, &open.Data);
    zoom.resize(800, 260);
    zoom.show();
    process();
    zoom.ZoomToRange(0, ZoomRate);
    const int32_t span = zoom.PeaksMan->ViewStop() - zoom.PeaksMan->ViewStart();
    const auto inView = [&](int32_t Frame) {
        return Frame >= zoom.PeaksMan->ViewStart() && Frame <= zoom.PeaksMan->ViewStop();
    };
    EXPECT_FALSE(zoom.FollowPlay());
    zoom.SetCursor(6 * ZoomRate, false);
    EXPECT_FALSE(inView(6 * ZoomRate)) << "not following: the view stays";

    zoom.SetFollowPlay(true);
    for (int32_t f = 6 * ZoomRate; f < 9 * ZoomRate; f += ZoomRate / 10) {
        zoom.SetCursor(f, false);
        ASSERT_TRUE(inView(f)) << f;
    }
    EXPECT_EQ(zoom.PeaksMan->ViewStop() - zoom.PeaksMan->ViewStart(), span);

    zoom.BtnCenterCursor->click();
    zoom.SetCursor(3 * ZoomRate, false);
    EXPECT_NEAR((double(zoom.PeaksMan->ViewStart()) + zoom.PeaksMan->ViewStop()) / 2, 3 * ZoomRate, span / 50 + 2);
    zoom.BtnCenterCursor->click();
    EXPECT_EQ(zoom.PeaksMan->PositionMode(), pomStep);

    zoom.SetFollowPlay(false);
    EXPECT_EQ(zoom.PeaksMan->PositionMode(), pomNone);
    zoom.BtnCenterCursor->click();
    EXPECT_EQ(zoom.PeaksMan->PositionMode(), pomNone) << "the centre button alone does not follow";
}

// The buttons carry their texts and hints in both languages, and every
// text fits, the hint's too.
TEST_F(BatchZoom, ButtonTextsFitInBothLanguages)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    const struct {
        int Index;
        const char *Suffix;
        const char *All;
        const char *Start;
    } languages[] = {{0, "de", "Alles", "Trackanfang ziehen"}, {1, "en", "All", "Move track start"}};
    for (const auto &lang : languages) {
        SCOPED_TRACE(lang.Suffix);
        const auto texts = BatchTexts(lang.Index);
        TTrackProcessorBatchWaveFormZoom zoom;
        zoom.Bind(texts.get(), nullptr, &open.Data);
        zoom.resize(640, 240);
        zoom.show();
        process();
        EXPECT_EQ(zoom.BtnZoomOutFull->text(), QString::fromUtf8(lang.All));
        for (QPushButton *b : {zoom.BtnZoomOutFull, zoom.BtnZoomOut, zoom.BtnZoomIn, zoom.BtnCenterCursor}) {
            EXPECT_FALSE(b->text().startsWith('#')) << b->text().toStdString();
            EXPECT_FALSE(b->toolTip().isEmpty());
            EXPECT_FALSE(b->toolTip().startsWith('#')) << b->toolTip().toStdString();
        }
        zoom.Marks.Marks = {{ZoomRate, 3 * ZoomRate - 1}};
        zoom.ListTracks();
        const int x = ColumnOf(zoom, ZoomRate);
        // Another point each time: a move to where the pointer already is
        // is not delivered.
        QTest::mouseMove(zoom.WavePaintBox, QPoint(x + 2, 90 + 10 * lang.Index));
        ASSERT_TRUE(zoom.HintPanel->isVisible());
        EXPECT_EQ(zoom.HintText->text(), QString::fromUtf8(lang.Start));
        EXPECT_EQ(ctltest::textsThatDoNotFit(zoom), QStringList());
        EXPECT_TRUE(ctltest::savePicture(zoom, QStringLiteral("trackproc-batch-zoom-%1.png").arg(lang.Suffix)));
    }
}

// The editor bar playing on the virtual-clock device: the zoom window
// follows, its view moving on so that the play cursor never leaves it;
// stopping ends the following.
TEST_F(BatchZoom, FollowsTheBarsPlayback)
{
    OpenFile open(file);
    ASSERT_TRUE(open.Ok());
    auto &device = kls::mm::VirtualPcmBackend::Instance();
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    device.Reset();
    {
        TTrackProcessorBatchCfg cfg(folder.file("klarisonic.ini"), QStringLiteral("Trackprocessor.BatchWizard"));
        cfg.TimeGrid = 0;
        TTrackProcessorBatchWaveFormEditor bar;
        bar.Bind(nullptr, &cfg, &open.Data);
        bar.show();
        bar.ShowZoom();
        TTrackProcessorBatchWaveFormZoom *zoom = bar.Zoom();
        ASSERT_NE(zoom, nullptr);
        ASSERT_TRUE(zoom->isVisible());
        zoom->ZoomToRange(0, ZoomRate);
        const int32_t span = zoom->PeaksMan->ViewStop() - zoom->PeaksMan->ViewStart();
        ASSERT_LT(span, 2 * ZoomRate);
        bar.MoveCursor(0, false);
        EXPECT_FALSE(zoom->FollowPlay());
        bar.StartPlay(true);
        EXPECT_TRUE(zoom->FollowPlay());
        int outside = 0, checks = 0;
        const bool reached = devicetest::waitFor(
            [&] {
                device.Advance(20);
                QApplication::processEvents();
                const int32_t at = zoom->PeaksMan->Position();
                ++checks;
                if (at < zoom->PeaksMan->ViewStart() || at > zoom->PeaksMan->ViewStop())
                    ++outside;
                return at >= 4 * ZoomRate;
            },
            60000);
        ASSERT_TRUE(reached);
        EXPECT_GT(checks, 10);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(zoom->PeaksMan->ViewStart(), 2 * ZoomRate) << "the view moved on with the cursor";
        EXPECT_EQ(zoom->PeaksMan->ViewStop() - zoom->PeaksMan->ViewStart(), span);
        bar.StopPlay(true);
        EXPECT_FALSE(zoom->FollowPlay());
        EXPECT_EQ(zoom->PeaksMan->PositionMode(), pomNone);
    }
    device.Reset();
    kls::mm::SelectPcmBackend("alsa");
}

} // namespace
