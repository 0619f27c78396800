// The outside MP3 encoder: the command it gets, and runs of the real lame
// program (and of programs that fail the ways an encoder can).
#include "FileTypesFixtures.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "platform/core/DynLib.h"
#include "support/Mp3Tools.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Extern.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using filetypestest::TestDoc;
using klstest::TempFolder;

namespace {

// The templates as the settings hold them by default.
TCfgMP3Extern defaults()
{
    // Each call builds a fresh record, so a case can change its copy without touching what the
    // next case starts from.
    return TCfgMP3Extern{};
}

// SetUp loads the configuration for the test program's file and TearDown runs the same function
// with no argument, so each test starts from its own setup and does not leave it behind for tests
// that follow.
class Mp3ExternTest : public ::testing::Test {
protected:
    void SetUp() override { InitKlsCfg(klstest::programFile()); }
    void TearDown() override { InitKlsCfg(); }
    TempFolder Tmp;
};

} // namespace

// Hand-built expectations of the command for templates and tags.
TEST_F(Mp3ExternTest, TheCommandHasOneArgumentPerWordTagAndFile)
{
    // One path holds a space and the other quotes as well. Both must come out as one argument
    // each, unchanged, because the result is a list for a process and not a line for a shell.
    const QString in = "/music/in file.wav", out = "/music/out \"1\".mp3";
    const QString lame = kls::ProgramPath("LAME.EXE");
    ASSERT_TRUE(lame.endsWith("/lame"));

    // Tags fills the document's tags and Settings changes the default templates. Arguments is the
    // complete expected list, so an extra, missing or moved word fails the row.
    struct Case {
        const char *Name;
        bool Stereo;
        std::function<void(TWav &)> Tags;
        std::function<void(TCfgMP3Extern &)> Settings;
        QStringList Arguments;
    } cases[] = {
        {"no tags, stereo", true, [](TWav &) {}, [](TCfgMP3Extern &) {}, {"-b", "128", in, out}},
        {"no tags, mono, options first", false, [](TWav &) {}, [](TCfgMP3Extern &s) { s.OptionParams = "--quiet -h"; },
         {"--quiet", "-h", "-b", "64", "-m", "m", in, out}},
        {"the second of two title places stays",
         true,
         [](TWav &w) { w.ID3v2->SetTitle("Song"); },
         [](TCfgMP3Extern &s) { s.SongInfoParams = "--tt <title> --tc <title>"; },
         {"--tt", "Song", "--tc", "<title>", "-b", "128", in, out}},
        {"every field, ID3v2 before ID3v1, the year missing",
         true,
         [](TWav &w) {
             // Title and track stand in both tags and the ID3v2 text wins, "5/12" over 4. Artist,
             // album and comment come from ID3v1 because ID3v2 has none. The missing year becomes
             // a single dot, and genre 255, which stands for no genre, becomes 12.
             w.ID3v1->SetTitle("V1 Title");
             w.ID3v1->SetArtist("V1 Artist");
             w.ID3v1->SetAlbum("V1 Album");
             w.ID3v1->SetComment("V1 Comment");
             w.ID3v1->SetTrack(4);
             w.ID3v1->SetGenre(255);
             w.ID3v2->SetTitle("V2 Title");
             w.ID3v2->SetTrack("5/12");
         },
         [](TCfgMP3Extern &) {},
         {"--tt", "V2 Title", "--ta", "V1 Artist", "--tl", "V1 Album", "--ty", ".", "--tc", "V1 Comment", "--tg", "12",
          "--tn", "5/12", "-b", "128", in, out}},
        {"genres by number and by name",
         true,
         [](TWav &w) {
             // ID3v1 keeps the genre as a number, and 17 is passed on as it is. The track was not
             // set and gives "0".
             w.ID3v1->SetTitle("T");
             w.ID3v1->SetGenre(17);
         },
         [](TCfgMP3Extern &s) { s.SongInfoParams = "--tg <genre> --tn <track>"; },
         {"--tg", "17", "--tn", "0", "-b", "128", in, out}},
        {"an ID3v2 genre number without a name",
         true,
         [](TWav &w) { w.ID3v2->SetGenre("200"); },
         [](TCfgMP3Extern &s) { s.SongInfoParams = "--tg <genre>"; },
         {"--tg", "12", "-b", "128", in, out}},
        {"texts that look like placeholders, options or shell stay texts",
         true,
         [](TWav &w) {
             // The title equals a placeholder of the template. It must stay as text while the
             // template's own placeholder is filled with the path, so text that was put in may not
             // be searched again. The artist stays one argument in spite of its blanks and quotes.
             w.ID3v2->SetTitle("<inputfile>");
             w.ID3v2->SetArtist("-b 8 \"x\" ; rm -rf ~");
         },
         [](TCfgMP3Extern &s) { s.SongInfoParams = "--tt <title> --ta <artist>"; },
         {"--tt", "<inputfile>", "--ta", "-b 8 \"x\" ; rm -rf ~", "-b", "128", in, out}},
        {"placeholders inside a word and quoted templates",
         true,
         [](TWav &w) { w.ID3v2->SetTitle("A B"); },
         [](TCfgMP3Extern &s) {
             // The template is split into words before the placeholders are filled: the title "A
             // B" stays inside the one argument "--tt=A B". Quotes in a template hold "-b 128"
             // together and are dropped.
             s.SongInfoParams = "--tt=<title>";
             s.StereoParams = "\"-b 128\" <inputfile> --out=<outputfile>";
         },
         {"--tt=A B", "-b 128", in, "--out=" + out}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The document's channel count picks the template: the mono row gets "-b 64 -m m" where
        // the stereo rows get "-b 128".
        TestDoc doc(44100, 16, c.Stereo);
        c.Tags(doc.Wav);
        TCfgMP3Extern settings = defaults();
        c.Settings(settings);
        const TExternCommand command = ExternalMp3EncoderCommand(in, out, doc.Wav, settings);
        EXPECT_EQ(command.Program, lame);
        EXPECT_EQ(command.Arguments, c.Arguments);
    }
}

// Tag texts that would run commands in a shell or change the options reach
// the tags as they are, and nothing runs.
TEST_F(Mp3ExternTest, LameWritesTheTagsAsTheyAreAndRunsNothing)
{
    const QString wav = Tmp.file("in.wav"), mp3 = Tmp.file("out.mp3");
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 2.0));
    // None of these files exists yet. Each of the three texts below would create one of them if a
    // shell saw it, through a separator, a command substitution and backquotes.
    const QString pwned1 = Tmp.file("pwned1"), pwned2 = Tmp.file("pwned2"), pwned3 = Tmp.file("pwned3");
    const QString title = "; touch " + pwned1;
    const QString artist = "$(touch " + pwned2 + ")";
    const QString album = "He said \"hi\" 'there' `touch " + pwned3 + "`";
    // This text starts like an option. Had lame taken it as one, it would not show up as the
    // comment in the tag.
    const QString comment = "--help -b 8";
    TestDoc doc(44100, 16, true);
    doc.Wav.ID3v2->SetTitle(title);
    doc.Wav.ID3v2->SetArtist(artist);
    doc.Wav.ID3v2->SetAlbum(album);
    doc.Wav.ID3v2->SetComment(comment);
    doc.Wav.ID3v2->SetYear("1975");
    TCfgMP3Extern settings = defaults();
    // The option --add-id3v2 makes lame write a version 2 tag whatever the length of the texts,
    // and that tag is what the checks below read.
    settings.OptionParams = "--quiet --add-id3v2";

    int waits = 0;
    QString caption;
    bool doneCalled = false;
    TExternEncoderProgress progress;
    progress.OnShow = [&](const QString &Caption) { caption = Caption; };
    // The result tells the runner whether to cancel: false lets the encoder go on, and the
    // cancelling test below returns true. The count proves that the runner asked at least once
    // during the run.
    progress.OnWait = [&] {
        ++waits;
        return false;
    };
    progress.OnDone = [&] { doneCalled = true; };
    ASSERT_TRUE(RunExternalMp3Encoder(nullptr, wav, mp3, doc.Wav, settings, true, "out.mp3", progress));
    EXPECT_EQ(caption, KlsGeneralText("saving") + " out.mp3 ...");
    EXPECT_TRUE(doneCalled);
    EXPECT_GT(waits, 0);

    for (const QString &f : {pwned1, pwned2, pwned3})
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    // The tag is read twice, by eyeD3 and then by our own class, so a mistake shared by our writer
    // and reader could not hide a changed text.
    const QString text = mp3tools::eyeD3(mp3, {"-2"});
    for (const QString &t : {title, artist, album, comment})
        EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    TMP3ID3v2 tag;
    ASSERT_TRUE(tag.LoadFromFile(mp3));
    EXPECT_EQ(tag.Title(), title);
    EXPECT_EQ(tag.Artist(), artist);
    EXPECT_EQ(tag.Album(), album);
    // The decoded sound must have at least 176400 elements, so an output that holds the right tag
    // but no audio fails too.
    EXPECT_GE(mp3tools::mpg123Decode(mp3).size(), size_t(2 * 2 * 44100));
}

