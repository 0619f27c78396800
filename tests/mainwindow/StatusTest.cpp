// The status bar and time display of documents of every kind the window
// opens, the free-space text, the grid, the modified mark, and the control
// rules: transport controls by state, later commands always off.
#include "FlacTestPlugin.h"
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/core/config/KlsCfg.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "mainwindow/forms/KlsTimePanel.h"
#include "support/Mp3Tools.h"
#include "support/TestPaths.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavSaveKls.h"
#include "wavedata/core/formats/WavSaveKlsAdPcm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

#include <cmath>
#include <vector>

namespace {

using namespace mainformtest;

using Status = MainFormTest;

QString megabytes(qint64 Bytes)
{
    return QString::number(double(Bytes) / 1048576.0, 'f', 2) + " MB";
}

TEST_F(Status, EmptySlotShowsNothing)
{
    start();
    for (int i = 0; i <= 4; ++i)
        EXPECT_TRUE(form->StatusBar->PanelText(i).trimmed().isEmpty()) << i;
    EXPECT_TRUE(form->TimePanel->text().isEmpty());
    EXPECT_TRUE(form->TotalTimePanel->text().isEmpty());
    EXPECT_EQ(form->TimeTrackBar->Pos(), 0);
}

TEST_F(Status, PanelsNameTypeFormatAndSize)
{
    start();
    struct Case {
        QString name;
        QStringList sox; // format switches for sox; empty for our own writers
        int rate, channels;
        QString type, format;
    } cases[] = {
        {"pcm16.wav", {"-b", "16"}, 44100, 2, "PCM", "44 kHz 16 bit stereo"},
        {"pcm8.wav", {"-b", "8"}, 22050, 1, "PCM", "22 kHz 8 bit mono"},
        {"float.wav", {"-b", "32", "-e", "floating-point"}, 48000, 2, "FLOAT", "48 kHz 32 bit stereo"},
        {"pcm24.wav", {"-b", "24"}, 96000, 2, "PCM Extensible", "96 kHz 24 bit stereo"},
        {"ima.wav", {"-e", "ima-adpcm"}, 44100, 2, "ACM IMA ADPCM", "44100 Hz, 4 Bit, Stereo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = file(c.name);
        QProcess sox;
        sox.start("sox", QStringList{"-R", "-n", "-r", QString::number(c.rate), "-c", QString::number(c.channels)} + c.sox
                             + QStringList{path, "synth", "2.5", "sine", "440"});
        ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
        ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
        EXPECT_EQ(form->StatusBar->PanelText(0), path);
        EXPECT_EQ(form->StatusBar->PanelText(1), c.type);
        EXPECT_TRUE(form->StatusBar->PanelText(2).startsWith(c.format)) << form->StatusBar->PanelText(2).toStdString();
        EXPECT_EQ(form->StatusBar->PanelText(3), megabytes(QFileInfo(path).size()));
        EXPECT_EQ(form->StatusBar->PanelText(5), " Player");
        EXPECT_EQ(form->TotalTimePanel->text(), "00:02.500");
        EXPECT_EQ(form->TimePanel->text(), "00:00.000");
        EXPECT_TRUE(form->StatusBar->PanelText(4).endsWith(" free"));
    }
}

TEST_F(Status, OwnContainerShowsItsPayloadSize)
{
    start();
    std::vector<TStereoFrame> frames(100000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = TStereoFrame{float(std::sin(i * 0.05) * 0.5), float(std::cos(i * 0.05) * 0.5)};
    struct {
        QString name;
        TWavSave *saver;
        QString type;
        qint64 payload;
    } cases[] = {
        {"pcm.kls", new TWavSaveKlsPcm(form.get()), "PCM", -1},
        // ADPCM: 1019 stereo frames per 1024-byte block.
        {"adpcm.kls", new TWavSaveKlsAdPcm(form.get()), "ADPCM", (100000 + 1018) / 1019 * 1024},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.saver->SetStereo(true);
        c.saver->SetBitsPerSample(16);
        ASSERT_TRUE(c.saver->Open(file(c.name)));
        ASSERT_TRUE(c.saver->WriteSamples(frames.data(), int(frames.size())));
        c.saver->Close();
        ASSERT_TRUE(form->OpenFileIntoSlot(file(c.name), true, false, 1.0f));
        EXPECT_EQ(form->StatusBar->PanelText(1), c.type);
        EXPECT_EQ(form->StatusBar->PanelText(3), megabytes(c.payload < 0 ? QFileInfo(file(c.name)).size() : c.payload));
    }
}

// Panel 3 of an MP3 played from its file: the bit rate lame was given, or
// "VBR" for one lame encoded at a variable rate.
TEST_F(Status, Mp3ShowsItsBitRateOrVBR)
{
    start();
    const QString noise = file("noise.wav");
    // Two seconds of noise, then two of silence: a variable rate must vary.
    ASSERT_TRUE(mp3tools::run("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth", "2",
                                      "whitenoise", "vol", "0.5", "pad", "0", "2"}));
    struct Case {
        const char *name;
        QStringList lame;
        QString rate;
    } cases[] = {
        {"cbr.mp3", {"-b", "128"}, "   128 kbps"},
        {"vbr.mp3", {"-V", "2"}, "   VBR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString mp3 = file(c.name);
        ASSERT_TRUE(mp3tools::lame(c.lame, noise, mp3));
        const mp3tools::TFramesSummary frames = mp3tools::framesOf(mp3);
        ASSERT_EQ(frames.MinBitrate < frames.MaxBitrate, c.rate.endsWith("VBR")) << "what lame made";
        ASSERT_TRUE(form->OpenFileIntoSlot(mp3, true, false, 1.0f));
        EXPECT_EQ(form->StatusBar->PanelText(1), "MP3");
        EXPECT_EQ(form->StatusBar->PanelText(3), megabytes(QFileInfo(mp3).size()) + c.rate);
    }
}

// A codec plug-in's file shows the bit rate its decoder reports when the
// plug-in's descriptor says it has one ([Flags] Bitrate), and "VBR" after it
// when its lowest and highest rates differ.
TEST_F(Status, CodecPlugInShowsItsBitRateWhenItDeclaresOne)
{
    const QString program = file("program/");
    ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
    struct Plugin {
        const char *folder, *extension, *flags;
    } plugins[] = {{"rated", "SCR", "[Flags]\nBitrate=1\n"}, {"plain", "SCQ", ""}};
    for (const Plugin &p : plugins) {
        const QString codecs = program + "plugins/codecs/" + p.folder + "/";
        ASSERT_TRUE(QDir().mkpath(codecs));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(klstest::paths::CodecPluginDir) + "libklsscriptall.so",
                                codecs + "libklsscriptall.so"));
        ASSERT_TRUE(klstest::writeAll(codecs + p.folder + ".plu",
                                      QStringLiteral("[Info]\nDescription=Script\nFileDescription=Script %1\n"
                                                     "FileExtension=%1\n[DLL]\nDecoder=libklsscriptall.so\n%2")
                                          .arg(p.extension, p.flags)
                                          .toUtf8()));
    }
    InitKlsCfg(program + "klarisonic");
    FreePluginManager();
    start();
    const QByteArray format = "frames=88200\nrate=44100\nchannels=2\nbits=16\n";
    struct Case {
        const char *name;
        QByteArray script;
        QString rate;
    } cases[] = {
        {"steady.scr", format + "bitrate=192\n", "   192 kbps"},
        {"varied.scr", format + "bitrate=192\nbitratemin=96\nbitratemax=320\n", "   192 kbps   VBR"},
        {"unrated.scq", format + "bitrate=192\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(c.name, c.script);
        ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
        EXPECT_EQ(form->StatusBar->PanelText(1), QFileInfo(path).suffix().toUpper());
        EXPECT_EQ(form->StatusBar->PanelText(3), megabytes(QFileInfo(path).size()) + c.rate);
    }
    form.reset();
    FreePluginManager();
}

TEST(StatusText, FreeSpaceInTheLargestFittingUnit)
{
    struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {qint64(1.5 * 1073741824), "/data: 1.50 GB free"},
        {qint64(150) * 1073741824, "/data: 150 GB free"},
        {qint64(15.25 * 1073741824), "/data: 15.3 GB free"},
        {qint64(900) * 1048576, "/data: 900 MB free"},
        {qint64(5.5 * 1048576), "/data: 5.50 MB free"},
        {qint64(512) * 1024, "/data: 512 kB free"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMainForm::FreeSpaceText("/data", c.bytes, "free"), c.text) << c.bytes;
}

TEST_F(Status, GridSnapsDownToWholeUnits)
{
    start();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(44100)), true, false, 1.0f));
    EXPECT_EQ(form->SnapToGrid(1000), 588) << "75 units per second at 44.1 kHz";
    EXPECT_EQ(form->SnapToGrid(588), 588);
    EXPECT_EQ(form->SnapToGrid(587), 0);
    form->Cfg.TimeGrid = 0;
    EXPECT_EQ(form->SnapToGrid(1000), 1000);
}

