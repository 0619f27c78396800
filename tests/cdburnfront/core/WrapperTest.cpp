// The burning library wrapper over libburn: the drive table as the library
// reports it, the burn word, tracks, CD-TEXT and the library's messages.
// The drives are libburn's "stdio:" pseudo-drives, files that libburn
// treats as a random-access medium (it refuses audio on them, which shows
// how a refused burn surfaces).
#include "cdburnfront/core/KlsCdbWrapLibburn.h"
#include "cdburnfront/core/LibburnWrap.h"

#include "CdBurnRig.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Gives each test its own folder of drive files and hands their addresses to the library. That
// setting belongs to the library and not to a wrapper, so it is made before Init and taken back
// after the test.
class WrapperTest : public ::testing::Test {
protected:
    void UseDrives(int Count)
    {
        m_addresses.clear();
        for (int i = 0; i < Count; ++i)
            m_addresses.push_back("stdio:" + m_dir.file(QStringLiteral("drive%1.img").arg(i)).toStdString());
        // The pointers are collected in a second loop, once m_addresses has stopped growing:
        // growth can move the strings and leave earlier pointers dangling. The strings live in a
        // member so that they outlast this call.
        std::vector<const char *> pointers;
        for (const std::string &a : m_addresses)
            pointers.push_back(a.c_str());
        libburnwSetDriveAddresses(pointers.data(), int(pointers.size()));
    }
    void TearDown() override { libburnwSetDriveAddresses(nullptr, 0); }

    klstest::TempFolder m_dir;
    std::vector<std::string> m_addresses;
};

using cdbtest::DecodeTexts;
using cdbtest::PackCrcOk;

TEST_F(WrapperTest, BurnWordCarriesSpeedAndOptionBits)
{
    TCDBurnWrapperLibburn w;
    // The word holds the speed in its low byte and the eight option flags in the bits from 0x100
    // to 0x8000. The first row is 0x10 + 0x8D00 = 0x8D10, the second 0x308. Between them the rows
    // set each flag at least once, and the last has a speed and no flag.
    const struct {
        int Speed;
        uint8_t Options;
        int32_t Word;
    } cases[] = {
        {16, cdbwoWrite | cdbwoUnderrunProtection | cdbwoTrackAtOnce | cdbwoNoEject, 16 + 0x100 + 0x400 + 0x800 + 0x8000},
        {8, cdbwoSimulate | cdbwoWrite, 8 + 0x200 + 0x100},
        {48, cdbwoCdText | cdbwoSpeedTest | cdbwoNoPause, 48 + 0x1000 + 0x2000 + 0x4000},
        {1, 0, 1},
    };
    for (const auto &c : cases) {
        w.Speed = c.Speed;
        w.Options = c.Options;
        EXPECT_EQ(w.BurnWord(), c.Word) << c.Speed << " " << int(c.Options);
        // The decoder is fed the expected word, not the wrapper's, so a mistake made the same way
        // on both sides cannot cancel out.
        const TLibburnwBurnOptions o = libburnwDecodeBurnWord(c.Word);
        EXPECT_EQ(o.Speed, c.Speed);
        EXPECT_EQ(o.Simulate, bool(c.Options & cdbwoSimulate));
        EXPECT_EQ(o.TrackAtOnce, bool(c.Options & cdbwoTrackAtOnce));
        EXPECT_EQ(o.CdText, bool(c.Options & cdbwoCdText));
        EXPECT_EQ(o.NoEject, bool(c.Options & cdbwoNoEject));
    }
}

TEST_F(WrapperTest, DefaultsBeforeTheLibraryIsAsked)
{
    TCDBurnWrapperLibburn w;
    EXPECT_FALSE(w.Initialised);
    EXPECT_EQ(w.Speed, 8);
    EXPECT_EQ(w.Options, 3);
    EXPECT_EQ(w.CDTitle, "CDTitle");
    const std::vector<int32_t> defaults{1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48};
    // The first and the last slot of the table stand for the rest; the indexes just outside them,
    // -1 and 32, must give null. SpeedCount says how many entries of Speeds are filled, which is
    // why the comparison stops there.
    for (int i : {0, 31}) {
        const TCDBurnWrapperDevice *d = w.Device(i);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<int32_t>(d->Speeds.begin(), d->Speeds.begin() + d->SpeedCount), defaults);
    }
    EXPECT_EQ(w.Device(-1), nullptr);
    EXPECT_EQ(w.Device(32), nullptr);
    // Never initialised: going away still gives the library back (no crash,
    // and a later wrapper starts afresh).
}

