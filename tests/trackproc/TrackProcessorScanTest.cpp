// The scan on recordings made by sox: five tones of known lengths between
// two-second pauses of -70 dB noise, at 44.1 and 48 kHz, mono and stereo.
// Expected boundaries come from the known tone positions and the CD-frame
// grid (rate / 75 frames); a re-scan must work on the stored levels alone.
#include "support/ScanResplitCases.h"
#include "trackproc/core/KlsTrackProcessorScan.h"

#include "SignalStore.h"
#include "platform/core/Clock.h"
#include "support/SoxSynth.h"
#include "wavedata/core/store/WavTmp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recording {
    int Rate = 0;
    int Channels = 0;
    std::vector<float> Samples; // interleaved
    std::vector<std::pair<int64_t, int64_t>> Tones; // first and last frame of each tone
    int64_t Frames() const { return int64_t(Samples.size()) / Channels; }
};

// Noise of Seconds at -70 dB, then each tone followed by noise.
Recording MakeRecording(int Rate, int Channels)
{
    Recording r;
    r.Rate = Rate;
    r.Channels = Channels;
    auto append = [&](const QStringList &Arguments) {
        const std::vector<float> part = klstest::soxSynth(Rate, Channels, Arguments);
        r.Samples.insert(r.Samples.end(), part.begin(), part.end());
    };
    auto noise = [&](const char *Seconds) { append({Seconds, "whitenoise", "vol", "-70dB"}); };
    noise("1");
    const int lengths[] = {3, 5, 2, 6, 4};
    const char *tones[] = {"440", "523", "659", "784", "880"};
    for (int i = 0; i < 5; ++i) {
        const int64_t first = r.Frames();
        QStringList tone{QString::number(lengths[i]), "sine", tones[i]};
        if (Channels == 2)
            tone << "sine" << "330";
        append(tone << "vol" << "0.3");
        r.Tones.push_back({first, r.Frames() - 1});
        noise(i < 4 ? "2" : "1");
    }
    return r;
}

std::unique_ptr<TWavTmp> StoreOf(const Recording &r)
{
    return signalstore::MakeStore(
        r.Frames(),
        [&r](int64_t i) {
            const float l = r.Samples[size_t(i * r.Channels)];
            return TStereoFrame{l, r.Channels == 2 ? r.Samples[size_t(i * r.Channels + 1)] : l};
        },
        0);
}

// Every reading is 25 ms after the last, so each block of the scan may report.
struct SteppingClock : kls::Clock {
    qint64 now() override { return T += 25; }
    void sleep(qint64) override {}
    qint64 T = 0;
};

struct Format {
    int Rate;
    int Channels;
};

class TrackProcessorScanTest : public ::testing::TestWithParam<Format> {};

TEST_P(TrackProcessorScanTest, FindsEachToneAsATrackOnTheCdFrameGrid)
{
    const Recording rec = MakeRecording(GetParam().Rate, GetParam().Channels);
    ASSERT_EQ(rec.Tones.size(), 5u);
    auto store = StoreOf(rec);
    const int32_t length = int32_t(rec.Frames());
    const int grid = rec.Rate / 75;

    TTrackProcessorScan scan;
    int events = 0;
    scan.OnTrack = [&](TTrackSplit *, int, int32_t, int32_t) { ++events; };
    TTrackProcessorScanParams params;
    params.PauseMs = 1000;
    params.MinTrackLenS = 1;
    params.TriggerAuto = false;
    ASSERT_TRUE(scan.Scan(store.get(), length, rec.Rate, rec.Channels == 2, params));
    const auto &tracks = scan.Tracks();
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(events, 5);
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tracks[i].Start % grid, 0);
        EXPECT_EQ((int64_t(tracks[i].Stop) + 1) % grid, 0);
        // The whole tone lies inside its track, the boundary in the pause.
        EXPECT_LE(tracks[i].Start, rec.Tones[i].first);
        EXPECT_GE(tracks[i].Stop, rec.Tones[i].second);
        if (i > 0) {
            EXPECT_EQ(tracks[i].Start, tracks[i - 1].Stop + 1);
            EXPECT_GT(tracks[i].Start, rec.Tones[i - 1].second);
        }
    }
    EXPECT_EQ(tracks.front().Start, 0);
    EXPECT_EQ(tracks.back().Stop, length - 1);

    // The automatic threshold lies between the noise and the tones and finds
    // the same tracks.
    params.TriggerAuto = true;
    ASSERT_TRUE(scan.Scan(nullptr, length, rec.Rate, rec.Channels == 2, params));
    EXPECT_LT(scan.Threshold(), -25);
    EXPECT_GT(scan.Threshold(), -70);
    ASSERT_EQ(scan.Tracks().size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Formats, TrackProcessorScanTest,
                         ::testing::Values(Format{44100, 1}, Format{44100, 2}, Format{48000, 1}, Format{48000, 2}),
                         [](const auto &Info) {
                             return std::to_string(Info.param.Rate) + (Info.param.Channels == 2 ? "_stereo" : "_mono");
                         });

