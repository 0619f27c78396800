// File names from templates and the run's question before it overwrites
// existing track files.
#include "RunFixture.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/TestSupport.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tprun;

namespace {

// Only the template's codes are filled: a "%" inside a tag is text, and
// what a code brings in is never searched for codes again.
TEST(TrackProcessorTemplates, CodesInsideTagsAreText)
{
    struct Case {
        const char *name;
        const char *templ, *title, *artist;
        const char *expected;
    };
    // Characters a file name cannot hold become the replacement after the codes are filled. "%T"
    // with the title "100%Natural" gives "100_Natural"; a second search would have found "%N" in
    // it and put the track number there. Likewise "%Tof" in the artist does not bring in the
    // title.
    const Case cases[] = {
        {"a number code in the title", "%T", "100%Natural", "", "100_Natural"},
        {"the title's code in the artist", "%A - %T", "Song", "Best%Tof", "Best_Tof - Song"},
        {"every code in a title", "%N %T", "%c%a%y%g%t%n%p", "", "0001 _c_a_y_g_t_n_p"},
        {"an unknown code stays text", "%X %T", "x", "", "_X x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, TTrackProcessorOptions());
        // Prefix, album and year get values of their own so that a code wrongly filled from inside
        // a tag would show in the name.
        s.TrackPrefix = QStringLiteral("side");
        s.SongInfoTrackEnum = true;
        s.Tracks.resize(1);
        TTrackProcessorTrack &t = s.Tracks[0];
        t.FileNameOut = QLatin1String(c.templ);
        t.ID3v2->SetEnabled(true);
        t.ID3v2->SetTitle(QLatin1String(c.title));
        t.ID3v2->SetArtist(QLatin1String(c.artist));
        t.ID3v2->SetAlbum(QStringLiteral("Album"));
        t.ID3v2->SetYear(QStringLiteral("1999"));
        EXPECT_EQ(MakeTrackFileName(s, 0, QLatin1Char('_')), QString::fromUtf8(c.expected));
    }
}

TEST(TrackProcessorTemplates, NamesFromTagsNumbersAndPrefix)
{
    struct Case {
        const char *name;
        const char *templ;
        bool v1, v2, enumerate;
        QChar replace;
        const char *expected;
    };
    // The title "Back: in?" becomes "Back_ in_" with the underscore and "Back in" when the
    // replacement is below 32 and the characters are dropped. In the last case the replacement is
    // itself a dot, which must not rebuild a name made of dots, so the result is empty.
    const Case cases[] = {
        {"underscore for what a name cannot hold", "%N - %A - %T", false, true, true, QLatin1Char('_'),
         "0002 - AC_DC - Back_ in_"},
        {"removed while the replacement is below 32", "%N - %A - %T", false, true, true, QChar(1),
         "0002 - ACDC - Back in"},
        {"ID3v1 when ID3v2 is off, any letter case", "%t (%y) %g", true, false, true, QLatin1Char('_'),
         "V1 title (1999) Blues"},
        {"ID3v2 before ID3v1", "%T", true, true, true, QLatin1Char('_'), "Back_ in_"},
        {"number from the ID3v2 track text", "%N %P", false, true, false, QLatin1Char('_'), "0007 side"},
        {"number from ID3v1 when ID3v2 is off", "%N", true, false, false, QLatin1Char('_'), "0009"},
        {"no tag at all", "%P%N-%A", false, false, true, QLatin1Char('_'), "side0002-"},
        {"a name that would leave the folder", "..", false, false, true, QLatin1Char('.'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTrackProcessorSession s;
        InitTrackProcessorSession(s, TTrackProcessorOptions());
        // The start number has no part in "%N": the track at index 1 is still 0002, not 0004.
        s.TrackStartNr = 3;
        // The leading space is there to be trimmed: "%N %P" gives "0007 side" with a single space.
        s.TrackPrefix = QStringLiteral(" side");
        // When true the number comes from the track's position; when false it comes from the tag,
        // 7 in ID3v2 or 9 in ID3v1.
        s.SongInfoTrackEnum = c.enumerate;
        s.Tracks.resize(2);
        TTrackProcessorTrack &t = s.Tracks[1];
        t.FileNameOut = QLatin1String(c.templ);
        // Both tags are filled in each case with different values, so the name shows which one was
        // read. Only the enabled flags decide, and ID3v2 wins when both are on.
        t.ID3v1->SetEnabled(c.v1);
        t.ID3v1->SetTitle(QStringLiteral("V1 title"));
        t.ID3v1->SetYear(QStringLiteral("1999"));
        // Genre 0 is "Blues" in the ID3v1 list.
        t.ID3v1->SetGenre(0);
        t.ID3v1->SetTrack(9);
        t.ID3v2->SetEnabled(c.v2);
        t.ID3v2->SetTitle(QStringLiteral("Back: in?"));
        t.ID3v2->SetArtist(QStringLiteral("AC/DC"));
        t.ID3v2->SetTrack(QStringLiteral("7"));
        EXPECT_EQ(MakeTrackFileName(s, 1, c.replace), QString::fromUtf8(c.expected));
    }
}

// Tracks 1, 2, 3 and 5 of six exist: the question names "3-5, 7" (the
// start number is 3); No leaves every file as it was.
TEST(TrackProcessorTemplates, OverwriteQuestionListsRanges)
{
    klstest::TempFolder dir;
    const QString rec = dir.file(QStringLiteral("rec.wav"));
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), rec, QStringLiteral("synth"),
                     QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("440")}));
    TRecording recording(rec);
    ASSERT_TRUE(recording.Opened);
    TTrackProcessorSession s;
    InitTrackProcessorSession(s, TTrackProcessorOptions());
    s.TargetDir = dir.path();
    s.TrackStartNr = 3;
    s.Tracks.resize(6);
    for (int i = 0; i < 6; ++i) {
        s.Tracks[size_t(i)].Filters.clear();
        // Six tracks of 1000 samples end at 5999, inside the recording's 8000.
        s.Tracks[size_t(i)].Start = i * 1000;
        s.Tracks[size_t(i)].Stop = i * 1000 + 999;
    }
    // The track at index i is written under number i + 3, so these are the files of indexes 0, 1,
    // 2 and 4. Numbers 6 and 8 are left free, which breaks the range after 5.
    for (int n : {3, 4, 5, 7}) {
        QFile f(dir.file(QStringLiteral("track%1.wav").arg(n, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TCfg cfg;
    TRunLog log;
    log.Answer = false;
    TTrackProcessorRun run(s, cfg, log);
    // The session names no sample files; the run reads the recording opened above, which therefore
    // has to outlive it.
    run.Recording = &recording.Wav;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::NotStarted);
    ASSERT_EQ(log.Questions.size(), 1);
    // The spaces on both sides make sure that nothing else is joined to the list, such as a
    // further number.
    EXPECT_TRUE(log.Questions[0].contains(QStringLiteral(" 3-5, 7 "))) << log.Questions[0].toStdString();
    EXPECT_EQ(klstest::readAll(dir.file(QStringLiteral("track0003.wav"))), QByteArray("old"));
    // No stops the whole run, so a track whose file did not exist yet is not written either.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("track0006.wav"))));

    // The same run object is used again: a run that was not started can be run later with another
    // answer.
    log.Answer = true;
    EXPECT_EQ(run.Run(), TTrackProcessorRunResult::Finished);
    // Six tracks from number 3 end at 8, and the four old files must now hold 1000 samples like
    // the new ones.
    for (int n = 3; n <= 8; ++n)
        EXPECT_EQ(soxiNumber(dir.file(QStringLiteral("track%1.wav").arg(n, 4, 10, QLatin1Char('0'))),
                             QStringLiteral("-s")),
                  1000);
}

} // namespace
