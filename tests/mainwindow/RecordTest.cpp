// Recording from the main window on the virtual-clock capture backend: into a
// new document and into a recorder file (RIFF WAV, MP3 with the encoder's
// settings, a codec plug-in's type), pause, the automatic stop, a full disk,
// the MP3 rate check and level monitoring.
#include "FlacTestPlugin.h"
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/core/WavInp.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "editor/forms/WavEditor.h"
#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "filters/forms/framework/KlsFilterProcessBlock.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/core/KlsRecordingSession.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "support/Mp3Tools.h"
#include "support/TestPaths.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/store/WavTmp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace mainformtest;
using recordtest::FrameIndex;

class RecordTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        setIni("Default", "FileType", "0");
        setIni("Flags", "QueryRecord", "0");
        setIni("Flags", "QueryOverwrite", "0");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Recorder", "EnterFileName", "0");
        setIni("Path", "Recorder", folder.path());
        setIni("Audio", "TimeGrid", "75");
        vb().SetInputGenerator(recordtest::PatternGenerator(2));
    }
    // The record button pressed, as the user does.
    void pressRecord()
    {
        form->BtnRecord->SetDown(true);
        form->BtnRecordClick();
        settle();
    }
    // A started window in edit mode with its first editor, as the user
    // presses Edit.
    TWavEditor *startEditing()
    {
        start();
        holdTimers();
        form->BtnEdit->SetDown(true);
        form->BtnEditClick();
        settle();
        return form->CurrentEditor();
    }
    void releaseRecord()
    {
        form->BtnRecord->SetDown(false);
        form->BtnRecordClick();
        settle();
    }
    // Ms of recording: the device captures, the clock moves, the timer ticks.
    void record(int Ms, int Step = 20)
    {
        for (int done = 0; done < Ms; done += Step) {
            vb().Advance(Step);
            clock.advance(Step);
            settle();
            form->RecordProcTimerTimer();
        }
        settle();
    }
    TWav &wav() { return form->Documents->ActiveWav(); }
    std::vector<TStereoFrame> frames()
    {
        std::vector<TStereoFrame> v(size_t(wav().NumSamples));
        wav().Tmp->ReadFrames(0, wav().NumSamples, v.data());
        return v;
    }
};

TEST_F(RecordTest, IntoANewDocumentEveryFrameOnceEndingOnTheGrid)
{
    start();
    holdTimers();
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_TRUE(form->BtnRecord->Down());
    EXPECT_TRUE(form->BtnPause->isVisibleTo(form.get()));
    EXPECT_FALSE(form->BtnPlay->isVisibleTo(form.get()));
    record(3017, 23);
    releaseRecord();
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->BtnRecord->Down());
    // 3.017 s reach frame 133,050 at most; the grid of 75 per second is 588
    // frames, so the document ends on a multiple of it below that.
    EXPECT_EQ(wav().NumSamples % 588, 0);
    EXPECT_GT(wav().NumSamples, 133050 - 512 - 588);
    EXPECT_LE(wav().NumSamples, 133050);
    EXPECT_TRUE(wav().Modified);
    const std::vector<TStereoFrame> doc = frames();
    for (size_t i = 0; i < doc.size(); ++i)
        ASSERT_EQ(FrameIndex(doc[i], 2), int64_t(i)) << i;
}

// The record, pause and level buttons show the session's state: a button out
// of step with it does not turn a click around.
TEST_F(RecordTest, TheRecordButtonsOnlyShowTheSessionsState)
{
    start();
    holdTimers();
    struct {
        const char *what;
        TVclxButton *TMainForm::*button;
        bool shownDown;
        std::function<bool(TMainForm &)> after;
    } clicks[] = {
        {"Record shown down while none runs starts one", &TMainForm::BtnRecord, true,
         [](TMainForm &F) { return F.RecordingSession->Recording() && F.IsRecording(); }},
        {"Pause shown down while recording pauses", &TMainForm::BtnPause, true,
         [](TMainForm &F) { return F.RecordingSession->Paused(); }},
        {"Pause shown up while paused goes on", &TMainForm::BtnPause, false,
         [](TMainForm &F) { return F.RecordingSession->Recording() && !F.RecordingSession->Paused(); }},
        {"Record shown up while recording stops", &TMainForm::BtnRecord, false,
         [](TMainForm &F) { return !F.RecordingSession->Recording() && !F.IsRecording(); }},
        {"Level shown down while not monitoring monitors", &TMainForm::BtnRecordLevel, true,
         [](TMainForm &F) { return F.RecordingSession->Monitoring() && F.IsRecording(); }},
        {"Level shown up while monitoring stops", &TMainForm::BtnRecordLevel, false,
         [](TMainForm &F) { return !F.RecordingSession->Monitoring() && !F.IsRecording(); }},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.what);
        TVclxButton *button = form.get()->*c.button;
        ASSERT_TRUE(button->isVisible());
        button->SetDown(c.shownDown);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        record(100);
        EXPECT_TRUE(c.after(*form));
        if (button->isVisible()) {
            EXPECT_EQ(button->Down(), c.shownDown) << "the button follows the session";
        }
    }
}

