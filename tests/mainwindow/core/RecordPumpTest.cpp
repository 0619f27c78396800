// The recorder's pump on the virtual-clock capture backend: every captured
// frame reaches the document once and in order, split files cut where the
// length says, a full disk stops the recording with what was recorded kept,
// and a long recording keeps its memory flat.
#include "RecordPattern.h"

#include "devices/core/WavIOFactory.h"
#include "devices/core/WavInpAlsa.h"
#include "mainwindow/core/KlsRecordPump.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavSaveRiff.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kls::mm::VirtualPcmBackend;
using recordtest::FrameIndex;
using recordtest::PatternGenerator;

class VirtualRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
        vb().Reset();
    }
    void TearDown() override { kls::mm::SelectPcmBackend("alsa"); }
    static VirtualPcmBackend &vb() { return VirtualPcmBackend::Instance(); }

    // A started 16-bit input whose frames tell their index.
    std::unique_ptr<TWavInpAlsa> startInput(int Rate, int Channels, int Seconds = 5)
    {
        vb().SetInputGenerator(PatternGenerator(Channels));
        auto in = std::make_unique<TWavInpAlsa>();
        in->SetFrequency(Rate);
        in->SetChannels(Channels);
        in->SetBitsPerSample(16);
        in->SetBufferSize(Seconds * Rate * Channels * 2);
        in->SetOpen(true);
        in->SetStart(true);
        EXPECT_TRUE(in->Start());
        return in;
    }
    // The clock moves Ms; the capture's chunk messages are served.
    void advance(int Ms)
    {
        vb().Advance(Ms);
        QCoreApplication::processEvents();
    }

    klstest::TempFolder folder;
    klstest::ScriptedDialogs dialogs;
};

// Every frame the device captured is in the document once, in order, at any
// cut of the clock steps; what is left in the device is less than a block.
TEST_F(VirtualRecording, EveryCapturedFrameReachesTheDocumentOnce)
{
    for (const int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        auto in = startInput(44100, channels);
        TWavTmp tmp;
        ASSERT_TRUE(tmp.Open(folder.file(QStringLiteral("count%1").arg(channels)), nullptr, false));
        TKlsRecordPump pump;
        pump.Input = in.get();
        pump.Tmp = &tmp;
        pump.Stereo = channels == 2;
        pump.BytesPerFrame = 2 * channels;
        const int steps[] = {20, 7, 33, 1, 250, 13, 20, 1000, 3, 41};
        for (int round = 0; round < 30; ++round) {
            advance(steps[round % 10]);
            EXPECT_EQ(pump.Pump(), TRecordStop::None);
        }
        const int64_t captured = in->GetByteCount() / pump.BytesPerFrame;
        EXPECT_EQ(pump.Length, pump.BlocksRead() * TKlsRecordPump::BlockFrames);
        EXPECT_GE(pump.Length, captured - (TKlsRecordPump::BlockFrames - 1));
        EXPECT_LE(pump.Length, captured);
        EXPECT_EQ(pump.DataSize, pump.Length * pump.BytesPerFrame);
        EXPECT_EQ(in->GetOverrunFrames(), 0);
        std::vector<TStereoFrame> doc(size_t(pump.Length));
        tmp.ReadFrames(0, int(pump.Length), doc.data());
        for (int64_t i = 0; i < pump.Length; ++i) {
            ASSERT_EQ(FrameIndex(doc[size_t(i)], channels), channels == 2 ? i : i % 16384) << "frame " << i;
            if (channels == 1) {
                ASSERT_EQ(doc[size_t(i)].Left, doc[size_t(i)].Right);
            }
        }
    }
}

// Paused blocks and the filters' start-up latency are read and dropped: the
// document continues with the next frame after them, nothing doubled.
TEST_F(VirtualRecording, PausedBlocksAndTheFilterDelayAreDropped)
{
    auto in = startInput(44100, 2);
    TWavTmp tmp;
    ASSERT_TRUE(tmp.Open(QString(), nullptr, false));
    TKlsRecordPump pump;
    pump.Input = in.get();
    pump.Tmp = &tmp;
    pump.FilterDelay = 1000; // two blocks
    int written = 0, seen = 0;
    pump.OnBlock = [&](const TStereoFrame *, int Count, bool Written) {
        seen += Count;
        written += Written ? Count : 0;
    };
    advance(100); // 4410 frames: 8 blocks
    pump.Pump();
    EXPECT_EQ(seen, 8 * 512);
    EXPECT_EQ(pump.Length, 6 * 512);
    TStereoFrame first;
    tmp.ReadFrame(0, first);
    EXPECT_EQ(FrameIndex(first, 2), 1024);

    pump.Paused = true;
    advance(100);
    pump.Pump();
    EXPECT_EQ(pump.Length, 6 * 512) << "nothing written while paused";
    const int64_t resumeAt = pump.BlocksRead() * 512;
    pump.Paused = false;
    advance(100);
    pump.Pump();
    EXPECT_EQ(written, pump.Length);
    TStereoFrame next;
    tmp.ReadFrame(6 * 512, next);
    EXPECT_EQ(FrameIndex(next, 2), resumeAt);
}

