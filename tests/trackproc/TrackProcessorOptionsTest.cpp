// The options record against ini files written by hand: the keys as they
// stand in the file, malformed values, the single read per run, the reset
// and the write from a window with and without a selected track.
#include "trackproc/core/KlsTrackProcessorOptions.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a temporary folder of its own and a fresh options record. The helpers open a new
// TIniFile for every call, so settings pass from one step to the next only through the file at
// path and through options, which lives for the whole test and also remembers that the ini was
// read.
class TrackProcessorOptionsTest : public ::testing::Test {
protected:
    klstest::TempFolder folder;
    // Built from folder, so it has to stay declared after it: members are initialised in
    // declaration order.
    QString path = folder.file(QStringLiteral("klarisonic.ini"));
    TTrackProcessorOptions options;

    // A failed ASSERT here leaves only this helper; the calling test goes on with whatever file is
    // there.
    void writeIni(const QByteArray &text) { ASSERT_TRUE(klstest::writeAll(path, text)); }
    void read(bool Reset = false)
    {
        TIniFile ini(path);
        // The empty form argument makes this call a read; with Reset it erases the stored sections
        // instead.
        ReadWriteTrackProcessorOptions(options, ini, {}, Reset);
    }
    // The form callback edits the record in place. Its result tells whether a track is selected:
    // with true the volume and filter fields are stored as the callback left them, with false they
    // are not taken from it.
    void write(const TTrackProcessorOptionsFromForm &form)
    {
        TIniFile ini(path);
        ReadWriteTrackProcessorOptions(options, ini, form, false);
    }
    QString value(const char *section, const char *key)
    {
        TIniFile ini(path);
        // The default cannot be mistaken for a stored value, so a missing key differs from a key
        // stored empty.
        return ini.ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
};

TEST_F(TrackProcessorOptionsTest, AFreshInstallationReadsTheBuiltInDefaults)
{
    // No file exists at path yet, so what follows comes from the built-in values alone.
    read();
    EXPECT_EQ(options.ScanPause, 2000);
    EXPECT_EQ(options.ScanMinTrackLen, 90);
    EXPECT_EQ(options.ScanTriggerDB, -50);
    EXPECT_TRUE(options.ScanTriggerAuto);
    EXPECT_EQ(options.TrackPrefix, QStringLiteral("track"));
    EXPECT_EQ(options.NumFilter, 3);
    EXPECT_EQ(options.Filters[0], QStringLiteral("fiClickPop"));
    EXPECT_EQ(options.Filters[1], QStringLiteral("fiRumpel"));
    EXPECT_EQ(options.Filters[2], QStringLiteral("fiFFTNoise"));
    // The chain has three entries at indexes 0 to 2; the slot behind the last one is empty.
    EXPECT_TRUE(options.Filters[3].isEmpty());
    EXPECT_EQ(options.KCDSpeed, -1);
    EXPECT_TRUE(options.KCDAutoStart);
    EXPECT_FALSE(QFile::exists(path)); // a read writes nothing
}

TEST_F(TrackProcessorOptionsTest, KeysAreReadUnderTheirNamesWithoutRegardToCase)
{
    // The section is in capitals and scanpause in small letters, unlike the names used when
    // writing. Filter keys count from 01 while the arrays count from 0, so Filter01 lands in
    // Filters[0].
    writeIni("[TRACKPROCESSOR]\nscanpause=3500\nScanMinTrackLen=120\nScanTriggerDB=-62\nScanTriggerAuto=0\n"
             "TrackPrefix=Side A\nResampleStereo=0\nKCDSpeed=8\nTrackFileMode=2\nStartVolume=70\n"
             "NumFilter=2\nFilter01=fiHiss\nFilterUserProfile01=strong\nFilterNumTimes01=3\nFilter02=fiRumpel\n"
             "Filter03=fiNotRead\n");
    read();
    EXPECT_EQ(options.ScanPause, 3500);
    EXPECT_EQ(options.ScanMinTrackLen, 120);
    EXPECT_EQ(options.ScanTriggerDB, -62);
    EXPECT_FALSE(options.ScanTriggerAuto);
    EXPECT_EQ(options.TrackPrefix, QStringLiteral("Side A"));
    EXPECT_FALSE(options.ResampleStereo);
    EXPECT_EQ(options.KCDSpeed, 8);
    EXPECT_EQ(options.TrackFileMode, TTrackFileMode::Overwrite);
    EXPECT_EQ(options.StartVolume, 70);
    EXPECT_EQ(options.NumFilter, 2);
    EXPECT_EQ(options.Filters[0], QStringLiteral("fiHiss"));
    EXPECT_EQ(options.FilterUserProfiles[0], QStringLiteral("strong"));
    EXPECT_EQ(options.FilterNumTimes[0], 3);
    EXPECT_EQ(options.Filters[1], QStringLiteral("fiRumpel"));
    // The file gives no FilterNumTimes02, and a missing repeat count reads as 1.
    EXPECT_EQ(options.FilterNumTimes[1], 1);
    // Entries past NumFilter are not read: the built-in third name stays.
    EXPECT_EQ(options.Filters[2], QStringLiteral("fiFFTNoise"));
}

// A field as its stored number, modes included.
template <auto Field>
int stored(const TTrackProcessorOptions &Options)
{
    // The cast lets int fields and enum fields share one function signature, which is what allows
    // them in the same table of cases.
    return int(Options.*Field);
}

TEST_F(TrackProcessorOptionsTest, MalformedValuesFallBackOrAreHeldInRange)
{
    struct Case {
        const char *Line;
        int (*Field)(const TTrackProcessorOptions &);
        int Expected;
    };
    // Text that is no number gives the default: "two seconds" becomes 2000. Numbers outside a
    // range go to its nearer end: -500 becomes 0, a trigger of -400 becomes -140 and one of 12
    // becomes 0, 250 filters become 99. A frequency of 0 is replaced by 44100 instead, and
    // hexadecimal 0x02 is accepted as 2.
    const Case cases[] = {
        {"ScanPause=two seconds", stored<&TTrackProcessorOptions::ScanPause>, 2000},
        {"ScanPause=-500", stored<&TTrackProcessorOptions::ScanPause>, 0},
        {"ScanMinTrackLen=", stored<&TTrackProcessorOptions::ScanMinTrackLen>, 90},
        {"ScanTriggerDB=-400", stored<&TTrackProcessorOptions::ScanTriggerDB>, -140},
        {"ScanTriggerDB=12", stored<&TTrackProcessorOptions::ScanTriggerDB>, 0},
        {"ResampleFrequency=fast", stored<&TTrackProcessorOptions::ResampleFrequency>, 44100},
        {"ResampleFrequency=0", stored<&TTrackProcessorOptions::ResampleFrequency>, 44100},
        {"ResampleBits=3", stored<&TTrackProcessorOptions::ResampleBits>, 16},
        {"TrackFileMode=7", stored<&TTrackProcessorOptions::TrackFileMode>, 3},
        {"KCDSpeed=-9", stored<&TTrackProcessorOptions::KCDSpeed>, -1},
        {"KCDDriveIndex=-2", stored<&TTrackProcessorOptions::KCDDriveIndex>, 0},
        {"FileFormat=-1", stored<&TTrackProcessorOptions::FileFormat>, 0},
        {"NumFilter=250", stored<&TTrackProcessorOptions::NumFilter>, 99},
        {"NumFilter=-3", stored<&TTrackProcessorOptions::NumFilter>, 0},
        {"NumFilter=0x02", stored<&TTrackProcessorOptions::NumFilter>, 2},
    };
    for (const Case &c : cases) {
        // Two bad repeat counts, a zero and a word, ride along with every case and must both come
        // out as 1.
        writeIni(QByteArray("[Trackprocessor]\n") + c.Line + "\nFilterNumTimes01=0\nFilterNumTimes02=abc\n");
        // A fresh record is needed for each case: one that has been read already would ignore the
        // new file and keep the values of the case before.
        options = TTrackProcessorOptions();
        read();
        EXPECT_EQ(c.Field(options), c.Expected) << c.Line;
        // Without a NumFilter line the default of 3 applies, so only the case with -3, held at 0,
        // skips these checks.
        if (options.NumFilter >= 2) {
            EXPECT_EQ(options.FilterNumTimes[0], 1) << c.Line;
            EXPECT_EQ(options.FilterNumTimes[1], 1) << c.Line;
        }
    }
}

// The section the earlier build wrote, key by key: read and written again
// into a new file, it comes back byte for byte.
TEST_F(TrackProcessorOptionsTest, TheStoredSectionComesBackByteForByte)
{
    // The comparison is by bytes, so the order of the keys counts as well as their values, and the
    // empty FilterUserProfile02 has to be written too. A key that was not read would come back as
    // its default, for example ScanPause as 2000 instead of 2500.
    const QByteArray stored =
        "[Trackprocessor]\nFileFormat=2\nResampleFrequency=48000\nResampleBits=24\nResampleStereo=0\nResample=1\n"
        "TrackStartNr=3\nTrackPrefix=Side A\nSongInfoSyncID3v1v2=1\nSongInfoTrackEnum=0\nUseOutputFormat=1\n"
        "UseSameSettingsForAllTracks=0\nTrackFileMode=2\nLogFile=1\nShutdown=0\nKCDDriveIndex=1\nKCDBurn=1\n"
        "KCDSimulation=1\nKCDDiskAtOnce=1\nKCDNoPause=0\nKCDAutoStart=0\nKCDSpeed=16\nScanPause=2500\n"
        "ScanMinTrackLen=60\nScanTriggerDB=-45\nScanTriggerAuto=0\nUseFilters=0\nStartVolume=75\nFinalVolume=98\n"
        "StartScale=1\nFinalScale=1\nMeanScale=1\nMaintainStereoRatio=0\nHumanScale=1\nNumFilter=2\n"
        "Filter01=fiHiss\nFilterUserProfile01=strong\nFilterNumTimes01=3\nFilter02=fiGap\nFilterUserProfile02=\n"
        "FilterNumTimes02=1\n";
    writeIni(stored);
    read();
    EXPECT_EQ(options.TrackFileMode, TTrackFileMode::Overwrite);
    EXPECT_EQ(options.FileFormat, TTrackFormat::Mp3Outside);
    // Writing to a new file shows that the text comes from the record; in the old file an unread
    // key could simply have been left standing.
    path = folder.file(QStringLiteral("again.ini"));
    // True matters here: with false the built-in chain of three filters would replace the stored
    // chain of two.
    write([](TTrackProcessorOptions &) { return true; });
    EXPECT_EQ(klstest::readAll(path).toStdString(), stored.toStdString());
}

TEST_F(TrackProcessorOptionsTest, TheIniIsReadOnlyOncePerRunUnlessReset)
{
    writeIni("[Trackprocessor]\nScanPause=3000\n");
    read();
    EXPECT_EQ(options.ScanPause, 3000);
    writeIni("[Trackprocessor]\nScanPause=4000\n");
    // The same record is read a second time, so the changed file is not looked at and 3000 stays.
    read();
    EXPECT_EQ(options.ScanPause, 3000);
}

TEST_F(TrackProcessorOptionsTest, AResetErasesBothSectionsButKeepsTheMinimumLength)
{
    writeIni("[Trackprocessor]\nScanPause=3000\nNumFilter=1\nFilter01=fiHiss\n"
             "[Trackprocessor.Warning]\nSongInfo=1\n[Other]\nKeep=1\n");
    read();
    // The file has no such key and the default is 90, so a 120 after the reset can only have been
    // carried over in the record.
    options.ScanMinTrackLen = 120; // chosen earlier in the run
    read(true);
    EXPECT_EQ(value("Trackprocessor", "ScanPause"), QStringLiteral("<none>"));
    EXPECT_EQ(value("Trackprocessor.Warning", "SongInfo"), QStringLiteral("<none>"));
    EXPECT_EQ(value("Other", "Keep"), QStringLiteral("1"));
    EXPECT_EQ(options.ScanPause, 2000);
    EXPECT_EQ(options.ScanMinTrackLen, 120);
    EXPECT_EQ(options.NumFilter, 3);
    EXPECT_EQ(options.Filters[0], QStringLiteral("fiClickPop"));
}

TEST_F(TrackProcessorOptionsTest, ASaveForgetsTheSilencedWarnings)
{
    writeIni("[Trackprocessor]\nScanPause=3000\n[Trackprocessor.Warning]\nSongInfo=0\nVolumeScale=0\n[Other]\nKeep=1\n");
    read();
    // The callback changes nothing, yet the save still drops the warning section; ScanPause keeps
    // the 3000 read before.
    write([](TTrackProcessorOptions &) { return true; });
    EXPECT_EQ(value("Trackprocessor.Warning", "SongInfo"), QStringLiteral("<none>"));
    EXPECT_EQ(value("Trackprocessor.Warning", "VolumeScale"), QStringLiteral("<none>"));
    EXPECT_EQ(value("Trackprocessor", "ScanPause"), QStringLiteral("3000"));
    EXPECT_EQ(value("Other", "Keep"), QStringLiteral("1"));
}

TEST_F(TrackProcessorOptionsTest, AWriteStoresEveryKeyInTheFile)
{
    read();
    // The record holds the three default filters at this point. Shrinking the chain to one entry
    // must keep the second out of the file, which the Filter02 check below relies on.
    write([](TTrackProcessorOptions &o) {
        o.ScanPause = 1500;
        o.ScanTriggerAuto = false;
        o.TrackPrefix = QStringLiteral("song");
        o.StartVolume = 60;
        o.NumFilter = 1;
        o.Filters[0] = QStringLiteral("fiHiss");
        o.FilterUserProfiles[0] = QStringLiteral("soft");
        o.FilterNumTimes[0] = 2;
        return true;
    });
    const QByteArray text = klstest::readAll(path);
    // The last three lines were not touched by the callback: a save stores the defaults along with
    // the changes.
    for (const char *line : {"ScanPause=1500", "ScanTriggerAuto=0", "TrackPrefix=song", "StartVolume=60",
                             "NumFilter=1", "Filter01=fiHiss", "FilterUserProfile01=soft", "FilterNumTimes01=2",
                             "ResampleFrequency=44100", "KCDSpeed=-1", "UseSameSettingsForAllTracks=1"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
    EXPECT_FALSE(text.contains("Filter02="));
    // Keys without an ini key stay out of the file.
    EXPECT_FALSE(text.contains("SpeedCorrection"));
    // The callback worked on the record itself, so the run goes on with the new values without
    // another read.
    EXPECT_EQ(options.ScanPause, 1500);
}

TEST_F(TrackProcessorOptionsTest, AWriteWithoutASelectedTrackStoresTheBuiltInChain)
{
    read();
    // Three volumes or chains compete here: 75 and fiHiss in the record, 10 from the callback, and
    // the built-in chain. With no track selected the record's 75 is stored, but its one-filter
    // chain gives way to the built-in three.
    options.StartVolume = 75;
    options.NumFilter = 1;
    options.Filters[0] = QStringLiteral("fiHiss");
    write([](TTrackProcessorOptions &o) {
        // The scan settings belong to no track, so this change is stored although the callback
        // returns false.
        o.ScanPause = 2500;
        o.StartVolume = 10; // a window without a track gives no per-track fields
        return false;
    });
    EXPECT_EQ(value("Trackprocessor", "NumFilter"), QStringLiteral("3"));
    EXPECT_EQ(value("Trackprocessor", "Filter01"), QStringLiteral("fiClickPop"));
    EXPECT_EQ(value("Trackprocessor", "Filter03"), QStringLiteral("fiFFTNoise"));
    EXPECT_EQ(value("Trackprocessor", "StartVolume"), QStringLiteral("75"));
    EXPECT_EQ(value("Trackprocessor", "ScanPause"), QStringLiteral("2500"));
}

} // namespace