// Runs that did not make the file are failures: a program that cannot be
// started (with an error box), one that fails, one that writes nothing over
// an old file, one that leaves an empty file.
TEST_F(Mp3ExternTest, FailedRunsAreReportedAsFailures)
{
    const QString wav = Tmp.file("in.wav");
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 0.5));
    // Program and StereoParams replace the encoder and its template. The programs "true" and
    // "touch" end with exit code 0, so their rows show that the exit code alone does not count as
    // success: the output must also be new and not empty.
    struct Case {
        const char *Name;
        QString Program;
        QString StereoParams;
        QByteArray OldOutput; // empty: no file before
        bool ErrorBox;
    } cases[] = {
        {"no such program", "klarisonic-no-such-encoder", "<inputfile> <outputfile>", {}, true},
        {"lame refuses an option", "LAME.EXE", "--no-such-option <inputfile> <outputfile>", {}, false},
        {"lame fails on a missing input", "LAME.EXE", "<inputfile>.missing <outputfile>", {}, false},
        {"an old output file is left as it was", "true", "<inputfile> <outputfile>", "old bytes", false},
        {"an empty output file", "touch", "<outputfile>", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString out = Tmp.file("out.mp3");
        // The rows share one output path, so what the row before left there has to go first.
        // Otherwise a run could be judged by a file it did not make.
        QFile::remove(out);
        if (!c.OldOutput.isEmpty()) {
            ASSERT_TRUE(klstest::writeAll(out, c.OldOutput));
            QThread::msleep(20); // a later write would show in the file's time
        }
        TestDoc doc(44100, 16, true);
        TCfgMP3Extern settings = defaults();
        settings.FileName = c.Program;
        settings.StereoParams = c.StereoParams;
        klstest::ScriptedDialogs dialogs;
        // An answer is prepared only for the row that expects a box. In the other rows the encoder
        // did start, and the failure is told by the return value alone.
        if (c.ErrorBox)
            dialogs.answer(kls::MsgResult::Ok);
        EXPECT_FALSE(RunExternalMp3Encoder(nullptr, wav, out, doc.Wav, settings, false, "out.mp3"));
        if (c.ErrorBox) {
            // This has to stop the test when no box was shown, because the lines below read the
            // first entry of the list.
            ASSERT_EQ(dialogs.asked().size(), 1);
            EXPECT_EQ(dialogs.asked()[0].Icon, kls::MsgIcon::Error);
            EXPECT_EQ(dialogs.asked()[0].Caption, KlsGeneralText("Error"));
            EXPECT_TRUE(dialogs.asked()[0].Text.contains("klarisonic-no-such-encoder"));
            EXPECT_TRUE(dialogs.asked()[0].Text.startsWith(KlsGeneralText("ErrorExecuteExternMP3") + "\n\n"));
        }
        if (!c.OldOutput.isEmpty()) {
            // The run was reported as failed although a file with content stood at the output
            // path, and that file must keep its bytes: a failure may not delete what the run did
            // not write.
            EXPECT_EQ(klstest::readAll(out), c.OldOutput);
        }
    }
}

// Cancelling stops the encoder and deletes what it wrote.
TEST_F(Mp3ExternTest, CancellingDeletesThePartialOutput)
{
    const QString wav = Tmp.file("long.wav"), out = Tmp.file("out.mp3");
    // Two minutes of sound keep lame busy long enough for the cancel to reach it while it is still
    // encoding.
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 120.0));
    TestDoc doc(44100, 16, true);
    TExternEncoderProgress progress;
    // Cancelling waits until the output has some bytes. An earlier cancel could find no file at
    // all, and the check for the deleted output would then prove nothing.
    progress.OnWait = [&] { return QFileInfo(out).size() > 0; };
    EXPECT_FALSE(RunExternalMp3Encoder(nullptr, wav, out, doc.Wav, defaults(), false, "out.mp3", progress));
    EXPECT_FALSE(QFileInfo::exists(out));
}