// Split files of 10 s at 44100 Hz: the first holds exactly 441,000 frames;
// the second starts with the rest of the block that crossed the boundary.
// The same when the split is left to another thread: until the next file is
// opened the pump goes on reading and holds the frames for it.
TEST_F(VirtualRecording, SplitFilesCutAtTheirLength)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        vb().Reset();
        auto in = startInput(44100, 2);
        std::vector<std::unique_ptr<TWavSaveRiffPcm>> files;
        const QString prefix = deferred ? QStringLiteral("later") : QStringLiteral("split");
        auto open = [&]() -> TWavSave * {
            if (!files.empty())
                files.back()->Close();
            auto s = std::make_unique<TWavSaveRiffPcm>();
            s->SetFrequency(44100);
            s->SetStereo(true);
            s->SetBitsPerSample(16);
            if (!s->Open(folder.file(prefix + QString::number(files.size()) + QStringLiteral(".wav"))))
                return nullptr;
            files.push_back(std::move(s));
            return files.back().get();
        };
        TKlsRecordPump pump;
        pump.Input = in.get();
        pump.Saver = open();
        pump.SplitFiles = true;
        pump.SplitLength = 441000;
        pump.OnNextSplit = open;
        pump.DeferSplit = deferred;
        int due = 0;
        for (int i = 0; i < 60; ++i) { // 12 s
            advance(200);
            TRecordStop stop = pump.Pump();
            if (deferred && stop == TRecordStop::SplitDue) {
                ++due;
                EXPECT_EQ(files.size(), 1u) << "no file opened by the pump";
                const int64_t read = pump.BlocksRead();
                const int64_t length = pump.Length;
                advance(200);
                EXPECT_EQ(pump.Pump(), TRecordStop::SplitDue);
                EXPECT_GT(pump.BlocksRead(), read) << "the pump reads on";
                EXPECT_EQ(pump.Length, length) << "and holds what it read";
                EXPECT_EQ(files.size(), 1u);
                stop = pump.FinishSplit();
            }
            ASSERT_EQ(stop, TRecordStop::None);
        }
        EXPECT_EQ(due, deferred ? 1 : 0);
        files.back()->Close();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(pump.SplitBase, 441000);
        const std::vector<int64_t> first = recordtest::SoxFrameIndices(folder.file(prefix + QStringLiteral("0.wav")));
        const std::vector<int64_t> second = recordtest::SoxFrameIndices(folder.file(prefix + QStringLiteral("1.wav")));
        ASSERT_EQ(first.size(), 441000u);
        EXPECT_EQ(first.back(), 440999);
        ASSERT_EQ(int64_t(second.size()), pump.Length - 441000);
        for (size_t i = 0; i < second.size(); ++i)
            ASSERT_EQ(second[i], int64_t(441000 + i)) << i;
    }
}

