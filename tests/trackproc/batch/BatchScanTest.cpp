// The background scan of a batch file over recordings whose track layout is
// known from their making (tones between pauses of -70 dB noise, made by
// sox): the scan window finds them on a real worker thread, re-splits with
// new settings without reading, throws a cancelled half read away, reads a
// damaged (short) file to its real end, and its page can be closed while
// its threads run.
#include "support/ScanResplitCases.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchScanForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormZoom.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanThread.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"

#include "BatchTestFiles.h"
#include "support/SoxSynth.h"
#include "support/TestSupport.h"
#include "editor/forms/views/WavTmpPeaksMan.h"
#include "trackproc/core/KlsTrackProcessorScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>

namespace {

using batchtest::OpenFile;

struct Recording {
    QString File;
    int Rate = 0;
    int Channels = 0;
    int64_t Frames = 0;
    std::vector<std::pair<int64_t, int64_t>> Tones; // first and last frame
};

// 1 s noise, then tones of Lengths seconds each followed by 2 s of noise
// (1 s after the last).
Recording MakeRecording(const klstest::TempFolder &Folder, int Rate, int Channels, std::vector<int> Lengths = {3, 5, 2, 6, 4})
{
    Recording r;
    r.Rate = Rate;
    r.Channels = Channels;
    std::vector<float> samples;
    auto append = [&](const QStringList &Arguments) {
        const std::vector<float> part = klstest::soxSynth(Rate, Channels, Arguments);
        samples.insert(samples.end(), part.begin(), part.end());
    };
    auto noise = [&](const char *Seconds) { append({Seconds, "whitenoise", "vol", "-70dB"}); };
    noise("1");
    for (size_t i = 0; i < Lengths.size(); ++i) {
        const int64_t first = int64_t(samples.size()) / Channels;
        QStringList tone{QString::number(Lengths[i]), "sine", QString::number(440 + 110 * int(i))};
        if (Channels == 2)
            tone << "sine" << "330";
        append(tone << "vol" << "0.3");
        r.Tones.push_back({first, int64_t(samples.size()) / Channels - 1});
        noise(i + 1 < Lengths.size() ? "2" : "1");
    }
    r.Frames = int64_t(samples.size()) / Channels;
    r.File = Folder.file(QStringLiteral("rec%1_%2.wav").arg(Rate).arg(Channels));
    EXPECT_TRUE(batchtest::WriteWav(r.File, Rate, Channels, samples));
    return r;
}

class BatchScan : public ::testing::Test {
protected:
    void SetUp() override { cfg = std::make_unique<TTrackProcessorBatchCfg>(folder.file("klarisonic.ini"), "Trackprocessor.BatchWizard"); }

    // Settings for the recordings above: 1 s pauses, 1 s tracks, -50 dB.
    static void Settings(TTrackProcessorBatchScanForm &Form, int PauseMs = 1000, int MinLenS = 1, int TriggerDB = -50,
                         bool Auto = false)
    {
        Form.sedPause->setValue(PauseMs);
        Form.sedMinTrackLen->setValue(MinLenS);
        Form.sedTrigger->setValue(TriggerDB);
        Form.cbTriggerLevelAuto->setChecked(Auto);
    }

    // A file's page: the file opened and its scan window bound to it with
    // the settings above.
    struct Page {
        Page(const QString &File, TTrackProcessorBatchCfg *Cfg) : file(File)
        {
            form.Bind(nullptr, Cfg, &file.Data);
            Settings(form);
        }
        OpenFile file;
        TTrackProcessorBatchScanForm form;
    };

    // Starts and waits until the window reports the end of the scan.
    static void ScanToEnd(TTrackProcessorBatchScanForm &Form)
    {
        bool finished = false;
        Form.OnScanFinished = [&](QObject *) { finished = true; };
        Form.StartScan();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
        Form.OnScanFinished = nullptr;
    }

