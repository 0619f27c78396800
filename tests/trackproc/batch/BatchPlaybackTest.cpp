// The editor bar's playback and the batch preview on a PulseAudio server of
// the test's own (the fixture's script, so nothing else plays into it),
// through the sound-device library; what was played is recorded from the
// null sink's monitor and measured: the tone's frequency at the speed
// factor, where playback starts and that it stops, and the preview's spans
// of tone and silence with their lengths.
#include "BatchTestFiles.h"
#include "BatchTextsFixture.h"

#include "devices/core/WavType.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/SndPortLoader.h"
#include "fixtures/PrivateServers.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "support/DeviceWait.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchPreview.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormEdit.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewPlayer.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using devicetest::waitFor;

class BatchPlayback : public BatchTextsFixture {
protected:
    void SetUp() override
    {
        BatchTextsFixture::SetUp();
        server = std::make_unique<fixturetest::PrivatePulseServer>(folder.path());
        ASSERT_TRUE(server->Start());
        ASSERT_TRUE(LoadSndPortLibrary());
        for (int i = 0; i < 32; ++i) {
            if (sink < 0 && GetPlaybackDeviceName(i, 1).startsWith("Klarisonic-General"))
                sink = i;
            if (monitor < 0 && GetCaptureDeviceName(i, 1).startsWith("Monitor of Klarisonic-General"))
                monitor = i;
        }
        ASSERT_GE(sink, 0);
        ASSERT_GE(monitor, 0);
        cfg = std::make_unique<TTrackProcessorBatchCfg>(folder.file("klarisonic.ini"), "Trackprocessor.BatchWizard");
        cfg->DriverMode = 1;
        cfg->PlaybackDevice = sink;
        in.SetDevNr(monitor);
        in.SetBufferSize(176400 * 2);
        in.SetOpen(true);
        ASSERT_TRUE(in.Open());
        in.SetStart(true);
        ASSERT_TRUE(in.Start());
    }
    void TearDown() override
    {
        in.SetOpen(false);
        cfg.reset();
        UnloadSndPortLibrary();
        server.reset();
        BatchTextsFixture::TearDown();
    }
    // Takes what the monitor heard so far.
    void take()
    {
        std::vector<TStereoFrame> chunk(441);
        while (in.ReadFloat(chunk.data(), 441))
            heard.insert(heard.end(), chunk.begin(), chunk.end());
    }
    // Keeps recording (and the event loop running) until Pred holds.
    template <class Pred> bool recordUntil(Pred P, int Ms)
    {
        return waitFor(
            [&] {
                take();
                return P();
            },
            Ms);
    }
    // A stereo tone file: Seconds of each frequency in turn at half scale.
    QString toneFile(const QString &Name, int Rate, const std::vector<std::pair<int, double>> &Parts)
    {
        std::vector<float> samples;
        for (const auto &[hz, seconds] : Parts) {
            const int n = int(std::lrint(Rate * seconds));
            const size_t at = samples.size() / 2;
            for (int i = 0; i < n; ++i) {
                const float v = float(0.5 * std::sin(2 * M_PI * hz * double(at + size_t(i)) / Rate));
                samples.push_back(v);
                samples.push_back(v);
            }
        }
        const QString file = folder.file(Name);
        EXPECT_TRUE(batchtest::WriteWav(file, Rate, 2, samples));
        return file;
    }