// The recording session's engine alone, with no window: it opens the input,
// runs the recorder filters of the slots named, records into split files of
// one second, drops what is read while paused, and at the end takes the last
// part block and closes the last file. The frames each file holds, as sox
// reads them, are counted by hand from the clock's steps.
TEST_F(VirtualRecording, TheSessionsEngineRecordsPausesSplitsAndStops)
{
    vb().SetInputGenerator(PatternGenerator(2));
    auto *inOwned = new TWavInpAlsa;
    TWavInpAlsa &in = *inOwned;
    struct TCounting final : TRealTimeProcessor {
        int64_t &Frames;
        explicit TCounting(int64_t &F) : Frames(F) {}
        void ResetState() override {}
        void ProcessStereo(TStereoFrame *, int Count) override { Frames += Count; }
    };
    int64_t filtered = 0;
    TRecordingSession session;
    session.MakeFilter = [&](const QString &Name, int, bool) -> TRealTimeProcessor * {
        return Name == QLatin1String("count") ? new TCounting(filtered) : nullptr;
    };
    session.FilterNames = {QStringLiteral("---"), QStringLiteral(" count "), QStringLiteral("unknown")};
    std::vector<QString> names;
    auto open = [&]() -> TWavSave * {
        auto *saver = new TWavSaveRiffPcm;
        saver->SetFrequency(44100);
        saver->SetStereo(true);
        saver->SetBitsPerSample(16);
        names.push_back(folder.file(QStringLiteral("part%1.wav").arg(names.size())));
        if (!saver->Open(names.back())) {
            delete saver;
            return nullptr;
        }
        return saver;
    };
    session.Saver = open();
    session.OnNextFile = open;

    session.UseInput(inOwned);
    TRecordTake take;
    take.BufferBytes = 5 * 44100 * 4;
    take.SplitFiles = true;
    take.SplitLength = 44100;
    ASSERT_TRUE(session.BeginTake(take));
    EXPECT_TRUE(in.Start()) << "the engine opened the input";
    EXPECT_EQ(session.Filter(0), nullptr);
    EXPECT_NE(session.Filter(1), nullptr);
    EXPECT_EQ(session.Filter(2), nullptr);
    session.Started();
    session.RunPump(true); // virtual time: the steps are the test's

    advance(1500); // 66150 frames: 129 blocks
    EXPECT_EQ(session.StepPump(), TRecordStop::None);
    ASSERT_TRUE(session.SetPaused(true));
    advance(1000); // up to 110250: 86 blocks read and dropped
    EXPECT_EQ(session.StepPump(), TRecordStop::None);
    ASSERT_TRUE(session.SetPaused(false));
    advance(1000); // up to 154350: 86 blocks more, 238 frames left
    EXPECT_EQ(session.StepPump(), TRecordStop::None);
    session.HaltPump();
    EXPECT_EQ(session.StepPump(true), TRecordStop::None);
    session.EndTake();
    session.Stopped();

    EXPECT_FALSE(in.Start()) << "the end stops the input";
    EXPECT_FALSE(session.Recording());
    EXPECT_EQ(session.Saver, nullptr) << "the last file is closed";
    EXPECT_EQ(session.Filter(1), nullptr);
    EXPECT_EQ(filtered, 154350) << "every frame read passed the filter, paused or not";
    const int64_t before = 129 * 512, resumedAt = 215 * 512, recorded = before + (154350 - resumedAt);
    EXPECT_EQ(session.Ended.Length, recorded);
    EXPECT_TRUE(session.Ended.IntoFile);

    ASSERT_EQ(names.size(), 3u) << "split every second";
    std::vector<int64_t> all;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::vector<int64_t> part = recordtest::SoxFrameIndices(names[i]);
        if (i + 1 < names.size()) {
            EXPECT_EQ(part.size(), 44100u) << i;
        }
        all.insert(all.end(), part.begin(), part.end());
    }
    ASSERT_EQ(int64_t(all.size()), recorded);
    for (int64_t i = 0; i < recorded; ++i)
        ASSERT_EQ(all[size_t(i)], i < before ? i : resumedAt + (i - before)) << i;
}

