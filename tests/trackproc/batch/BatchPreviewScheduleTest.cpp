// The batch preview's spans, fades and gauges without a device: hand-built
// files of a constant level and hand-made track lists, the reader driven
// block by block, every span and every frame it hands out counted.
#include "BatchTestFiles.h"

#include "devices/core/WavType.h"
#include "support/TestSupport.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchPreviewPlayer.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Entry = TTrackProcessorBatchPreviewFileEntry;
using Segment = TTrackProcessorBatchPreviewReader::TSegment;

constexpr float Level = 0.5f; // exact in 16 bits

// A stereo file of Seconds at Rate holding Level throughout.
QString ConstantFile(const klstest::TempFolder &Folder, const QString &Name, int Rate, double Seconds)
{
    const QString file = Folder.file(Name);
    const std::vector<float> samples(size_t(std::lrint(Rate * Seconds)) * 2, Level);
    EXPECT_TRUE(batchtest::WriteWav(file, Rate, 2, samples));
    return file;
}

// What the reader handed out: each span with the silence before it and the
// frames read for it.
struct Played {
    Segment span;
    int64_t frames = 0;
    int64_t silenceBefore = 0;
};

// Runs the reader until Spans spans have begun and the last one is done.
std::vector<Played> PlaySpans(TTrackProcessorBatchPreviewReader &Reader, size_t Spans)
{
    std::vector<Played> out;
    Reader.OnSegment = [&](const Segment &S) { out.push_back({S}); };
    EXPECT_TRUE(Reader.Begin());
    for (int guard = 0; guard < 100000 && out.size() <= Spans; ++guard) {
        const size_t before = out.size();
        const int64_t read = Reader.ReadPosition();
        if (!Reader.FillBlock())
            break;
        if (out.size() != before)
            out[before - 1].frames += Reader.BlockFrames(); // the block that ended a span
        else if (Reader.ReadPosition() == read)
            out.back().silenceBefore += Reader.BlockFrames();
        else
            out.back().frames += Reader.BlockFrames();
    }
    if (out.size() > Spans)
        out.resize(Spans);
    return out;
}