// What a click on Record starts is decided by who asked, not by a number
// left on the button: the button's own click records from the card and
// asks nothing (neither the stream's address nor the start dialog).
TEST_F(RecordTest, TheRecordButtonsTagDecidesNothing)
{
    start();
    holdTimers();
    for (const int tag : {1, 11}) {
        SCOPED_TRACE(tag);
        SetComponentTag(form->BtnRecord, tag);
        QTest::mouseClick(form->BtnRecord, Qt::LeftButton);
        settle();
        record(100);
        EXPECT_TRUE(form->RecordingSession->Recording() && form->IsRecording());
        EXPECT_FALSE(form->RecordingSession->StreamerCfg) << "no stream recording";
        EXPECT_TRUE(dialogs->asked().isEmpty());
        QTest::mouseClick(form->BtnRecord, Qt::LeftButton);
        settle();
        EXPECT_FALSE(form->RecordingSession->Recording());
    }
}

TEST_F(RecordTest, PausedTimeIsLeftOutAndThePositionGoesOn)
{
    start();
    holdTimers();
    pressRecord();
    record(1000);
    form->BtnPause->SetDown(true);
    form->BtnPauseClick();
    const qint64 pausedAt = form->Transport->PositionMs;
    const int32_t lengthAtPause = wav().NumSamples;
    record(2000);
    EXPECT_EQ(form->Transport->PositionMs, pausedAt) << "the position stands while paused";
    EXPECT_LE(wav().NumSamples, lengthAtPause + 512);
    form->BtnPause->SetDown(false);
    form->BtnPauseClick();
    record(1000);
    EXPECT_NEAR(double(form->Transport->PositionMs), double(pausedAt + 1000), 30.0);
    const int32_t afterPause = wav().NumSamples;
    releaseRecord();
    // Before the pause the frames run on from 0; the first frame after it
    // was captured two seconds later.
    const std::vector<TStereoFrame> doc = frames();
    size_t jump = 0;
    for (size_t i = 1; i < doc.size(); ++i)
        if (FrameIndex(doc[i], 2) != FrameIndex(doc[i - 1], 2) + 1) {
            EXPECT_EQ(jump, 0u) << "one gap only";
            jump = i;
        }
    ASSERT_GT(jump, 0u);
    EXPECT_NEAR(double(FrameIndex(doc[jump], 2) - FrameIndex(doc[jump - 1], 2)), 88200.0, 1024.0);
    EXPECT_LE(wav().NumSamples, afterPause);
}

TEST_F(RecordTest, IntoARecorderFileThatOpensAfterwards)
{
    setIni("Default", "FileType", "1");
    setIni("Recorder", "FileName", "take");
    start();
    holdTimers();
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    const QString name = wav().FileName;
    EXPECT_EQ(name, file("take.wav"));
    record(2000);
    releaseRecord();
    EXPECT_EQ(wav().FileName, name) << "the recorded file is opened into the slot";
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(name);
    ASSERT_GT(got.size(), 88200u - 1024);
    EXPECT_LE(got.size(), 88200u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;
    EXPECT_EQ(wav().NumSamples, int32_t(got.size()));
}

// The MP3 encoder needs 32 kHz or more of the rate that is recorded: the
// recorder's own rate when it has one, not the default.
TEST_F(RecordTest, Mp3RateCheckTakesTheRecordedRate)
{
    setIni("Recorder", "FileName", "radio");
    start();
    struct Case {
        int defaultRate, recordRate;
        bool accepted;
    } cases[] = {{44100, 22050, false}, {22050, 44100, true}, {22050, 0, false}, {44100, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.defaultRate << " Hz, recorded " << c.recordRate << " Hz");
        form->Cfg.Frequency = c.defaultRate;
        form->RecordingSession->FileType = FileTypeFromNumber(3);
        form->RecordingSession->Rate = c.recordRate;
        form->RecordingSession->Bits = 16;
        form->RecordingSession->Stereo = true;
        if (!c.accepted)
            dialogs->answer(kls::MsgResult::Ok);
        EXPECT_EQ(form->CreateRecorderFile(false, false), c.accepted);
        if (!c.accepted) {
            ASSERT_FALSE(dialogs->asked().isEmpty());
            EXPECT_TRUE(dialogs->asked().last().Text.startsWith(QString::number(c.recordRate ? c.recordRate : c.defaultRate)
                                                                 + QStringLiteral(" Hz\n")));
        }
        form->StopRecording();
    }
}

// The quality the encoder wrote into the LAME info frame of an MP3 file (100
// - 10 x VBR quality - encoder quality), -1 without one.
int LameTagQuality(const QString &File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray b = f.read(65536);
    qsizetype at = b.indexOf("Info");
    if (at < 0)
        at = b.indexOf("Xing");
    if (at < 0 || at + 8 > b.size())
        return -1;
    auto be32 = [&b](qsizetype i) {
        return uint32_t(uint8_t(b[i])) << 24 | uint32_t(uint8_t(b[i + 1])) << 16 | uint32_t(uint8_t(b[i + 2])) << 8
               | uint32_t(uint8_t(b[i + 3]));
    };
    const uint32_t flags = be32(at + 4);
    qsizetype p = at + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0);
    return (flags & 8) && p + 4 <= b.size() ? int(be32(p)) : -1;
}