    static void ExpectTracksOfTones(const std::vector<TTrackProcessorBatchScanForm::TMark> &Marks, const Recording &R)
    {
        const int grid = R.Rate / 75;
        ASSERT_EQ(Marks.size(), R.Tones.size());
        for (size_t i = 0; i < Marks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Marks[i].Start % grid, 0);
            EXPECT_EQ((Marks[i].End + 1) % grid, 0);
            EXPECT_LE(Marks[i].Start, R.Tones[i].first);
            EXPECT_GE(Marks[i].End, R.Tones[i].second);
            if (i > 0) {
                EXPECT_GT(Marks[i].Start, R.Tones[i - 1].second);
            }
        }
        EXPECT_EQ(Marks.front().Start, 0);
        EXPECT_LT(Marks.back().End, R.Frames);
    }

    klstest::TempFolder folder;
    std::unique_ptr<TTrackProcessorBatchCfg> cfg;
};

struct Format {
    int Rate;
    int Channels;
};

class BatchScanFormats : public BatchScan, public ::testing::WithParamInterface<Format> {};

TEST_P(BatchScanFormats, FindsTheTonesAsTracksOnTheCdFrameGrid)
{
    const Recording rec = MakeRecording(folder, GetParam().Rate, GetParam().Channels);
    Page page(rec.File, cfg.get());
    ASSERT_TRUE(page.file.Ok());
    TTrackProcessorBatchScanForm &form = page.form;
    std::vector<int> percents;
    int events = 0;
    form.OnProgress = [&](QObject *, int Percent) { percents.push_back(Percent); };
    form.OnTrack = [&](QObject *, int, int32_t, int32_t) { ++events; };
    ScanToEnd(form);
    EXPECT_FALSE(form.IsScanning());
    EXPECT_TRUE(form.HasResult());
    EXPECT_TRUE(form.LevelsStored());
    ExpectTracksOfTones(form.Marks(), rec);
    EXPECT_EQ(form.TrackCount(), 5);
    EXPECT_GE(events, 5);
    // Whole percents only, rising, at most 101 of them.
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LE(percents.size(), 101u);
    EXPECT_EQ(percents.back(), 100);

    // The automatic threshold lies between the noise and the tones and finds
    // the same tracks on the stored levels.
    form.cbTriggerLevelAuto->setChecked(true);
    ScanToEnd(form);
    EXPECT_LT(form.sedTrigger->value(), -25);
    EXPECT_GT(form.sedTrigger->value(), -70);
    ExpectTracksOfTones(form.Marks(), rec);
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchScanFormats,
                         ::testing::Values(Format{44100, 2}, Format{48000, 1}, Format{22050, 2}),
                         [](const auto &Info) {
                             return std::to_string(Info.param.Rate) + (Info.param.Channels == 2 ? "_stereo" : "_mono");
                         });

// A second start re-splits the stored levels at once, with the pause, the
// minimum length and the threshold shown now.
TEST_F(BatchScan, AReSplitAppliesChangedPauseMinimumLengthAndThreshold)
{
    const Recording rec = MakeRecording(folder, 44100, 2);
    Page page(rec.File, cfg.get());
    ASSERT_TRUE(page.file.Ok());
    TTrackProcessorBatchScanForm &form = page.form;
    ScanToEnd(form);
    ASSERT_EQ(form.TrackCount(), 5);

    for (const TScanResplitCase &c : ScanResplitCases) {
        Settings(form, c.PauseMs, c.MinTrackLenS, c.TriggerDB);
        bool finished = false;
        form.OnScanFinished = [&](QObject *) { finished = true; };
        form.StartScan();
        // No thread: the levels are split again on the spot.
        EXPECT_FALSE(form.IsScanning());
        EXPECT_EQ(form.TrackCount(), c.Tracks) << c.PauseMs << " " << c.MinTrackLenS << " " << c.TriggerDB;
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
        EXPECT_TRUE(form.HasResult());
        EXPECT_TRUE(form.sedPause->isEnabled());
    }
}