TEST_F(Status, ModifiedMarkFollowsTheDocument)
{
    start();
    holdTimers();
    const QString path = writeFile("r.wav", RampWav(44100));
    ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
    form->Documents->Wavs[0].TagsModified = true;
    form->TmrCheckTimer();
    form->TmrCheckTimer(); // the mark is looked at on even ticks
    EXPECT_EQ(form->StatusBar->PanelText(0), path + "*");
    form->Documents->Wavs[0].TagsModified = false;
    form->TmrCheckTimer();
    form->TmrCheckTimer();
    EXPECT_EQ(form->StatusBar->PanelText(0), path);
}

TEST_F(Status, ControlsFollowTheTransportAndLaterCommandsStayOff)
{
    start();
    holdTimers();
    struct Rule {
        const char *name;
        bool empty, document, playing;
    } rules[] = {
        {"BtnPlay", false, true, true},        {"BtnForward", false, true, true},
        {"BtnRewind", false, true, true},      {"BtnLoad", true, true, false},
        {"MnuFileOpen", true, true, false},    {"MnuFileOpenHttp", true, true, false},
        {"MnuRunPlay", false, true, true},
        {"MnuRunPlay3", false, false, true},   {"MnuRunPlayEndlessLoop", false, true, true},
        {"MnuRunStop", true, true, true},      {"MnuFileExit", true, true, true},
        {"BtnNew", true, true, false},         {"MnuFileNew", true, true, false},
        {"BtnSetup", true, true, false},       {"MnuFileSetup", true, true, false},
        {"BtnEdit", true, true, false},        {"MnuEditOpen", true, true, false},
        // Without an editor the Edit menu's commands have nothing to work on.
        {"MnuEditUndo", false, false, false},  {"MnuEditPaste", false, false, false},
        {"MnuHelpContent", true, true, true},  {"MnuHelpIndex", true, true, true},
        {"MnuHelpSearch", true, true, true},
        // Save needs changes; Save as any document, while nothing plays.
        {"BtnSave", false, false, false},      {"MnuFileSave", false, false, false},
        {"MnuFileSaveAs", false, true, false},
        // The effects rack opens at any time but while recording.
        {"BtnEffects", true, true, true},
        // Recording and monitoring start from any state but playing.
        {"BtnRecord", true, true, false},      {"BtnRecordLevel", true, true, false},
        {"MnuRunRecord", true, true, false},
        // The recording timer's list opens whenever nothing records.
        {"BtnAudioTimer", true, true, true},   {"MnuToolsAudioTimer", true, true, true},
        // The plug-in rack opens whenever nothing records.
        {"BtnPlugins", true, true, true},      {"MnuToolsPlugins", true, true, true},
        // So does the master panel.
        {"BtnMaster", true, true, true},       {"MnuViewMaster", true, true, true},
        // The displays open at any time but during exclusive work.
        {"BtnFFTdisplay", true, true, true},   {"MnuViewFFT", true, true, true},
        {"BtnOscilloscopeDisplay", true, true, true}, {"BtnExtraDisplay", true, true, true},
        {"MnuViewOsci", true, true, true},     {"MnuViewLissajous", true, true, true},
        {"MnuViewDisco", true, true, true},    {"MnuViewMemoryDisplay", true, true, true},
        // The specials window opens while nothing plays.
        {"BtnSpecial", true, true, false},     {"MnuToolsGenerator", true, true, false},
        // Speed and pitch as Play; the effects whenever nothing records;
        // song information whenever nothing plays.
        {"MnuRunPlaySpeed", false, true, true}, {"MnuRunPlayPitch", false, true, true},
        {"MnuToolsEffects", true, true, true},  {"MnuEditSongInfo", true, true, false},
        // Playing into a file starts where Play would, not while playing.
        {"MnuRunPlayFile", false, true, false}, {"MnuPopupRunPlayFile", false, true, false},
        // Song-list mode may be entered at any time outside edit mode.
        {"BtnSongList", true, true, true},     {"MnuToolsSongList", true, true, true},
        // The start wizard whenever nothing records.
        {"BtnWizard", true, true, true},        {"MnuFileWizard", true, true, true},
        // The level meter's settings have no rule: always on.
        {"MnuViewVolumeLevel40dB", true, true, true}, {"MnuVolumeLevelLEDSize2", true, true, true},
        // The CD burner programs start whenever nothing plays or records.
        {"BtnCDBurn", true, true, false},       {"MnuToolsCDBurn", true, true, false},
        // The track processor starts whenever nothing plays or records.
        {"BtnTrackProcessor", true, true, false}, {"MnuToolsTrackProcessor", true, true, false},
        // The CD import loads a document: whenever nothing plays or records.
        {"BtnAudioCD", true, true, false},        {"MnuFileOpenCDROM", true, true, false},
    };
    // A submenu is enabled by its item.
    auto enabled = [this](const char *name) {
        if (QAction *a = form->Item(name))
            return a->isEnabled();
        auto *w = form->findChild<QWidget *>(name);
        EXPECT_TRUE(w) << name;
        return w && w->isEnabled();
    };
    auto check = [&](int state) {
        for (const Rule &r : rules)
            EXPECT_EQ(enabled(r.name), state == 0 ? r.empty : state == 1 ? r.document : r.playing)
                << r.name << " in state " << state;
    };
    check(0);
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("r.wav", RampWav(441000)), true, false, 1.0f));
    check(1);
    form->RequestPlay(false, 1);
    settle();
    ASSERT_TRUE(form->Session->Playing());
    check(2);

    // Ctrl+3 while playing: three document frames per played frame.
    form->Item("MnuRunPlay3")->trigger();
    settle();
    EXPECT_EQ(form->Transport->SpeedNumber, 3);
    EXPECT_EQ(form->StatusBar->PanelText(5), " Playing 3:1");
    EXPECT_TRUE(form->Item("MnuRunPlay3")->isChecked());
    EXPECT_FALSE(form->Item("MnuRunPlay1")->isChecked());
}

} // namespace

namespace {

// The track processor at work in the current editor: the state panel names
// it, and the document's panels stay empty (the processor shows its own).
TEST_F(Status, TheTrackProcessorInTheCurrentEditorIsTheState)
{
    start();
    const QString path = writeFile("take.wav", RampWav(44100));
    ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    TWavEditor *editor = form->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    form->UpdateStatusBar();
    EXPECT_EQ(form->StatusBar->PanelText(5), " Edit mode");
    EXPECT_EQ(form->StatusBar->PanelText(0), path);
    editor->StartTrackMode(0);
    settle();
    ASSERT_TRUE(editor->TrackMode);
    form->UpdateStatusBar();
    EXPECT_EQ(form->StatusBar->PanelText(5), " Track processor");
    for (int i = 0; i <= 4; ++i)
        EXPECT_TRUE(form->StatusBar->PanelText(i).trimmed().isEmpty()) << i;
}

} // namespace
