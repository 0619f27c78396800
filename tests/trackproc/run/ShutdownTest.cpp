// The end of a run: a finished run with shutdown ticked counts down on the
// program's clock and asks the power control once; a cancelled count-down
// asks nothing; a run that was stopped never counts down at all. From the
// power-off on, the program counts as shutting down (nobody answers its
// questions any more), and not a moment before.
#include "RunFixture.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "platform/core/Clock.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"

#include <QDir>

#include <gtest/gtest.h>

using klstest::TempFolder;
using namespace tprun;

namespace {

struct TShutdownRig {
    TempFolder Dir;
    kls::VirtualClock Clock;
    kls::Clock *Previous = nullptr;
    PowerRecorder Power;
    TTrackProcessorSession Session;

    TShutdownRig()
    {
        Previous = kls::setClock(&Clock);
        SetComputerShuttingDown(false);
        InitTrackProcessorSession(Session, TTrackProcessorOptions());
        Session.FilesMode = true;
        Session.TargetDir = Dir.path();
        for (int i = 0; i < 2; ++i) {
            const QString file = Dir.file(QStringLiteral("in%1.wav").arg(i));
            EXPECT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), file,
                             QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"),
                             QStringLiteral("440")}));
            TTrackProcessorTrack t;
            t.FileName = file;
            t.Filters.clear();
            Session.Tracks.push_back(t);
        }
    }
    ~TShutdownRig()
    {
        kls::setClock(Previous);
        SetComputerShuttingDown(false);
    }
};

TEST(TrackProcessorShutdown, AFinishedRunCountsDownAndPowersOff)
{
    TShutdownRig rig;
    TCfg cfg;
    struct TKeeper : TRunLog {
        PowerRecorder *Power = nullptr;
        int KeptBeforePowerOff = -1;
        bool ShuttingDownBefore = true;
        void BeforeShutdown() override
        {
            KeptBeforePowerOff = Power->Asked;
            ShuttingDownBefore = ComputerShuttingDown();
        }
    } log;
    log.Power = &rig.Power;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    run.Shutdown = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    EXPECT_TRUE(run.ShutdownAsked());
    EXPECT_EQ(rig.Power.Asked, 1);
    // Unsaved work was offered its chance first.
    EXPECT_EQ(log.KeptBeforePowerOff, 0);
    EXPECT_FALSE(log.ShuttingDownBefore);
    EXPECT_TRUE(ComputerShuttingDown());
    EXPECT_EQ(log.Ticks, 60);
}

TEST(TrackProcessorShutdown, CancellingTheCountDownAsksNothing)
{
    TShutdownRig rig;
    TCfg cfg;
    struct TCanceller : TRunLog {
        void ShutdownTick(int Left) override
        {
            TRunLog::ShutdownTick(Left);
            if (Left == 30)
                Run->Stop();
        }
    } log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    log.Run = &run;
    run.Unattended = true;
    run.Shutdown = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    EXPECT_FALSE(run.ShutdownAsked());
    EXPECT_EQ(rig.Power.Asked, 0);
    EXPECT_FALSE(ComputerShuttingDown());
    EXPECT_EQ(log.Ticks, 31);
}

TEST(TrackProcessorShutdown, AStoppedRunNeverCountsDown)
{
    TShutdownRig rig;
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    log.Run = &run;
    log.StopAtTrack = 0;
    run.Unattended = true;
    run.Shutdown = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Stopped);
    EXPECT_FALSE(run.ShutdownAsked());
    EXPECT_EQ(rig.Power.Asked, 0);
    EXPECT_EQ(log.Ticks, 0);
    EXPECT_TRUE(log.Has(TrackProcessorText(QStringLiteral("aborted"))));
    EXPECT_FALSE(QFile::exists(rig.Dir.file(QStringLiteral("track0001.wav"))));
    EXPECT_FALSE(QFile::exists(rig.Dir.file(QStringLiteral("track0002.wav"))));
}

// A track that failed is something someone should see: the run is not
// reported as done, and it neither counts down nor powers off. (Overwrite
// mode with a new title and nothing else to do: a WAV takes no tags.)
TEST(TrackProcessorShutdown, ARunWithAFailedTrackNeverCountsDown)
{
    TShutdownRig rig;
    rig.Session.TrackFileMode = TTrackFileMode::Overwrite;
    for (auto &t : rig.Session.Tracks) {
        t.ID3v2->SetEnabled(true);
        t.ID3v2->SetTitle(QStringLiteral("A title"));
    }
    TCfg cfg;
    TRunLog log;
    TTrackProcessorRun run(rig.Session, cfg, log);
    run.Unattended = true;
    run.Shutdown = true;
    // The first failed track ends the run.
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Stopped);
    EXPECT_EQ(run.FailedTracks(), 1);
    EXPECT_FALSE(run.Done());
    EXPECT_FALSE(run.ShutdownAsked());
    EXPECT_EQ(rig.Power.Asked, 0);
    EXPECT_EQ(log.Ticks, 0);
    ASSERT_FALSE(log.Lines.isEmpty());
    EXPECT_FALSE(log.Lines.last().endsWith(QLatin1Char(' ') + TrackProcessorText(QStringLiteral("done"))))
        << log.Lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