    // The frequency of the tone heard from From on: rising zero crossings
    // per second in windows of 0.1 s, the median of Windows of them (a
    // starved server's inserted silence spoils one, not the median).
    double frequency(size_t From, int Windows = 5) const
    {
        std::vector<double> found;
        for (int w = 0; w < Windows; ++w) {
            const size_t at = From + size_t(w) * 4410;
            int rising = 0;
            for (size_t i = at + 1; i < std::min(heard.size(), at + 4410); ++i)
                rising += heard[i - 1].Left < 0 && heard[i].Left >= 0;
            found.push_back(rising * 10.0);
        }
        std::sort(found.begin(), found.end());
        return found[found.size() / 2];
    }
    // Stretches of tone in 10 ms windows whose level lies above -40 dB of
    // the tone's: first and end frame and the windows of tone in it. Gaps
    // under 300 ms are bridged: a server starved by a busy machine inserts
    // silence now and then, and the real gaps are a second long.
    struct Burst {
        size_t first, end;
        int windows;
    };
    std::vector<Burst> bursts() const
    {
        std::vector<Burst> out;
        const double threshold = 0.5 / std::sqrt(2.0) * 0.01;
        for (size_t w = 0; w + 441 <= heard.size(); w += 441) {
            double sum = 0;
            for (size_t i = w; i < w + 441; ++i)
                sum += double(heard[i].Left) * heard[i].Left;
            if (std::sqrt(sum / 441) < threshold)
                continue;
            if (!out.empty() && w - out.back().end <= 30 * 441) {
                out.back().end = w + 441;
                ++out.back().windows;
            } else {
                out.push_back({w, w + 441, 1});
            }
        }
        return out;
    }
    size_t firstSound() const
    {
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::abs(heard[i].Left) > 0.1f)
                return i;
        return heard.size();
    }

    klstest::TempFolder folder;
    std::unique_ptr<fixturetest::PrivatePulseServer> server;
    std::unique_ptr<TTrackProcessorBatchCfg> cfg;
    int sink = -1, monitor = -1;
    TWavInpPulse in;
    std::vector<TStereoFrame> heard;
};

// A file of 440 Hz for 3 s, then 1000 Hz for 3 s, played from 3 s: the
// first thing heard is the 1000 Hz tone, at the speed factor's pitch.
TEST_F(BatchPlayback, PlaysFromTheCursorAtTheSpeedFactorAndStops)
{
    batchtest::OpenFile file(toneFile("tones.wav", 44100, {{440, 3}, {1000, 3}}));
    ASSERT_TRUE(file.Ok());
    auto texts = BatchTexts(1);
    for (double speed : {1.0, 1.35}) {
        SCOPED_TRACE(speed);
        heard.clear();
        TTrackProcessorBatchWaveFormEditor bar;
        bar.Bind(texts.get(), cfg.get(), &file.Data);
        bar.SetSpeed(speed);
        bar.MoveCursor(3 * 44100, false);
        bar.BtnPlay->click();
        ASSERT_TRUE(bar.IsPlaying());
        take();
        heard.clear(); // what came before the start
        ASSERT_TRUE(recordUntil([&] { return firstSound() + 44100 * 3 / 4 < heard.size(); }, 15000)) << "the tone is heard";
        const size_t onset = firstSound();
        EXPECT_NEAR(frequency(onset + 2205), 1000 * speed, 12) << "the second tone, at the file's speed factor";
        EXPECT_GT(bar.Cursor(), 3 * 44100) << "the cursor follows what is heard";

        bar.BtnStop->click();
        EXPECT_FALSE(bar.IsPlaying());
        EXPECT_FALSE(bar.BtnPlay->isChecked());
        const int32_t stoppedAt = bar.Cursor();
        EXPECT_GT(stoppedAt, 3 * 44100);
        EXPECT_LT(stoppedAt, 6 * 44100);
        // After the stop the monitor falls silent (what the server still held
        // may sound for a moment).
        const size_t stop = heard.size();
        ASSERT_TRUE(recordUntil([&] { return heard.size() > stop + 44100; }, 10000));
        float tail = 0;
        for (size_t i = stop + 44100 / 2; i < heard.size(); ++i)
            tail = std::max(tail, std::abs(heard[i].Left));
        EXPECT_LT(tail, 0.001f) << "stop stops";
        EXPECT_EQ(bar.Cursor(), stoppedAt);
    }
}

TEST_F(BatchPlayback, PlayingToTheEndStopsAndRewinds)
{
    batchtest::OpenFile file(toneFile("short.wav", 44100, {{1000, 2}}));
    ASSERT_TRUE(file.Ok());
    TTrackProcessorBatchWaveFormEditor bar;
    bar.Bind(nullptr, cfg.get(), &file.Data);
    bar.MoveCursor(44100 + 22050, false);
    bar.BtnPlay->click();
    ASSERT_TRUE(recordUntil([&] { return !bar.IsPlaying(); }, 20000));
    EXPECT_FALSE(bar.BtnPlay->isChecked());
    EXPECT_EQ(bar.Cursor(), 0);
    const size_t onset = firstSound();
    ASSERT_LT(onset, heard.size());
    EXPECT_NEAR(frequency(onset + 2205, 3), 1000, 12);
}