// A recording into MP3 takes the encoder settings' resampling and channel
// mode, as ffprobe and mpg123 read the file, and the encoder quality, except
// that the best becomes the high one (the quality lame itself writes for -q 2
// and -q 0 tells which).
TEST_F(RecordTest, IntoMp3WithTheEncodersRateModeAndQuality)
{
    setIni("Recorder", "FileName", "take");
    const QString tone = file("tone.wav");
    ASSERT_TRUE(mp3tools::soxTone(tone, 44100, 2, 1.0));
    auto lameQuality = [&](const char *Q) {
        const QString out = file(QStringLiteral("q%1.mp3").arg(QLatin1String(Q)));
        return mp3tools::lame({"-q", Q, "-b", "192"}, tone, out) ? LameTagQuality(out) : -2;
    };
    const int high = lameQuality("2"), best = lameQuality("0");
    ASSERT_GE(high, 0);
    ASSERT_NE(high, best);
    start();
    holdTimers();
    struct Case {
        int rate, channels;
        bool autoFrequency;
        int resample;
        bool joint;
        int quality; // 0 normal, 1 low, 2 high, 3 best
        int fileRate;
        const char *mode; // as mpg123 names it
        int tagQuality;
    } cases[] = {
        {44100, 2, false, 32000, true, 3, 32000, "j-s", high},
        {44100, 2, true, 32000, false, 2, 44100, "stereo", high},
        {48000, 1, false, 44100, false, 3, 44100, "mono", high},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, resample "
                                        << (c.autoFrequency ? 0 : c.resample));
        form->Cfg.FileType = FileTypeFromNumber(3);
        form->Cfg.Frequency = c.rate;
        form->Cfg.Stereo = c.channels == 2;
        TCfgMP3Encoder &m = form->Cfg.MP3Encoder;
        m.kbps = 192;
        m.VBR = false;
        m.AutoFrequency = c.autoFrequency;
        m.ResampleFrequency = c.resample;
        m.JointStereo = c.joint;
        m.Quality = uint8_t(c.quality);
        vb().SetInputGenerator(recordtest::PatternGenerator(c.channels));
        pressRecord();
        ASSERT_TRUE(form->IsRecording());
        const QString name = wav().FileName;
        EXPECT_EQ(name, file("take.mp3"));
        record(2000);
        releaseRecord();
        ASSERT_FALSE(form->IsRecording());
        QByteArray probe;
        ASSERT_TRUE(mp3tools::run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                              "stream=sample_rate,channels", "-of", "default=nw=1", name},
                                  &probe));
        EXPECT_TRUE(probe.contains("sample_rate=" + QByteArray::number(c.fileRate))) << probe.toStdString();
        EXPECT_TRUE(probe.contains("channels=" + QByteArray::number(c.channels))) << probe.toStdString();
        QProcess mpg123;
        mpg123.setProcessChannelMode(QProcess::MergedChannels);
        mpg123.start("mpg123", {"-t", "-v", name});
        ASSERT_TRUE(mpg123.waitForFinished(60000));
        const QByteArray told = mpg123.readAll();
        EXPECT_TRUE(told.contains(" " + QByteArray::number(c.fileRate) + " " + c.mode + "\n")) << told.toStdString();
        EXPECT_EQ(LameTagQuality(name), c.tagQuality);
    }
}

// A codec plug-in's file type as the recorder's format: its saver writes the
// take, which sox reads back with every frame, and the slot opens it after.
class RecordPluginTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        const QString program = file("program/");
        ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
        InitKlsCfg(program + "klarisonic");
        FreePluginManager();
    }
    void TearDown() override
    {
        RecordTest::TearDown();
        FreePluginManager();
    }
};