TEST_F(BatchScan, ACancelledFirstScanIsThrownAwayAndTheNextStartReadsAgain)
{
    const Recording rec = MakeRecording(folder, 48000, 1);
    Page page(rec.File, cfg.get());
    ASSERT_TRUE(page.file.Ok());
    TTrackProcessorBatchScanForm &form = page.form;
    bool cancelled = false;
    form.OnScanCancel = [&](QObject *) { cancelled = true; };
    form.OnProgress = [&](QObject *Sender, int) {
        if (!cancelled)
            static_cast<TTrackProcessorBatchScanForm *>(Sender)->Cancel();
    };
    form.StartScan();
    QTRY_VERIFY_WITH_TIMEOUT(cancelled, 60000);
    EXPECT_FALSE(form.IsScanning());
    EXPECT_FALSE(form.HasResult());
    EXPECT_FALSE(form.LevelsStored());
    form.OnProgress = nullptr;
    bool finished = false;
    form.OnScanFinished = [&](QObject *) { finished = true; };
    form.StartScan();
    EXPECT_TRUE(form.IsScanning());
    QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
    ExpectTracksOfTones(form.Marks(), rec);
}

// Hiding the window during a scan lets the scan go on in the background:
// its end still comes, with the buttons and edits back for the next show.
TEST_F(BatchScan, AScanHiddenMidwayStillFinishes)
{
    const Recording rec = MakeRecording(folder, 44100, 1);
    Page page(rec.File, cfg.get());
    ASSERT_TRUE(page.file.Ok());
    TTrackProcessorBatchScanForm &form = page.form;
    form.show();
    bool hidden = false, finished = false;
    form.OnProgress = [&](QObject *, int) {
        if (!hidden) {
            hidden = true;
            form.hide();
        }
    };
    form.OnScanFinished = [&](QObject *) { finished = true; };
    form.StartScan();
    EXPECT_TRUE(form.BtnScan->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(form.IsScanning());
    EXPECT_TRUE(form.HasResult());
    EXPECT_TRUE(form.LevelsStored());
    EXPECT_FALSE(form.BtnScan->isHidden());
    EXPECT_TRUE(form.BtnCancel->isHidden());
    EXPECT_TRUE(form.Gauge->isHidden());
    EXPECT_TRUE(form.sedPause->isEnabled());
    ExpectTracksOfTones(form.Marks(), rec);
}

// The engine's thread stopped from its own progress report holds no levels.
TEST_F(BatchScan, AThreadStoppedMidwayKeepsNoLevels)
{
    const Recording rec = MakeRecording(folder, 44100, 1, {4, 4});
    OpenFile file(rec.File);
    ASSERT_TRUE(file.Ok());
    TTrackProcessorScan scan;
    TTrackProcessorScanParams params;
    params.PauseMs = 1000;
    params.MinTrackLenS = 1;
    TTrackProcessorBatchScanThread thread(&file.Data, &scan, params);
    std::atomic<int> reports{0};
    thread.OnProgress = [&](int Percent) {
        ++reports;
        if (Percent >= 30)
            thread.requestInterruption();
    };
    thread.Begin();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_TRUE(thread.Done());
    EXPECT_FALSE(thread.Completed());
    EXPECT_FALSE(scan.HasLevels());
    EXPECT_LT(thread.Progress(), 100);
}

TEST_F(BatchScan, AFileWithoutPausesIsOneTrackAndAnUnreadableFileNone)
{
    const QString whole = folder.file("whole.wav");
    ASSERT_TRUE(batchtest::Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", whole, "synth", "20", "sine", "440",
                                "vol", "0.3"}));
    Page page(whole, cfg.get());
    ASSERT_TRUE(page.file.Ok());
    TTrackProcessorBatchScanForm &form = page.form;
    ScanToEnd(form);
    ASSERT_EQ(form.TrackCount(), 1);
    EXPECT_EQ(form.Marks()[0].Start, 0);
    EXPECT_GE(form.Marks()[0].End, 20 * 44100 - 588);

    // A file no loader could open: the first read brings nothing.
    ASSERT_TRUE(batchtest::WriteWav(folder.file("empty.wav"), 44100, 2, {}));
    OpenFile empty(folder.file("empty.wav"));
    EXPECT_FALSE(empty.Ok());
    form.Bind(nullptr, cfg.get(), &empty.Data);
    ScanToEnd(form);
    EXPECT_EQ(form.TrackCount(), 0);
    EXPECT_TRUE(form.HasResult());
}

