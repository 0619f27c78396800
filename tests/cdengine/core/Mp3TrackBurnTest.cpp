// An MP3 file on a CD: the track holds what mpg123 plays from the file, from
// its first sample to its last, so it starts when its source started and
// the next track follows at once; the track list gives the source's length.
// Burnt disc-at-once on the simulated writer and read back through the
// suite's CD loader.
#include "CdBurnRig.h"

#include "cdengine/core/CdBurnTrack.h"
#include "cdengine/core/CdBurnUtils.h"
#include "support/Mp3Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace cdbtest;

// How close B lies to A when B is read Lag frames late, in dB of A's level
// over the difference's (both channels of 16-bit PCM).
double MatchDb(const QByteArray &A, const QByteArray &B, int Lag)
{
    const auto *a = reinterpret_cast<const int16_t *>(A.constData());
    const auto *b = reinterpret_cast<const int16_t *>(B.constData());
    const qsizetype n = std::min(A.size(), B.size() - 4 * Lag) / 2;
    double level = 0, e = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double d = double(b[i + 2 * Lag]) - a[i];
        level += double(a[i]) * a[i];
        e += d * d;
    }
    return 10 * std::log10(level / std::max(e, 1.0));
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
    const std::vector<int16_t> decoded = mp3tools::mpg123Gapless(mp3);
    ASSERT_EQ(decoded.size(), size_t(2 * Frames));
    const QByteArray played(reinterpret_cast<const char *>(decoded.data()), qsizetype(decoded.size() * 2));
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
    settings.WriteType = TWriteType::SessionAtOnce; // disc-at-once: the next track right after it
    settings.EjectAfterBurn = false;
    rig.Writer->SetWriteSpeeds({1411});
    ASSERT_EQ(rig.Burn(tracks, settings), TScsiError::Err_None) << rig.Statuses.join('\n').toStdString();

    const ReadBack back = ReadDisc();
    ASSERT_TRUE(back.Opened);
    ASSERT_EQ(back.Tracks.size(), 2u);
    EXPECT_EQ(back.Starts[1], 450);
    // The first sample on the disc is the first sample mpg123 plays, and the
    // track is what it plays, no more.
    const QByteArray &burnt = back.Tracks[0];
    ASSERT_EQ(burnt.size(), 450 * 2352);
    EXPECT_TRUE(burnt == played) << "the track is not what mpg123 plays";
    // Measured against the source itself: in step with it, not a frame late.
    const QByteArray pcm = WavData(source);
    ASSERT_EQ(pcm.size(), 4 * Frames);
    const double inStep = MatchDb(pcm, burnt, 0);
    EXPECT_GT(inStep, 12.0);
    for (int lag : {1, 576, 1105, 2257})
        EXPECT_LT(MatchDb(pcm, burnt, lag), inStep - 6.0) << lag;
    EXPECT_TRUE(back.Tracks[1].left(3001 * 4) == WavData(after));
}