// The engine's own input, made ready ahead of a take, on a source that runs
// by itself and gives a new stream its first audio only after 300 ms (as a
// sound server does): the take that begins a second later holds every frame
// from its first moment on, and its recorded time counts from there. A take
// on an input not made ready loses the device's start.
TEST_F(VirtualRecording, AnInputTheEngineArmedRecordsFromTheTakesFirstMoment)
{
    vb().SetInputGenerator(PatternGenerator(2));
    vb().SetInputFreeRunning(true);
    vb().SetInputStartDelay(300);
    const TInputFormat format{44100, 16, true, 0, 5 * 44100 * 4};
    for (const bool arm : {true, false}) {
        SCOPED_TRACE(arm ? "armed" : "opened by the take");
        TRecordingSession session;
        session.MakeInput(wavioftMM, nullptr);
        ASSERT_NE(session.Input(), nullptr);
        if (arm) {
            ASSERT_TRUE(session.ArmInput(format));
            EXPECT_TRUE(session.InputArmedFor(format));
            EXPECT_FALSE(session.InputArmedFor(TInputFormat{48000, 16, true, 0, 5 * 48000 * 4}));
        }
        advance(1000);
        session.DrainArmedInput(); // keeps the last two seconds: all of it here
        const int64_t begin = vb().TimeMs() * 44100 / 1000;

        TWavTmp tmp;
        ASSERT_TRUE(tmp.Open(folder.file(QStringLiteral("armed%1").arg(arm)), nullptr, false));
        TRecordTake take;
        take.Tmp = &tmp;
        take.BufferBytes = format.BufferBytes;
        ASSERT_TRUE(session.BeginTake(take));
        EXPECT_FALSE(session.InputArmed()) << "the take has the input now";
        session.Started();
        session.RunPump(true); // virtual time: the steps are the test's
        advance(400);
        EXPECT_EQ(session.StepPump(), TRecordStop::None);
        advance(600);
        EXPECT_EQ(session.StepPump(), TRecordStop::None);
        if (arm) {
            EXPECT_EQ(session.InputMs() - session.TakeLeadMs(), 1000) << "the take's recorded time";
        }
        session.HaltPump();
        EXPECT_EQ(session.StepPump(true), TRecordStop::None);
        session.EndTake();
        session.Stopped();
        EXPECT_FALSE(session.Input()->Start()) << "the end stops the input";

        const int64_t lost = arm ? 0 : 300 * 44100 / 1000;
        ASSERT_EQ(session.Ended.Length, 44100 - lost);
        std::vector<TStereoFrame> doc(size_t(session.Ended.Length));
        tmp.ReadFrames(0, int(doc.size()), doc.data());
        for (size_t i = 0; i < doc.size(); ++i)
            ASSERT_EQ(FrameIndex(doc[i], 2), begin + lost + int64_t(i)) << "frame " << i;
    }
}

// The engine's input swapped for another (the settings' driver kind, the
// streamer's link) while the level monitor reads it: the monitor ends before
// the old input goes, and the engine holds the new one, not armed.
TEST_F(VirtualRecording, TheEngineEndsTheMonitorBeforeItFreesTheInputItSwaps)
{
    vb().SetInputGenerator(PatternGenerator(2));
    TRecordingSession session;
    session.MakeInput(wavioftMM, nullptr);
    ASSERT_TRUE(session.OpenInput(TInputFormat{44100, 16, true, 0, 44100 * 4}));
    session.BeginMonitor(true);
    ASSERT_TRUE(session.Monitoring());
    const QPointer<TWavInp> old = session.Input();
    auto *next = new TWavInpAlsa;
    session.UseInput(next);
    EXPECT_FALSE(session.Monitoring());
    EXPECT_TRUE(old.isNull()) << "the old input is freed";
    EXPECT_EQ(session.Input(), next);
    EXPECT_FALSE(session.InputArmed());
    session.FreeInput();
    EXPECT_EQ(session.Input(), nullptr);
    EXPECT_FALSE(session.ArmInput(TInputFormat{44100, 16, true, 0, 44100 * 4}));
}

// A full disk under the document's temporary files: the recording stops
// without a question, and every frame written before stays in the document.
TEST_F(VirtualRecording, AFullDiskStopsAndKeepsWhatWasRecorded)
{
    auto in = startInput(44100, 2, 10);
    TWavTmp tmp;
    ASSERT_TRUE(tmp.Open(folder.file(QStringLiteral("full")), nullptr, false));
    TKlsRecordPump pump;
    pump.Input = in.get();
    pump.Tmp = &tmp;
    TRecordStop stop = TRecordStop::None;
    {
        klstest::FileSizeLimit full(3 * 524288); // three store blocks fit
        for (int i = 0; i < 100 && stop == TRecordStop::None; ++i) {
            advance(100);
            stop = pump.Pump();
        }
    }
    ASSERT_EQ(stop, TRecordStop::WriteFailed);
    EXPECT_FALSE(tmp.Aborted());
    EXPECT_GE(pump.Length, 3 * 65536) << "all that fitted";
    EXPECT_EQ(pump.Length % 65536, 0) << "it stops where a block could not be stored";
    std::vector<TStereoFrame> doc(size_t(pump.Length));
    tmp.ReadFrames(0, int(pump.Length), doc.data());
    for (int64_t i = 0; i < pump.Length; ++i)
        ASSERT_EQ(FrameIndex(doc[size_t(i)], 2), i) << i;
}

