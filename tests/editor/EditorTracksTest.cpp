// The editor's track marks driven as a person drives them: track mode with
// Ctrl- and Shift-clicks, the start/stop question, dragged selection edges
// and the track assistant's buttons; the own track split's level scan over a
// recording made by sox with known silences; the track preview on the
// virtual clock; pictures of the editor in track mode in German and English.
#include "EditorFixture.h"

#include "ControlTestSupport.h"

#include "editor/forms/KlsEditSetTrackStartStop.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "editor/core/EditorTrackList.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "support/SoxSynth.h"
#include "wavedata/core/store/KlsTrackSplit.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

namespace editortest {
namespace {

constexpr int Rate = 44100;
constexpr int32_t G = Rate / 75; // frames of one CD frame

using Marks = std::vector<TEditorTrackMark>;

class EditorTracks : public EditorTest {
protected:
    // Track mode from the tool bar button, then the editor page, where the
    // marks are edited.
    TWavEditor &trackMode(int Frames)
    {
        TWavEditor &e = open(Frames, true, Rate);
        QTest::mouseClick(e.BtnTrackMode, Qt::LeftButton);
        settle();
        EXPECT_TRUE(e.TrackMode);
        EXPECT_EQ(e.pgc->currentWidget(), e.TabTrkPro);
        e.pgc->setCurrentWidget(e.TabEditor);
        settle();
        return e;
    }
    // The frame under pixel X of the whole-document view, on the grid.
    int32_t frameAt(const TWavEditor &E, int X) const
    {
        const double w = E.SubEditor->LPaintBox->width();
        const int32_t f = int32_t(std::nearbyint(X / w * E.SubEditor->NumSamples()));
        return f / G * G;
    }
    // A click with modifiers in the left pane; Choice answers the
    // start/stop question (-1: none is expected).
    void click(TWavEditor &E, int X, Qt::KeyboardModifiers Keys, int Choice = -1)
    {
        bool asked = false;
        QObject scope; // the answer's polling ends with this call
        if (Choice >= 0)
            QTimer::singleShot(0, &scope, [&] { answerQuestion(&scope, Choice, asked); });
        QTest::mouseMove(E.SubEditor->LPaintBox, QPoint(X, 30));
        QTest::mouseClick(E.SubEditor->LPaintBox, Qt::LeftButton, Keys, QPoint(X, 30));
        settle();
        EXPECT_EQ(asked, Choice >= 0);
    }
    static void answerQuestion(QObject *Scope, int Choice, bool &Asked)
    {
        auto *q = qobject_cast<TKlsEditSetTrackStartStopForm *>(QApplication::activeModalWidget());
        if (!q) {
            QTimer::singleShot(5, Scope, [Scope, Choice, &Asked] { answerQuestion(Scope, Choice, Asked); });
            return;
        }
        Asked = true;
        (Choice == 0 ? q->RadioButton1 : q->RadioButton2)->click();
        q->BtnOk->Click();
    }
    // A plain click that moves the cursor (not the second half of a double
    // click), waiting until the cursor is there.
    static void plainClick(TWavEditor &E, int X, int32_t Frame)
    {
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseMove(E.SubEditor->LPaintBox, QPoint(X, 30));
        QTest::mouseClick(E.SubEditor->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(X, 30));
        waitCursor(E, Frame);
    }
    // Waits (on state) until the cursor has reached Frame.
    static void waitCursor(TWavEditor &E, int32_t Frame)
    {
        for (int i = 0; i < 400 && E.SubEditor->Position() != Frame; ++i)
            QTest::qWait(5);
        EXPECT_EQ(E.SubEditor->Position(), Frame);
    }
    static Marks viewMarks(TWavEditor &E)
    {
        Marks m;
        for (int i = 1; i <= E.SubEditor->GetTrackCount(); ++i) {
            int32_t a, b;
            E.SubEditor->GetTrack(i, a, b);
            m.push_back({a, b});
        }
        return m;
    }
    // The editor's list, the view's marks and the assistant's lines agree.
    static void expectMarks(TWavEditor &E, const Marks &Expected)
    {
        EXPECT_EQ(E.Tracks->Marks(), Expected);
        EXPECT_EQ(viewMarks(E), Expected);
        for (const TEditorTrackMark &m : Expected) {
            EXPECT_EQ(m.Start % G, 0) << m.Start;
            EXPECT_EQ((m.Stop + 1) % G, 0) << m.Stop;
        }
        if (E.TrackAssistant) {
            EXPECT_EQ(E.TrackAssistant->ListBox->count(), int(Expected.size()));
        }
    }
};

TEST_F(EditorTracks, MarksFollowClicksDragsAndTheAssistant)
{
    TWavEditor &e = trackMode(20 * Rate);
    ASSERT_TRUE(e.SubEditor->isEnabled());
    const int32_t end = (20 * Rate) / G * G - 1;
    const int32_t p1 = frameAt(e, 100), p2 = frameAt(e, 300), p3 = frameAt(e, 500), p4 = frameAt(e, 700);

    // Ctrl-click with no marks: a track from there to the end.
    click(e, 100, Qt::ControlModifier);
    expectMarks(e, {{p1, end}});
    // Shift-click inside it, moving its stop.
    click(e, 500, Qt::ShiftModifier, 0);
    expectMarks(e, {{p1, p3 - 1}});
    // Ctrl-click inside it, splitting it.
    click(e, 300, Qt::ControlModifier, 1);
    expectMarks(e, {{p1, p2 - 1}, {p2, p3 - 1}});
    EXPECT_EQ(e.CurrentTrack, 1);
    // Shift-click after the last: a track from the last stop on.
    click(e, 700, Qt::ShiftModifier);
    expectMarks(e, {{p1, p2 - 1}, {p2, p3 - 1}, {p3, p4 - 1}});
    EXPECT_EQ(e.CurrentTrack, 3);
    // Shift-click before the first: track 1 from frame 0, the rest renumbered.
    click(e, 40, Qt::ShiftModifier);
    const int32_t p0 = frameAt(e, 40);
    expectMarks(e, {{0, p0 - 1}, {p1, p2 - 1}, {p2, p3 - 1}, {p3, p4 - 1}});

    // A click inside track 3 makes it the current track and the selection.
    plainClick(e, 400, frameAt(e, 400));
    EXPECT_EQ(e.CurrentTrack, 3);
    EXPECT_EQ(e.SubEditor->GetSelStart(), p2);
    EXPECT_EQ(e.SubEditor->GetSelStop(), p3 - 1);

    // Its stop edge dragged over the next start is cut back before it.
    const int stopX = 500;
    QTest::mouseMove(e.SubEditor->LPaintBox, QPoint(stopX, 30));
    QTest::mousePress(e.SubEditor->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(stopX, 30));
    for (int x = stopX; x <= 620; x += 20)
        QTest::mouseMove(e.SubEditor->LPaintBox, QPoint(x, 30));
    QTest::mouseRelease(e.SubEditor->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(620, 30));
    settle();
    expectMarks(e, {{0, p0 - 1}, {p1, p2 - 1}, {p2, p3 - 1}, {p3, p4 - 1}});
    // Dragged left, it ends before the frame dropped on.
    QTest::mouseMove(e.SubEditor->LPaintBox, QPoint(stopX, 30));
    QTest::mousePress(e.SubEditor->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(stopX, 30));
    for (int x = stopX; x >= 450; x -= 10)
        QTest::mouseMove(e.SubEditor->LPaintBox, QPoint(x, 30));
    QTest::mouseRelease(e.SubEditor->LPaintBox, Qt::LeftButton, Qt::NoModifier, QPoint(450, 30));
    settle();
    const int32_t p35 = frameAt(e, 450);
    expectMarks(e, {{0, p0 - 1}, {p1, p2 - 1}, {p2, p35 - 1}, {p3, p4 - 1}});

    // The assistant came with the editor page (its auto box is ticked); its
    // button closes and opens it. Then its lines, split at the cursor,
    // delete, clear.
    ASSERT_NE(e.TrackAssistant, nullptr);
    EXPECT_TRUE(e.TrackAssistant->isVisible());
    e.BtnTrackAssi->Click();
    settle();
    EXPECT_FALSE(e.TrackAssistant->isVisible());
    e.BtnTrackAssi->Click();
    settle();
    ASSERT_TRUE(e.TrackAssistant->isVisible());
    EXPECT_EQ(e.TrackAssistant->ListBox->count(), 4);
    EXPECT_EQ(e.TrackAssistant->ListBox->currentRow(), 2);
    plainClick(e, 600, frameAt(e, 600));
    const int32_t p6 = frameAt(e, 600);
    e.TrackAssistant->BtnSplit->Click();
    settle();
    expectMarks(e, {{0, p0 - 1}, {p1, p2 - 1}, {p2, p35 - 1}, {p3, p6 - 1}, {p6, p4 - 1}});
    EXPECT_EQ(e.CurrentTrack, 4);
    e.TrackAssistant->BtnDelete->Click();
    settle();
    expectMarks(e, {{0, p0 - 1}, {p1, p2 - 1}, {p2, p35 - 1}, {p6, p4 - 1}});
    EXPECT_EQ(e.CurrentTrack, 4); // the following mark moved into its place
    e.TrackAssistant->BtnDelete->Click();
    settle();
    EXPECT_EQ(e.CurrentTrack, 3); // the last one gone: the new last is current
    e.TrackAssistant->BtnClear->Click();
    settle();
    expectMarks(e, {});
    EXPECT_EQ(e.CurrentTrack, 0);
    EXPECT_FALSE(e.HasSelection());
}

// The view's mark buttons ask the start/stop question at the screen centre.
TEST_F(EditorTracks, TheMarkButtonsAskAtTheScreenCentre)
{
    TWavEditor &e = trackMode(20 * Rate);
    const int32_t p1 = frameAt(e, 100);
    click(e, 100, Qt::ControlModifier);
    plainClick(e, 300, frameAt(e, 300));
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    for (TVclxButton *button : {e.SubEditor->BtnMarkStop, e.SubEditor->BtnMarkStart}) {
        QPoint shownAt(-1, -1);
        QObject scope;
        std::function<void()> answer = [&] {
            auto *q = qobject_cast<TKlsEditSetTrackStartStopForm *>(QApplication::activeModalWidget());
            if (!q || !q->isVisible()) {
                QTimer::singleShot(5, &scope, answer);
                return;
            }
            shownAt = q->pos();
            q->BtnCancel->Click();
        };
        QTimer::singleShot(0, &scope, answer);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        EXPECT_EQ(shownAt, centre);
    }
    expectMarks(e, {{p1, (20 * Rate) / G * G - 1}});
}

TEST_F(EditorTracks, LeavingTrackModeRemovesTheMarksAndRestoresThePages)
{
    TWavEditor &e = trackMode(10 * Rate);
    EXPECT_FALSE(e.pgc->isTabVisible(e.pgc->indexOf(e.TabExtra)));
    EXPECT_FALSE(e.pgc->isTabVisible(e.pgc->indexOf(e.TabWizard)));
    EXPECT_FALSE(e.BtnManualClick->isVisible());
    EXPECT_TRUE(e.BtnTrackAssi->isVisible());
    click(e, 200, Qt::ControlModifier);
    ASSERT_EQ(e.Tracks->Count(), 1);
    // Overlapping marks of a session without a method are a range error.
    e.SetTrack(2, e.Tracks->Get(1).Start, e.Tracks->Get(1).Stop);
    e.UpdateControls(true);
    EXPECT_TRUE(e.RangeError);
    EXPECT_EQ(e.RangeErrorText, QStringLiteral("ErrOverlayedTracks"));
    e.MnuTrkProCloseClick();
    settle();
    EXPECT_FALSE(e.TrackMode);
    EXPECT_FALSE(e.BtnTrackMode->Down());
    EXPECT_EQ(e.SubEditor->GetTrackCount(), 0);
    EXPECT_EQ(e.Tracks->Count(), 0);
    EXPECT_EQ(e.pgc->currentWidget(), e.TabEditor);
    EXPECT_TRUE(e.pgc->isTabVisible(e.pgc->indexOf(e.TabExtra)));
    EXPECT_TRUE(e.BtnManualClick->isVisible());
    EXPECT_TRUE(e.SubEditor->SelectEnabled);
    EXPECT_EQ(e.SubEditor->TimeGrid, 0);
}

// The assistant's lines give each track's start and length to the
// millisecond: a track of one second lasts 00:01.000, and where the next
// track follows at once, its start is this one's start plus this length.
TEST_F(EditorTracks, AssistantLinesGiveEachTracksLengthToTheMillisecond)
{
    TWavEditor &e = trackMode(10 * Rate);
    struct Case {
        TEditorTrackMark Mark;
        const char *Line;
    };
    // 1 s, 2 s, then 7 CD frames (93.33 ms) and the 35 following (466.67 ms).
    const Case cases[] = {
        {{0, Rate - 1}, "01  00:00.000  00:01.000"},
        {{Rate, 3 * Rate - 1}, "02  00:01.000  00:02.000"},
        {{3 * Rate, 3 * Rate + 7 * G - 1}, "03  00:03.000  00:00.093"},
        {{3 * Rate + 7 * G, 3 * Rate + 42 * G - 1}, "04  00:03.093  00:00.467"},
    };
    int n = 0;
    for (const Case &c : cases)
        e.SetTrack(++n, c.Mark.Start, c.Mark.Stop);
    e.TracksChanged();
    e.ShowTrackAssistant(true);
    settle();
    ASSERT_NE(e.TrackAssistant, nullptr);
    ASSERT_EQ(e.TrackAssistant->ListBox->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e.TrackAssistant->ListBox->item(i)->text().toStdString(), cases[i].Line);
}

// Tone, silence, tone, silence, tone: sox's sine with silences of known
// length between.
std::vector<TStereoFrame> recording(const std::vector<double> &Seconds)
{
    std::vector<TStereoFrame> frames;
    for (size_t i = 0; i < Seconds.size(); ++i) {
        const int n = int(std::lrint(Seconds[i] * Rate));
        if (i % 2 == 1) {
            frames.insert(frames.end(), size_t(n), TStereoFrame{0, 0});
            continue;
        }
        const std::vector<float> tone =
            klstest::soxSynth(Rate, 2, {QString::number(Seconds[i]), QStringLiteral("sine"), QStringLiteral("440"),
                                        QStringLiteral("vol"), QStringLiteral("0.5")});
        EXPECT_EQ(tone.size(), size_t(2 * n));
        for (size_t k = 0; k + 1 < tone.size(); k += 2)
            frames.push_back({tone[k], tone[k + 1]});
    }
    return frames;
}

TEST_F(EditorTracks, OwnSplitFindsTheTracksBetweenTheSilences)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    TWavEditor &e = open(Rate);
    const std::vector<double> parts = {4, 3, 5, 3, 4};
    fill(recording(parts));
    e.BindWav(false);
    settle();
    e.sedPause->SetValue(1000);
    e.sedMinTrackLen->SetValue(2);
    e.cbTriggerLevelAuto->setChecked(false);
    e.sedTrigger->SetValue(-40);
    e.pgc->setCurrentWidget(e.TabExtra);
    settle();
    ASSERT_TRUE(e.BtnTrackScan->isEnabled());
    e.BtnTrackScan->Click();
    settle();

