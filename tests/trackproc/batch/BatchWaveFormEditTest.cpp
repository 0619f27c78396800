// The editor bar without a sound server: track steps, one-second steps,
// the time entry and keys under the offscreen platform; playback on the
// virtual-clock device, where what was played and the position are exact;
// the scan's marks reaching the bar and its events.
#include "BatchTestFiles.h"
#include "BatchTextsFixture.h"

#include "devices/core/WavType.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "support/DeviceWait.h"
#include "ControlTestSupport.h"
#include "editor/forms/KlsEditorTrackAssistent.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchPreview.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewPlayer.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackMarks.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"

#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using devicetest::waitFor;

kls::mm::VirtualPcmBackend &vb()
{
    return kls::mm::VirtualPcmBackend::Instance();
}

class BatchWaveFormEdit : public BatchTextsFixture {
protected:
    void SetUp() override
    {
        BatchTextsFixture::SetUp();
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
        cfg = std::make_unique<TTrackProcessorBatchCfg>(folder.file("klarisonic.ini"), "Trackprocessor.BatchWizard");
        cfg->DriverMode = 0;
        cfg->TimeGrid = 0;
    }
    void TearDown() override
    {
        cfg.reset();
        vb().Reset();
        kls::mm::SelectPcmBackend("alsa");
        BatchTextsFixture::TearDown();
    }
    // A stereo file whose every frame differs: a slow ramp on the left, its
    // negation on the right.
    QString rampFile(const QString &Name, int Rate, double Seconds)
    {
        const int n = int(Rate * Seconds);
        std::vector<float> samples;
        samples.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            const float v = float((i % 60000) - 30000) / 32768.0f;
            samples.push_back(v);
            samples.push_back(-v);
        }
        const QString file = folder.file(Name);
        EXPECT_TRUE(batchtest::WriteWav(file, Rate, 2, samples));
        return file;
    }

    klstest::TempFolder folder;
    std::unique_ptr<TTrackProcessorBatchCfg> cfg;
};

