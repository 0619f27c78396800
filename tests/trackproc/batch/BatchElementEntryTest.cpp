// A batch file's session entry against hand-written ini text: the keys a
// setting does not use are gone, broken values read as the defaults; the
// speed choices' rates worked out by hand, the entry's target folder; the
// track-scan states a panel choice, a scan's end and a count change lead to.
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchScanState.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSpeed.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Keeps the order of the file's lines, so a comparison with a list also checks the order of the
// keys. Empty lines are dropped and each line trimmed, which leaves line endings and blank lines
// between sections out of the comparison.
QStringList FileLines(const QString &File)
{
    QStringList lines = QString::fromUtf8(klstest::readAll(File)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

} // namespace

TEST(BatchElementEntry, WrittenKeysInOrderAndUnusedKeysDeleted)
{
    klstest::TempFolder folder;
    const QString file = folder.file("session.ktb");
    // The section starts out with a value for each setting that the entry below does not use, plus
    // "Other", a key the entry knows nothing of. Writing has to delete the first group and leave
    // "Other" alone.
    klstest::writeAll(file, "[12345]\nSpeedCorrection=3\nSpeedFrequency=30000\nResampleFrequency=48000\n"
                            "ResampleBits=24\nResampleStereo=0\nFilterTemplate=old\nOther=kept\n");
    TIniFile ini(file);
    TBatchElementEntry e;
    e.FileName = "/music/side a.wav";
    e.NumTracks = 3;
    e.FirstTrack = 5;
    e.ScanMode = 2;
    e.ScanFailMode = 0;
    e.AudioFormat = 1;
    e.Path = "  /out/  ";
    BatchElement::WriteEntry(ini, 12345, e);
    // "Other" comes first because it was already in the section; the entry's own keys follow in
    // the order they are written. The path has lost its outer blanks. The file is read while ini
    // is still open, so the entry must be on disk when WriteEntry returns.
    EXPECT_EQ(FileLines(file), (QStringList{"[12345]", "Other=kept", "FileName=/music/side a.wav", "NumTracks=3",
                                            "FirstTrack=5", "TrackScanMode=2", "TrackScanFailMode=0",
                                            "AudioFormat=1", "Path=/out/"}));

    // The same section is written again, now with the optional settings in use, so keys deleted by
    // the first write have to come back.
    e.SpeedCorrection = 1;
    e.SpeedFrequency = 32000;
    e.Resample = true;
    e.ResampleFrequency = 22050;
    e.ResampleBits = 32;
    e.ResampleStereo = false;
    e.FilterTemplate = "my vinyl";
    BatchElement::WriteEntry(ini, 12345, e);
    const QStringList lines = FileLines(file);
    for (const char *line : {"SpeedCorrection=1", "SpeedFrequency=32000", "ResampleFrequency=22050",
                             "ResampleBits=32", "ResampleStereo=0", "FilterTemplate=my vinyl"})
        EXPECT_TRUE(lines.contains(line)) << line;

    // A fixed speed choice keeps no user rate.
    e.SpeedCorrection = 4;
    // The entry still carries 32000 as its user rate, and the section still has that key from the
    // write before. Choice 4 must delete the stored key, not just skip writing it.
    BatchElement::WriteEntry(ini, 12345, e);
    EXPECT_TRUE(FileLines(file).contains("SpeedCorrection=4"));
    EXPECT_FALSE(ini.ValueExists("12345", "SpeedFrequency"));
}

// Entries the earlier build wrote (one with every setting, one with the
// keys it leaves out): read and written again into a new file, each comes
// back byte for byte.
TEST(BatchElementEntry, StoredEntriesComeBackByteForByte)
{
    klstest::TempFolder folder;
    const QByteArray stored[] = {
        "[4711]\nFileName=/music/side a.wav\nNumTracks=12\nFirstTrack=3\nTrackScanMode=2\nTrackScanFailMode=0\n"
        "SpeedCorrection=1\nSpeedFrequency=33075\nResampleFrequency=48000\nResampleBits=24\nResampleStereo=0\n"
        "AudioFormat=2\nPath=/out/vinyl/\nFilterTemplate=my vinyl\n",
        "[4711]\nFileName=/music/tape.wav\nNumTracks=0\nFirstTrack=1\nTrackScanMode=0\nTrackScanFailMode=1\n"
        "AudioFormat=0\nPath=/out/\nFilterTemplate=(none)\n",
    };
    for (const QByteArray &text : stored) {
        const QString in = folder.file("in.ktb");
        const QString out = folder.file("out.ktb");
        // Both rounds share out.ktb. Without the removal the second entry would go into the
        // section left by the first, and no longer into a new file.
        QFile::remove(out);
        klstest::writeAll(in, text);
        TIniFile read(in);
        // The default folder differs from both stored paths, so a path lost in reading would show
        // up in the comparison.
        const TBatchElementEntry e = BatchElement::ReadEntry(read, 4711, "/default/");
        TIniFile written(out);
        BatchElement::WriteEntry(written, 4711, e);
        // The object is still alive when the file is read back, so its content is brought to disk
        // first.
        written.UpdateFile();
        EXPECT_EQ(klstest::readAll(out).toStdString(), text.toStdString());
    }
}

TEST(BatchElementEntry, ReadingGivesDefaultsForMissingAndBrokenKeys)
{
    klstest::TempFolder folder;
    const QString file = folder.file("session.ktb");
    // Section 7 has tracks but mode 0 and lacks some keys, 8 mixes broken and valid values, 9
    // holds numbers outside their ranges, and 11 a huge count. Section 10 is left out on purpose
    // and read last.
    klstest::writeAll(file, "[7]\nFileName=/a.wav\nNumTracks=3\nTrackScanMode=0\n"
                            "SpeedCorrection=8\nResampleFrequency=12345\nResampleBits=24\nAudioFormat=x\n"
                            "FilterTemplate=\n"
                            "[8]\nNumTracks=abc\nFirstTrack=0\nTrackScanMode=9\nTrackScanFailMode=0\n"
                            "SpeedCorrection=1\nSpeedFrequency=33075\nResampleFrequency=96000\nResampleBits=20\n"
                            "ResampleStereo=0\nPath= /x/ \nFilterTemplate=My Vinyl\n"
                            "[9]\nNumTracks=-4\nFirstTrack=120\nSpeedCorrection=-1\n"
                            "[11]\nNumTracks=2000000000\nTrackScanMode=8\n");
    TIniFile ini(file);
    const TBatchElementEntry a = BatchElement::ReadEntry(ini, 7, "/save/");
    EXPECT_EQ(a.FileName, "/a.wav");
    EXPECT_EQ(a.NumTracks, 3);
    EXPECT_EQ(a.ScanMode, 1); // tracks without a mode: scan, count unknown
    EXPECT_EQ(a.ScanFailMode, 1);
    EXPECT_EQ(a.SpeedCorrection, 0); // beyond the choices
    EXPECT_FALSE(a.Resample);        // no offered rate
    // "x" is not a number and gives format 0.
    EXPECT_EQ(a.AudioFormat, 0);
    EXPECT_EQ(a.Path, "/save/");
    // An empty template name counts like a missing one.
    EXPECT_EQ(a.FilterTemplate, "(default)");

    const TBatchElementEntry b = BatchElement::ReadEntry(ini, 8, "/save/");
    EXPECT_TRUE(b.FileName.isEmpty());
    // Text that is no number gives the default of one track, as a missing key does. A readable
    // number is limited instead: -4 in section 9 becomes 0.
    EXPECT_EQ(b.NumTracks, 1);
    EXPECT_EQ(b.FirstTrack, 1);
    EXPECT_EQ(b.ScanMode, 9);
    EXPECT_EQ(b.ScanFailMode, 0);
    EXPECT_EQ(b.SpeedCorrection, 1);
    EXPECT_EQ(b.SpeedFrequency, 33075);
    EXPECT_TRUE(b.Resample);
    EXPECT_EQ(b.ResampleFrequency, 96000);
    // A bit depth that is not offered falls back alone and resampling stays on, whereas the rate
    // 12345 in section 7 switches resampling off although its 24 bits are valid.
    EXPECT_EQ(b.ResampleBits, 16); // 20 is not offered
    EXPECT_FALSE(b.ResampleStereo);
    EXPECT_EQ(b.Path, "/x/");
    // Reading keeps the case of a template's name; only TemplateValue turns it into lower case.
    EXPECT_EQ(b.FilterTemplate, "My Vinyl");

    const TBatchElementEntry c = BatchElement::ReadEntry(ini, 9, "");
    EXPECT_EQ(c.NumTracks, 0);
    // The default mode depends on the count: without a stored mode, no tracks give 0, while one
    // track, as in the missing section 10, gives 1.
    EXPECT_EQ(c.ScanMode, 0);
    // First numbers are held in 1 to 99: 120 comes down to 99, and the 0 in section 8 goes up to
    // 1.
    EXPECT_EQ(c.FirstTrack, 99);
    EXPECT_EQ(c.SpeedCorrection, 0);

    // A count no recording is cut into (a damaged or made-up file) would
    // have the page build a track for each: it reads as the most a session
    // holds.
    EXPECT_EQ(BatchElement::ReadEntry(ini, 11, "").NumTracks, 9999);

    // A section that is not there: every default.
    const TBatchElementEntry d = BatchElement::ReadEntry(ini, 10, "/s/");
    EXPECT_EQ(d.NumTracks, 1);
    EXPECT_EQ(d.ScanMode, 1);
    EXPECT_EQ(d.Path, "/s/");
}

TEST(BatchElementEntry, SpeedRatioIsLimitedToItsBounds)
{
    using namespace BatchElement;
    // Choices run from 0 to 7, which makes the 8 read from section 7 above the first value beyond
    // them.
    ASSERT_EQ(SpeedChoiceCount(), 8);
    EXPECT_DOUBLE_EQ(SpeedRatio(44100, 1), 100.0);
    // A target rate of 0 gives the lower bound and no division by zero. The line before would be
    // 44100 and is cut to 100; the line after would be 0.005 and is raised to 0.01.
    EXPECT_DOUBLE_EQ(SpeedRatio(44100, 0), 0.01);
    EXPECT_DOUBLE_EQ(SpeedRatio(100, 20000), 0.01);
    // 33 1/3 -> 45 on 44.1 kHz plays at 32667 Hz.
    EXPECT_NEAR(SpeedRatio(44100, 32667), 1.35, 0.001);
}

TEST(BatchElementEntry, SpeedChoicesGiveTheRatesWorkedOutByHand)
{
    using namespace BatchSpeed;
    // The fixed choices start at 2, after the file's own rate (0) and the user's rate (1), so
    // choice n has the text c[n - 2].
    const QStringList &c = BatchElement::FixedSpeedChoices();
    EXPECT_EQ(SpeedTargetRate(0, "", 30000, 44100), 44100);
    EXPECT_EQ(SpeedTargetRate(1, "", 30000, 44100), 30000);
    // 100/3 / 45 x 44100 = 32666.67
    EXPECT_EQ(SpeedTargetRate(2, c[0], 0, 44100), 32667);
    // 78 / (100/3) x 48000 = 112320
    EXPECT_EQ(SpeedTargetRate(6, c[4], 0, 48000), 112320);
    EXPECT_EQ(SpeedTargetRate(7, c[5], 0, 44100), 76440);
    // 33.33 is taken as 33 1/3: 100/3 / 78 x 44100 = 18846.15. Calculated with 33.33 itself it
    // would be 18844.
    EXPECT_EQ(SpeedTargetRate(3, "33.33 --> 78.00", 0, 44100), 18846);
    // A text without two usable speeds leaves the file's rate as it is: no numbers here, then a
    // single speed, then a target of 0.
    EXPECT_EQ(SpeedTargetRate(2, "fast --> slow", 0, 44100), 44100);
    EXPECT_EQ(SpeedTargetRate(2, "45,00", 0, 44100), 44100);
    EXPECT_EQ(SpeedTargetRate(2, "45 --> 0", 0, 44100), 44100);
    EXPECT_DOUBLE_EQ(SnapThirtyThree(33.299), 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(SnapThirtyThree(33.335), 33.335);
}

// An entry's own speed choice: the user's rate held in the range the page
// offers (none stored: the file's own), a fixed choice's rate by hand.
TEST(BatchElementEntry, AnEntrysSpeedChoiceGivesItsRate)
{
    struct TCase {
        int Choice, UserRate, FileRate, Rate;
    };
    // The user's rate is held between 1000 and 200000, so 500 and 250000 end at the bounds. The 99
    // beside choice 7 is ignored, as a fixed choice takes its rate from its speeds: 78 / 45 x
    // 44100 = 76440.
    const TCase cases[] = {
        {0, 30000, 44100, 44100}, {1, 30000, 44100, 30000}, {1, 0, 48000, 48000},   {1, 500, 44100, 1000},
        {1, 250000, 44100, 200000}, {2, 0, 44100, 32667},   {6, 0, 48000, 112320}, {7, 99, 44100, 76440},
    };
    for (const TCase &c : cases) {
        TBatchElementEntry e;
        e.SpeedCorrection = c.Choice;
        e.SpeedFrequency = c.UserRate;
        EXPECT_EQ(BatchElement::SpeedTargetRate(e, c.FileRate), c.Rate)
            << c.Choice << " " << c.UserRate << " " << c.FileRate;
    }
}

// The entry's folder as the run writes into it: with its "/", and an
// existing one absolute and without detours; an empty one stays empty.
TEST(BatchElementEntry, TargetFolderEndsWithItsSeparator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The expected folder is built from the canonical path, since the temporary folder itself may
    // be reached through a link, which the result would have resolved.
    const QString out = QDir(dir.path()).canonicalPath() + QStringLiteral("/out/");
    EXPECT_EQ(BatchElement::TargetFolder(QString()), QString());
    EXPECT_EQ(BatchElement::TargetFolder(QStringLiteral("   ")), QString());
    // The outer blanks go first, then "out/../out" is reduced to the folder itself.
    EXPECT_EQ(BatchElement::TargetFolder(QStringLiteral(" ") + out + QStringLiteral("../out ")), out);
    EXPECT_EQ(BatchElement::TargetFolder(out.chopped(1)), out);
    // A folder that does not exist is not refused; it only gets its separator.
    EXPECT_EQ(BatchElement::TargetFolder(out + QStringLiteral("nowhere")), out + QStringLiteral("nowhere/"));
}

TEST(BatchElementEntry, TemplateChoicesMapToTheirStoredNames)
{
    // German labels are passed in, so a match has to come from the texts given and not from fixed
    // English ones.
    const auto v = [](const QString &Text) {
        return BatchElement::TemplateValue(Text, "(kein Filter)", "(Standard)", "(Benutzer)", "(neu...)");
    };
    EXPECT_EQ(v("(kein Filter)"), "(none)");
    // Labels match in any case. "(neu...)" on the next line is only a command of the list and is
    // stored as the default.
    EXPECT_EQ(v("(STANDARD)"), "(default)");
    EXPECT_EQ(v("(neu...)"), "(default)");
    EXPECT_EQ(v("(Benutzer)"), "(user)");
    EXPECT_EQ(v("My Vinyl"), "my vinyl");
}

TEST(BatchScanState, EachStepLeadsToTheStateOfItsTable)
{
    struct Case {
        const char *Name;
        TBatchScanState Before;
        bool Complete;
        int Found, ListCount;
        bool BatchScan;
        TBatchScanState::TScanEnd::TAction Action;
        int Count;
        bool Corrected;
        int ModeAfter, FixedAfter;
    };
    using A = TBatchScanState::TScanEnd;
    // Before holds scan mode, fail mode and fixed count. With 3 tracks expected and 5 found in a
    // run, fail mode 1 asks for one track over the whole file and fail mode 0 keeps the 5; both
    // report a correction and drop the fixed count. Outside a run the 5 are kept whatever the fail
    // mode, and the fixed count stays 3.
    const Case cases[] = {
        {"unknown count", {1, 1, 0}, true, 4, 0, true, A::SetCount, 4, false, 9, 0},
        {"fixed count met", {2, 1, 3}, true, 3, 3, true, A::SetCount, 3, false, 9, 0},
        {"fixed count missed, whole file", {2, 1, 3}, true, 5, 3, true, A::WholeFile, 1, true, 9, 0},
        {"fixed count missed, kept", {2, 0, 3}, true, 5, 3, true, A::SetCount, 5, true, 9, 0},
        {"by hand outside a run", {2, 1, 3}, true, 5, 3, false, A::SetCount, 5, true, 9, 3},
        {"nothing found", {1, 1, 0}, true, 0, 0, true, A::SetCount, 0, false, 9, 0},
        {"cancelled", {2, 1, 3}, false, 1, 3, true, A::Keep, 0, false, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TBatchScanState s = c.Before;
        // The call returns what to do with the track list and also moves s to its next state, so
        // both are checked.
        const A end = s.ScanEnded(c.Complete, c.Found, c.ListCount, c.BatchScan);
        EXPECT_EQ(end.Action, c.Action);
        // With Keep the list is left alone and the count has no meaning.
        if (end.Action != A::Keep) {
            EXPECT_EQ(end.Count, c.Count);
        }
        EXPECT_EQ(end.Corrected, c.Corrected);
        EXPECT_EQ(s.ScanMode, c.ModeAfter);
        EXPECT_EQ(s.FixedNumTracks, c.FixedAfter);
    }

    TBatchScanState s;
    // From here one state goes through all the steps, each building on the one before. Only a
    // count other than the 4 held needs a question.
    s.Choose(2, 0, 4);
    EXPECT_EQ(s.FixedNumTracks, 4);
    EXPECT_TRUE(s.CountChangeNeedsQuestion(3));
    EXPECT_FALSE(s.CountChangeNeedsQuestion(4));
    s.CountSet(3);
    EXPECT_EQ(s.FixedNumTracks, 3);
    EXPECT_TRUE(s.HandEditNeedsQuestion());
    // A hand edit moves to mode 8, where further edits no longer ask.
    s.HandEdited();
    EXPECT_EQ(s.ScanMode, 8);
    EXPECT_FALSE(s.HandEditNeedsQuestion());
    // An emptied list resets the whole state: the fail mode returns to 1, although 0 was chosen
    // above.
    s.CountSet(0);
    EXPECT_EQ(s.ScanMode, 0);
    EXPECT_EQ(s.ScanFailMode, 1);
    s.Choose(1, 1, 7);
    EXPECT_EQ(s.FixedNumTracks, 0); // an unknown count holds to none
    EXPECT_FALSE(s.CountChangeNeedsQuestion(2));
}