    // Three tracks, each starting in the silence before its tone (or at the
    // beginning), all on the grid, and the express assistant listing them.
    ASSERT_EQ(e.Tracks->Count(), 3);
    EXPECT_TRUE(e.SplitMode);
    const int32_t tone2 = 7 * Rate, tone3 = 15 * Rate;
    const Marks m = e.Tracks->Marks();
    EXPECT_EQ(m[0].Start, 0);
    EXPECT_GT(m[1].Start, 4 * Rate);
    EXPECT_LE(m[1].Start, tone2);
    EXPECT_GT(m[2].Start, 12 * Rate);
    EXPECT_LE(m[2].Start, tone3);
    EXPECT_GE(m[0].Stop, 4 * Rate - 1);
    EXPECT_GE(m[1].Stop, 12 * Rate - 1);
    for (const TEditorTrackMark &t : m) {
        EXPECT_EQ(t.Start % G, 0);
        EXPECT_EQ((t.Stop + 1) % G, 0);
    }
    EXPECT_EQ(viewMarks(e), m);
    ASSERT_NE(e.SplitAssistant, nullptr);
    EXPECT_TRUE(e.SplitAssistant->isVisible());
    EXPECT_EQ(e.SplitAssistant->ListBox->count(), 3);
    // Split mode shows the editor page alone.
    EXPECT_FALSE(e.pgc->isTabVisible(e.pgc->indexOf(e.TabExtra)));

