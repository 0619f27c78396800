// The recorder window and the start dialog driving real recordings through
// the sound-device library from the monitor of a PulseAudio null sink, while
// a known noise is played into the sink: into a new document, straight into
// a WAV file, a .kls file and an MP3 file. sox, soxi and lame check what was
// written; each holds the noise played (cross-correlation).
#include "ControlTestSupport.h"
#include "MainFormFixture.h"
#include "PulseSink.h"
#include "RecordPattern.h"

#include "devices/core/WavOutPulse.h"
#include "devices/core/SndPortLoader.h"
#include "devices/forms/KlsRecorderStart.h"
#include "devices/forms/KlsRecorderWizard.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/alsa/MMPcm.h"
#include "platform/core/IniFile.h"
#include "support/Mp3Tools.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace mainformtest;

class RecorderDevices : public RealDevicesTest {
protected:
    void SetUp() override
    {
        RealDevicesTest::SetUp();
        sink.emplace();
        ASSERT_FALSE(sink->module.isEmpty()) << "pactl made the sink";
        ASSERT_TRUE(LoadSndPortLibrary());
        ASSERT_NO_FATAL_FAILURE(recordFromMonitor(*sink, sinkDevice));
        monitor = sink->MonitorDevice();
        setIni("Flags", "QueryOverwrite", "0");
        setIni("Path", "Recorder", folder.path());
    }
    void TearDown() override
    {
        RealDevicesTest::TearDown();
        sink.reset();
    }
    TWav &wav() { return form->Documents->ActiveWav(); }
    // Once the recording has begun: the noise (or Signal) into the sink, and
    // the recording until half a second after it.
    void recordTheNoise() { recordSignal(noise); }
    void recordSignal(const std::vector<TStereoFrame> &Signal)
    {
        ASSERT_TRUE(waitFor([&] { return wav().NumSamples >= 4410; }, 10000)) << "the server delivers";
        TWavOutPulse out;
        out.SetDevNr(sinkDevice);
        out.SetBufferSize(44100 * 4 * 2);
        out.SetOpen(true);
        out.SetStart(true);
        ASSERT_TRUE(out.Start());
        ASSERT_TRUE(out.WriteFloat(Signal.data(), int(Signal.size())));
        out.Flush();
        const int32_t until = wav().NumSamples + int32_t(Signal.size()) + 22050;
        ASSERT_TRUE(waitFor([&] { return wav().NumSamples >= until; }, 10000));
        out.SetOpen(false);
        recorded = wav().NumSamples;
    }
    // What soxi says of File for its option ("-r", "-c", "-b", "-s").
    static long long soxi(const QString &Option, const QString &File)
    {
        QByteArray out;
        EXPECT_TRUE(mp3tools::run("soxi", {Option, File}, &out)) << File.toStdString();
        return out.trimmed().toLongLong();
    }
    // The stereo frames of File as sox decodes them.
    static std::vector<TStereoFrame> soxFrames(const QString &File)
    {
        QByteArray raw;
        EXPECT_TRUE(mp3tools::run("sox", {File, "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "2", "-"}, &raw));
        std::vector<TStereoFrame> frames(size_t(raw.size()) / sizeof(TStereoFrame));
        std::memcpy(frames.data(), raw.constData(), frames.size() * sizeof(TStereoFrame));
        return frames;
    }
    // Half a second of a sweep from 200 Hz to 3 kHz (left sine, right
    // cosine): tonal, where an MP3 encoder keeps the signal nearly whole, and
    // like itself at one lag only.
    static std::vector<TStereoFrame> Sweep()
    {
        std::vector<TStereoFrame> v(22050);
        double phase = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const double hz = 200.0 * std::pow(15.0, double(i) / double(v.size()));
            phase += 2 * M_PI * hz / 44100.0;
            v[i] = TStereoFrame{float(0.5 * std::sin(phase)), float(0.5 * std::cos(phase))};
        }
        return v;
    }
    static void choose(QComboBox *Box, const QString &Text)
    {
        const int i = Box->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Box->setCurrentIndex(i);
        emit Box->activated(i);
    }

    std::optional<OwnSink> sink;
    int sinkDevice = -1, monitor = -1;
    const std::vector<TStereoFrame> noise = recordtest::KnownNoise();
    int32_t recorded = 0;
};

TEST_F(RecorderDevices, TheRecorderWindowRecordsIntoANewDocument)
{
    setIni("Default", "FileType", "0");
    start();
    form->ShowRecorderWindow();
    form->RecorderWindow->BtnStart->Click();
    ASSERT_TRUE(form->RecordingSession->Pump);
    recordTheNoise();
    form->RecorderWindow->BtnStop->Click();
    EXPECT_FALSE(form->IsRecording());
    ASSERT_GE(wav().NumSamples, recorded - 1000);
    std::vector<TStereoFrame> doc(size_t(wav().NumSamples));
    wav().Tmp->ReadFrames(0, wav().NumSamples, doc.data());
    EXPECT_GE(recordtest::BestCorrelation(noise, 8192, 4096, doc, true), 0.99);
    EXPECT_GE(recordtest::BestCorrelation(noise, 8192, 4096, doc, false), 0.99);
}

TEST_F(RecorderDevices, TheRecorderWindowRecordsStraightIntoAWavFile)
{
    setIni("Default", "FileType", "1");
    setIni("Default", "Frequency", "48000");
    setIni("Default", "Bits", "24");
    setIni("Recorder", "FileName", "side-a");
    start();
    form->ShowRecorderWindow();
    form->RecorderWindow->BtnCDROM->Click(); // back to 44.1 kHz, 16 bit, stereo WAV
    form->RecorderWindow->BtnStart->Click();
    ASSERT_TRUE(form->RecordingSession->Pump);
    const QString take = file("side-a.wav");
    EXPECT_EQ(wav().FileName, take);
    recordTheNoise();
    form->RecorderWindow->BtnStop->Click();
    EXPECT_FALSE(form->IsRecording());
    EXPECT_EQ(soxi("-r", take), 44100);
    EXPECT_EQ(soxi("-c", take), 2);
    EXPECT_EQ(soxi("-b", take), 16);
    const long long frames = soxi("-s", take);
    EXPECT_GE(frames, recorded);
    EXPECT_LE(frames, recorded + 44100) << "at most what the device still held at the stop";
    EXPECT_EQ(wav().NumSamples, frames) << "the file is opened into the slot";
    // The file holds the noise, as sox reads it.
    EXPECT_GE(recordtest::BestCorrelation(noise, 8192, 4096, soxFrames(take), true), 0.99);
}

TEST_F(RecorderDevices, TheRecorderWindowRecordsStraightIntoAKlsFile)
{
    setIni("Default", "FileType", "2");
    setIni("Default", "FileFormat", "1");
    setIni("Default", "Frequency", "44100");
    setIni("Default", "Bits", "16");
    setIni("Recorder", "FileName", "side-b");
    start();
    form->ShowRecorderWindow();
    EXPECT_EQ(form->RecorderWindow->coboxFileFormat->currentText(), "KLS PCM");
    form->RecorderWindow->BtnStart->Click();
    ASSERT_TRUE(form->RecordingSession->Pump);
    const QString take = file("side-b.kls");
    EXPECT_EQ(wav().FileName, take);
    recordTheNoise();
    form->RecorderWindow->BtnStop->Click();
    EXPECT_FALSE(form->IsRecording());
    const std::vector<TStereoFrame> frames = FileFrames(take);
    EXPECT_GE(int64_t(frames.size()), recorded);
    EXPECT_LE(int64_t(frames.size()), recorded + 44100);
    EXPECT_EQ(FileTypeNumber(wav().FileType), 2);
    EXPECT_EQ(wav().NumSamples, int32_t(frames.size())) << "the file is opened into the slot";
    EXPECT_GE(recordtest::BestCorrelation(noise, 8192, 4096, frames, true), 0.99);
    EXPECT_GE(recordtest::BestCorrelation(noise, 8192, 4096, frames, false), 0.99);
}

TEST_F(RecorderDevices, TheStartDialogRecordsStraightIntoAnMp3File)
{
    setIni("Default", "FileType", "0");
    setIni("Recorder", "EnterFileName", "1");
    start();
    ctltest::whenModalShows<TKlsRecorderStartForm>([&](TKlsRecorderStartForm *d) {
        choose(d->coboxTarget, d->coboxTarget->itemText(TKlsRecorderSettingsForm::TargetFile));
        choose(d->coboxFileFormat, "MP3");
        d->edFileName->setText("radio");
        emit d->edFileName->textEdited("radio");
        d->BtnStart->Click();
    });
    form->BtnRecord->SetDown(true);
    form->BtnRecordClick();
    ASSERT_TRUE(form->RecordingSession->Pump);
    const QString take = file("radio.mp3");
    EXPECT_EQ(wav().FileName, take);
    const std::vector<TStereoFrame> signal = Sweep();
    recordSignal(signal);
    form->BtnRecord->SetDown(false);
    form->BtnRecordClick();
    EXPECT_FALSE(form->IsRecording());
    TIniFile ini(CfgIniFileName());
    EXPECT_EQ(ini.ReadInteger("Default", "FileType", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Default", "FileFormat", -1), 85);
    EXPECT_EQ(ini.ReadString("Recorder", "FileName", ""), "radio");
    // lame decodes it (dropping its own delay and padding); soxi reads the result.
    const QString decoded = file("radio-decoded.wav");
    ASSERT_TRUE(mp3tools::lame({"--decode"}, take, decoded));
    EXPECT_EQ(soxi("-r", decoded), 44100);
    EXPECT_EQ(soxi("-c", decoded), 2);
    const long long frames = soxi("-s", decoded);
    EXPECT_GE(frames, recorded - 1152);
    EXPECT_LE(frames, recorded + 44100);
    // What lame decodes is what was played.
    const std::vector<TStereoFrame> heard = soxFrames(decoded);
    EXPECT_GE(recordtest::BestCorrelation(signal, 8192, 4096, heard, true), 0.99);
    EXPECT_GE(recordtest::BestCorrelation(signal, 8192, 4096, heard, false), 0.99);
}

} // namespace
