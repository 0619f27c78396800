// The automatic burn at the end of a run: the real burner program is
// started with the run's switches and a temporary CD list of the finished
// tracks, which it loads (and deletes, as it does with temporary lists) and
// burns onto its simulated writer, whose disc it leaves in a file for the
// test to read back; a stopped run starts no burn. Either burner: the CD
// burner with its own simulated writers, the front end with the simulated
// writer shown to its burning library as a SCSI CD device.
#include "RunFixture.h"
#include "platform/cdrom/SimDiscFile.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestPaths.h"
#include "support/OwnProcessFolders.h"
#include "support/PreloadedSgWriter.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using klstest::TempFolder;
using namespace tprun;

namespace {

// The burner processes whose command line names File; the test ends the
// burner it started by its id.
QList<int> ProcessesNaming(const QString &File)
{
    QList<int> found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int id = pid.toInt(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(File.toLocal8Bit()))
            found << id;
    }
    return found;
}

class CDBurnAfterRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitKlsCfg(QString::fromUtf8(klstest::paths::BinDir) + QStringLiteral("/klarisonic"));
        InitTrackProcessorSession(Session, TTrackProcessorOptions());
        Session.FilesMode = true;
        Session.TrackFileMode = TTrackFileMode::NewTracks;
        Session.TargetDir = Dir.file(QString());
        for (int i = 0; i < 2; ++i) {
            const QString file = Dir.file(QStringLiteral("in%1.wav").arg(i));
            ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                             QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), file,
                             QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                             QString::number(440 * (i + 1))}));
            TTrackProcessorTrack t;
            t.FileName = file;
            t.Filters.clear();
            Session.Tracks.push_back(t);
        }
    }
    TempFolder Dir;
    // The run burns on the simulated writer's drive, started without asking.
    static TCDBurnChoice RunChoice()
    {
        TCDBurnChoice c;
        c.DriveLine = QStringLiteral("D: KLSVEND SIM-RW 52X");
        c.AutoStart = true;
        c.ByRun = true;
        return c;
    }
    static void BurnAfter(TTrackProcessorRun &Run, const TCDBurnChoice &Choice)
    {
        Run.Unattended = true;
        Run.CDBurn = true;
        Run.CDBurnTyp = 0;
        Run.CDBurnArgs = CDBurnArguments(Choice);
    }
    TTrackProcessorSession Session;
    klstest::OwnProcessFolders m_folders;
    klstest::ScopedEnv m_writers{"KLARISONIC_SIMULATED_CD_WRITERS", "cdr74"};
};