// A recording whose last song runs to its end, on no whole CD sector: the
// last track ends at the recording's last frame (nothing of it is left
// out), after the first scan and after a re-split; the other marks stay on
// the grid.
TEST_F(BatchScan, ALastTrackRunningToTheEndOfTheFileEndsAtItsLastFrame)
{
    const Format formats[] = {{44100, 2}, {48000, 1}, {22050, 2}};
    const int extras[] = {294, 1, 0};
    for (size_t n = 0; n < std::size(formats); ++n) {
        const Format f = formats[n];
        SCOPED_TRACE(f.Rate);
        std::vector<float> samples;
        const auto append = [&](const QStringList &Arguments) {
            const std::vector<float> part = klstest::soxSynth(f.Rate, f.Channels, Arguments);
            samples.insert(samples.end(), part.begin(), part.end());
        };
        append({"1", "whitenoise", "vol", "-70dB"});
        append({"3", "sine", "440", "vol", "0.3"});
        append({"2", "whitenoise", "vol", "-70dB"});
        append({QString::number(3 * f.Rate + extras[n]) + "s", "sine", "660", "vol", "0.3"});
        const int64_t frames = int64_t(samples.size()) / f.Channels;
        const QString file = folder.file(QStringLiteral("end%1.wav").arg(n));
        ASSERT_TRUE(batchtest::WriteWav(file, f.Rate, f.Channels, samples));
        Page page(file, cfg.get());
        ASSERT_TRUE(page.file.Ok());
        for (const char *pass : {"scan", "re-split"}) {
            SCOPED_TRACE(pass);
            ScanToEnd(page.form);
            const auto &marks = page.form.Marks();
            ASSERT_EQ(marks.size(), 2u);
            EXPECT_EQ(marks.back().End, frames - 1);
            EXPECT_EQ((marks.front().End + 1) % (f.Rate / 75), 0);
        }
    }
}

// A file cut short after its header was written: the scan reads to the real
// end, and the tracks lie inside the audio that is there.
TEST_F(BatchScan, ATruncatedFileIsScannedToItsRealEnd)
{
    const Recording rec = MakeRecording(folder, 44100, 2, {3, 3, 3, 3});
    QFile f(rec.File);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cut in the middle of the third tone.
    const int64_t kept = (rec.Tones[2].first + rec.Tones[2].second) / 2;
    ASSERT_TRUE(f.resize(44 + kept * 4));
    f.close();
    Page page(rec.File, cfg.get());
    ASSERT_TRUE(page.file.Ok());
    TTrackProcessorBatchScanForm &form = page.form;
    ScanToEnd(form);
    ASSERT_EQ(form.TrackCount(), 3);
    EXPECT_LE(form.Marks()[0].Start, rec.Tones[0].first);
    EXPECT_GE(form.Marks()[1].End, rec.Tones[1].second);
    EXPECT_LT(form.Marks()[2].End, kept);
}

// A page closed while its overview and scan threads read the same loader:
// both are stopped and joined before the loader goes. Many times, in
// varying order, so a missing lock or join shows as a crash here (or as a
// report under ThreadSanitizer).
TEST_F(BatchScan, PagesClosedUnderRunningThreads)
{
    const Recording rec = MakeRecording(folder, 44100, 2);
    std::mt19937 random(40);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto file = std::make_unique<OpenFile>(rec.File);
        ASSERT_TRUE(file->Ok());
        // The overview thread of the file's page, one cell per pixel of its box.
        auto overview = std::make_unique<TTrackProcessorBatchWaveFormThread>(&file->Data, int(200 + random() % 400));
        auto form = std::make_unique<TTrackProcessorBatchScanForm>();
        form->Bind(nullptr, cfg.get(), &file->Data);
        Settings(*form);
        // The zoom view reads the same loader on the main thread meanwhile.
        auto zoom = std::make_unique<TTrackProcessorBatchWaveFormZoom>();
        zoom->Bind(nullptr, cfg.get(), &file->Data);
        overview->Begin();
        form->StartScan();
        zoom->PeaksMan->ProcessPeaks();
        const int events = int(random() % 4);
        for (int i = 0; i < events; ++i)
            QApplication::processEvents();
        if (random() % 2) {
            form.reset();
            overview.reset();
        } else {
            overview.reset();
            form.reset();
        }
        zoom.reset();
        file.reset();
    }
    // Queued reports of threads already gone reach nothing.
    QApplication::processEvents();
}

} // namespace