    // Own split at the cursor inside track 2, then finishing: no preview,
    // split; the main window's handler gets every mark.
    e.SetPosition(10 * Rate);
    e.SplitAssistant->BtnSplit->Click();
    settle();
    ASSERT_EQ(e.Tracks->Count(), 4);
    const int32_t cut = (10 * Rate) / G * G;
    EXPECT_EQ(e.Tracks->Get(2).Stop, cut - 1);
    EXPECT_EQ(e.Tracks->Get(3).Start, cut);
    std::vector<std::pair<int32_t, int32_t>> handed;
    e.OnSplitTracks = [&](QObject *, TTrackSplit *Split) {
        for (int i = 0; i < Split->GetTrackCount(); ++i)
            handed.push_back({Split->GetTrackStart(i), Split->GetTrackEnd(i)});
    };
    dialogs->answer(kls::MsgResult::No);
    dialogs->answer(kls::MsgResult::Yes);
    e.SplitAssistant->BtnBack->Click();
    for (int i = 0; i < 400 && handed.empty(); ++i)
        QTest::qWait(5);
    ASSERT_EQ(handed.size(), 4u);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {m[0].Start, m[0].Stop}, {m[1].Start, cut - 1}, {cut, m[1].Stop}, {m[2].Start, m[2].Stop}};
    EXPECT_EQ(handed, expected);
    EXPECT_FALSE(e.SplitMode); // the assistant closed
    EXPECT_EQ(e.Tracks->Count(), 0);
}