// Two tracks of a 44.1 kHz file, then a 22.05 kHz file without tracks at a
// speed ratio of 1.35, one second a span: tone for the span less its fades,
// then silence, in this order.
TEST_F(BatchPlayback, PreviewPlaysEachTracksStartAndEnd)
{
    using Entry = TTrackProcessorBatchPreviewFileEntry;
    Entry first(toneFile("first.wav", 44100, {{1000, 6}}), {{0, 132299, "One"}, {132300, 264599, "Two"}});
    Entry second(toneFile("second.wav", 22050, {{500, 3}}), {}, 1.35);
    auto texts = BatchTexts(1);
    TTrackProcessorBatchPreviewForm form;
    form.Bind(texts.get(), cfg.get(), {&first, &second});
    ASSERT_EQ(form.BatchListBox->count(), 2);
    form.sedPlaySeconds->setValue(1);
    std::vector<TTrackProcessorBatchPreviewReader::TSegment> spans;
    form.Player().Reader.OnSegment = [&](const auto &S) { spans.push_back(S); };
    take();
    heard.clear();
    form.show();
    ASSERT_TRUE(form.Playing());

    // Five spans and the start of the sixth (the first file again) written.
    bool sawTrackTwo = false, sawStopGauge = false;
    ASSERT_TRUE(recordUntil(
        [&] {
            sawTrackTwo |= form.TrackListBox->currentRow() == 1 && form.BatchListBox->currentRow() == 0;
            sawStopGauge |= form.StopGauge->value() > 0;
            return bursts().size() >= 6;
        },
        40000));
    EXPECT_TRUE(sawTrackTwo) << "the track list follows what is heard";
    EXPECT_TRUE(sawStopGauge);
    ASSERT_GE(spans.size(), 6u);
    EXPECT_EQ(spans[4].File, 1);
    EXPECT_EQ(spans[5].File, 0) << "round again";
    ASSERT_TRUE(recordUntil([&] { return form.TrackListBox->count() == 2; }, 5000)) << "filled again once heard";
    EXPECT_EQ(form.TrackListBox->item(1)->text(), "Track 02 : Two");

    // Each span is a second of output. Its fades are blocks of a fifth of
    // the first file's rate in source frames (8,820), each below -40 dB for
    // 50.46 / 90.46 of its length; the second of silence after a span is
    // the file's rate in source frames, played through the converter of the
    // file that follows. The second file plays 1 / 0.675 output frames a
    // source frame (its rate is half the output's, sped up by 1.35).
    const double stretch[5] = {1, 1, 1, 1, 1 / 0.675};
    const auto below = [&](size_t I) { return 8820 * stretch[I] * 50.46 / 90.46; };
    const std::vector<Burst> b = bursts();
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(b[i].windows * 441.0, 44100 - 2 * below(i), 3 * 441);
        // Silence inserted by a starved server lengthens what it falls in, never shortens it.
        EXPECT_GE(double(b[i].end - b[i].first), 44100 - 2 * below(i) - 3 * 441);
        if (i > 0) {
            const double gap = 44100 * stretch[i] + below(i - 1) + below(i);
            EXPECT_GE(double(b[i].first - b[i - 1].end), gap - 3 * 441);
            EXPECT_LE(double(b[i].first - b[i - 1].end), gap + 44100 / 2);
        }
    }
    EXPECT_NEAR(frequency(b[0].first + 8820, 3), 1000, 12);
    EXPECT_NEAR(frequency(b[4].first + 13230, 3), 500 * 1.35, 12) << "the second file at its speed ratio";

    // Space does nothing; Escape closes.
    QTest::keyClick(form.BatchListBox, Qt::Key_Space);
    EXPECT_TRUE(form.Playing());
    QTest::keyClick(form.BatchListBox, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !form.isVisible(); }, 5000));
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.Playing());
    EXPECT_EQ(first.WaveFormData()->Loader, nullptr);
    EXPECT_EQ(second.WaveFormData()->Loader, nullptr);
}

} // namespace