TEST_F(RecordPluginTest, IntoACodecPlugInsTypeEveryFrame)
{
    setIni("Recorder", "FileName", "take");
    start();
    holdTimers();
    const TKlsPluginManagerInfo *flac = GetPluginManager()->GetInfo(GetPluginManager()->IndexOfExtension("flac"));
    ASSERT_TRUE(flac);
    form->Cfg.FileType = flac->FileType;
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    const QString name = wav().FileName;
    EXPECT_EQ(name, file("take.flac"));
    record(2000);
    releaseRecord();
    EXPECT_FALSE(form->IsRecording());
    QByteArray probe;
    ASSERT_TRUE(mp3tools::run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "default=nw=1", name},
                              &probe));
    EXPECT_EQ(probe.trimmed(), "codec_name=flac");
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(name);
    ASSERT_GT(got.size(), 88200u - 1024);
    EXPECT_LE(got.size(), 88200u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;
    EXPECT_EQ(wav().FileName, name) << "the recorded file is opened into the slot";
    EXPECT_EQ(wav().NumSamples, int32_t(got.size()));
}

TEST_F(RecordTest, AFullDiskStopsWithAMessageAndKeepsTheRecording)
{
    setIni("Flags", "TempFiles", "1");
    start();
    holdTimers();
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    dialogs->answer(kls::MsgResult::Ok);
    {
        klstest::FileSizeLimit full(3 * 524288);
        for (int i = 0; i < 100 && form->IsRecording(); ++i)
            record(100);
    }
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->BtnRecord->Down());
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked().first().Text.contains(QStringLiteral("full")));
    EXPECT_GE(wav().NumSamples, 3 * 65536 - 588);
    const std::vector<TStereoFrame> doc = frames();
    for (size_t i = 0; i < doc.size(); ++i)
        ASSERT_EQ(FrameIndex(doc[i], 2), int64_t(i)) << i;
}

// Music, then silence: 30 s of it below -50 dB stop the recording; a short
// noise in between starts the count again.
TEST_F(RecordTest, AutoStopAfterThirtySecondsOfSilence)
{
    setIni("Recorder", "Stop", "1");
    setIni("Recorder", "AutoStop", "1");
    setIni("Recorder", "AutoStopLevel", "-50");
    setIni("Recorder", "AutoStopTime", "30");
    // A 1 kHz square wave at half scale in seconds 0..5 and 20..20.5,
    // silence otherwise.
    vb().SetInputGenerator([](uint8_t *Dest, int Bytes, int64_t Offset) {
        for (int i = 0; i < Bytes; ++i) {
            const int64_t frame = (Offset + i) / 4;
            const double t = double(frame) / 44100.0;
            const bool loud = t < 5.0 || (t >= 20.0 && t < 20.5);
            const int16_t v = loud ? ((frame / 22) % 2 ? 16384 : -16384) : 0;
            Dest[i] = uint8_t(((Offset + i) % 2 == 0) ? uint16_t(v) & 0xFF : uint16_t(v) >> 8);
        }
    });
    start();
    holdTimers();
    pressRecord();
    record(45000, 100);
    EXPECT_TRUE(form->IsRecording()) << "30 s after the noise at 20.5 s are not over";
    record(7000, 100);
    EXPECT_FALSE(form->IsRecording());
    EXPECT_NEAR(double(wav().NumSamples) / 44100.0, 51.5, 0.5);
}

// The frames the virtual card played, each as the count the input's
// counting signal stands for (silence left out).
static std::vector<int64_t> heardCounts(const QByteArray &Played)
{
    std::vector<int64_t> heard;
    for (qsizetype at = 0; at + 4 <= Played.size(); at += 4) {
        int16_t lr[2];
        std::memcpy(lr, Played.constData() + at, 4);
        if (lr[0] != 0 || lr[1] != 0)
            heard.push_back((int64_t(lr[1]) + 8192) * 16384 + (int64_t(lr[0]) + 8192));
    }
    return heard;
}

// Of what the virtual card played, more than 30,000 frames were heard, each
// the frame after the one before.
static void expectHeardInOrder(const QByteArray &Played)
{
    const std::vector<int64_t> heard = heardCounts(Played);
    ASSERT_GT(heard.size(), 30000u);
    for (size_t i = 1; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], heard[i - 1] + 1) << i;
}

// Play-through: the playback device plays what is recorded, in order, with
// silence only where it would have run dry.
TEST_F(RecordTest, PlayThroughPlaysTheRecordedFrames)
{
    setIni("Recorder", "RecorderPlaybackLoop", "1");
    start();
    holdTimers();
    pressRecord();
    ASSERT_TRUE(form->RecordingSession->PlayThrough());
    record(2000);
    releaseRecord();
    EXPECT_FALSE(form->RecordingSession->PlayThrough());
    // Of the two seconds, what the monitor still held at the stop (its half
    // second of buffer, kept full with silence ahead of the frames) is not heard.
    expectHeardInOrder(vb().Played());
}

