// Seeds of the harnesses of the files the programs hand each other and
// keep: track-processor and batch sessions, CD lists, the local CD
// database, the lookup tool's result, the streamer's stations, and the
// burners' command lines and answers. Each is written by our own writer
// (so that it follows the format as the programs write it today) and by
// hand with what edited or damaged files hold; a harness that also takes
// texts (an input starting with a NUL byte) gets texts too.

#include "FuzzSeeds.h"

#include "cdengine/core/CDBurnListFile.h"
#include "cdengine/core/CdBurnCmdLine.h"
#include "freedblookup/core/KlsProspFreedbHttp.h"
#include "freedblookup/core/KlsProspFreedbResult.h"
#include "platform/core/IniFile.h"
#include "platform/core/MemIniFile.h"
#include "streamer/core/KlarisonicStreamerTools.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSession.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/core/KlsCDBurnList.h"
#include "trackproc/core/KlsCDDBFile.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QFile>

namespace klsfuzz {

namespace {

// Texts joined by NUL bytes behind a first NUL: the harnesses' text input.
QByteArray texts(const QStringList &Parts)
{
    QByteArray out(1, '\0');
    for (qsizetype i = 0; i < Parts.size(); ++i) {
        // The NUL goes before every part but the first: "a" and "b" become 00 61 00 62. An empty
        // part leaves two NULs side by side, or one at the end.
        if (i)
            out += '\0';
        out += Parts[i].toUtf8();
    }
    return out;
}

// Copies a file the writer made into the seed folder.
void take(const SeedFolder &Out, const QString &Name, const QString &File)
{
    // A file that cannot be opened adds no seed, and it is removed in either case. Removing it
    // while f is still open works on POSIX systems.
    QFile f(File);
    if (f.open(QIODevice::ReadOnly))
        Out.add(Name, f.readAll());
    QFile::remove(File);
}

// Grows one session in three stages and saves it after each, so later seeds carry what the earlier
// stages set. The start is a session from the source tree; if that does not load, this harness
// gets no seeds from here.
void ktpSeeds(const SeedFolder &Out)
{
    const TTrackProcessorOptions options;
    TTrackProcessorSession session;
    QString error;
    if (!LoadTrackProcessorSession(QString::fromUtf8(SourceDir) + QStringLiteral("/fuzz/seeds/ktp/session.ktp"),
                                   options, QString(), session, error, nullptr, false))
        return;
    const QString file = freshFile(".ktp");
    if (SaveTrackProcessorSession(file, session, error))
        take(Out, QStringLiteral("written.ktp"), file);
    // More tracks, longer chains, tags that need their codes, pre-processing.
    session.Tracks.resize(5);
    for (size_t i = 0; i < session.Tracks.size(); ++i) {
        TTrackProcessorTrack &t = session.Tracks[i];
        // Each track starts a minute after the one before and lasts 59 seconds at 44100 Hz,
        // leaving a second between them: track 1 runs from 2646000 to 5247900, and track 2 starts
        // at 5292000.
        t.Start = int32_t(i) * 44100 * 60;
        t.Stop = t.Start + 44100 * 59;
        t.FileNameOut = QStringLiteral("%N %A - %T");
        // The entry without a name stands between two named ones, so the written chain has a hole
        // in the middle, not at its end.
        t.Filters = {{QStringLiteral("fiClickPop"), QStringLiteral("strong"), 2},
                     {QString(), QString(), 1},
                     {QStringLiteral("fiNoise"), QString(), 3}};
        t.ID3v1->SetTitle(QStringLiteral("Title %1 = <A>").arg(i));
        // Blanks at both ends, a line break and characters beyond ASCII would not survive as a
        // plain ini value. The comment below holds a line shaped like a section header, which must
        // not come back as a section.
        t.ID3v2->SetTitle(QStringLiteral(" Line\none \u00FCber\u20AC "));
        t.ID3v2->SetArtist(QStringLiteral("Best%Tof"));
        t.ID3v2->SetComment(QStringLiteral("[Track0001]\nStart=0"));
    }
    session.SampleFiles << QStringLiteral("/music/side b.wav");
    session.TrackPrefix = QStringLiteral("side");
    const QString more = freshFile(".ktp");
    if (SaveTrackProcessorSession(more, session, error))
        take(Out, QStringLiteral("tracks.ktp"), more);
    // The tracks keep their positions, chains and tags from the stage before; only the mode and
    // the file names are new.
    session.FilesMode = true;
    for (size_t i = 0; i < session.Tracks.size(); ++i)
        session.Tracks[i].FileName = QStringLiteral("/music/%1 Song.wav").arg(i + 1);
    const QString files = freshFile(".ktp");
    if (SaveTrackProcessorSession(files, session, error))
        take(Out, QStringLiteral("files.ktp"), files);
}

// Builds a batch session in memory with the same calls the program uses, key group by key group,
// and saves it to a file at the end. The second seed is typed by hand and holds values the writer
// would have no reason to produce.
void ktbSeeds(const SeedFolder &Out)
{
    TMemIniFile memory(QStringLiteral("session"));
    // Ids are unlike the positions 1 and 2, so a reader that mixes the two up finds no element.
    const int ids[] = {12345, 70001};
    BatchSession::WriteCount(memory, 2);
    for (int p = 0; p < 2; ++p) {
        TBatchElementEntry e;
        e.FileName = QStringLiteral("/records/side %1.wav").arg(p + 1);
        e.NumTracks = 3;
        // Track numbers run on over the elements: 1 to 3 for the first, 4 to 6 for the second.
        e.FirstTrack = p == 0 ? 1 : 4;
        e.ScanMode = p == 0 ? 9 : 2;
        e.SpeedCorrection = p;
        e.SpeedFrequency = 47000;
        e.Resample = p == 1;
        e.ResampleFrequency = 48000;
        e.ResampleBits = 24;
        e.Path = QStringLiteral("/music/out/");
        e.FilterTemplate = p == 0 ? BatchTemplates::User : QStringLiteral("my chain");
        BatchElement::WriteEntry(memory, ids[p], e);
        // The first element carries its own chain, stored in a section named after its id,
        // 12345.FilterTemplate. The second only names "my chain", which is stored after the loop.
        if (p == 0) {
            TTrackProcessorBatchTemplate chain;
            chain.Add(QStringLiteral("fiClickPop"), QStringLiteral("strong"));
            chain.Add(QStringLiteral("fiNoise"), QString());
            chain.SaveToIni(memory, QString::number(ids[p]) + QStringLiteral(".FilterTemplate"));
        }
        for (int i = 0; i < e.NumTracks; ++i) {
            TTrackProcessorBatchSongInfo info;
            info.SetElementNumber(ids[p]);
            info.SetTrackNumber(e.FirstTrack + i);
            // Ranges touch without overlapping: 0 to 99999, then 100000 to 199999, then 200000 to
            // 299999.
            info.TrackData().Start = i * 100000;
            info.TrackData().Stop = i * 100000 + 99999;
            info.SetTitle(QStringLiteral("Song %1").arg(i + 1));
            // The middle song's artist climbs out of a folder if it is put into a path unchanged,
            // and the third song's own pattern contains a folder separator.
            info.SetArtist(i == 1 ? QStringLiteral("../..") : QStringLiteral("Band"));
            info.SetAlbum(QStringLiteral("LP"));
            info.SetGenre(QStringLiteral("Rock"));
            if (i == 2)
                info.SetFileNamePattern(QStringLiteral("%C/%T"));
            info.SaveToIni(memory);
        }
        BatchSession::WriteEntry(memory, p + 1, ids[p]);
    }
    BatchSession::WriteTick(memory, 2);
    TTrackProcessorBatchTemplate named;
    named.Add(QStringLiteral("fiHum"), QStringLiteral("50 Hz"));
    BatchTemplates::Store(memory, QStringLiteral("my chain"), named);
    const QString file = freshFile(".ktb");
    if (BatchSession::SaveIniAs(memory, file, nullptr))
        take(Out, QStringLiteral("written.ktb"), file);
    // The list names element 5 twice and also has 0 and -7 as ids. Element 5 claims two billion
    // tracks, track 99 stops before it starts, and track 150 has ".." as file name and an absolute
    // path as title. NumFilter promises three filters where only the second is there, and one
    // template section ends in 12a, which is no number.
    Out.add(QStringLiteral("odd.ktb"),
            "[Batch]\r\nCount=4\r\n1=5\r\n2=0\r\n3=-7\r\n4=5\r\n[Select]\r\n1=1\r\n4=yes\r\n[5]\r\nFileName= a.wav \r\n"
            "NumTracks=2000000000\r\nFirstTrack=150\r\nTrackScanMode=3\r\nSpeedCorrection=99\r\nResampleFrequency=44101\r\n"
            "FilterTemplate=(USER)\r\n[5.FilterTemplate]\r\nNumFilter=3\r\nFilter02=fiGap\r\n[5.99]\r\nStart=10\r\nStop=5\r\n"
            "[5.150]\r\nStart=0\r\nStop=9\r\nFileName=..\r\nTitle=/etc/passwd\r\n"
            "[Trackprocessor.BatchWizard.FilterTemplate.0003]\r\nName=odd\r\nNumFilter=1\r\nFilter01=fiClickPop\r\n"
            "[Trackprocessor.BatchWizard.FilterTemplate.12a]\r\nName=not a number\r\n");
    Out.add(QStringLiteral("texts"), texts({QStringLiteral("/records/a.wav"), QStringLiteral(" /music/out/ "),
                                            QStringLiteral("(user)"), QStringLiteral("fiClickPop"),
                                            QStringLiteral("strong\n[Batch]\nCount=9"), QStringLiteral("%N %A - %T"),
                                            QStringLiteral("Title=x"), QStringLiteral("..")}));
}

// Two classes write this format, so each gives a seed made from the same three tracks. The
// hand-written one has what neither list holds: gaps, repeats and bad numbers.
void kcdSeeds(const SeedFolder &Out)
{
    TCDBurnList list;
    list.Title = QStringLiteral("Live");
    list.Artist = QStringLiteral("Band");
    for (int i = 0; i < 3; ++i)
        list.Tracks.append({i + 1, QStringLiteral("/music/%1 Song.wav").arg(i + 1), QStringLiteral("Song %1").arg(i + 1),
                            QStringLiteral("Band"), i * 1000});
    const QString burner = freshFile(".kcd");
    if (WriteCDBurnList(burner, list, true))
        take(Out, QStringLiteral("burner.kcd"), burner);
    TKlsCDBurnList main;
    // Only file, title and artist are handed over; the numbers and the last value of each entry
    // stay behind.
    for (const TCDBurnListEntry &t : list.Tracks)
        main.AddTrack(t.File, t.Title, t.Artist);
    const QString mainFile = freshFile(".kcd");
    main.WriteList(mainFile, 0);
    take(Out, QStringLiteral("main.kcd"), mainFile);
    // Sections stand out of order and in mixed case, Track05 appears twice, and Track100 has three
    // digits. One pause is a word and one is negative; Track12 has an empty file and Track07 no
    // keys at all.
    Out.add(QStringLiteral("gaps.kcd"),
            "[CD]\r\nTitle=Gaps\r\n[Track05]\r\nFile=/m/b.wav\r\nPause=abc\r\n[track01]\r\nFile=/m/a.wav\r\nPause=-5\r\n"
            "[Track12]\r\nFile=\r\n[Track100]\r\nFile=/m/never.wav\r\n[Track05]\r\nFile=/m/hidden.wav\r\n[Track07]\r\n");
    // The second last text keeps blanks at both ends, and the empty last one makes the input end
    // in a NUL.
    Out.add(QStringLiteral("texts"),
            texts({QStringLiteral("CD\nTitle"), QStringLiteral("[Track02]"), QStringLiteral("/m/a.wav"),
                   QStringLiteral("Title\r\n[Track99]\r\nFile=/etc/passwd"), QStringLiteral("Artist=x"),
                   QStringLiteral("/m/b b.wav"), QStringLiteral(" spaced "), QString()}));
}

void cddbSeeds(const SeedFolder &Out)
{
    const QString file = freshFile(".ini");
    // The settings are there before the discs, so the entries are added to a file in use rather
    // than to an empty one.
    writeFile(file, "[Config]\r\nDrive=0\r\nFormatDefault=1\r\nFormat=%N %A %T\r\nURL=http://freedb.invalid/cddb.cgi\r\n");
    {
        // The block ends the life of ini before take reads and removes the file.
        TIniFile ini(file);
        TCDDBEntry a;
        a.DTitle = QStringLiteral("Band / Album");
        a.Extd = QStringLiteral("YEAR: 1977 ID3G: 17");
        a.Genre = QStringLiteral("rock");
        a.TTitle[0] = QStringLiteral("One");
        a.TTitle[1] = QStringLiteral("Two = <2>");
        // Titles 2 and 3 stay unset, so the entry has a hole before its fifth title, and that one
        // contains a line break.
        a.TTitle[4] = QStringLiteral("Five\nlines");
        WriteCDDBEntry(ini, CDDBSectionName(0x10018E02), a);
        TCDDBEntry b;
        b.DTitle = QStringLiteral("..");
        b.TTitle[0] = QStringLiteral("/etc/passwd");
        b.TTitle[1] = QStringLiteral("Ende\u00A0\uFEFF");
        // An id with leading zeros, unlike the first, shows whether the section name keeps its
        // full width. The title above ends in a no-break space and a byte order mark, which
        // trimming may treat differently from blanks.
        WriteCDDBEntry(ini, CDDBSectionName(0x0000BEEF), b);
    }
    take(Out, QStringLiteral("cddb.ini"), file);
    // Starts with a UTF-8 byte order mark. One disc section comes twice, differing only in case
    // and the first time empty; others have three or nine digits. Escapes appear with upper and
    // lower case digits, and titles 99 and 100 lie on both sides of the two-digit limit.
    Out.add(QStringLiteral("odd.ini"),
            "\xEF\xBB\xBF[config]\nDrive=9\n[cfg1]\nDTITLE=not a disc\n[0A0B0C0D]\n[0a0b0c0d]\nDTITLE=second block\n"
            "[123456789]\nDTITLE=nine digits\n[ABC]\nDTITLE=  Short <3C>id<3e> \nTTITLE99=last\nTTITLE100=beyond\n"
            "TTITLE0=<FEFF>\nEXTD=ID3G 300\n");
    Out.add(QStringLiteral("texts"), texts({QStringLiteral("Artist / Album"), QStringLiteral("YEAR: 2001\nID3G: 7"),
                                            QStringLiteral("misc"), QStringLiteral("One"), QStringLiteral("[Config]"),
                                            QStringLiteral("TTITLE5=x"), QStringLiteral(" \uFEFF")}));
}

void lookupSeeds(const SeedFolder &Out)
{
    TFreeDBDiscRecord record;
    record.Album = QStringLiteral("Band / Album");
    record.Genre = QStringLiteral("rock");
    record.Year = QStringLiteral("1977");
    record.TrackCount = 3;
    // Lengths come out as 3:00, 4:01 and 5:02. The loop must fill as many tracks as TrackCount
    // says.
    for (int i = 0; i < 3; ++i)
        record.Tracks[i] = {QStringLiteral("Song %1").arg(i + 1), QStringLiteral("%1:0%2").arg(i + 3).arg(i)};
    const QString file = freshFile(".out");
    if (WriteFreeDBResult(file, record))
        take(Out, QStringLiteral("result.out"), file);
    // Tracks are sparse and jump from 3 to 99 and 100, lengths include a negative one and a huge
    // one, and the info section returns at the end in capitals with another id3g.
    Out.add(QStringLiteral("odd.out"),
            "[info]\nalbum=..\nlabel=Label\nid3g=254\n[Window]\nLeft=3\n[track]\n01=/etc/passwd\n03=Third\n99=last\n"
            "100=beyond\n[track.length]\n01=3:45\n03=-1:00\n99=99999:59\n[INFO]\nid3g=300\n");
    Out.add(QStringLiteral("texts"), texts({QStringLiteral("Band / Album\n[track]\n50=x"), QStringLiteral("rock"),
                                            QStringLiteral("1977"), QStringLiteral("One"), QStringLiteral("3:45"),
                                            QStringLiteral(".."), QStringLiteral("12:07")}));
}

void stationSeeds(const SeedFolder &Out)
{
    const QString file = freshFile(".ini");
    // Window and option sections come first, so the station writer has to work beside sections
    // that are not stations.
    writeFile(file, "[Window]\r\nLeft=10\r\nTop=20\r\n[Options]\r\nVolume=80\r\n");
    {
        TIniFile ini(file);
        // One station is complete, one has no name but a third field, and one has a name only, so
        // every field is empty at least once.
        SaveStationList(ini, {{QStringLiteral("Radio Eins"), QStringLiteral("http://radio.invalid:8000/"), QString()},
                              {QString(), QStringLiteral("mms://wm.invalid/live"), QStringLiteral("prepare -x")},
                              {QStringLiteral("Drei"), QString(), QString()}});
        WriteCurrentStation(ini, 1);
    }
    take(Out, QStringLiteral("streamer.ini"), file);
    // Section names test what counts as a number: leading zeros, blanks inside the brackets, a
    // plus sign and eleven digits. Section 7 comes twice, 8 is empty, and the current station is
    // negative.
    Out.add(QStringLiteral("odd.ini"),
            "[7]\nName=Seven\n[0003]\nURL=http://three/\n[ 4 ]\nName=blank\n[+5]\nName=plus\n[7]\nName=again\n[Current]\n"
            "Section=-3\n[00000000001]\nName=long\n[8]\n");
    Out.add(QStringLiteral("texts"), texts({QStringLiteral("Radio\n[Current]\nSection=9"), QStringLiteral("http://a/"),
                                            QString(), QStringLiteral(" "), QStringLiteral("URL=x"),
                                            QStringLiteral("cmd /c")}));
}

void burnCmdlineSeeds(const SeedFolder &Out)
{
    // Unlike texts, no NUL stands in front, so the input begins with the first argument itself.
    const auto args = [](const QStringList &List) { return List.join(QChar(0)).toUtf8(); };
    Out.add(QStringLiteral("burn"), args({QStringLiteral("-nosplash"), QStringLiteral("-device"),
                                          QStringLiteral("D: KLSVEND SIM-RW 52X"), QStringLiteral("-dao"),
                                          QStringLiteral("-speed"), QStringLiteral("16"), QStringLiteral("-autostart"),
                                          QStringLiteral("/tmp/~kls1A2B~.tmp")}));
    // Option names vary in case and in their leading character, and one path has a blank in it.
    Out.add(QStringLiteral("queries"), args({QStringLiteral("/Time"), QStringLiteral("/tmp/my answers/answer1.tmp"),
                                             QStringLiteral("-disk"), QStringLiteral("-empty"), QStringLiteral("-DEVICE"),
                                             QStringLiteral("-speedlist")}));
    // The empty argument leaves two NULs in a row, while the one after it consists of two quote
    // characters; a parser must not confuse them.
    Out.add(QStringLiteral("quotes"), args({QStringLiteral("/tmp/Rock'n'Roll.kcd"), QStringLiteral("12\" Mix.kcd"),
                                            QString(), QStringLiteral("\"\""), QStringLiteral(" a\tb "),
                                            QStringLiteral("back\\slash\\")}));
    // Here the arguments form one string, quoted by the program's own JoinCommandLine, with a
    // blank, an apostrophe and double quotes to protect.
    Out.add(QStringLiteral("joined"), TCDBurnCommandLine::JoinCommandLine({QStringLiteral("-device"),
                                                                          QStringLiteral("E: X Y"),
                                                                          QStringLiteral("It's a \"Hit\".kcd")})
                                          .toUtf8());
}

void burnAnswerSeeds(const SeedFolder &Out)
{
    // The NULs are added as separate byte arrays, because a literal appended as a C string would
    // end at its first NUL.
    Out.add(QStringLiteral("lines"), QByteArray(1, '\0') + "D: KLSVEND SIM-RW 52X" + QByteArray(1, '\0') + "16 x" +
                                         QByteArray(1, '\0') + "80:00.00");
    // The length is given because the data contains NULs; without it the array would stop after
    // four bytes.
    Out.add(QStringLiteral("blocks"), QByteArray("\x01\xC0\x7E\x05\x00\x10\x00\x00\x00", 9));
    // The literal is split after \x02 on purpose: a hex escape takes every hex digit that follows,
    // so "\x024 x" would begin with the single byte 0x24. The next seed needs the split for the
    // same reason.
    Out.add(QStringLiteral("speeds"), "\x02" "4 x\r\n8 x\r\n16X\r\n 24 x\r\nauto\r\n");
    Out.add(QStringLiteral("time"), "\x02" "74:59.32\r\n");
}

} // namespace

// Each SeedFolder creates its folder when constructed and lives until its call returns. The calls
// share no state but the counter behind freshFile, so their order does not matter.
void writeFileSeeds(const QString &Root)
{
    ktpSeeds(SeedFolder(Root, "ktp"));
    ktbSeeds(SeedFolder(Root, "ktb"));
    kcdSeeds(SeedFolder(Root, "kcd"));
    cddbSeeds(SeedFolder(Root, "cddb_ini"));
    lookupSeeds(SeedFolder(Root, "lookup_result"));
    stationSeeds(SeedFolder(Root, "station_list"));
    burnCmdlineSeeds(SeedFolder(Root, "burn_cmdline"));
    burnAnswerSeeds(SeedFolder(Root, "burn_answer"));
}

} // namespace klsfuzz