// The recorder file on a full disk: the recording stops, and the file holds
// the frames that fitted, in order.
TEST_F(VirtualRecording, AFullDiskUnderTheRecorderFileStops)
{
    auto in = startInput(44100, 2, 10);
    TWavSaveRiffPcm saver;
    saver.SetFrequency(44100);
    saver.SetStereo(true);
    saver.SetBitsPerSample(16);
    const QString name = folder.file(QStringLiteral("full.wav"));
    ASSERT_TRUE(saver.Open(name));
    TKlsRecordPump pump;
    pump.Input = in.get();
    pump.Saver = &saver;
    TRecordStop stop = TRecordStop::None;
    {
        klstest::FileSizeLimit full(1000000);
        for (int i = 0; i < 100 && stop == TRecordStop::None; ++i) {
            advance(100);
            stop = pump.Pump();
        }
        saver.Close();
    }
    ASSERT_EQ(stop, TRecordStop::WriteFailed);
    EXPECT_LE(QFile(name).size(), 1000000);
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(name);
    ASSERT_GT(got.size(), 100000u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;
}

// Resident memory of this process in KiB.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Two hours of recording into the real temporary store: every frame counted
// and in place, and the memory stays flat after the first minute.
TEST_F(VirtualRecording, TwoHoursIntoTheTemporaryStoreKeepMemoryFlat)
{
    const int rate = 8000; // 57.6 million frames, 440 MiB of store
    auto in = startInput(rate, 2);
    TWavTmp tmp;
    ASSERT_TRUE(tmp.Open(folder.file(QStringLiteral("long")), nullptr, false));
    TKlsRecordPump pump;
    pump.Input = in.get();
    pump.Tmp = &tmp;
    long afterMinute = 0;
    for (int second = 1; second <= 7200; ++second) {
        advance(1000);
        ASSERT_EQ(pump.Pump(), TRecordStop::None);
        if (second == 60)
            afterMinute = residentKiB();
    }
    const long atEnd = residentKiB();
    const int64_t captured = in->GetByteCount() / 4;
    EXPECT_EQ(captured, int64_t(rate) * 7200);
    EXPECT_EQ(pump.Length, captured / 512 * 512);
    EXPECT_EQ(in->GetOverrunFrames(), 0);
    EXPECT_LT(atEnd - afterMinute, 20 * 1024) << afterMinute << " KiB after a minute, " << atEnd << " at the end";
    // Frames from every store block are where they belong.
    TStereoFrame f;
    for (int64_t i = 0; i < pump.Length; i += 65536 - 7) {
        tmp.ReadFrame(int32_t(i), f);
        ASSERT_EQ(FrameIndex(f, 2), i);
    }
    tmp.ReadFrame(int32_t(pump.Length - 1), f);
    EXPECT_EQ(FrameIndex(f, 2), pump.Length - 1);
}

TEST(RecordPumpRules, BlockLevelAndSizeLimit)
{
    // A constant block: both followers stay on it.
    std::vector<TStereoFrame> flat(512, TStereoFrame{0.5f, 0.5f});
    EXPECT_FLOAT_EQ(TKlsRecordPump::BlockLevel(flat.data(), 512, true), 0.0f);
    // Silence then a step to 1 on the last frame: fast - slow = 1/10 - 1/50.
    std::vector<TStereoFrame> step(4, TStereoFrame{0.0f, 0.0f});
    step[3] = TStereoFrame{1.0f, 1.0f};
    EXPECT_NEAR(TKlsRecordPump::BlockLevel(step.data(), 4, true), (0.1 - 0.02) / 4, 1e-7);
    // Mono takes the left channel alone; stereo the mean of both.
    std::vector<TStereoFrame> sides(4, TStereoFrame{0.0f, 0.0f});
    sides[3] = TStereoFrame{1.0f, -1.0f};
    EXPECT_FLOAT_EQ(TKlsRecordPump::BlockLevel(sides.data(), 4, true), 0.0f);
    EXPECT_NEAR(TKlsRecordPump::BlockLevel(sides.data(), 4, false), (0.1 - 0.02) / 4, 1e-7);
    // 2^31 - 1 bytes of 16-bit stereo at 44.1 kHz last 12,173,943.6 ms.
    EXPECT_EQ(TKlsRecordPump::SizeLimitMs(2, 2, 44100), 12173944 - 10000);
    EXPECT_EQ(TKlsRecordPump::SizeLimitMs(3, 1, 96000), 7456540 - 10000);
}

} // namespace