// Monitoring with play-through: the engine plays every frame the input
// takes through, in order, as recording does.
TEST_F(RecordTest, MonitoringPlaysTheInputThrough)
{
    setIni("Recorder", "PreviewPlaybackLoop", "1");
    start();
    holdTimers();
    form->MnuRunRecordLevelClick();
    ASSERT_TRUE(form->RecordingSession->Monitoring());
    ASSERT_TRUE(form->RecordingSession->PlayThrough());
    const int feeds = form->MeterFeeds;
    for (int done = 0; done < 2000; done += 20) {
        vb().Advance(20);
        clock.advance(20);
        settle();
        form->MonitorLevels();
    }
    EXPECT_GT(form->MeterFeeds, feeds + 10) << "the meters show what the engine hands over";
    form->MnuRunRecordLevelClick();
    EXPECT_FALSE(form->RecordingSession->PlayThrough());
    expectHeardInOrder(vb().Played());
}

// The recorder's first filter is a plug-in that plays the input 100 frames
// late at -6 dB. While monitoring plays the input through, its set-up is
// opened from the filter button and its window closed again: what plays is
// the plug-in's output over the input as the plug-in run offline gives it,
// at one lag from the first frame heard to the last, with no break where
// the window came and went.
TEST_F(RecordTest, APluginFiltersSetUpOpenedWhileMonitoringLeavesWhatPlaysWhole)
{
    const QString plugins = file(QStringLiteral("Plugins/"));
    QDir().mkpath(plugins);
    const QString plugin = plugins + QStringLiteral("gaindelay.so");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(klstest::paths::DspPluginDir) + QStringLiteral("gaindelay.so"), plugin));
    ScanFilterPlugins(plugins);
    {
        // The plug-in keeps its gain itself, as its own settings window sets it.
        std::unique_ptr<QWidget> window(CreateRealTimeFilter(nullptr, QStringLiteral("Delayed Gain"), 44100, true));
        ASSERT_NE(dynamic_cast<TPluginFilterForm *>(window.get()), nullptr);
        dynamic_cast<TPluginFilterForm *>(window.get())->SetParameter(2, -600);
    }
    setIni("Recorder", "PreviewPlaybackLoop", "1");
    setIni("Recorder", "Filter01", "Delayed Gain");
    start();
    holdTimers();
    form->MnuRunRecordLevelClick();
    ASSERT_TRUE(form->RecordingSession->Monitoring());
    ASSERT_TRUE(form->RecordingSession->PlayThrough());
    auto monitor = [&](int Ms) {
        for (int done = 0; done < Ms; done += 20) {
            vb().Advance(20);
            clock.advance(20);
            settle();
            form->MonitorLevels();
        }
    };
    monitor(600);
    ASSERT_TRUE(form->RecordFiltersPanel->isVisible());
    ASSERT_TRUE(form->BtnRecordFilter[0]->isEnabled());
    QTest::mouseClick(form->BtnRecordFilter[0], Qt::LeftButton);
    auto *filter = dynamic_cast<TRealTimeFilterProcessor *>(form->RecordingSession->Filter(0));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(dynamic_cast<TPluginFilterForm *>(filter->Form()), nullptr) << "the set-up made the plug-in's window";
    monitor(600);
    filter->Form()->close();
    monitor(1000);
    form->MnuRunRecordLevelClick();
    EXPECT_FALSE(form->RecordingSession->Monitoring());

    const QByteArray played = vb().Played();
    std::vector<std::pair<int, int>> heard;
    for (qsizetype at = 0; at + 4 <= played.size(); at += 4) {
        int16_t lr[2];
        std::memcpy(lr, played.constData() + at, 4);
        if (lr[0] != 0 || lr[1] != 0)
            heard.emplace_back(lr[0], lr[1]);
    }
    ASSERT_GT(heard.size(), 44100u) << "the monitor played a second and more";
    // The plug-in offline over the input from its first frame.
    std::vector<TStereoFrame> expected(heard.size() + 44100);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = TStereoFrame{recordtest::PatternSample(int64_t(i), 0) / 32768.0f,
                                   recordtest::PatternSample(int64_t(i), 1) / 32768.0f};
    std::unique_ptr<TRealTimeProcessor> offline = NewRealTimePlugin(plugin, 44100, true);
    ASSERT_NE(offline, nullptr);
    offline->ResetState();
    offline->ProcessStereo(expected.data(), int(expected.size()));
    offline->EndStream();
    size_t first = 0;
    while (first < expected.size() && expected[first].Left == 0 && expected[first].Right == 0)
        ++first;
    ASSERT_EQ(first, 100u) << "the plug-in's delay";
    for (size_t i = 0; i < heard.size(); ++i) {
        const TStereoFrame &e = expected[first + i];
        ASSERT_LE(std::abs(heard[i].first - int(std::lrint(e.Left * 32768.0f))), 1) << i;
        ASSERT_LE(std::abs(heard[i].second - int(std::lrint(e.Right * 32768.0f))), 1) << i;
    }
}