TEST_F(BatchWaveFormEdit, TrackAndSecondSteps)
{
    batchtest::OpenFile file(rampFile("ten.wav", 44100, 10));
    ASSERT_TRUE(file.Ok());
    TTrackProcessorBatchWaveFormEditor bar;
    bar.Bind(nullptr, cfg.get(), &file.Data);
    EXPECT_EQ(bar.TrackCount(), 0) << "no zoom window, no marks";
    bar.CreateZoom();
    const int f = 44100;
    bar.Marks()->Marks = {{0, 2 * f - 1}, {2 * f, 5 * f - 1}, {5 * f, 8 * f - 1}};
    bar.RefreshMarks();
    ASSERT_EQ(bar.TrackCount(), 3);

    struct {
        const char *what;
        int32_t from;
        void (TTrackProcessorBatchWaveFormEditor::*step)();
        int32_t to;
    } cases[] = {
        {"1.5 s into track 3: back to track 2", 5 * f + f * 3 / 2, &TTrackProcessorBatchWaveFormEditor::BtnPrevClick,
         2 * f},
        {"3 s into track 3: its own start", 8 * f - 1, &TTrackProcessorBatchWaveFormEditor::BtnPrevClick, 5 * f},
        {"early in track 1: the file's start", f, &TTrackProcessorBatchWaveFormEditor::BtnPrevClick, 0},
        {"at 0", 0, &TTrackProcessorBatchWaveFormEditor::BtnPrevClick, 0},
        {"next from 2.5 s", 2 * f + f / 2, &TTrackProcessorBatchWaveFormEditor::BtnNextClick, 5 * f},
        {"next after the last start", 6 * f, &TTrackProcessorBatchWaveFormEditor::BtnNextClick, 10 * f - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bar.MoveCursor(c.from, false);
        (bar.*c.step)();
        EXPECT_EQ(bar.Cursor(), c.to);
    }

    // A click on a step button: to the previous or next whole second.
    bar.MoveCursor(2 * f + f / 2, false);
    QTest::mouseClick(bar.BtnForward, Qt::LeftButton);
    EXPECT_EQ(bar.Cursor(), 3 * f);
    QTest::mouseClick(bar.BtnBackward, Qt::LeftButton);
    EXPECT_EQ(bar.Cursor(), 2 * f);
    bar.MoveCursor(2 * f + f / 2, false);
    QTest::mouseClick(bar.BtnBackward, Qt::LeftButton);
    EXPECT_EQ(bar.Cursor(), f);
    // Held: nothing for the first 500 ms, then a second each tick; the
    // release adds no step of its own.
    bar.MoveCursor(f / 2, false);
    bar.StepButtonDown(1);
    for (int tick = 0; tick < 4; ++tick)
        bar.SeekTimerTimer();
    EXPECT_EQ(bar.Cursor(), f / 2);
    bar.SeekTimerTimer();
    EXPECT_EQ(bar.Cursor(), f);
    bar.SeekTimerTimer();
    EXPECT_EQ(bar.Cursor(), 2 * f);
    bar.StepButtonUp();
    EXPECT_EQ(bar.Cursor(), 2 * f);
    EXPECT_FALSE(bar.SeekTimer->isActive());

    // Marks edited in the zoom window: a split changes the count, a start
    // set inside a mark does not; a refused edit changes nothing.
    int countChanged = 0, modified = 0;
    bool allow = true;
    bar.OnTrackCountChanged = [&](QObject *) { ++countChanged; };
    bar.OnMarksModified = [&](QObject *) { ++modified; };
    bar.OnQueryEditMarks = [&](QObject *, bool &Allow) { Allow = allow; };
    bar.MoveCursor(6 * f, false);
    allow = false;
    bar.Zoom()->AssistantCommand(tacSplit, 0);
    EXPECT_EQ(bar.TrackCount(), 3);
    EXPECT_EQ(modified, 0);
    allow = true;
    bar.Zoom()->AssistantCommand(tacSplit, 0);
    EXPECT_EQ(bar.TrackCount(), 4);
    EXPECT_EQ(countChanged, 1);
    EXPECT_EQ(modified, 1);
    bar.MoveCursor(6 * f + f / 2, false);
    bar.Zoom()->AssistantCommand(tacStart, 0);
    EXPECT_EQ(bar.TrackCount(), 4);
    EXPECT_EQ(countChanged, 1) << "same count";
    EXPECT_EQ(modified, 2);
    bar.DeleteTrack(3);
    bar.RefreshMarks();

    // Marks for the page: select seeks to the start, an index beyond to 0.
    bar.SelectTrack(2);
    EXPECT_EQ(bar.Cursor(), 5 * f);
    bar.SelectTrack(7);
    EXPECT_EQ(bar.Cursor(), 0);
    int changed = 0;
    bar.OnMarksChanged = [&](QObject *) { ++changed; };
    bar.DeleteTrack(1);
    EXPECT_EQ(bar.TrackCount(), 2);
    EXPECT_EQ(bar.Marks()->Marks[1].Start, 5 * f);
    bar.ClearTracks();
    EXPECT_EQ(bar.TrackCount(), 0);
}

TEST_F(BatchWaveFormEdit, TimeEntryAndKeys)
{
    // 14 minutes at 8 kHz mono, so that "12" (minutes) lies inside.
    const QString name = folder.file("long.wav");
    ASSERT_TRUE(batchtest::WriteWav(name, 8000, 1, std::vector<float>(size_t(8000) * 840, 0.0f)));
    batchtest::OpenFile file(name);
    ASSERT_TRUE(file.Ok());
    auto texts = BatchTexts(1);
    TTrackProcessorBatchWaveFormEditor bar;
    bar.Bind(texts.get(), cfg.get(), &file.Data);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(bar.BtnPlay->toolTip(), "Play from the cursor (Space)");

    struct {
        const char *text;
        int32_t frame; // -1: unchanged
        const char *label;
    } cases[] = {
        {"12", 720 * 8000, "12:00.000"},   {"1:05", 65 * 8000, "01:05.000"}, {"1:05.5", 65 * 8000 + 40, "01:05.005"},
        {"2:00.250", 120 * 8000 + 2000, "02:00.250"}, {"1:75", -1, nullptr}, {"::", -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bar.MoveCursor(8000, false);
        QTest::mouseClick(bar.TimeLabel, Qt::LeftButton);
        ASSERT_TRUE(bar.TimeEditPanel->isVisible());
        EXPECT_EQ(bar.edTime->text(), "00:01.000") << "starts from the label";
        bar.edTime->setText(c.text);
        QTest::keyClick(bar.edTime, Qt::Key_Return);
        EXPECT_FALSE(bar.TimeEditPanel->isVisible()) << "hidden in any case";
        EXPECT_EQ(bar.Cursor(), c.frame < 0 ? 8000 : c.frame);
        if (c.label) {
            EXPECT_EQ(bar.TimeLabel->text(), c.label);
        }
    }
    // The time is the file's, whatever the speed it plays at: the label and
    // a time typed both count frames at the file's rate.
    bar.SetSpeed(2.0);
    bar.MoveCursor(8000 * 120, false);
    EXPECT_EQ(bar.TimeLabel->text(), "02:00.000");
    QTest::mouseClick(bar.TimeLabel, Qt::LeftButton);
    bar.edTime->setText("1:00");
    QTest::keyClick(bar.edTime, Qt::Key_Return);
    EXPECT_EQ(bar.Cursor(), 8000 * 60);
    EXPECT_EQ(bar.TimeLabel->text(), "01:00.000");
    bar.SetSpeed(1.0);

    // Only digits, ":" and "."; nine characters at most.
    bar.ShowTimeEntry();
    bar.edTime->clear();
    QTest::keyClicks(bar.edTime, "1a:b2 3.45678");
    EXPECT_EQ(bar.edTime->text(), "1:23.4567");

    // Space in the entry types (or not), it does not play.
    QTest::keyClick(bar.edTime, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(bar.BtnPlay->isChecked());
    // Ctrl+T closes the open entry, and opens it again.
    QTest::keyClick(bar.edTime, Qt::Key_T, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(bar.TimeEditPanel->isVisible());
    bar.setFocus();
    QTest::keyClick(&bar, Qt::Key_T, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(bar.TimeEditPanel->isVisible());
    bar.HideTimeEntry();

    // Space elsewhere toggles playback (on the virtual device); Escape stops it.
    bar.setFocus();
    QTest::keyClick(&bar, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(bar.BtnPlay->isChecked());
    EXPECT_TRUE(bar.IsPlaying());
    QTest::keyClick(&bar, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(bar.BtnPlay->isChecked());
    EXPECT_FALSE(bar.IsPlaying());
    // A focused button or option takes Space itself, as a keyboard user
    // presses it (the page's options, the wizard's buttons).
    {
        QWidget page;
        auto *option = new QRadioButton(QStringLiteral("option"), &page);
        auto *button = new QPushButton(QStringLiteral("button"), &page);
        button->move(0, 40);
        int clicked = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
        page.show();
        option->setFocus();
        QTest::keyClick(option, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_TRUE(option->isChecked());
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(clicked, 1);
        EXPECT_FALSE(bar.BtnPlay->isChecked());
        EXPECT_FALSE(bar.IsPlaying());
    }
    // A check list takes Space (it ticks the entry); a plain list, as the
    // page's track list, does not: there Space plays.
    {
        QWidget page;
        auto *checks = new QListWidget(&page);
        auto *ticked = new QListWidgetItem(QStringLiteral("file"), checks);
        ticked->setFlags(ticked->flags() | Qt::ItemIsUserCheckable);
        ticked->setCheckState(Qt::Unchecked);
        checks->setCurrentItem(ticked);
        auto *plain = new QListWidget(&page);
        plain->move(0, 120);
        plain->addItem(QStringLiteral("Track 01"));
        plain->setCurrentRow(0);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        checks->setFocus();
        QTest::keyClick(checks, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(ticked->checkState(), Qt::Checked);
        EXPECT_FALSE(bar.IsPlaying());
        plain->setFocus();
        QTest::keyClick(plain, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_TRUE(bar.BtnPlay->isChecked());
        EXPECT_TRUE(bar.IsPlaying());
        bar.BtnStopClick();
        EXPECT_FALSE(bar.IsPlaying());
    }
    bar.hide();
    QTest::keyClick(&bar, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(bar.BtnPlay->isChecked()) << "a hidden bar takes no keys";
}

// On the virtual device: the frames played are the file's from the cursor
// on; the cursor moves Speed frames per played frame; a seek restarts there.
TEST_F(BatchWaveFormEdit, PlaysTheFileFromTheCursorAtItsSpeed)
{
    batchtest::OpenFile file(rampFile("ramp.wav", 44100, 8));
    ASSERT_TRUE(file.Ok());
    vb().KeepPlayed(true);
    TTrackProcessorBatchWaveFormEditor bar;
    bar.Bind(nullptr, cfg.get(), &file.Data);
    // The device starts once its two seconds are queued.
    const auto started = [&](int32_t From) {
        return waitFor(
            [&] {
                vb().Advance(10);
                return bar.Cursor() != From;
            },
            20000);
    };
    // A device that cannot be opened: playback ends, the cursor stays.
    vb().FailNextOpen();
    bar.MoveCursor(777, false);
    bar.BtnPlay->click();
    ASSERT_TRUE(waitFor([&] { return !bar.IsPlaying(); }, 20000));
    EXPECT_FALSE(bar.BtnPlay->isChecked());
    EXPECT_EQ(bar.Cursor(), 777);

    const int32_t from = 44100 + 1234;
    bar.MoveCursor(from, false);
    bar.StartPlay(true);
    ASSERT_TRUE(started(from));
    QByteArray played = vb().Played();
    ASSERT_GE(played.size(), 4 * 441);
    const auto *pcm = reinterpret_cast<const int16_t *>(played.constData());
    for (int i = 0; i < 441; ++i) {
        const int v = ((from + i) % 60000) - 30000;
        ASSERT_NEAR(pcm[2 * i], v, 1) << i;
        ASSERT_NEAR(pcm[2 * i + 1], -v, 1) << i;
    }
    bar.StopPlay(true);

    // At 1.35: a second of the device moves the cursor 1.35 seconds of the file.
    // The cursor follows the player's thread, which may lag behind the device
    // on a busy machine: it is read once it stands where the frames the device
    // played so far put it.
    bar.SetSpeed(1.35);
    bar.MoveCursor(from, false);
    const qsizetype base = vb().Played().size();
    bar.StartPlay(true);
    ASSERT_TRUE(started(from));
    const auto settled = [&] {
        const int64_t frames = (vb().Played().size() - base) / 4;
        const int32_t want = from + int32_t(std::lrint(1.35 * double(frames)));
        return waitFor([&] { return std::abs(bar.Cursor() - want) <= 1; }, 20000);
    };
    ASSERT_TRUE(settled()) << bar.Cursor();
    const int32_t c1 = bar.Cursor();
    vb().Advance(1000);
    ASSERT_TRUE(settled()) << bar.Cursor();
    EXPECT_NEAR(bar.Cursor() - c1, 59535, 1);

    // A seek while playing starts the device again at the new place.
    bar.SetSpeed(1.0);
    ASSERT_TRUE(bar.IsPlaying()) << "a new speed keeps playing";
    const int before = vb().Played().size();
    const int32_t to = 5 * 44100 + 99;
    bar.Seek(to, false);
    ASSERT_TRUE(bar.IsPlaying());
    ASSERT_TRUE(started(to));
    played = vb().Played().mid(before);
    pcm = reinterpret_cast<const int16_t *>(played.constData());
    ASSERT_GE(played.size(), 4 * 441);
    for (int i = 0; i < 441; ++i)
        ASSERT_NEAR(pcm[2 * i], ((to + i) % 60000) - 30000, 1) << i;

    // To the end: stopped, button up, cursor at 0.
    bar.BtnPlay->setChecked(true);
    ASSERT_TRUE(waitFor(
        [&] {
            vb().Advance(100);
            return !bar.IsPlaying();
        },
        30000));
    EXPECT_FALSE(bar.BtnPlay->isChecked());
    EXPECT_EQ(bar.Cursor(), 0);
}

// A scan through the bar: its marks appear in the zoom window and reach the
// page as events; a refused count restores the marks held before.
TEST_F(BatchWaveFormEdit, ScanMarksAndEvents)
{
    const QString name = folder.file("three.wav");
    std::vector<float> samples;
    for (int part = 0; part < 5; ++part) {
        const bool tone = part % 2 == 0;
        for (int i = 0; i < (tone ? 44100 * 3 : 44100 * 3); ++i)
            samples.push_back(tone ? float(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0)) : 0.0f);
    }
    ASSERT_TRUE(batchtest::WriteWav(name, 44100, 1, samples));
    batchtest::OpenFile file(name);
    ASSERT_TRUE(file.Ok());
    auto texts = BatchTexts(1);
    TTrackProcessorBatchWaveFormEditor bar;
    bar.Bind(texts.get(), cfg.get(), &file.Data);
    bar.show();
    int begun = 0, done = 0, modified = 0;
    bool accept = true;
    bar.OnScanBegin = [&](QObject *) { ++begun; };
    bar.OnScanDone = [&](QObject *) { ++done; };
    bar.OnMarksModified = [&](QObject *) { ++modified; };
    bar.OnQueryTrackCount = [&](QObject *, int Count, bool &Accept) {
        EXPECT_EQ(Count, 3);
        Accept = accept;
    };
    // A window about as wide as the screen leaves no room beside it: the
    // scan window still opens where the user can reach it.
    const QRect area = bar.screen()->availableGeometry();
    bar.setGeometry(area.adjusted(10, 30, -10, -30));
    // The scan button opens the zoom and scan windows; the scan then runs
    // with them closed (it goes on in the background).
    bar.BtnScanClick();
    ASSERT_NE(bar.Zoom(), nullptr);
    ASSERT_NE(bar.ScanWindow(), nullptr);
    EXPECT_TRUE(area.contains(bar.ScanWindow()->frameGeometry())) << "on the screen";
    EXPECT_TRUE(bar.Zoom()->isVisible());
    EXPECT_TRUE(bar.ScanWindow()->isVisible());
    TTrackProcessorBatchScanForm &scan = *bar.ScanWindow();
    scan.sedPause->setValue(1000);
    scan.sedMinTrackLen->setValue(1);
    scan.sedTrigger->setValue(-50);
    scan.cbTriggerLevelAuto->setChecked(false);
    bar.RunScan();
    EXPECT_FALSE(bar.ScanWindow()->isVisible());
    ASSERT_TRUE(waitFor([&] { return done == 1; }, 60000));
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(bar.TrackCount(), 3);
    EXPECT_GT(modified, 0);
    const auto found = bar.Marks()->Marks;
    ASSERT_EQ(found.size(), 3u);
    EXPECT_GT(found[1].Start, 3 * 44100) << "in the pause before the second tone";
    EXPECT_LE(found[1].Start, 6 * 44100);

    // Scanned again with the count refused: the three marks come back.
    accept = false;
    bar.Marks()->Marks.pop_back();
    bar.RefreshMarks();
    bar.RunScan();
    ASSERT_TRUE(waitFor([&] { return done == 2; }, 60000));
    EXPECT_EQ(bar.TrackCount(), 2) << "the marks from before the scan";

    // A scan started with the windows hidden shows them; the scan button
    // toggles both.
    EXPECT_TRUE(bar.ScanWindow()->isVisible());
    EXPECT_TRUE(bar.Zoom()->isVisible());
    bar.BtnScanClick();
    EXPECT_FALSE(bar.ScanWindow()->isVisible());
    EXPECT_FALSE(bar.Zoom()->isVisible());
    bar.BtnScanClick();
    EXPECT_TRUE(bar.ScanWindow()->isVisible());
    bar.SetScanButtonVisible(false);
    EXPECT_FALSE(bar.BtnScan->isVisible());
    EXPECT_FALSE(bar.ScanWindow()->isVisible()) << "and the windows with it";
}

// With the automatic threshold the scan detects twice: first at the
// threshold shown while it reads, then once more at the one it measured.
// The bar ends with the second detection's marks only. The recording:
// three loud tones joined by quiet ones (about -52 dB, below -50 but above
// the automatic threshold) and a second of digital silence at the end.
TEST_F(BatchWaveFormEdit, AutomaticThresholdLeavesOnlyItsOwnMarks)
{
    const QString name = folder.file("quietgaps.wav");
    std::vector<float> samples;
    const auto tone = [&](double Seconds, double Amplitude) {
        const int n = int(44100 * Seconds);
        for (int i = 0; i < n; ++i)
            samples.push_back(float(Amplitude * std::sin(2 * M_PI * 440 * i / 44100.0)));
    };
    for (int part = 0; part < 3; ++part) {
        tone(3, 0.2);
        if (part < 2)
            tone(2, 0.0053);
    }
    tone(1, 0);
    ASSERT_TRUE(batchtest::WriteWav(name, 44100, 1, samples));
    batchtest::OpenFile file(name);
    ASSERT_TRUE(file.Ok());
    auto texts = BatchTexts(1);
    TTrackProcessorBatchWaveFormEditor bar;
    bar.Bind(texts.get(), cfg.get(), &file.Data);
    bar.show();
    int done = 0;
    bar.OnScanDone = [&](QObject *) { ++done; };
    bar.BtnScanClick();
    ASSERT_NE(bar.ScanWindow(), nullptr);
    TTrackProcessorBatchScanForm &scan = *bar.ScanWindow();
    scan.sedPause->setValue(1000);
    scan.sedMinTrackLen->setValue(1);
    scan.sedTrigger->setValue(-50);
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic threshold" : "-50 dB");
        // A fresh read each time, as for a file scanned the first time.
        bar.ScanWindow()->Bind(texts.get(), cfg.get(), &file.Data);
        scan.sedTrigger->setValue(-50);
        scan.cbTriggerLevelAuto->setChecked(automatic);
        const int before = done;
        bar.RunScan();
        ASSERT_TRUE(waitFor([&] { return done == before + 1; }, 60000));
        std::vector<TTrackProcessorBatchTrackMarks::TMark> expected;
        for (const auto &m : scan.Marks())
            expected.push_back({m.Start, m.End});
        EXPECT_EQ(bar.Marks()->Marks, expected);
        if (!automatic)
            EXPECT_EQ(expected.size(), 3u) << "the quiet tones are pauses at -50 dB";
        else
            EXPECT_LT(expected.size(), 3u) << "and none at the measured threshold " << scan.sedTrigger->value();
    }
}

// The bar and the preview (playing on the virtual device) in German and
// English: every text translated and fitting, the lists filled as heard.
TEST_F(BatchWaveFormEdit, WindowsInBothLanguages)
{
    using Entry = TTrackProcessorBatchPreviewFileEntry;
    Entry first(rampFile("first.wav", 44100, 6), {{0, 132299, "Opening"}, {132300, 264599, "Closing"}});
    Entry second(rampFile("second.wav", 44100, 3), {});
    struct {
        int index;
        const char *suffix, *scan, *done, *track;
    } languages[] = {{0, "de", "Tracks &bearbeiten", "Fertig", "Track 02 : Closing"},
                     {1, "en", "&Edit tracks", "Done", "Track 02 : Closing"}};
    for (const auto &lang : languages) {
        SCOPED_TRACE(lang.suffix);
        auto texts = BatchTexts(lang.index);
        batchtest::OpenFile file(folder.file("first.wav"));
        TTrackProcessorBatchWaveFormEditor bar;
        bar.Bind(texts.get(), cfg.get(), &file.Data);
        bar.MoveCursor(44100 * 3 + 441, false);
        bar.show();
        process();
        EXPECT_EQ(bar.BtnScan->text(), QString::fromUtf8(lang.scan));
        EXPECT_FALSE(bar.BtnPlay->toolTip().startsWith('#'));
        EXPECT_EQ(bar.TimeLabel->text(), "00:03.010");
        EXPECT_GE(bar.width(), 433);
        EXPECT_EQ(ctltest::textsThatDoNotFit(bar), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(bar), QStringList());
        EXPECT_TRUE(ctltest::savePicture(bar, QStringLiteral("trackproc-batch-editor-%1.png").arg(lang.suffix)));
        bar.hide();

        TTrackProcessorBatchPreviewForm preview;
        preview.Bind(texts.get(), cfg.get(), {&first, &second});
        preview.show();
        ASSERT_TRUE(preview.Playing());
        ASSERT_TRUE(waitFor(
            [&] {
                vb().Advance(100);
                preview.PlayTimerTimer();
                return preview.TrackListBox->count() == 2 && preview.StartGauge->value() > 0;
            },
            20000));
        EXPECT_EQ(preview.BatchListBox->currentRow(), 0);
        EXPECT_EQ(preview.TrackListBox->currentRow(), 0);
        EXPECT_EQ(preview.TrackListBox->item(1)->text(), QString::fromUtf8(lang.track));
        EXPECT_EQ(preview.BtnClose->text(), QString::fromUtf8(lang.done));
        EXPECT_FALSE(preview.windowTitle().startsWith('#'));
        // A heading of its own, not the track count's lower-case word.
        EXPECT_EQ(preview.TrackListLabel->text(), QStringLiteral("Tracks"));
        EXPECT_EQ(ctltest::textsThatDoNotFit(preview), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(preview), QStringList());
        EXPECT_TRUE(ctltest::savePicture(preview, QStringLiteral("trackproc-batch-preview-%1.png").arg(lang.suffix)));
        // A click on the second file counts once what was written before it is heard.
        preview.Player().QueueClick(pcBatchList, 1);
        ASSERT_TRUE(waitFor(
            [&] {
                vb().Advance(100);
                preview.PlayTimerTimer();
                return preview.Player().Reader.FileIndex() == 1;
            },
            20000));
        EXPECT_EQ(preview.Player().Reader.Segment().Start, 0);
        preview.BtnClose->click();
        EXPECT_EQ(preview.result(), QDialog::Accepted);
        EXPECT_FALSE(preview.Playing());
    }
}

// The play thread, the scan thread, the overview thread and the zoom view
// all on one loader, and the bar closed under them, many times: each
// stops and joins its threads before it goes.
TEST_F(BatchWaveFormEdit, ClosedUnderRunningThreads)
{
    batchtest::OpenFile file(rampFile("busy.wav", 44100, 20));
    ASSERT_TRUE(file.Ok());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        TTrackProcessorBatchWaveFormThread overview(&file.Data, 400);
        overview.Begin(QThread::NormalPriority);
        auto bar = std::make_unique<TTrackProcessorBatchWaveFormEditor>();
        bar->Bind(nullptr, cfg.get(), &file.Data);
        bar->show();
        bar->MoveCursor(round * 13001 % (20 * 44100), false);
        bar->RunScan();
        bar->StartPlay(true);
        for (int i = 0; i < round % 4; ++i) {
            vb().Advance(10);
            QApplication::processEvents();
        }
        if (round % 3 == 0)
            bar->Seek((round * 7919) % (20 * 44100), true);
        bar.reset();
        overview.Terminate();
        EXPECT_TRUE(overview.Done());
    }
    // The loader is whole: a read in the middle gives the ramp's frames.
    std::vector<TStereoFrame> frames(4);
    ASSERT_EQ(file.Data.ReadAt(123456, frames.data(), 4), 4);
    EXPECT_NEAR(frames[0].Left * 32768.0f, float((123456 % 60000) - 30000), 1.0f);
}

// The preview's output on the virtual device, frame by frame: each span a
// second of the file's level with its fades, a second of silence between.
TEST_F(BatchWaveFormEdit, PreviewOutputFrameByFrame)
{
    using Entry = TTrackProcessorBatchPreviewFileEntry;
    const QString name = folder.file("level.wav");
    ASSERT_TRUE(batchtest::WriteWav(name, 44100, 2, std::vector<float>(size_t(44100) * 6 * 2, 0.5f)));
    Entry level(name, {{0, 132299, "One"}, {132300, 264599, "Two"}});
    vb().KeepPlayed(true);
    TTrackProcessorBatchPreviewPlayer player;
    player.Reader.SetFiles({&level});
    player.Reader.PlaySeconds = 1;
    ASSERT_TRUE(player.Start());
    while (vb().Played().size() < 44100 * 4 * 10) {
        player.Tick();
        vb().Advance(100);
    }
    const QByteArray played = vb().Played();
    const auto *pcm = reinterpret_cast<const int16_t *>(played.constData());
    const size_t frames = size_t(played.size()) / 4;
    // Runs of frames at or above 16 steps (rounded from 15.5 and up, -60.5 dB
    // of the level's 16,384): each fade block of 8,820 frames lies below
    // that for the first (or last) (90.46 - 60.5) / 90.46 of it.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]);
        if (pcm[2 * i] < 16)
            continue;
        if (!runs.empty() && runs.back().second == i)
            ++runs.back().second;
        else
            runs.push_back({i, i + 1});
    }
    ASSERT_GE(runs.size(), 4u);
    const double below = 8820 * (90.46 - 20 * std::log10(16384.0 / 15.5)) / 90.46;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(double(runs[i].second - runs[i].first), 44100 - 2 * below, 2);
        if (i > 0) {
            EXPECT_NEAR(double(runs[i].first - runs[i - 1].second), 44100 + 2 * below, 2);
        }
        EXPECT_EQ(pcm[2 * (runs[i].first + 22050)], 16384) << "full level between the fades";
    }
    player.Stop();
    EXPECT_EQ(level.WaveFormData()->Loader, nullptr);
}

} // namespace
