// An MP3 file on a CD: the track holds what mpg123 plays from the file, from
// its first sample to its last, so it starts when its source started and
// the next track follows at once; the track list gives the source's length.
// Burnt disc-at-once on the simulated writer and read back through the
// suite's CD loader.
#include "CdBurnRig.h"

#include "cdburner/core/cdburntrack.h"
#include "cdburner/core/cdburnutils.h"
#include "support/Mp3Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace cdbtest;

std::vector<int16_t> Samples(const QByteArray &Pcm)
{
    std::vector<int16_t> s(size_t(Pcm.size()) / 2);
    std::memcpy(s.data(), Pcm.constData(), s.size() * 2);
    return s;
}

// How close B lies to A when B is read Lag frames late, in dB of A's level
// over the difference's (both channels).
double MatchDb(const std::vector<int16_t> &A, const std::vector<int16_t> &B, int Lag)
{
    double a = 0, e = 0;
    for (size_t i = 0; i + size_t(2 * Lag) < B.size() && i < A.size(); ++i) {
        const double d = double(B[i + size_t(2 * Lag)]) - A[i];
        a += double(A[i]) * A[i];
        e += d * d;
    }
    return 10 * std::log10(a / std::max(e, 1.0));
}

} // namespace

TEST(Mp3TrackBurn, AnMp3TrackStartsWithItsFirstSampleAndTheNextFollowsAtOnce)
{
    klstest::TempFolder dir;
    // Six seconds exactly: 450 sectors.
    constexpr int Frames = 6 * 44100;
    const QString source = dir.file("source.wav"), mp3 = dir.file("song.mp3");
    ASSERT_TRUE(mp3tools::soxMusic(source, 44100, 2, Frames));
    ASSERT_TRUE(mp3tools::lame({"-b", "192"}, source, mp3));
    const std::vector<int16_t> played = mp3tools::mpg123Gapless(mp3);
    ASSERT_EQ(played.size(), size_t(2 * Frames));
    const QString after = MakeTrack(dir, "after.wav", 3001, 3);

    TCDBurnAudioTracks tracks;
    ASSERT_EQ(tracks.AddFile(mp3), 0);
    ASSERT_EQ(tracks.AddFile(after), 1);
    TCDBurnAudioTrack &song = *tracks.Get(0);
    EXPECT_EQ(song.ExactFrames(), Frames);
    EXPECT_EQ(song.SectorCount(), 450);
    EXPECT_EQ(song.LengthMs(), 6000);
    EXPECT_EQ(song.LengthText(), MsToTimeText(6000));
    tracks.Get(1)->SetPause(0);

    WriterRig rig;
    TBurnSettings settings;
    settings.WriteType = 2; // disc-at-once: the next track right after it
    settings.EjectAfterBurn = false;
    rig.Writer->SetWriteSpeeds({1411});
    ASSERT_EQ(rig.Burn(tracks, settings), TScsiError::Err_None) << rig.Statuses.join('\n').toStdString();

    const ReadBack back = ReadDisc();
    ASSERT_TRUE(back.Opened);
    ASSERT_EQ(back.Tracks.size(), 2u);
    EXPECT_EQ(back.Starts[1], 450);
    // The first sample on the disc is the first sample mpg123 plays, and the
    // track is what it plays, no more.
    const QByteArray &track = back.Tracks[0];
    ASSERT_EQ(track.size(), 450 * 2352);
    const std::vector<int16_t> burnt = Samples(track);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), burnt.begin())) << "the track is not what mpg123 plays";
    // Measured against the source itself: in step with it, not a frame late.
    const std::vector<int16_t> pcm = Samples(WavData(source));
    ASSERT_EQ(pcm.size(), size_t(2 * Frames));
    const double inStep = MatchDb(pcm, burnt, 0);
    EXPECT_GT(inStep, 12.0);
    for (int lag : {1, 576, 1105, 2257})
        EXPECT_LT(MatchDb(pcm, burnt, lag), inStep - 6.0) << lag;
    EXPECT_TRUE(back.Tracks[1].left(3001 * 4) == WavData(after));
}