TEST_F(RecordTest, LevelMonitoringStartsAndStopsTheInput)
{
    start();
    holdTimers();
    form->MnuRunRecordLevelClick();
    EXPECT_TRUE(form->BtnRecordLevel->Down());
    EXPECT_TRUE(form->IsRecording());
    EXPECT_TRUE(form->VolumeLevelProcTimer->isActive());
    vb().Advance(100);
    settle();
    const int feeds = form->MeterFeeds;
    form->MonitorLevels();
    EXPECT_EQ(form->MeterFeeds, feeds + 1);
    form->MnuRunRecordLevelClick();
    EXPECT_FALSE(form->BtnRecordLevel->Down());
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->VolumeLevelProcTimer->isActive());
    // Recording stops monitoring first.
    form->MnuRunRecordLevelClick();
    pressRecord();
    EXPECT_FALSE(form->BtnRecordLevel->Down());
    EXPECT_TRUE(form->BtnRecord->Down());
    releaseRecord();
}

// RECORD FILE by remote control while the program is in edit mode: edit
// mode is left and the named file is written (not the document); its size
// is told while it grows.
TEST_F(RecordTest, RemoteRecordFileWritesTheNamedFileEvenFromEditMode)
{
    setIni("Flags", "NewOpenEditor", "1");
    start();
    holdTimers();
    form->BtnNewClick();
    settle();
    ASSERT_TRUE(form->Session->State.EditMode) << "New opened an editor";
    const QString name = file("remote take.wav");
    EXPECT_EQ(form->ExecuteRemoteCommand("RECORD FILE \"" + name.toUtf8() + "\""), 100);
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_FALSE(form->Session->State.EditMode);
    EXPECT_EQ(wav().FileName, name);
    ASSERT_NE(form->RecordingSession->Saver, nullptr);
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS RECORD"), 1);
    record(2000);
    const qint64 size = form->ExecuteRemoteCommand("STATUS RECORD FILESIZE");
    // The saver's own count: header and frames written, a block or so
    // behind the frames taken.
    EXPECT_EQ(size, qint64(form->RecordingSession->Saver->GetFileSize()));
    EXPECT_NEAR(double(size), double(wav().NumSamples) * 4, 32768.0);
    EXPECT_EQ(form->ExecuteRemoteCommand("STOP"), 100);
    EXPECT_FALSE(form->IsRecording());
    const std::vector<int64_t> got = recordtest::SoxFrameIndices(name);
    ASSERT_GT(got.size(), 88200u - 1024);
    EXPECT_LE(got.size(), 88200u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], int64_t(i)) << i;
    EXPECT_TRUE(wav().FileName.isEmpty()) << "a remote recording leaves no document behind";
}

TEST_F(RecordTest, RemoteRecordBufferRecordsIntoANewDocument)
{
    setIni("Default", "FileType", "1");
    start();
    holdTimers();
    EXPECT_EQ(form->ExecuteRemoteCommand("RECORD BUFFER"), 100);
    settle();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_EQ(form->RecordingSession->Saver, nullptr) << "into the document, whatever the settings say";
    record(1000);
    EXPECT_EQ(form->ExecuteRemoteCommand("STATUS RECORD FILESIZE"), form->RecordingSession->Input()->GetByteCount())
        << "without a file the device's byte count";
    EXPECT_EQ(form->ExecuteRemoteCommand("STOP"), 100);
    EXPECT_FALSE(form->IsRecording());
    EXPECT_GT(wav().NumSamples, 44100 - 1200);
    const std::vector<TStereoFrame> doc = frames();
    for (size_t i = 0; i < doc.size(); ++i)
        ASSERT_EQ(FrameIndex(doc[i], 2), int64_t(i)) << i;
}

// The real-time effects cannot change while a recording runs: a remote
// EFFECT is refused for every effect of the rack, and the recording goes on
// with every frame.
TEST_F(RecordTest, RemoteEffectsWaitForTheRecordingToEnd)
{
    setIni("Default", "FileType", "1");
    start();
    holdTimers();
    ASSERT_EQ(form->ExecuteRemoteCommand("RECORD BUFFER"), 100);
    settle();
    ASSERT_TRUE(form->IsRecording());
    record(500);
    for (const char *effect : {"EQUALIZER", "REVERB", "ECHO", "DYNAMIC", "STEREOEXPANDER", "VIBRATO", "TREMOLO",
                               "VIBRATOTREMOLO", "LIMITER", "FFTDNR"}) {
        SCOPED_TRACE(effect);
        EXPECT_EQ(form->ExecuteRemoteCommand(QByteArray("EFFECT ") + effect + " 1"), 0);
        settle();
        EXPECT_TRUE(form->IsRecording());
    }
    record(500);
    EXPECT_EQ(form->ExecuteRemoteCommand("STOP"), 100);
    EXPECT_FALSE(form->IsRecording());
    EXPECT_EQ(form->EffectsForm, nullptr) << "no rack was opened for an effect";
    const std::vector<TStereoFrame> doc = frames();
    ASSERT_GT(doc.size(), size_t(44100 - 1200));
    for (size_t i = 0; i < doc.size(); ++i)
        ASSERT_EQ(FrameIndex(doc[i], 2), int64_t(i)) << i;
}

