// The window opens every file type of the loader table from its command
// line and plays it: MP3 made by lame, AVI soundtracks made by ffmpeg and a
// type of a codec plug-in (FLAC over libsndfile) installed below the program
// folder; the open dialog offers the plug-in's type.
#include "FlacTestPlugin.h"
#include "MainFormFixture.h"

#include "devices/core/WavOut.h"
#include "foundation/core/config/KlsCfg.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "support/Mp3Tools.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <cmath>

namespace {

using namespace mainformtest;

// A program folder of its own: the built program's files linked in, the
// FLAC test plug-in installed below "plugins/codecs/".
class OpenFormats : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        const QString program = file("program/");
        ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
        InitKlsCfg(program + "klarisonic");
        FreePluginManager();
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        FreePluginManager();
    }

    // The RMS level in dBFS of the left channel of 16-bit stereo PCM.
    static double leftLevel(const QByteArray &Pcm)
    {
        const auto *s = reinterpret_cast<const int16_t *>(Pcm.constData());
        const qsizetype frames = Pcm.size() / 4;
        double sum = 0;
        for (qsizetype i = 0; i < frames; ++i)
            sum += double(s[2 * i]) * s[2 * i];
        return 20 * std::log10(std::sqrt(sum / std::max<qsizetype>(1, frames)) / 32768.0);
    }
};

TEST_F(OpenFormats, CommandLineFilesOfEveryTypeOpenAndPlay)
{
    // Two seconds of a 440 Hz sine at -6 dBFS: its RMS level is -9 dBFS.
    const QString tone = file("tone.wav");
    ASSERT_TRUE(mp3tools::soxTone(tone, 44100, 2, 2.0));
    const QString mp3 = file("song.mp3");
    ASSERT_TRUE(mp3tools::lame({"-b", "128"}, tone, mp3));
    const int mp3Frames = int(mp3tools::mpg123Gapless(mp3).size() / 2);
    const QString avi = file("film.avi");
    ASSERT_TRUE(mp3tools::run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-i",
                                         tone, "-map", "0:v", "-map", "1:a", "-c:a", "pcm_s16le", avi}));
    const QString flac = file("take.flac");
    ASSERT_TRUE(mp3tools::run("sox", {tone, flac}));

    struct Case {
        QString File;
        int FileType;
        int FileFormat;
        int Frames;
        QString Type; // as the status bar names it
    } cases[] = {
        {mp3, 3, 85, mp3Frames, "MP3"},
        {avi, 5, 1, 88200, "AVI PCM"},
        {flac, 8, 1, 88200, "FLAC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        start({c.File});
        holdTimers();
        const TWav &wav = form->Documents->Wavs[0];
        ASSERT_EQ(wav.FileName, c.File);
        EXPECT_EQ(FileTypeNumber(wav.FileType), c.FileType);
        EXPECT_EQ(FileFormatNumber(wav.FileFormat), c.FileFormat);
        EXPECT_EQ(wav.NumSamples, c.Frames);
        EXPECT_EQ(wav.Frequency, 44100);
        EXPECT_TRUE(wav.Stereo);
        EXPECT_EQ(form->StatusBar->PanelText(1), c.Type);
        ASSERT_TRUE(form->Session->Playing()) << "a file named on the command line plays";
        form->PlayProcTimerTimer();
        play(1000);
        const QByteArray played = vb().Played();
        ASSERT_GE(played.size(), 44100 * 4);
        // The middle half second, past any encoder delay.
        EXPECT_NEAR(leftLevel(played.mid(22050 * 4, 22050 * 4)), -9.0, 0.5);
        form.reset();
        vb().Reset();
        vb().KeepPlayed(true);
    }
    EXPECT_EQ(dialogs->asked().size(), 0);
}

// The tags lame wrote reach the document that opened the file, and the next
// file opened into the slot brings its own.
TEST_F(OpenFormats, TheFilesTagsReachTheDocument)
{
    const QString tone = file("tone.wav");
    ASSERT_TRUE(mp3tools::soxTone(tone, 44100, 2, 0.5));
    const QString first = file("first.mp3"), second = file("second.mp3");
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "--add-id3v2", "--tt", "Blue Moon", "--ta", "The Band"}, tone, first));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "--add-id3v2", "--tt", "Night Train", "--ta", "Others"}, tone, second));
    start({first});
    holdTimers();
    const TWav &wav = form->Documents->Wavs[0];
    ASSERT_EQ(wav.FileName, first);
    ASSERT_TRUE(wav.TagsSupported);
    EXPECT_TRUE(wav.ID3v2->Enabled());
    EXPECT_EQ(wav.ID3v2->Title(), "Blue Moon");
    EXPECT_EQ(wav.ID3v2->Artist(), "The Band");

    ASSERT_TRUE(form->OpenFileIntoSlot(second, false, false, 1.0f));
    ASSERT_EQ(wav.FileName, second);
    EXPECT_EQ(wav.ID3v2->Title(), "Night Train");
    EXPECT_EQ(wav.ID3v2->Artist(), "Others");
    EXPECT_EQ(dialogs->asked().size(), 0);
}

TEST_F(OpenFormats, TheOpenDialogOffersThePluginType)
{
    start();
    dialogs->answerFile(QString());
    form->Item("MnuFileOpen")->trigger();
    ASSERT_EQ(dialogs->asked().size(), 1);
    const QStringList filters = dialogs->asked()[0].Filter.split(";;");
    // The supported types, the four of the program and the plug-in's: no other.
    ASSERT_EQ(filters.size(), 6) << dialogs->asked()[0].Filter.toStdString();
    EXPECT_TRUE(filters[0].endsWith("(*.wav *.kls *.mp3 *.avi *.flac)")) << filters[0].toStdString();
    EXPECT_EQ(filters[5], "FLAC audio (*.flac)");
    TKlsPluginManager *plugins = GetPluginManager();
    const TKlsPluginManagerInfo *info = plugins->GetInfo(plugins->IndexOfExtension("flac"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(FileTypeNumber(info->FileType), 8);
    EXPECT_EQ(info->OpenFilterIndex, 8);
    EXPECT_EQ(info->SaveFilterIndex, 8);

    // Switched off by the user, the type is gone from the next window's dialog.
    const_cast<TKlsPluginManagerInfo *>(info)->SetEnabled(false);
    form.reset();
    start();
    dialogs->answerFile(QString());
    form->Item("MnuFileOpen")->trigger();
    ASSERT_EQ(dialogs->asked().size(), 2);
    EXPECT_FALSE(dialogs->asked()[1].Filter.contains("flac"));
}

} // namespace
