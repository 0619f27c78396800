// The recording session without a window: a start goes to the recorder that
// carries it out and counts only when the device runs; pause and resume only
// while recording; the recorder file's size as the file on disk has it.
#include "mainwindow/core/KlsRecordingSession.h"

#include "support/TestSupport.h"
#include "devices/core/WavType.h"
#include "wavedata/core/formats/WavSaveRiff.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

using TState = TRecordingSession::TState;

struct TSession : ::testing::Test {
    TRecordingSession Session;
    std::vector<TState> Changes;
    std::vector<TRemoteRecordTarget::TKind> Asked;
    bool DeviceStarts = true;
    int Stops = 0;

    void SetUp() override
    {
        QObject::connect(&Session, &TRecordingSession::stateChanged, [this](TState S) { Changes.push_back(S); });
        Session.OnStart = [this](const TRemoteRecordTarget &Target) {
            Asked.push_back(Target.Kind);
            if (DeviceStarts)
                Session.Started();
            return DeviceStarts;
        };
        Session.OnStop = [this] {
            ++Stops;
            Session.Stopped();
        };
    }
};

TEST_F(TSession, AStartCountsOnlyWhenTheDeviceRuns)
{
    TRemoteRecordTarget target;
    target.Kind = TRemoteRecordTarget::IntoFile;
    DeviceStarts = false;
    EXPECT_FALSE(Session.Start(target));
    EXPECT_EQ(Session.State(), TState::Stopped);
    EXPECT_TRUE(Changes.empty());

    // A recorder that claims success without a running device is no start.
    const auto recorder = Session.OnStart;
    Session.OnStart = [](const TRemoteRecordTarget &) { return true; };
    EXPECT_FALSE(Session.Start(target));
    Session.OnStart = recorder;

    TRecordingSession unbound;
    EXPECT_FALSE(unbound.Start(target));
    unbound.Stop(); // nothing bound, nothing runs: nothing happens

    DeviceStarts = true;
    target.Kind = TRemoteRecordTarget::IntoDocument;
    EXPECT_TRUE(Session.Start(target));
    EXPECT_TRUE(Session.Recording());
    EXPECT_EQ(Asked.back(), TRemoteRecordTarget::IntoDocument);
    Session.Stop();
    EXPECT_EQ(Stops, 1);
    Session.Stop(); // stopped already: the recorder is not asked again
    EXPECT_EQ(Stops, 1);
    EXPECT_EQ(Changes, (std::vector<TState>{TState::Recording, TState::Stopped}));
}

TEST_F(TSession, PauseAndResumeOnlyWhileRecording)
{
    EXPECT_FALSE(Session.SetPaused(true));
    EXPECT_FALSE(Session.Paused());
    ASSERT_TRUE(Session.Start({}));
    EXPECT_TRUE(Session.SetPaused(true));
    EXPECT_TRUE(Session.Paused());
    EXPECT_TRUE(Session.Recording()) << "a paused recording still runs";
    EXPECT_TRUE(Session.SetPaused(true)); // again: no second signal
    EXPECT_TRUE(Session.SetPaused(false));
    EXPECT_TRUE(Session.SetPaused(true));
    Session.Stop();
    EXPECT_FALSE(Session.Paused());
    EXPECT_EQ(Changes, (std::vector<TState>{TState::Recording, TState::Paused, TState::Recording, TState::Paused,
                                            TState::Stopped}));
}

TEST_F(TSession, TheFileSizeIsTheRecorderFilesWhileOneIsWritten)
{
    klstest::TempFolder folder;
    TWavSaveRiffPcm saver;
    saver.SetFrequency(8000);
    saver.SetStereo(false);
    saver.SetBitsPerSample(16);
    const QString name = folder.file(QStringLiteral("take.wav"));
    ASSERT_TRUE(saver.Open(name));
    const std::vector<TStereoFrame> second(8000, TStereoFrame{0.25f, 0.25f});
    ASSERT_TRUE(saver.WriteSamples(second.data(), int(second.size())));

    Session.Saver = &saver;
    EXPECT_EQ(Session.FileSize(), -1) << "no recording runs";
    ASSERT_TRUE(Session.Start({}));
    ASSERT_TRUE(saver.Flush());
    ASSERT_TRUE(saver.FlushBuffer());
    EXPECT_EQ(Session.FileSize(), QFile(name).size());
    EXPECT_GE(Session.FileSize(), 16000) << "a second of 16-bit mono";
    Session.Saver = nullptr; // into the document
    EXPECT_EQ(Session.FileSize(), -1);
    Session.Stop();
}

} // namespace