// An editor whose changes nobody can save stays open: the recording into a
// file does not start, the command is refused, and the document keeps its
// frames.
TEST_F(RecordTest, RemoteRecordFileKeepsAModifiedEditor)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("doc.wav", RampWav(44100)), false, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_TRUE(form->Session->State.EditMode);
    wav().Modified = true;
    const int32_t frames = wav().NumSamples;
    EXPECT_EQ(form->ExecuteRemoteCommand("RECORD FILE \"" + file("x.wav").toUtf8() + "\""), 0);
    settle();
    EXPECT_FALSE(form->IsRecording());
    EXPECT_TRUE(form->Session->State.EditMode);
    EXPECT_EQ(wav().NumSamples, frames);
    EXPECT_FALSE(QFile::exists(file("x.wav")));
}

// A take recorded over the document open in its editor is a new recording:
// the tags of the file that was there before are not its tags.
TEST_F(RecordTest, ATakeOverAnOpenDocumentDropsTheOldFilesTags)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("song.wav", RampWav(44100)), false, false, 1.0f));
    ASSERT_TRUE(wav().ID3v1 && wav().ID3v2);
    wav().ID3v1->SetTitle(QStringLiteral("Old Song"));
    wav().ID3v1->SetEnabled(true);
    wav().ID3v2->SetTitle(QStringLiteral("Old Song"));
    wav().ID3v2->SetEnabled(true);
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    ASSERT_TRUE(form->Session->State.EditMode);
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_EQ(form->RecordingSession->Saver, nullptr) << "into the document";
    record(500);
    releaseRecord();
    ASSERT_FALSE(form->IsRecording());
    ASSERT_GT(wav().NumSamples, 0);
    EXPECT_FALSE(wav().ID3v1->Enabled());
    EXPECT_TRUE(wav().ID3v1->Title().isEmpty());
    EXPECT_FALSE(wav().ID3v2->Enabled());
    EXPECT_TRUE(wav().ID3v2->Title().isEmpty());
}

// The display windows that had to close for a recording (as documents they
// would cover it) open again once it has stopped.
TEST_F(RecordTest, DisplaysClosedForTheRecordingComeBackAfterIt)
{
    setIni("Flags", "ToolWindows", "2");
    setIni("Flags", "SaveMDIPositions", "1");
    start();
    holdTimers();
    form->Displays->Toggle(*form->Displays->Find(QStringLiteral("FFT")));
    settle();
    ASSERT_TRUE(form->Displays->Window(QStringLiteral("FFT")));
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_FALSE(form->Displays->Window(QStringLiteral("FFT"))) << "closed while recording";
    record(300);
    releaseRecord();
    ASSERT_FALSE(form->IsRecording());
    // The windows open one by one from posted messages.
    QElapsedTimer waited;
    waited.start();
    while (!form->Displays->Window(QStringLiteral("FFT")) && waited.elapsed() < 20000) {
        settle();
        QTest::qWait(5);
    }
    EXPECT_TRUE(form->Displays->Window(QStringLiteral("FFT"))) << "open again after the recording";
}

// The master panel's mixer buttons follow the input: the record side while
// a recording or the level monitoring runs, the playback side after it.
TEST_F(RecordTest, TheMixerSideFollowsRecordingAndMonitoring)
{
    start();
    holdTimers();
    ASSERT_TRUE(form->BtnMixerPlay->Down());
    auto recordSide = [this] {
        return form->BtnMixerRecord->Down() && !form->BtnMixerPlay->Down()
               && ComponentTag(form->BtnMixerRecord) == 1 && ComponentTag(form->BtnMixerPlay) == 0;
    };
    auto playSide = [this] {
        return form->BtnMixerPlay->Down() && !form->BtnMixerRecord->Down()
               && ComponentTag(form->BtnMixerPlay) == 1 && ComponentTag(form->BtnMixerRecord) == 0;
    };
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    EXPECT_TRUE(recordSide());
    record(200);
    releaseRecord();
    EXPECT_TRUE(playSide());

    form->BtnRecordLevel->SetDown(true);
    form->BtnRecordLevelClick();
    settle();
    ASSERT_TRUE(form->BtnRecordLevel->Down());
    EXPECT_TRUE(recordSide());
    form->BtnRecordLevel->SetDown(false);
    form->BtnRecordLevelClick();
    settle();
    EXPECT_TRUE(playSide());
}

} // namespace

