// The cue sheet and the disc-at-once reader of the same tracks: the sheet's
// bytes for hand-worked layouts, the reader's sector map, and the two
// agreeing sector for sector. The lead-out follows the last track's audio
// at once: the disc holds the list, no silence is added behind it.
#include "CdBurnRig.h"

#include "cdengine/core/CdBurnCue.h"
#include "cdengine/core/CdBurnDaoReader.h"
#include "cdengine/core/CdBurnTrack.h"

#include <gtest/gtest.h>

namespace {

using namespace cdbtest;

std::vector<uint8_t> Sheet(const TCDBurnCue &Cue)
{
    return std::vector<uint8_t>(Cue.Entries(), Cue.Entries() + 8 * Cue.Count());
}

class Cue : public ::testing::Test {
protected:
    // A track of Sectors whole sectors.
    void Add(int Sectors, int PauseMs)
    {
        const int n = Tracks.Count();
        ASSERT_EQ(Tracks.AddFile(MakeTrack(Dir, QStringLiteral("t%1.wav").arg(n), 588 * Sectors, n)), n);
        Tracks.Get(n)->SetPause(PauseMs);
    }
    klstest::TempFolder Dir;
    TCDBurnAudioTracks Tracks;
};

TEST_F(Cue, OneTrackOfTenSectors)
{
    Add(10, 700); // the first track's pause is always two seconds
    const TCDBurnCue cue(Tracks);
    EXPECT_EQ(Sheet(cue), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                                0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00,
                                                0x01, 0xAA, 0x01, 0x01, 0x00, 0x00, 0x02, 0x0A}));
    TCDBurnDAOReader reader(Tracks);
    EXPECT_EQ(reader.TotalSectors(), 160);
    EXPECT_EQ(reader.GetSize(), 160 * 2352);
    EXPECT_EQ(reader.TrackOfSector(0), 0);
    EXPECT_EQ(reader.TrackOfSector(159), 0);
    EXPECT_EQ(reader.TrackOfSector(160), -1);
    EXPECT_EQ(reader.TrackStart(0), 150);
    EXPECT_EQ(reader.TrackPercent(160), 0);
    EXPECT_EQ(reader.TrackPercent(80), 50);
}

TEST_F(Cue, PausesAfterTheFirstTrackAreOwnEntries)
{
    Add(10, 2000);
    Add(5, 0);
    Add(7, 2000);
    Add(3, 1000);
    const TCDBurnCue cue(Tracks);
    // lead-in, 1/0, 1/1, 2/1, 3/0, 3/1, 4/0, 4/1, lead-out: n + 3 + p entries
    ASSERT_EQ(cue.Count(), 4 + 3 + 2);
    const std::vector<uint8_t> s = Sheet(cue);
    auto entry = [&s](int I) { return std::vector<uint8_t>(s.begin() + 8 * I, s.begin() + 8 * I + 8); };
    // Frames from 00:00:00: pregap 150, track 1 10, track 2 5, pause 150, track 3 7, pause 75, track 4 3.
    EXPECT_EQ(entry(3), (std::vector<uint8_t>{0x01, 2, 1, 0, 0, 0, 2, 10}));
    EXPECT_EQ(entry(4), (std::vector<uint8_t>{0x01, 3, 0, 0, 0, 0, 2, 15}));
    EXPECT_EQ(entry(5), (std::vector<uint8_t>{0x01, 3, 1, 0, 0, 0, 4, 15}));
    EXPECT_EQ(entry(6), (std::vector<uint8_t>{0x01, 4, 0, 0, 0, 0, 4, 22}));
    EXPECT_EQ(entry(7), (std::vector<uint8_t>{0x01, 4, 1, 0, 0, 0, 5, 22}));
    EXPECT_EQ(entry(8), (std::vector<uint8_t>{0x01, 0xAA, 1, 1, 0, 0, 5, 25}));

    // The reader agrees: each index 1 at its sheet position, the lead-out at its end.
    TCDBurnDAOReader reader(Tracks);
    auto sectorOf = [&s](int I) { return (s[8 * I + 5] * 60 + s[8 * I + 6]) * 75 + s[8 * I + 7]; };
    EXPECT_EQ(reader.TotalSectors(), sectorOf(8));
    EXPECT_EQ(reader.TrackOfSector(sectorOf(2)), 0);
    EXPECT_EQ(reader.TrackOfSector(sectorOf(3)), 1);
    EXPECT_EQ(reader.TrackOfSector(sectorOf(4)), 2); // a pause belongs to the track after it
    EXPECT_EQ(reader.TrackOfSector(sectorOf(7) - 1), 3);
    EXPECT_EQ(reader.TrackPercent(sectorOf(6)), 0);
    // Where each track's audio (index 1) starts, as the sheet says.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reader.TrackStart(t), sectorOf(std::vector<int>{2, 3, 5, 7}[size_t(t)])) << t;
    EXPECT_EQ(reader.TrackStart(4), -1);
}

TEST_F(Cue, TheReaderDeliversPausesAsSilenceAndTracksAsTheirStreams)
{
    Add(3, 2000);
    Add(2, 1000);
    TCDBurnDAOReader reader(Tracks);
    QByteArray disc(int(reader.GetSize()), '\x55');
    EXPECT_EQ(reader.Read(disc.data(), disc.size()), disc.size());
    const QByteArray first = WavData(Dir.file("t0.wav"));
    const QByteArray second = WavData(Dir.file("t1.wav"));
    EXPECT_EQ(disc.left(150 * 2352), QByteArray(150 * 2352, '\0'));
    EXPECT_EQ(disc.mid(150 * 2352, first.size()), first);
    EXPECT_EQ(disc.mid(153 * 2352, 75 * 2352), QByteArray(75 * 2352, '\0'));
    EXPECT_EQ(disc.mid(228 * 2352, second.size()), second);
    EXPECT_EQ(disc.size(), 230 * 2352) << "nothing behind the last track";

    // Only whole sectors are read from a partial count.
    reader.Seek(150 * 2352, 0);
    QByteArray part(2352 + 100, '\x55');
    EXPECT_EQ(reader.Read(part.data(), part.size()), part.size());
    EXPECT_EQ(part.left(2352), first.left(2352));
    EXPECT_EQ(part.mid(2352), QByteArray(100, '\x55'));
    EXPECT_EQ(reader.Seek(0, 1), 151 * 2352);
}

} // namespace