TEST_F(WrapperTest, DriveTableFromTheLibraryIsCappedAtItsSize)
{
    UseDrives(2);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    EXPECT_TRUE(w.Active);
    EXPECT_EQ(w.DeviceCount, 2);
    // libburn names its pseudo-drives by a vendor and product of its own.
    EXPECT_FALSE(w.Devices[0].Name.isEmpty());
    EXPECT_EQ(w.Devices[0].Name, w.Devices[0].Name.trimmed());
    // May run zero times, as a pseudo-drive need not report speeds. Those it does report must be
    // positive.
    for (int i = 0; i < w.Devices[0].SpeedCount; ++i)
        EXPECT_GT(w.Devices[0].Speeds[size_t(i)], 0);
    EXPECT_TRUE(w.Devices[2].Name.isEmpty());

    // More drives than the table holds: 32 are listed, none written beyond.
    UseDrives(40);
    // Init is called again on the same wrapper and must read the new set of drives: the count goes
    // from 2 to 32, not to 40.
    ASSERT_TRUE(w.Init());
    EXPECT_EQ(w.DeviceCount, 32);
    EXPECT_FALSE(w.Devices[31].Name.isEmpty());
    EXPECT_FALSE(w.GetDeviceInfo(32));
    EXPECT_FALSE(w.GetDeviceInfo(-1));

    // Done ends the active state but does not undo the initialisation, so the two flags differ
    // afterwards.
    w.Done();
    EXPECT_FALSE(w.Active);
    EXPECT_TRUE(w.Initialised);
}