TEST_F(CDBurnAfterRun, TheBurnerGetsTheTracksOfAFinishedRun)
{
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(Session, cfg, log);
    TCDBurnChoice choice = RunChoice();
    choice.Simulation = true; // the simulated writer only pretends, as a real one would
    BurnAfter(run, choice);
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    const QString list = run.CDBurnStarted();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_TRUE(list.startsWith(QDir::tempPath())) << list.toStdString();
    EXPECT_TRUE(QFileInfo(list).fileName().startsWith(QStringLiteral("~kls")));
    EXPECT_TRUE(list.endsWith(QStringLiteral(".tmp")));
    // The burner loads the temporary list and deletes it; a safety net only.
    QDeadlineTimer safety(60000);
    while (QFile::exists(list) && !safety.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(QFile::exists(list));
    // Both outputs exist for the burner to read.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(QFile::exists(TrackTargetFileName(Session, i, TWavFileType::Riff))) << i;
    const QList<int> burners = ProcessesNaming(list);
    EXPECT_EQ(burners.size(), 1);
    for (int id : burners)
        ::kill(id, SIGTERM);
}

// The PCM bytes sox reads from a file: the reference for the disc's tracks.
QByteArray RawPcm(const QString &File)
{
    const QString raw = File + QStringLiteral(".raw");
    if (!sox({File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("signed"),
              QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-L"), raw}))
        return {};
    QFile f(raw);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray TrackBytes(const kls::cdrom::SimTrack &Track)
{
    QByteArray bytes(qsizetype(Track.ByteLength), '\0');
    Track.Fill(0, reinterpret_cast<uint8_t *>(bytes.data()), int(bytes.size()));
    return bytes;
}

struct BurnCase {
    const char *Name;
    int Typ; // the burner: 0 the CD burner, 1 the front end
    bool NoPause;
    bool DiscAtOnce;
    int PauseSectors; // the silence the disc holds before the second track
    int TailSectors;  // the silence after the last track, before the lead-out
    int MinSectors;   // the shortest track the burner writes, filled up with silence
};

class CDBurnAfterRunDisc : public CDBurnAfterRun, public ::testing::WithParamInterface<BurnCase> {
protected:
    QByteArray DiscFile = Dir.file(QStringLiteral("burnt.disc")).toLocal8Bit();
    klstest::ScopedEnv m_discFile{"KLARISONIC_SIMULATED_DISC_FILE", DiscFile.constData()};
};

TEST_P(CDBurnAfterRunDisc, TheBurntDiscHoldsTheTracksBitForBitWithTheirPauses)
{
    const BurnCase c = GetParam();
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(Session, cfg, log);
    TCDBurnChoice choice = RunChoice();
    choice.NoPause = c.NoPause;
    choice.DiscAtOnce = c.DiscAtOnce;
    const QString discFile = QString::fromLocal8Bit(DiscFile);
    std::optional<klstest::PreloadedSgWriter> sg;
    if (c.Typ == 1) {
        sg.emplace(discFile);
        choice.DriveLine = QStringLiteral("KLSVEND SIM-RW 52X");
    }
    BurnAfter(run, choice);
    run.CDBurnTyp = c.Typ;
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    const QString list = run.CDBurnStarted();
    ASSERT_FALSE(list.isEmpty());
    // The burner writes the disc out once the burn has its result; a
    // safety net only.
    QDeadlineTimer safety(120000);
    while (!QFile::exists(discFile) && !safety.hasExpired())
        QThread::msleep(20);
    for (int id : ProcessesNaming(list))
        ::kill(id, SIGTERM);
    sg.reset(); // sox reads the sources without the device layer
    kls::cdrom::SimDisc disc;
    ASSERT_TRUE(kls::cdrom::LoadSimDisc(discFile.toStdString(), disc)) << "no disc written";
    ASSERT_EQ(disc.Tracks.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const QByteArray source = RawPcm(Session.Tracks[size_t(i)].FileName);
        ASSERT_EQ(source.size(), 44100 * 4) << i;
        const QByteArray track = TrackBytes(disc.Tracks[size_t(i)]);
        // The first track runs on to the second's start: its pause follows it.
        const int pause = i == 0 ? c.PauseSectors : c.TailSectors;
        const int sectors = std::max(75, c.MinSectors) + pause;
        ASSERT_EQ(track.size(), qsizetype(sectors) * kls::cdrom::RawSectorBytes) << i;
        EXPECT_TRUE(track.left(source.size()) == source) << "track " << i + 1 << " differs from its source";
        EXPECT_EQ(track.mid(source.size()).count('\0'), track.size() - source.size()) << "the gap is not silent";
        EXPECT_FALSE(disc.Tracks[size_t(i)].Data);
    }
    EXPECT_EQ(disc.StartLba(1), std::max(75, c.MinSectors) + c.PauseSectors);
}

INSTANTIATE_TEST_SUITE_P(Pauses, CDBurnAfterRunDisc,
                         // The list holds no pauses, so the burners give each
                         // track two seconds. The CD burner takes "-nopause"
                         // without effect; either way the lead-out follows
                         // the last track at once. The front end leaves the
                         // pauses out at once with "-nopause", and fills each
                         // one-second track up to four seconds.
                         ::testing::Values(BurnCase{"TrackAtOnce", 0, false, false, 150, 0, 0},
                                           BurnCase{"DiscAtOnceNoPauseSwitch", 0, true, true, 150, 0, 0},
                                           BurnCase{"FrontEndTrackAtOnce", 1, false, false, 150, 0, 300},
                                           BurnCase{"FrontEndDiscAtOnceNoPause", 1, true, true, 0, 0, 300}),
                         [](const ::testing::TestParamInfo<BurnCase> &I) { return std::string(I.param.Name); });

TEST_F(CDBurnAfterRun, AStoppedRunStartsNoBurn)
{
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(Session, cfg, log);
    log.Run = &run;
    log.StopAtTrack = 1;
    run.Unattended = true;
    run.CDBurn = true;
    ASSERT_EQ(run.Run(), TTrackProcessorRunResult::Stopped);
    EXPECT_TRUE(run.CDBurnStarted().isEmpty());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("~kls*")}).isEmpty());
}

} // namespace