TEST_F(EditorTracks, PreviewPlaysTheStartAndTheEndOfEachTrack)
{
    kls::VirtualClock clock;
    kls::ScopedClock useClock(clock);
    TWavEditor &e = open(40 * Rate);
    // A 5-second track is played from its start only; a 20-second one also
    // 8 seconds before its end.
    e.SetTrack(1, 2 * Rate, 7 * Rate - 1);
    e.SetTrack(2, 10 * Rate, 30 * Rate - 1);
    std::vector<int32_t> starts;
    int playing = 0;
    std::vector<qint64> lengths;
    qint64 since = 0;
    e.OnPositionChange = [&](QObject *, int32_t Frame) { starts.push_back(Frame); };
    e.OnStartPlayback = [&](QObject *) {
        ++playing;
        since = clock.now();
    };
    e.OnStopPlayback = [&](QObject *) {
        --playing;
        lengths.push_back(clock.now() - since);
    };
    EXPECT_EQ(e.PreviewTracks(), 6);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(starts, (std::vector<int32_t>{2 * Rate, 10 * Rate, 30 * Rate - 1 - 8 * Rate}));
    // Nothing moved the cursor: each start part ends 2.5 s in, an end part
    // plays its 8 seconds.
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 2500, 5);
    EXPECT_NEAR(lengths[2], 8000, 5);
    EXPECT_FALSE(e.IsPreviewingTracks());

    // Forward during track 1 moves to track 2; back on track 1 stays there.
    starts.clear();
    e.OnStartPlayback = [&](QObject *) {
        if (starts.size() == 1)
            e.PreviewNextTrack();
    };
    e.OnStopPlayback = nullptr;
    EXPECT_EQ(e.PreviewTracks(), 6);
    EXPECT_EQ(starts, (std::vector<int32_t>{2 * Rate, 10 * Rate, 30 * Rate - 1 - 8 * Rate}));
    // A status line shown meanwhile (a background job's message) leaves the
    // preview's progress window alone, and the preview plays to its end.
    starts.clear();
    e.OnStartPlayback = [&](QObject *) { e.ShowStatus(); };
    EXPECT_EQ(e.PreviewTracks(), 6);
    EXPECT_EQ(starts, (std::vector<int32_t>{2 * Rate, 10 * Rate, 30 * Rate - 1 - 8 * Rate}));
    // Without marks nothing plays.
    e.ClearTracks();
    EXPECT_EQ(e.PreviewTracks(), 2);
}