// Recording into a document whose editor is open: the view runs 25 s ahead
// of the recording and shows at least its last 30 s, moved on at the start
// and every 20 s; after the stop it is as long as the document again.
TEST_F(RecordTest, TheEditorsViewFollowsTheRecording)
{
    constexpr int32_t Ahead = 25 * 44100, Shown = 30 * 44100;
    TWavEditor *editor = startEditing();
    ASSERT_TRUE(editor);
    TWavSubEditor *view = editor->SubEditor;
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    std::vector<qint64> movedAt;
    int32_t length = view->NumSamples();
    for (int ms = 0; ms < 45000; ms += 100) {
        record(100, 100);
        if (view->NumSamples() == length)
            continue;
        length = view->NumSamples();
        movedAt.push_back(form->Transport->PositionMs);
        SCOPED_TRACE(form->Transport->PositionMs);
        EXPECT_EQ(length, wav().NumSamples + Ahead);
        EXPECT_EQ(view->GetViewStop(), length - 1);
        EXPECT_LE(view->GetViewStart(), std::max(0, length - Shown));
    }
    ASSERT_EQ(movedAt.size(), 3u);
    EXPECT_LE(movedAt[0], 100);
    EXPECT_GE(movedAt[1], 20000);
    EXPECT_LE(movedAt[1], 20100);
    EXPECT_GE(movedAt[2], movedAt[1] + 20000);
    EXPECT_LE(movedAt[2], movedAt[1] + 20100);
    EXPECT_GT(view->GetViewStart(), 0) << "the view shows the end, not the whole recording";
    const int32_t before = wav().NumSamples;
    record(1000);
    EXPECT_EQ(view->NumSamples(), length) << "between the marks the view stands";
    EXPECT_GT(wav().NumSamples, before);
    releaseRecord();
    EXPECT_EQ(view->NumSamples(), wav().NumSamples);
}

// Another editor made current ends the recording first: the frames stay in
// the document they were recorded into, and the other document is left as
// it was.
TEST_F(RecordTest, ActivatingAnotherEditorEndsTheRecordingInItsOwnDocument)
{
    TWavEditor *first = startEditing();
    ASSERT_TRUE(first);
    form->BtnNewClick();
    settle();
    TWavEditor *second = form->CurrentEditor();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    const int recorded = form->Documents->Active();
    record(1000);
    TWavEditor *other = recorded == first->Tag ? second : first;
    const int otherSlot = other->Tag;
    ASSERT_NE(otherSlot, recorded);
    form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(other->Frame()));
    settle();
    EXPECT_EQ(form->Documents->Active(), otherSlot);
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->BtnRecord->Down());
    record(500);
    EXPECT_EQ(form->Documents->Wavs[size_t(otherSlot)].NumSamples, 0);
    const TWav &taken = form->Documents->Wavs[size_t(recorded)];
    EXPECT_GT(taken.NumSamples, 44100 - 2048);
    EXPECT_LE(taken.NumSamples, 44100 + 2048);
    std::vector<TStereoFrame> doc(size_t(std::max(0, taken.NumSamples)));
    taken.Tmp->ReadFrames(0, taken.NumSamples, doc.data());
    for (size_t i = 0; i < doc.size(); ++i)
        ASSERT_EQ(FrameIndex(doc[i], 2), int64_t(i)) << i;
}

// An editor that takes the transport away for its work also ends the level
// monitoring; a recording, with its Record button down, goes on.
TEST_F(RecordTest, AnEditorDisablingTheTransportStopsTheMonitorNotTheRecording)
{
    TWavEditor *editor = startEditing();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->OnControlsEnable);
    form->MnuRunRecordLevelClick();
    ASSERT_TRUE(form->BtnRecordLevel->Down());
    ASSERT_TRUE(form->IsRecording());
    editor->OnControlsEnable(editor, false);
    settle();
    EXPECT_FALSE(form->BtnRecordLevel->Down());
    EXPECT_FALSE(form->IsRecording());
    EXPECT_FALSE(form->VolumeLevelProcTimer->isActive());
    editor->OnControlsEnable(editor, true);

    pressRecord();
    ASSERT_TRUE(form->IsRecording());
    record(200);
    editor->OnControlsEnable(editor, false);
    settle();
    EXPECT_TRUE(form->IsRecording());
    EXPECT_TRUE(form->BtnRecord->Down());
    releaseRecord();
}
