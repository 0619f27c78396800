// The real front end program with the SCSI device layer preloaded: it
// answers the main program's queries about the simulated writer, and a list
// started with "-autostart" is burnt by libburn onto the writer; the disc it
// leaves is read back, each track bit for bit with the list's pauses and,
// when chosen, the CD-TEXT packs decoded back to the list's titles.
#include "CdBurnRig.h"
#include "cdengine/core/CDBurnListFile.h"
#include "platform/cdrom/SimDiscFile.h"
#include "support/OwnProcessFolders.h"
#include "support/PreloadedSgWriter.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class FrontEndOnSimulatedWriter : public ::testing::Test {
protected:
    // The program started with Arguments, its settings in a folder of the
    // test's own; Ini, when given, is its settings file's text.
    void Start(QProcess &Program, const QStringList &Arguments, const QByteArray &Ini = {})
    {
        if (!Ini.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(Data.file(QStringLiteral("Klarisonic/CDBurn"))));
            QFile f(Data.file(QStringLiteral("Klarisonic/CDBurn/KlarisonicCDBurn.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(Ini) == Ini.size());
        }
        Program.setProcessChannelMode(QProcess::ForwardedChannels);
        Program.start(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/KlarisonicCDBurn"), Arguments);
        ASSERT_TRUE(Program.waitForStarted(30000));
    }

    klstest::TempFolder Dir, Data;
    QByteArray DataPath = Data.path().toLocal8Bit();
    klstest::ScopedEnv m_data{"XDG_DATA_HOME", DataPath.constData()};
    klstest::ScopedEnv m_offscreen{"QT_QPA_PLATFORM", "offscreen"};
    klstest::OwnProcessFolders m_folders;
    QString DiscFile = Dir.file(QStringLiteral("burnt.disc"));
    klstest::PreloadedSgWriter m_writer{DiscFile};
};

TEST_F(FrontEndOnSimulatedWriter, TheQueriesAreAnsweredFromTheWriter)
{
    const QString d = Dir.file(QStringLiteral("devices.txt")), s = Dir.file(QStringLiteral("speeds.txt")),
                  t = Dir.file(QStringLiteral("time.txt")), e = Dir.file(QStringLiteral("empty.txt"));
    QProcess program;
    Start(program, {QStringLiteral("-devicelist"), d, QStringLiteral("-speedlist"), s, QStringLiteral("-time"), t,
                    QStringLiteral("-empty"), e});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray devices = klstest::readAll(d);
    EXPECT_EQ(devices.count("\r\n"), 1) << devices.constData();
    EXPECT_TRUE(devices.contains("KLSVEND")) << devices.constData();
    EXPECT_TRUE(devices.contains("SIM-RW 52X")) << devices.constData();
    // The writer's write speeds, 706 to 5645 kB/s, at 176.4 kB/s a unit.
    EXPECT_EQ(klstest::readAll(s), QByteArray("4 x\r\n8 x\r\n16 x\r\n24 x\r\n32 x\r\n"));
    // A blank 74-minute disc.
    EXPECT_EQ(klstest::readAll(t), QByteArray("74:00.00\r\n"));
    EXPECT_EQ(klstest::readAll(e), QByteArray("1\r\n"));
    // Nothing was burnt.
    EXPECT_FALSE(QFile::exists(DiscFile));
}

struct BurnCase {
    const char *Name;
    bool DiscAtOnce;
    bool CdText;
    int SecondPauseMs; // the list's pause before the second track
};

class FrontEndBurns : public FrontEndOnSimulatedWriter, public ::testing::WithParamInterface<BurnCase> {};

TEST_P(FrontEndBurns, TheListIsBurntBitForBitWithItsPauses)
{
    const BurnCase c = GetParam();
    TCDBurnList list;
    list.Title = QStringLiteral("My Album");
    list.Artist = QStringLiteral("Various");
    // Four seconds or more each: no silence is added to make up a track.
    list.Tracks.append(TCDBurnListEntry{1, cdbtest::MakeTrack(Dir, QStringLiteral("a.wav"), 44100 * 4, 1),
                                        QStringLiteral("First Song"), QStringLiteral("Singer"), 2000});
    list.Tracks.append(TCDBurnListEntry{2, cdbtest::MakeTrack(Dir, QStringLiteral("b.wav"), 44100 * 5 + 588, 2),
                                        QStringLiteral("Second"), QStringLiteral("Band"), c.SecondPauseMs});
    const QString listFile = Dir.file(QStringLiteral("album.kcd"));
    ASSERT_TRUE(WriteCDBurnList(listFile, list, true));
    QStringList arguments{QStringLiteral("-nosplash"), QStringLiteral("-device"), QStringLiteral("KLSVEND SIM-RW 52X")};
    if (c.DiscAtOnce)
        arguments << QStringLiteral("-dao");
    arguments << QStringLiteral("-autostart") << listFile;
    QProcess program;
    Start(program, arguments,
          QByteArray("[CDBurn]\r\nCDText=") + (c.CdText ? "1" : "0") + QByteArray("\r\n"));
    QDeadlineTimer safety(120000);
    while (!QFile::exists(DiscFile) && program.state() == QProcess::Running && !safety.hasExpired())
        QThread::msleep(20);
    program.kill();
    program.waitForFinished(10000);
    kls::cdrom::SimDisc disc;
    std::vector<uint8_t> packs;
    ASSERT_TRUE(kls::cdrom::LoadSimDisc(DiscFile.toStdString(), disc, &packs)) << "no disc written";
    ASSERT_EQ(disc.Tracks.size(), 2u);
    const int pauseSectors = c.SecondPauseMs * 75 / 1000;
    for (int i = 0; i < 2; ++i) {
        const QByteArray source = cdbtest::WavData(list.Tracks[i].File);
        const kls::cdrom::SimTrack &t = disc.Tracks[size_t(i)];
        QByteArray bytes(qsizetype(t.ByteLength), '\0');
        t.Fill(0, reinterpret_cast<uint8_t *>(bytes.data()), int(bytes.size()));
        // The first track runs on to the second's start: the pause follows it.
        const int sectors = cdbtest::SectorsOf(source) + (i == 0 ? pauseSectors : 0);
        EXPECT_EQ(t.Sectors(), sectors) << i;
        EXPECT_TRUE(bytes.left(source.size()) == source) << "track " << i + 1 << " differs from its source";
        EXPECT_EQ(bytes.mid(source.size()).count('\0'), bytes.size() - source.size()) << "the gap is not silent";
    }
    EXPECT_EQ(disc.StartLba(1), 300 + pauseSectors);
    if (!c.CdText) {
        EXPECT_TRUE(packs.empty());
        return;
    }
    EXPECT_EQ(cdbtest::CdTextMismatch(packs, {{0, "My Album"}, {1, "First Song"}, {2, "Second"}},
                                      {{0, "Various"}, {1, "Singer"}, {2, "Band"}}),
              "");
}

INSTANTIATE_TEST_SUITE_P(Modes, FrontEndBurns,
                         ::testing::Values(BurnCase{"DiscAtOnce", true, false, 2000},
                                           BurnCase{"DiscAtOnceNoPauseCdText", true, true, 0},
                                           BurnCase{"TrackAtOnce", false, false, 2000}),
                         [](const ::testing::TestParamInfo<BurnCase> &I) { return std::string(I.param.Name); });

} // namespace