TEST(BatchPreviewSchedule, SpansOfEachTrackThenTheNextFile)
{
    klstest::TempFolder folder;
    const QString a = ConstantFile(folder, "a.wav", 44100, 10);
    const QString b = ConstantFile(folder, "b.wav", 22050, 3);
    const QString c = ConstantFile(folder, "c.wav", 44100, 4);
    const QString d = ConstantFile(folder, "d.wav", 44100, 10);
    struct Case {
        const char *name;
        std::vector<std::shared_ptr<Entry>> files;
        std::vector<Segment> spans;
        std::vector<int64_t> silences; // after each span but the last
    } cases[] = {
        // Start and end of both tracks, a file without tracks at half the
        // output rate (its first second), then the first file again.
        {"two tracks, no tracks, around",
         {std::make_shared<Entry>(a, std::vector<Entry::TTrack>{{0, 176399, "a1"}, {176400, 440999, "a2"}}),
          std::make_shared<Entry>(b, std::vector<Entry::TTrack>{})},
         {{0, 0, 0, 44100, pcStartGauge},
          {0, 0, 132299, 176399, pcStopGauge},
          {0, 1, 176400, 220500, pcStartGauge},
          {0, 1, 396899, 440999, pcStopGauge},
          {1, -1, 0, 22050, pcStartGauge},
          {0, 0, 0, 44100, pcStartGauge}},
         // a second at each file's rate, in whole blocks of the first file's fifth
         {44100, 44100, 44100, 44100, 26460}},
        // 1.5 s: its start only; 0.5 s: ends at its Stop; exactly 2 s: the
        // end span would begin before the start span ended.
        {"short tracks",
         {std::make_shared<Entry>(c, std::vector<Entry::TTrack>{{0, 66149, "c1"}, {66150, 88199, "c2"}, {88200, 176399, "c3"}})},
         {{0, 0, 0, 44100, pcStartGauge},
          {0, 1, 66150, 88199, pcStartGauge},
          {0, 2, 88200, 132300, pcStartGauge},
          {0, 0, 0, 44100, pcStartGauge}},
         {44100, 44100, 44100}},
        // Speed corrected from 33.33 to 45: 1.35 source seconds a second.
        {"speed ratio",
         {std::make_shared<Entry>(d, std::vector<Entry::TTrack>{{0, 440999, "d1"}}, 45 / 33.33)},
         {{0, 0, 0, 59541, pcStartGauge}, {0, 0, 440999 - 59541, 440999, pcStopGauge}, {0, 0, 0, 59541, pcStartGauge}},
         {44100, 44100}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTrackProcessorBatchPreviewReader reader;
        std::vector<TTrackProcessorBatchPreviewFile *> files;
        for (auto &f : c.files)
            files.push_back(f.get());
        reader.SetFiles(files);
        reader.PlaySeconds = 1;
        const std::vector<Played> played = PlaySpans(reader, c.spans.size());
        ASSERT_EQ(played.size(), c.spans.size());
        for (size_t i = 0; i < played.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(played[i].span, c.spans[i]);
            if (i + 1 < played.size()) {
                EXPECT_EQ(played[i].frames, c.spans[i].End - c.spans[i].Start) << "every frame of the span, once";
            }
            EXPECT_EQ(played[i].silenceBefore, i == 0 ? 0 : c.silences[i - 1]);
        }
        reader.End();
        for (auto &f : c.files)
            EXPECT_EQ(f->WaveFormData()->Loader, nullptr) << "released";
    }
}

TEST(BatchPreviewSchedule, FadesGaugesAndLists)
{
    klstest::TempFolder folder;
    Entry a(ConstantFile(folder, "a.wav", 44100, 10), {{0, 176399, "a1"}, {176400, 440999, "a2"}});
    Entry b(ConstantFile(folder, "b.wav", 44100, 3), {});
    TTrackProcessorBatchPreviewReader reader;
    reader.SetFiles({&a, &b});
    reader.PlaySeconds = 1;
    struct Event {
        int control, value;
    };
    std::vector<Event> events;
    reader.OnQueue = [&](int Control, int Value) { events.push_back({Control, Value}); };
    ASSERT_TRUE(reader.Begin());
    ASSERT_EQ(reader.BlockLength(), 8820) << "a fifth of a second of the first file";
    EXPECT_NE(a.WaveFormData()->Loader, nullptr) << "opened again for the preview";

    // The first block fades in over its 8,820 frames from -90.46 dB in a
    // straight line in dB; the blocks between are untouched; the last
    // fades out the same way.
    const auto gain = [](int K, double From, double To) { return std::pow(10.0, (From + K / 8820.0 * (To - From)) / 20); };
    std::vector<std::vector<float>> blocks;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(reader.FillBlock());
        std::vector<float> left;
        for (int k = 0; k < reader.BlockFrames(); ++k) {
            left.push_back(reader.Block()[k].Left);
            ASSERT_EQ(reader.Block()[k].Left, reader.Block()[k].Right);
        }
        blocks.push_back(left);
    }
    ASSERT_EQ(blocks[0].size(), 8820u);
    for (int k : {0, 1, 2205, 4410, 8819})
        EXPECT_NEAR(blocks[0][size_t(k)], Level * gain(k, -90.46, 0), 1e-5 + 1e-4 * Level * gain(k, -90.46, 0)) << k;
    EXPECT_NEAR(blocks[0][0], 0.5 * 0.00003, 1e-6) << "starts near silence";
    for (size_t i = 1; i < 4; ++i)
        for (float v : blocks[i])
            ASSERT_EQ(v, Level);
    ASSERT_EQ(blocks[4].size(), 8820u);
    for (int k : {0, 4410, 8819})
        EXPECT_NEAR(blocks[4][size_t(k)], Level * gain(k, 0, -90.46), 1e-5 + 1e-4 * Level * gain(k, 0, -90.46)) << k;
    EXPECT_EQ(reader.Segment().Gauge, pcStopGauge) << "the end span is next";

    // What the lists and gauges were told, in order: both gauges to 0, the
    // file's line, the track list filled, then the start gauge rising to 100.
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[0].control, pcStartGauge);
    EXPECT_EQ(events[1].control, pcStopGauge);
    EXPECT_EQ(events[2].control, pcBatchList);
    EXPECT_EQ(events[2].value, 0);
    EXPECT_EQ(events[3].control, pcRefill);
    std::vector<int> startGauge;
    for (size_t i = 4; i < events.size(); ++i) {
        EXPECT_EQ(events[i].control, pcStartGauge);
        startGauge.push_back(events[i].value);
    }
    EXPECT_EQ(startGauge, (std::vector<int>{20, 40, 60, 80, 100}));

    // The end span moves the stop gauge; the next track is selected in the
    // track list; the next file in the file list, its track list refilled.
    events.clear();
    while (reader.FileIndex() == 0)
        ASSERT_TRUE(reader.FillBlock());
    bool stopRose = false, track2 = false, file2 = false, refill2 = false;
    for (const Event &e : events) {
        stopRose |= e.control == pcStopGauge && e.value == 100;
        track2 |= e.control == pcTrackList && e.value == 1;
        file2 |= e.control == pcBatchList && e.value == 1;
        refill2 |= e.control == pcRefill && e.value == 1;
    }
    EXPECT_TRUE(stopRose && track2 && file2 && refill2);
    EXPECT_EQ(a.WaveFormData()->Loader, nullptr) << "the previous file let go";
    EXPECT_EQ(reader.Segment(), (Segment{1, -1, 0, 44100, pcStartGauge}));

    // A track chosen by hand plays its start span after the second of silence.
    ASSERT_TRUE(reader.MoveToFile(0));
    ASSERT_TRUE(reader.MoveToSegment(1));
    EXPECT_EQ(reader.Segment(), (Segment{0, 1, 176400, 220500, pcStartGauge}));
    reader.End();
}

TEST(BatchPreviewSchedule, AFileThatCannotBeOpenedStopsIt)
{
    klstest::TempFolder folder;
    Entry a(ConstantFile(folder, "a.wav", 44100, 2), {});
    Entry missing(folder.file("missing.wav"), {});
    TTrackProcessorBatchPreviewReader reader;
    reader.SetFiles({&missing, &a});
    EXPECT_FALSE(reader.Begin()) << "the first file already";

    reader.SetFiles({&a, &missing});
    reader.PlaySeconds = 1;
    ASSERT_TRUE(reader.Begin());
    bool stopped = false;
    for (int i = 0; i < 100 && !stopped; ++i)
        stopped = !reader.FillBlock();
    EXPECT_TRUE(stopped) << "moving on to the missing file ends the preview";

    TTrackProcessorBatchPreviewReader none;
    EXPECT_FALSE(none.Begin()) << "no files";
    TTrackProcessorBatchPreviewPlayer player;
    EXPECT_FALSE(player.Start());
    EXPECT_FALSE(player.Running());
}

} // namespace