// Every scan after the first runs on the stored levels: the store is gone
// (null) and no progress over the audio is reported, yet the parameters take
// effect.
TEST(TrackProcessorRescan, NewParametersTakeEffectWithoutReadingTheAudio)
{
    const Recording rec = MakeRecording(44100, 2);
    auto store = StoreOf(rec);
    const int32_t length = int32_t(rec.Frames());
    SteppingClock stepper;
    kls::Clock *old = kls::setClock(&stepper);
    int progress = 0;
    auto onProgress = [&](int) {
        ++progress;
        return true;
    };

    TTrackProcessorScan scan;
    TTrackProcessorScanParams params;
    params.PauseMs = 1000;
    params.MinTrackLenS = 1;
    params.TriggerAuto = false;
    ASSERT_TRUE(scan.Scan(store.get(), length, 44100, true, params, onProgress));
    EXPECT_GT(progress, 5);
    ASSERT_EQ(scan.Tracks().size(), 5u);
    store.reset();

    for (const TScanResplitCase &c : ScanResplitCases) {
        params.PauseMs = c.PauseMs;
        params.MinTrackLenS = c.MinTrackLenS;
        params.TriggerDB = c.TriggerDB;
        progress = 0;
        ASSERT_TRUE(scan.Scan(nullptr, length, 44100, true, params, onProgress));
        EXPECT_EQ(progress, 0);
        EXPECT_EQ(scan.Tracks().size(), size_t(c.Tracks)) << c.PauseMs << " " << c.MinTrackLenS << " " << c.TriggerDB;
    }
    kls::setClock(old);
}

// A recording whose last song runs to its end, on no whole 100 ms block or
// CD sector: the last track keeps the frames after the last measured
// block, in the first scan and in a re-scan; the other boundaries stay on
// the grid.
TEST(TrackProcessorRescan, ATrackOpenAtTheEndReachesTheLastFrame)
{
    for (const int extra : {294, 1, 4409}) {
        SCOPED_TRACE(extra);
        Recording rec;
        rec.Rate = 44100;
        rec.Channels = 1;
        for (const QStringList &part : {QStringList{"1", "whitenoise", "vol", "-70dB"},
                                        QStringList{"3", "sine", "440", "vol", "0.3"},
                                        QStringList{"2", "whitenoise", "vol", "-70dB"},
                                        QStringList{QString::number(3 * 44100 + extra) + "s", "sine", "660", "vol",
                                                    "0.3"}}) {
            const std::vector<float> samples = klstest::soxSynth(44100, 1, part);
            rec.Samples.insert(rec.Samples.end(), samples.begin(), samples.end());
        }
        auto store = StoreOf(rec);
        const int32_t length = int32_t(rec.Frames());
        TTrackProcessorScan scan;
        TTrackProcessorScanParams params;
        params.PauseMs = 1000;
        params.MinTrackLenS = 1;
        params.TriggerAuto = false;
        for (TWavTmp *source : {store.get(), static_cast<TWavTmp *>(nullptr)}) {
            ASSERT_TRUE(scan.Scan(source, length, 44100, false, params));
            ASSERT_EQ(scan.Tracks().size(), 2u);
            EXPECT_EQ(scan.Tracks()[1].Stop, length - 1);
            EXPECT_EQ((scan.Tracks()[0].Stop + 1) % 588, 0);
        }
    }
}

TEST(TrackProcessorRescan, AStoppedScanForgetsTracksAndLevels)
{
    const Recording rec = MakeRecording(48000, 1);
    auto store = StoreOf(rec);
    SteppingClock stepper;
    kls::Clock *old = kls::setClock(&stepper);
    TTrackProcessorScan scan;
    TTrackProcessorScanParams params;
    params.MinTrackLenS = 1;
    params.PauseMs = 1000;
    int calls = 0;
    EXPECT_FALSE(scan.Scan(store.get(), int32_t(rec.Frames()), 48000, false, params, [&](int Percent) {
        EXPECT_GE(Percent, 0);
        EXPECT_LE(Percent, 100);
        return ++calls < 3;
    }));
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(scan.HasLevels());
    EXPECT_TRUE(scan.Tracks().empty());
    // The next scan reads the audio again.
    ASSERT_TRUE(scan.Scan(store.get(), int32_t(rec.Frames()), 48000, false, params));
    EXPECT_EQ(scan.Tracks().size(), 5u);
    kls::setClock(old);
}

} // namespace