TEST_F(EditorTracks, PicturesOfTrackModeInGermanAndEnglish)
{
    const int language = GetProgramLanguage();
    for (const int l : {0, 1}) {
        SetProgramLanguage(l);
        TWavEditor &e = trackMode(20 * Rate);
        e.resize(1000, 420);
        settle();
        const Marks marks = {{2 * Rate / G * G, 6 * Rate / G * G - 1}, {8 * Rate / G * G, 14 * Rate / G * G - 1}};
        for (int i = 0; i < 2; ++i)
            e.SetTrack(i + 1, marks[size_t(i)].Start, marks[size_t(i)].Stop);
        e.TracksChanged();
        ASSERT_TRUE(QTest::qWaitFor([&] { return e.SubEditor->Started(); }, 5000));
        for (int i = 0; i < 10000 && !e.ProcessPeaks(); ++i)
            settle();
        e.RedrawWave();
        settle();
        EXPECT_FALSE(e.BtnTrackAssi->Caption().startsWith(QLatin1Char('#')));
        EXPECT_LE(e.BtnTrackAssi->fontMetrics().horizontalAdvance(e.BtnTrackAssi->Caption()) + 4,
                  e.BtnTrackAssi->width());
        EXPECT_FALSE(e.StatusBar->text().startsWith(QLatin1Char('#')));
        EXPECT_LE(e.StatusBar->fontMetrics().horizontalAdvance(e.StatusBar->text()), e.StatusBar->width());
        // The marks are drawn as bands at their columns: inside a mark the
        // pane's background differs from the background between marks.
        const QImage pane = e.SubEditor->LPaintBox->grab().toImage();
        const double w = pane.width();
        auto column = [&](int32_t Frame) { return int(Frame / double(e.SubEditor->NumSamples()) * w); };
        const int y = pane.height() - 2; // below the wave
        const QRgb inside1 = pane.pixel(column(4 * Rate), y), inside2 = pane.pixel(column(11 * Rate), y);
        const QRgb between = pane.pixel(column(7 * Rate), y), after = pane.pixel(column(17 * Rate), y);
        EXPECT_NE(inside1, between);
        EXPECT_NE(inside2, between);
        EXPECT_EQ(between, after);
        const QString suffix = l == 0 ? QStringLiteral("de") : QStringLiteral("en");
        EXPECT_TRUE(e.grab().save(klstest::artifactsFolder() + QStringLiteral("editor-track-mode-%1.png").arg(suffix)));
        closeDocument();
    }
    SetProgramLanguage(language);
}

} // namespace
} // namespace editortest