TEST_F(WrapperTest, BurnOutsideTheDriveTableIsRefusedBeforeTheLibrary)
{
    UseDrives(1);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    QStringList errors;
    w.OnErrorLog = [&errors](TCDBurnWrapper *, const QString &Text) { errors << Text; };
    const QString track = cdbtest::MakeTrack(m_dir, QStringLiteral("a.wav"), 44100, 1);
    ASSERT_TRUE(w.AddTrack(track, QStringLiteral("A"), QStringLiteral("B"), 2000));
    // With one drive listed, 1 is the first index past the drives found though still inside the 32
    // slots, while -1 and 32 lie outside the table. A valid track is added beforehand so that the
    // index is the reason for the refusal.
    for (int index : {-1, 1, 32}) {
        w.SetDeviceIndex(index);
        EXPECT_FALSE(w.Burn()) << index;
    }
    // No line in the log shows that the refusal came before the library was asked; a burn that the
    // library turns down does leave one.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(WrapperTest, TracksThatCannotBeReadAreRefused)
{
    UseDrives(1);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    const QString text = m_dir.file(QStringLiteral("notaudio.wav"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text, not a RIFF file");
    // Closed before AddTrack so that the buffered text is on disk; otherwise the file might be
    // refused for being empty.
    f.close();
    EXPECT_FALSE(w.AddTrack(m_dir.file(QStringLiteral("missing.wav")), {}, {}, 2000));
    EXPECT_FALSE(w.AddTrack(text, {}, {}, 2000));
    // A good file is still taken after two refusals, so a failed AddTrack does not block the ones
    // that follow.
    EXPECT_TRUE(w.AddTrack(cdbtest::MakeTrack(m_dir, QStringLiteral("b.wav"), 4410, 2), {}, {}, 2000));
}

TEST_F(WrapperTest, RefusedBurnReportsTheLibraryReasonAndFails)
{
    UseDrives(1);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    QStringList errors;
    w.OnErrorLog = [&errors](TCDBurnWrapper *, const QString &Text) { errors << Text; };
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(cdbtest::MakeTrack(m_dir, QStringLiteral("a.wav"), 44100, 1), QStringLiteral("One"),
                           QStringLiteral("Me"), 2000));
    w.SetDeviceIndex(0);
    w.Options = cdbwoWrite;
    EXPECT_FALSE(w.Burn());
    // libburn writes no audio onto a medium that is not a CD.
    EXPECT_TRUE(errors.join(QLatin1Char('\n')).contains(QStringLiteral("audio"), Qt::CaseInsensitive)) << errors.join("|").toStdString();

    // No tracks at all: refused with a line in the error log.
    errors.clear();
    // The drive index and options stay as they were, which leaves the empty track list as the
    // difference from the burn before.
    w.ClearTracks();
    EXPECT_FALSE(w.Burn());
    EXPECT_FALSE(errors.isEmpty());
}

// The library's own messages come in the language of its message file
// (the window's), its reasons for a refusal included.
TEST_F(WrapperTest, TheLibrarysMessagesFollowTheMessageFilesLanguage)
{
    UseDrives(1);
    QString said[2];
    // The number is both the wrapper's Language and the index into said: 0 is German, 1 English.
    // Each pass uses a new wrapper and sets Language before Init, so the library starts with that
    // language.
    for (int language : {0, 1}) {
        TCDBurnWrapperLibburn w;
        w.Language = language;
        ASSERT_TRUE(w.Init());
        QStringList errors;
        w.OnErrorLog = [&errors](TCDBurnWrapper *, const QString &Text) { errors << Text; };
        w.ClearTracks();
        ASSERT_TRUE(w.AddTrack(cdbtest::MakeTrack(m_dir, QStringLiteral("a.wav"), 44100, 1), {}, {}, 2000));
        w.SetDeviceIndex(0);
        w.Options = cdbwoWrite | cdbwoCdText | cdbwoTrackAtOnce;
        EXPECT_FALSE(w.Burn());
        // Asserted because errors[0] is read next. It also fixes that one refused burn yields
        // exactly one line.
        ASSERT_EQ(errors.size(), 1);
        said[language] = errors[0];
    }
    EXPECT_NE(said[0], said[1]);
    EXPECT_TRUE(said[0].contains(QStringLiteral("kann nur"))) << said[0].toStdString();
    EXPECT_TRUE(said[1].contains(QStringLiteral("can only"))) << said[1].toStdString();
}

TEST_F(WrapperTest, CdTextCarriesTheDiscAndTrackTitlesWhenChosen)
{
    UseDrives(1);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    w.ClearTracks();
    ASSERT_TRUE(w.AddTrack(cdbtest::MakeTrack(m_dir, QStringLiteral("a.wav"), 4410, 1), QStringLiteral("First Song"),
                           QStringLiteral("Singer"), 2000));
    ASSERT_TRUE(w.AddTrack(cdbtest::MakeTrack(m_dir, QStringLiteral("b.wav"), 4410, 2), QStringLiteral("Second"),
                           QStringLiteral("Band"), 2000));
    w.CDTitle = QStringLiteral("My Album");
    w.CDArtist = QStringLiteral("Various");
    // Room for 64 packs of 18 bytes; the call is given the size in bytes but returns a number of
    // packs.
    unsigned char packs[18 * 64];

    w.Options = cdbwoWrite;
    // Without the CD-TEXT bit in the burn word no packs are made, even though titles are there.
    EXPECT_EQ(libburnwCdTextPacks(w.BurnWord(), "My Album", "Various", packs, int(sizeof packs)), 0);

    w.Options = cdbwoWrite | cdbwoCdText;
    // The call passes the disc's title and artist alone. The track texts checked below are those
    // given to AddTrack earlier, so the library has to have kept them.
    const int count = libburnwCdTextPacks(w.BurnWord(), "My Album", "Various", packs, int(sizeof packs));
    ASSERT_GT(count, 0);
    for (int p = 0; p < count; ++p)
        EXPECT_TRUE(PackCrcOk(packs + p * 18)) << p;
    const auto titles = DecodeTexts(packs, count, 0x80, 2);
    const auto artists = DecodeTexts(packs, count, 0x81, 2);
    EXPECT_EQ(titles, (std::map<int, std::string>{{0, "My Album"}, {1, "First Song"}, {2, "Second"}}));
    EXPECT_EQ(artists, (std::map<int, std::string>{{0, "Various"}, {1, "Singer"}, {2, "Band"}}));
    // The size information (three packs) names the language of block 0 in
    // its byte 28: German (0x08) with the default message file, English
    // (0x09) with the other.
    auto language = [&packs](int Count) {
        std::string info;
        for (int p = 0; p < Count; ++p)
            if (packs[p * 18] == 0x8F)
                info.append(reinterpret_cast<const char *>(packs + p * 18 + 4), 12);
        return info.size() >= 36 ? int(static_cast<unsigned char>(info[28])) : -1;
    };
    EXPECT_EQ(language(count), 0x08);
    TCDBurnWrapperLibburn english;
    english.Language = 1;
    // Initialising a second wrapper changes the language for the whole library: the packs made
    // next still use the first wrapper's burn word, yet must be marked English.
    ASSERT_TRUE(english.Init());
    // The inner call is evaluated first and refills packs, so the lambda sees the new packs and
    // not the German ones.
    EXPECT_EQ(language(libburnwCdTextPacks(w.BurnWord(), "My Album", "Various", packs, int(sizeof packs))), 0x09);
}

TEST_F(WrapperTest, EraseTimeCodesOfAMediumThatCannotBeErased)
{
    UseDrives(1);
    TCDBurnWrapperLibburn w;
    ASSERT_TRUE(w.Init());
    w.SetDeviceIndex(0);
    const int code = w.EraseTime(false);
    // The exact answer for a pseudo-drive is left open between the two codes and a time, but -1 is
    // excluded, because it is kept for an index without a drive, as 5 is with one drive listed.
    EXPECT_TRUE(code == -2 || code == -3 || code >= 0) << code;
    w.SetDeviceIndex(5);
    EXPECT_EQ(w.EraseTime(true), -1); // no such drive
}

} // namespace
