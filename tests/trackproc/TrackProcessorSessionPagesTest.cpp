// The track processor's song-info, output, target and session list pages and
// its session files, on a real editor under the offscreen platform: a
// session saved from the window comes back equal in a fresh one, damaged
// files keep the session in use, names made from tags stay in the target
// folder, the session list runs its sessions and skips the broken one, and
// every page is pictured in both languages with texts that fit.
#include "TrackProcessorWindowFixture.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"
#include "trackproc/forms/KlsTrackProcessorSessionListPage.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorSession.h"

#include "ControlTestSupport.h"
#include "editor/forms/WavEditor.h"
#include "editor/core/EditorTrackList.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "wavedata/forms/dialogs/FileDialogEx.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

namespace {

bool runTool(const QString &Program, const QStringList &Arguments, QByteArray *Output = nullptr)
{
    QProcess p;
    p.start(Program, Arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << Program.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    if (Output)
        *Output = p.readAllStandardOutput();
    return true;
}

// The frames of a file as soxi counts them; -1 when it cannot.
qint64 pagesSoxiFrames(const QString &File)
{
    QByteArray out;
    if (!runTool(QStringLiteral("soxi"), {QStringLiteral("-s"), File}, &out))
        return -1;
    return out.trimmed().toLongLong();
}

class TrackProcessorSessionPages : public TrackProcessorWindowFixture {
protected:
    QString makeWav(const QString &Name, double Seconds)
    {
        const QString file = folder.file(Name);
        runTool(QStringLiteral("sox"), {"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", file, "synth",
                                    QString::number(Seconds), "sine", "440", "sine", "330", "vol", "0.3"});
        return file;
    }
    // Three saved sessions, each into a folder of its own (or all into
    // SharedTarget), two tracks of half a second each; Broken names a
    // session whose recording is gone.
    QStringList listSessions(int Broken = -1, const QString &SharedTarget = QString())
    {
        QStringList sessions;
        for (int n = 0; n < 3; ++n) {
            const QString out = SharedTarget.isEmpty() ? folder.file(QStringLiteral("out%1").arg(n)) : SharedTarget;
            QDir().mkpath(out);
            const QString rec = makeWav(QStringLiteral("rec%1.wav").arg(n), 3);
            TTrackProcessorSession s;
            InitTrackProcessorSession(s, TTrackProcessorOptions());
            s.SampleFiles = {rec};
            s.TargetDir = out;
            s.TrackPrefix = QStringLiteral("s%1_").arg(n);
            for (int t = 0; t < 2; ++t) {
                TTrackProcessorTrack track;
                track.Start = t * Rate;
                track.Stop = t * Rate + Rate / 2 - 1;
                s.Tracks.push_back(track);
            }
            const QString file = folder.file(QStringLiteral("s%1.ktp").arg(n));
            QString error;
            EXPECT_TRUE(SaveTrackProcessorSession(file, s, error));
            sessions << file;
        }
        if (Broken >= 0)
            QFile::remove(folder.file(QStringLiteral("rec%1.wav").arg(Broken)));
        return sessions;
    }
    // A recording of 6 s loaded into a new session, cut into three tracks.
    TTrackProcessorForm &sessionOfThreeTracks()
    {
        recording = makeWav(QStringLiteral("side-a.wav"), 6);
        open();
        TTrackProcessorForm &f = start(1, {recording});
        f.SetTrackCount(3);
        editor->ClearTracks();
        for (int n = 1; n <= 3; ++n)
            f.SetTrackRange(n, (n - 1) * 2 * Rate, n * 2 * Rate - 1 - (n == 2 ? 441 : 0));
        f.SelectTrack(1);
        // A format that carries tags.
        f.GotoPage(tpTarget);
        settle();
        choose(f.OutputPages->cboxFormat, QStringLiteral("KLS PCM"));
        settle();
        return f;
    }
    static void type(QLineEdit *Edit, const QString &Text)
    {
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
    }
    // Runs Do once, at the next line of the status memo (the session list
    // reports each session there as it starts).
    template <class F>
    static void onFirstStatusLine(TTrackProcessorForm &Form, F Do)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(Form.StatusMemo, &QPlainTextEdit::textChanged, &Form, [connection, Do] {
            QObject::disconnect(*connection);
            Do();
        });
    }
    // A check or radio box takes clicks on its mark and text only.
    static void tick(QAbstractButton *Box)
    {
        QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, Box->height() / 2));
    }
    static void choose(QComboBox *Box, const QString &Text)
    {
        const int i = Box->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Box->setCurrentIndex(i);
        emit Box->activated(i);
    }
    // Fills the song-info page for track N as a person types it.
    void tagTrack(TTrackProcessorForm &F, int N, const QString &Title, const QString &Artist)
    {
        TTrackProcessorSongInfoPage &p = *F.SongInfoPage;
        F.SelectTrack(N);
        settle();
        if (!p.cbSongInfoID3v2->isChecked())
            tick(p.cbSongInfoID3v2);
        if (!p.cbSongInfoID3v1->isChecked())
            tick(p.cbSongInfoID3v1);
        type(p.edSonginfoTitle, Title);
        type(p.edSonginfoArtist, Artist);
    }

    QString recording;
};

// Everything of a track a session file keeps, as text.
QStringList sessionTrackRows(const TTrackProcessorTrack &T)
{
    QStringList rows{QStringLiteral("file=") + T.FileName,
                     QStringLiteral("template=") + T.FileNameOut,
                     QStringLiteral("range=%1..%2").arg(T.Start).arg(T.Stop),
                     QStringLiteral("volume=%1 %2 %3 %4 %5 %6 %7 %8")
                         .arg(T.UseFilters)
                         .arg(T.StartScale)
                         .arg(T.StartVolume)
                         .arg(T.FinalScale)
                         .arg(T.FinalVolume)
                         .arg(T.MeanScale)
                         .arg(T.MaintainStereoRatio)
                         .arg(T.HumanScale)};
    for (const TTrackProcessorFilterEntry &e : T.Filters)
        rows << QStringLiteral("filter=%1/%2/%3").arg(e.Name, e.UserProfile).arg(e.NumTimes);
    const TMP3ID3v1 &v1 = *T.ID3v1;
    rows << QStringLiteral("v1=%1|%2|%3|%4|%5|%6|%7|%8")
                .arg(v1.Enabled())
                .arg(v1.Title(), v1.Artist(), v1.Album(), v1.Year(), v1.Comment())
                .arg(v1.Genre())
                .arg(v1.Track());
    const TMP3ID3v2 &v2 = *T.ID3v2;
    rows << QStringLiteral("v2=%1|%2|%3|%4|%5|%6|%7|%8")
                .arg(v2.Enabled())
                .arg(v2.Title(), v2.Artist(), v2.Album(), v2.Year(), v2.Comment(), v2.Genre(), v2.Track());
    return rows;
}

// The session-wide settings a file keeps (the pages of other windows' parts
// included), as text.
QStringList sessionRows(const TTrackProcessorSession &S)
{
    const TWavEditorPreProcessSettings &p = S.Preprocess;
    return {QStringLiteral("cd=%1|%2 %3 %4 %5 %6 %7 %8")
                .arg(S.KCDFile)
                .arg(S.KCDDriveIndex)
                .arg(S.KCDBurn)
                .arg(S.KCDDiskAtOnce)
                .arg(S.KCDNoPause)
                .arg(S.KCDSimulation)
                .arg(S.KCDAutoStart)
                .arg(S.KCDSpeed),
            QStringLiteral("files=%1 mode=%2 useformat=%3")
                .arg(S.FilesMode)
                .arg(int(S.TrackFileMode))
                .arg(S.UseOutputFormat),
            QStringLiteral("format=%1 resample=%2 %3 %4 %5")
                .arg(int(S.TrackFormat))
                .arg(S.Resample)
                .arg(S.ResampleFrequency)
                .arg(S.ResampleBits)
                .arg(S.ResampleStereo),
            QStringLiteral("target=") + S.TargetDir,
            QStringLiteral("names=%1 %2 sync=%3 enum=%4 same=%5")
                .arg(S.TrackPrefix)
                .arg(S.TrackStartNr)
                .arg(S.SongInfoSyncID3v1v2)
                .arg(S.SongInfoTrackEnum)
                .arg(S.UseSameSettingsForAllTracks),
            QStringLiteral("pre=%1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(p.iRIAA)
                .arg(p.iRIAAvolume)
                .arg(p.Resample)
                .arg(p.ResampleIndex)
                .arg(p.ResamplePercentX100)
                .arg(p.Equalization)
                .arg(p.EqualizationType)
                .arg(p.EqualizationVolume)
                .arg(p.EqualizationRumbleFilter)};
}

TEST_F(TrackProcessorSessionPages, ASessionSavedFromTheWindowComesBackEqualInAFreshOne)
{
    TTrackProcessorForm &f = sessionOfThreeTracks();
    const QString out = folder.file(QStringLiteral("out"));
    QDir().mkpath(out);
    // The pages as a person fills them.
    f.GotoPage(tpTarget);
    settle();
    TTrackProcessorOutputPages &o = *f.OutputPages;
    choose(o.cboxFormat, QStringLiteral("KLS ADPCM"));
    tick(o.cbFormatResample);
    choose(o.cboxResampleFrequency, QStringLiteral("22050"));
    choose(o.cboxResampleBits, QStringLiteral("24"));
    choose(o.cboxResampleChannels, f.Text(QStringLiteral("Mono")));
    type(o.edTargetDir, out);
    f.edTrackPrefix->setText(QStringLiteral("side"));
    f.GotoPage(tpSongInfo);
    settle();
    TTrackProcessorSongInfoPage &s = *f.SongInfoPage;
    tagTrack(f, 1, QStringLiteral("Intro <live> = 1"), QStringLiteral("AC/DC"));
    choose(s.coboxSongInfoGenre, QStringLiteral("Rock"));
    type(s.edSonginfoYear, QStringLiteral("1979"));
    type(s.edSongInfoFileName, QStringLiteral("%N - %A - %T"));
    tagTrack(f, 2, QStringLiteral("Second"), QStringLiteral("Band"));
    type(s.edSonginfoAlbum, QStringLiteral("Album"));
    f.SelectTrack(3);
    settle();
    tick(s.cbSongInfoSyncID3v1v2);
    // The tags' track numbers follow a new start number.
    f.sedTrackStartNr->SetValue(5);
    f.Track(2)->Filters = {{QStringLiteral("fiClickPop"), QStringLiteral("soft"), 2}, {}, {QStringLiteral("fiGap"), {}, 1}};
    f.Track(3)->StartScale = true;
    f.Track(3)->StartVolume = 70;
    f.Track(3)->UseFilters = false;
    // Texts that would break an ini line or add keys of their own.
    f.Track(3)->ID3v2->SetEnabled(true);
    f.Track(3)->ID3v2->SetComment(QStringLiteral("one\r\ntwo\n[Track0009]\nStop=5 <0D>"));
    // What the other pages set passes through the file unchanged.
    f.Session.KCDBurn = true;
    f.Session.KCDSpeed = 8;
    f.Session.KCDDriveIndex = 2;
    f.Session.UseSameSettingsForAllTracks = false;
    f.Session.Preprocess.iRIAA = true;
    f.Session.Preprocess.iRIAAvolume = -9;
    f.Session.Preprocess.ResampleIndex = 3;
    f.Session.Preprocess.EqualizationRumbleFilter = true;
    EXPECT_TRUE(f.Modified);

    const QString file = folder.file(QStringLiteral("my session.ktp"));
    dialogs->answerFile(file);
    ASSERT_TRUE(f.OnSaveSession());
    EXPECT_FALSE(f.Modified);
    EXPECT_EQ(f.windowTitle(), file);
    std::vector<QStringList> before;
    for (int n = 1; n <= 3; ++n)
        before.push_back(sessionTrackRows(*f.Track(n)));
    TTrackProcessorSession saved = f.SessionForRun();
    saved.Resample = false; // kept only in files mode
    close();

    // A fresh window continues the saved session (method 2): the open
    // dialog names the file.
    dialogs->answerFile(file);
    open();
    TTrackProcessorForm &g = start(2);
    EXPECT_EQ(page(), QStringLiteral("TabTrack"));
    ASSERT_EQ(g.TrackCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(sessionTrackRows(*g.Track(n)), before[size_t(n - 1)]);
        EXPECT_EQ(editor->Tracks->Get(n), (TEditorTrackMark{g.Track(n)->Start, g.Track(n)->Stop}));
    }
    EXPECT_EQ(wav.NumSamples, 6 * Rate);
    EXPECT_FALSE(g.Modified);
    EXPECT_EQ(sessionRows(g.SessionForRun()), sessionRows(saved));
    EXPECT_EQ(g.SessionForRun().SampleFiles, QStringList{recording});
    // The controls show what was set, as typed.
    struct Row {
        const char *What;
        QString Got, Expected;
    };
    g.GotoPage(tpTarget);
    settle();
    TTrackProcessorOutputPages &o2 = *g.OutputPages;
    TTrackProcessorSongInfoPage &s2 = *g.SongInfoPage;
    const Row rows[] = {
        {"format", o2.cboxFormat->currentText(), QStringLiteral("KLS ADPCM")},
        {"resample", QString::number(o2.cbFormatResample->isChecked()), QStringLiteral("0")}, // files mode only
        {"rate", o2.cboxResampleFrequency->currentText(), QStringLiteral("22050")},
        {"bits", o2.cboxResampleBits->currentText(), QStringLiteral("24")},
        {"channels", o2.cboxResampleChannels->currentText(), g.Text(QStringLiteral("Mono"))},
        {"target", o2.edTargetDir->text(), out},
        {"prefix", g.edTrackPrefix->text(), QStringLiteral("side")},
        {"start number", QString::number(g.sedTrackStartNr->Value()), QStringLiteral("5")},
        {"sync", QString::number(g.Session.SongInfoSyncID3v1v2), QStringLiteral("1")},
        {"number the tracks", QString::number(s2.cbSongInfoUseTrackNr->isChecked()), QStringLiteral("1")},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.Got, r.Expected) << r.What;
    g.GotoPage(tpSongInfo);
    g.SelectTrack(1);
    settle();
    EXPECT_EQ(s2.edSonginfoTitle->text(), QStringLiteral("Intro <live> = 1"));
    EXPECT_EQ(s2.edSonginfoArtist->text(), QStringLiteral("AC/DC"));
    EXPECT_EQ(s2.coboxSongInfoGenre->currentText(), QStringLiteral("Rock"));
    EXPECT_EQ(s2.edSongInfoFileName->text(), QStringLiteral("%N - %A - %T"));
    // The tags' track numbers follow the start number (5, 6, 7).
    EXPECT_EQ(g.Track(1)->ID3v2->Track(), QStringLiteral("5"));
    EXPECT_EQ(g.Track(2)->ID3v1->Track(), 6);
}

// A continued session opens on its track list; one without tracks leaves
// the method open (-1) and the window on the Welcome page, its recording
// loaded.
TEST_F(TrackProcessorSessionPages, AContinuedSessionOpensOnItsTracksOrItsScan)
{
    for (const int tracks : {3, 0}) {
        SCOPED_TRACE(tracks);
        {
            TTrackProcessorForm &f = sessionOfThreeTracks();
            if (tracks == 0)
                f.BtnClearListClick();
            ASSERT_EQ(f.TrackCount(), tracks);
            dialogs->answerFile(folder.file(QStringLiteral("continued.ktp")));
            ASSERT_TRUE(f.OnSaveSession());
        }
        close();
        dialogs->answerFile(folder.file(QStringLiteral("continued.ktp")));
        open();
        TTrackProcessorForm &g = start(2);
        EXPECT_EQ(g.TrackCount(), tracks);
        EXPECT_EQ(wav.NumSamples, 6 * Rate);
        EXPECT_EQ(page(), tracks > 0 ? QStringLiteral("TabTrack") : QStringLiteral("TabWelcome"));
        EXPECT_EQ(g.Method, tracks > 0 ? 1 : -1);
        if (tracks > 0) {
            EXPECT_TRUE(g.BtnNext->isEnabled());
        }
        close();
    }
}

TEST_F(TrackProcessorSessionPages, ADamagedSessionFileKeepsTheSessionInUse)
{
    TTrackProcessorForm &f = sessionOfThreeTracks();
    f.GotoPage(tpSongInfo);
    settle();
    tagTrack(f, 2, QStringLiteral("Kept"), QStringLiteral("Artist"));
    const QString good = folder.file(QStringLiteral("good.ktp"));
    ASSERT_TRUE(f.SessionFiles->SaveSession(good));
    std::vector<QStringList> before;
    for (int n = 1; n <= 3; ++n)
        before.push_back(sessionTrackRows(*f.Track(n)));
    f.MarkModified();
    std::vector<TStereoFrame> frames(size_t(wav.NumSamples));
    wav.Tmp->ReadFrames(0, int(frames.size()), frames.data());
    const QString caption = f.windowTitle();

    const QString header = QStringLiteral("[Session]\nID=KTP\nSampleFile=") + recording + QLatin1Char('\n');
    struct Case {
        const char *Name;
        QString Text;
        const char *Says; // a part of the message
    };
    const Case cases[] = {
        {"no id", QStringLiteral("[Session]\nSampleFile=%1\nNumTracks=1\n").arg(recording), "ErrInvalidControlFile"},
        {"wrong id", QStringLiteral("[Session]\nID=KTX\nNumTracks=1\n"), "ErrInvalidControlFile"},
        {"track count not a number", header + QStringLiteral("NumTracks=three\n"), "NumTracks"},
        {"cut short", header + QStringLiteral("NumTracks=3\n[Track0001]\nStart=0\nStop=99\n[Track0002]\nStart=100\nSt"),
         "[Track0002]"},
        {"missing recording", QStringLiteral("[Session]\nID=KTP\nSampleFile=gone.wav\nNumTracks=1\n[Track0001]\nStop=99\n"),
         "gone.wav"},
        {"cut before the track count", header, "NumTracks"},
        {"cut after Start=", header + QStringLiteral("NumTracks=2\n[Track0001]\nStart=0\nStop=99\n[Track0002]\nStart="),
         "[Track0002]"},
        {"unreadable recording", header.left(header.indexOf(QLatin1String("SampleFile")))
                                     + QStringLiteral("SampleFile=broken.wav\nNumTracks=1\n[Track0001]\nStop=99\n"),
         "broken.wav"},
    };
    ASSERT_TRUE(klstest::writeAll(folder.file(QStringLiteral("broken.wav")), QByteArray("RIFF\x10\0\0\0WAVEjunk", 16)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = folder.file(QStringLiteral("damaged.ktp"));
        ASSERT_TRUE(klstest::writeAll(file, c.Text.toUtf8()));
        const int askedBefore = int(dialogs->asked().size());
        dialogs->answer(kls::MsgResult::Ok);
        EXPECT_FALSE(f.SessionFiles->LoadSession(file));
        const auto asked = dialogs->asked();
        ASSERT_EQ(int(asked.size()), askedBefore + 1);
        const QString says = QLatin1String(c.Says).startsWith(QLatin1String("Err"))
                                 ? TrackProcessorText(QLatin1String(c.Says)) : QLatin1String(c.Says);
        EXPECT_TRUE(asked.back().Text.contains(says)) << asked.back().Text.toStdString();
        // The box is captioned with the session's file + " Error"; a wrong id
        // says its text as it stands.
        EXPECT_EQ(asked.back().Caption, file + QLatin1Char(' ') + f.Text(QStringLiteral("Error")));
        if (c.Text.contains(QLatin1String("ID=KTP"), Qt::CaseInsensitive))
            EXPECT_TRUE(asked.back().Text.contains(file)) << asked.back().Text.toStdString();
        else
            EXPECT_EQ(asked.back().Text, says);
        ASSERT_EQ(f.TrackCount(), 3);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(sessionTrackRows(*f.Track(n)), before[size_t(n - 1)]);
        EXPECT_TRUE(f.Modified);
        EXPECT_EQ(f.windowTitle(), caption);
        EXPECT_EQ(f.lboxTrackList->count(), 3);
        EXPECT_EQ(editor->Tracks->Count(), 3);
        ASSERT_EQ(wav.NumSamples, int32_t(frames.size()));
        std::vector<TStereoFrame> now(frames.size());
        wav.Tmp->ReadFrames(0, int(now.size()), now.data());
        EXPECT_EQ(std::memcmp(now.data(), frames.data(), now.size() * sizeof(TStereoFrame)), 0);
    }

    // Loading with the dialog asks the save question first: Cancel keeps
    // the session and opens no dialog.
    dialogs->answer(kls::MsgResult::Cancel);
    EXPECT_FALSE(f.SessionFiles->LoadSession(QString()));
    EXPECT_EQ(f.TrackCount(), 3);
    EXPECT_TRUE(f.Modified);

    // A session of separate files loads though its files are gone: the run
    // reports each when it comes to it.
    const QString gone = folder.file(QStringLiteral("gone.ktp"));
    ASSERT_TRUE(klstest::writeAll(gone, QStringLiteral("[Session]\nID=ktp\nNumTracks=2\n[Track0001]\nFileName=%1\n"
                                                       "[Track0002]\nFileName=%2\n")
                                            .arg(recording, folder.file(QStringLiteral("lost.wav")))
                                            .toUtf8()));
    const int askedBeforeGone = int(dialogs->asked().size());
    f.Modified = false;
    EXPECT_TRUE(f.SessionFiles->LoadSession(gone));
    EXPECT_EQ(int(dialogs->asked().size()), askedBeforeGone);
    EXPECT_TRUE(f.FilesMode);
    ASSERT_EQ(f.TrackCount(), 2);
    EXPECT_EQ(f.Track(2)->FileName, folder.file(QStringLiteral("lost.wav")));

    // A session without tracks leaves the method open.
    const QString empty = folder.file(QStringLiteral("empty.ktp"));
    ASSERT_TRUE(klstest::writeAll(empty, (header + QStringLiteral("NumTracks=0\n")).toUtf8()));
    EXPECT_TRUE(f.SessionFiles->LoadSession(empty));
    EXPECT_EQ(f.TrackCount(), 0);
    EXPECT_EQ(f.Method, -1);

    // A track reaching past the recording is shortened to it.
    const QString past = folder.file(QStringLiteral("past.ktp"));
    ASSERT_TRUE(klstest::writeAll(past, (header + QStringLiteral("NumTracks=1\n[Track0001]\nStart=100\nStop=99999999\n"))
                                            .toUtf8()));
    EXPECT_TRUE(f.SessionFiles->LoadSession(past));
    ASSERT_EQ(f.TrackCount(), 1);
    EXPECT_EQ(f.Track(1)->Stop, 6 * Rate - 1);
    EXPECT_EQ(editor->Tracks->Get(1), (TEditorTrackMark{100, 6 * Rate - 1}));
}

TEST_F(TrackProcessorSessionPages, TitlesFromTagsNameFilesOnlyInsideTheTargetFolder)
{
    TTrackProcessorForm &f = sessionOfThreeTracks();
    const QString out = folder.file(QStringLiteral("out"));
    f.GotoPage(tpTarget);
    settle();
    type(f.OutputPages->edTargetDir, out);
    f.GotoPage(tpSongInfo);
    settle();
    struct Case {
        int Track;
        QString Title, Artist, Template;
        QString Expected; // the file's name in the target folder
    };
    const Case cases[] = {
        {1, QStringLiteral("../../etc/passwd"), QStringLiteral("x"), QStringLiteral("%T"), QStringLiteral("....etcpasswd.wav")},
        {2, QStringLiteral(".."), QStringLiteral("AC/DC"), QStringLiteral("%T"), QString()},
        {3, QStringLiteral("Back: in?"), QStringLiteral("AC/DC"), QStringLiteral("%N - %A - %T"),
         QStringLiteral("0003 - ACDC - Back in.wav")},
    };
    for (const Case &c : cases) {
        tagTrack(f, c.Track, c.Title, c.Artist);
        type(f.SongInfoPage->edSongInfoFileName, c.Template);
    }
    const TTrackProcessorSession s = f.SessionForRun();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Track);
        const QString target = TrackTargetFileName(s, c.Track - 1, TWavFileType::Riff);
        EXPECT_EQ(QFileInfo(target).absolutePath(), QDir(out).absolutePath()) << target.toStdString();
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(QFileInfo(target).fileName(), c.Expected);
        }
    }
}

TEST_F(TrackProcessorSessionPages, AFilesModeSessionComesBackWithItsFilesAndOutputMode)
{
    open();
    TTrackProcessorForm &f = start(3);
    const QStringList files{makeWav(QStringLiteral("one.wav"), 1), makeWav(QStringLiteral("two=2.wav"), 1)};
    f.SetTrackCount(2);
    for (int n = 1; n <= 2; ++n)
        f.Track(n)->FileName = files[n - 1];
    f.RebuildTrackList();
    TTrackProcessorOutputPages &o = *f.OutputPages;
    tick(o.OverwriteModes->button(1));
    tick(o.cbUseOutputFormat);
    choose(o.cboxFormat, QStringLiteral("MP3 Encoder intern"));
    f.GotoPage(tpTarget);
    settle();
    tick(o.cbFormatResample);
    choose(o.cboxResampleFrequency, QStringLiteral("48000"));
    const QString file = folder.file(QStringLiteral("files.ktp"));
    ASSERT_TRUE(f.SessionFiles->SaveSession(file));
    const TTrackProcessorSession saved = f.SessionForRun();
    EXPECT_TRUE(saved.Resample);
    close();

    dialogs->answerFile(file);
    open();
    TTrackProcessorForm &g = start(2);
    EXPECT_EQ(page(), QStringLiteral("TabUser"));
    EXPECT_TRUE(g.FilesMode);
    EXPECT_EQ(g.Method, 3);
    ASSERT_EQ(g.TrackCount(), 2);
    EXPECT_EQ(g.Track(2)->FileName, files[1]);
    EXPECT_EQ(g.lboxTrackList->item(1)->text(), QStringLiteral("0002 ") + files[1]);
    EXPECT_EQ(sessionRows(g.SessionForRun()), sessionRows(saved));
    EXPECT_EQ(g.OutputPages->OverwriteModes->checkedId(), 1);
    EXPECT_TRUE(g.OutputPages->cboxFormat->isVisibleTo(g.Page(tpUser)));
    EXPECT_EQ(wav.NumSamples, 0);
}

TEST_F(TrackProcessorSessionPages, TheSongInfoPageWritesOnlyTheEnabledTags)
{
    TTrackProcessorForm &f = sessionOfThreeTracks();
    f.GotoPage(tpSongInfo);
    settle();
    TTrackProcessorSongInfoPage &s = *f.SongInfoPage;
    f.SelectTrack(1);
    settle();
    // No tag yet: the fields are off. The empty template of a track is an
    // edit like any (window colour); without a track it is greyed.
    const auto base = [&s] { return s.edSongInfoFileName->palette().color(QPalette::Base); };
    EXPECT_EQ(base(), QApplication::palette().color(QPalette::Base));
    f.SelectTrack(0);
    settle();
    EXPECT_EQ(base(), QApplication::palette().color(QPalette::Window));
    f.SelectTrack(1);
    settle();
    EXPECT_EQ(base(), QApplication::palette().color(QPalette::Base));
    EXPECT_FALSE(s.edSonginfoTitle->isEnabled());
    tick(s.cbSongInfoID3v2);
    ASSERT_TRUE(s.edSonginfoTitle->isEnabled());
    type(s.edSonginfoTitle, QStringLiteral("Only v2"));
    EXPECT_EQ(f.Track(1)->ID3v2->Title(), QStringLiteral("Only v2"));
    EXPECT_EQ(f.Track(1)->ID3v1->Title(), QString());
    // A genre not in the table: the text in ID3v2, none in ID3v1.
    tick(s.cbSongInfoID3v1);
    s.coboxSongInfoGenre->setCurrentText(QStringLiteral("Nowhere Beat"));
    EXPECT_EQ(f.Track(1)->ID3v2->Genre(), QStringLiteral("Nowhere Beat"));
    EXPECT_EQ(f.Track(1)->ID3v1->Genre(), 255);
    s.coboxSongInfoGenre->setCurrentText(QStringLiteral("---"));
    EXPECT_EQ(f.Track(1)->ID3v2->Genre(), QString());
    // Copied to all tracks: the artist goes, the titles stay; a template
    // without "%" does not.
    type(s.edSonginfoArtist, QStringLiteral("Everyone"));
    type(s.edSongInfoFileName, QStringLiteral("fixed"));
    EXPECT_EQ(base(), QColor(255, 255, 225));
    tagTrack(f, 2, QStringLiteral("Own title"), QStringLiteral("Own artist"));
    f.SelectTrack(1);
    settle();
    QTest::mouseClick(s.BtnSongInfoUseForAllTracks, Qt::LeftButton);
    EXPECT_EQ(f.Track(2)->ID3v2->Artist(), QStringLiteral("Everyone"));
    EXPECT_EQ(f.Track(2)->ID3v2->Title(), QStringLiteral("Own title"));
    EXPECT_EQ(f.Track(3)->ID3v1->Artist(), QStringLiteral("Everyone"));
    EXPECT_EQ(f.Track(3)->FileNameOut, QString());
    EXPECT_TRUE(f.Track(3)->ID3v2->Enabled());
    // WAV carries no tags: the page says so and the tag boxes are off.
    f.GotoPage(tpTarget);
    settle();
    choose(f.OutputPages->cboxFormat, QStringLiteral("WAV PCM RIFF"));
    f.GotoPage(tpSongInfo);
    settle();
    EXPECT_TRUE(s.SongInfoNotSupportedPanel->isVisible());
    EXPECT_FALSE(s.cbSongInfoID3v1->isEnabled());
    EXPECT_FALSE(s.edSonginfoTitle->isEnabled());
}

TEST_F(TrackProcessorSessionPages, TheOutputPagesFollowTheModeAndCheckTheFolder)
{
    open();
    TTrackProcessorForm &f = start(3);
    ASSERT_EQ(page(), QStringLiteral("TabUser"));
    TTrackProcessorOutputPages &o = *f.OutputPages;
    // Files mode: the prefix is only asked for new track files.
    const QStringList files{makeWav(QStringLiteral("a.wav"), 1), makeWav(QStringLiteral("b.wav"), 1),
                            makeWav(QStringLiteral("c.wav"), 1)};
    f.SetTrackCount(3);
    for (int n = 1; n <= 3; ++n)
        f.Track(n)->FileName = files[n - 1];
    o.RenumberFileList();
    tick(o.OverwriteModes->button(3));
    EXPECT_EQ(f.Session.TrackFileMode, TTrackFileMode::CopyNames);
    EXPECT_FALSE(f.edTrackPrefix->isVisibleTo(f.Page(tpParams)));
    tick(o.OverwriteModes->button(0));
    EXPECT_TRUE(f.edTrackPrefix->isVisibleTo(f.Page(tpParams)));
    // The output format box comes onto the page when it is asked for.
    EXPECT_FALSE(o.cboxFormat->isVisibleTo(f.Page(tpUser)));
    tick(o.cbUseOutputFormat);
    EXPECT_TRUE(o.cboxFormat->isVisibleTo(f.Page(tpUser)));
    EXPECT_TRUE(f.Session.UseOutputFormat);
    // Moving files: the first does not go up, the last does not go down.
    f.lboxTrackList->setCurrentRow(0);
    o.BtnUserUpClick();
    f.lboxTrackList->setCurrentRow(2);
    o.BtnUserDownClick();
    EXPECT_EQ(f.Track(1)->FileName, files[0]);
    EXPECT_EQ(f.Track(3)->FileName, files[2]);
    o.BtnUserUpClick();
    EXPECT_EQ(f.Track(2)->FileName, files[2]);
    EXPECT_EQ(f.Track(3)->FileName, files[1]);
    EXPECT_EQ(f.lboxTrackList->currentRow(), 1);
    EXPECT_EQ(f.lboxTrackList->item(1)->text(), QStringLiteral("0002 ") + files[2]);

    // The target folder: the same folder in other letters changes nothing;
    // a missing one is made when the user agrees; a file in its place or a
    // folder without write permission is named.
    f.GotoPage(tpTarget);
    settle();
    EXPECT_TRUE(o.cboxFormat->isVisibleTo(f.Page(tpTarget)));
    o.SetTargetDir(folder.file(QStringLiteral("Out")));
    f.Modified = false;
    o.SetTargetDir(folder.file(QStringLiteral("OUT")));
    EXPECT_FALSE(f.Modified);
    // Chosen in the folder dialog, which answers without the closing "/":
    // the folder the edit holds as the program writes folders (the
    // configured save folder) is no change; another one comes in that form.
    QDir().mkpath(folder.file(QStringLiteral("Other")));
    o.SetTargetDir(folder.file(QStringLiteral("Out/")));
    f.Modified = false;
    dialogs->answerFolder(folder.file(QStringLiteral("Out")));
    QTest::mouseClick(o.BtnTargetDir, Qt::LeftButton);
    EXPECT_FALSE(f.Modified);
    EXPECT_EQ(o.edTargetDir->text(), folder.file(QStringLiteral("Out/")));
    dialogs->answerFolder(folder.file(QStringLiteral("Other")));
    QTest::mouseClick(o.BtnTargetDir, Qt::LeftButton);
    EXPECT_TRUE(f.Modified);
    EXPECT_EQ(o.edTargetDir->text(), folder.file(QStringLiteral("Other/")));
    o.SetTargetDir(folder.file(QStringLiteral("Out")));
    dialogs->answer(kls::MsgResult::Yes);
    EXPECT_TRUE(o.CheckTargetDir());
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("Out"))).isDir());
    EXPECT_EQ(QDir(folder.file(QStringLiteral("Out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    dialogs->answer(kls::MsgResult::No);
    o.SetTargetDir(folder.file(QStringLiteral("new/deeper")));
    EXPECT_FALSE(o.CheckTargetDir());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("new"))));
    dialogs->answer(kls::MsgResult::Ok);
    o.SetTargetDir(files[0]);
    EXPECT_FALSE(o.CheckTargetDir());
    const QString locked = folder.file(QStringLiteral("locked"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(locked).isWritable()) { // not when the tests run as root
        dialogs->answer(kls::MsgResult::Ok);
        o.SetTargetDir(locked);
        EXPECT_FALSE(o.CheckTargetDir());
        EXPECT_TRUE(dialogs->asked().back().Text.contains(f.Text(QStringLiteral("ErrTargetDirNotWritable"))));
    }
    // Next stays on the page while the folder cannot take the tracks.
    dialogs->answer(kls::MsgResult::Ok);
    o.SetTargetDir(files[0]);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabTarget"));
    // Backup and overwrite write beside the sources: no folder needed.
    QTest::mouseClick(f.BtnPrev, Qt::LeftButton);
    settle();
    tick(o.OverwriteModes->button(2));
    EXPECT_TRUE(o.CheckTargetDir());
}

// The session list as a person meets it: the first broken entry stops the
// check with its reason and nothing runs, the window goes back to the
// Welcome page from which Next returns to the list. Then each session is
// loaded into the window and run on its Process page (its tracks in the
// list, START down, the gauge moving), after the info page has named it
// for three seconds; the Done page follows the last.
TEST_F(TrackProcessorSessionPages, TheSessionListShowsEachSessionInTheWindowAndAFailedCheckRunsNothing)
{
    const QStringList sessions = listSessions(1);

    open();
    TTrackProcessorForm &f = start(4);
    ASSERT_EQ(page(), QStringLiteral("TabSessionList"));
    TTrackProcessorSessionListPage &l = *f.SessionListPage;
    EXPECT_FALSE(l.BtnSessionListStart->isEnabled());
    dialogs->answerFiles(sessions);
    QTest::mouseClick(l.BtnSessionListAdd, Qt::LeftButton);
    // The same file again, in other letters: one entry.
    dialogs->answerFiles({sessions[0].toUpper()});
    QTest::mouseClick(l.BtnSessionListAdd, Qt::LeftButton);
    EXPECT_EQ(l.Files(), sessions);
    ASSERT_TRUE(l.BtnSessionListStart->isEnabled());
    // Moving an entry and back.
    l.lbxSessionList->setCurrentRow(0);
    QTest::mouseClick(l.BtnSessionListDown, Qt::LeftButton);
    EXPECT_EQ(l.Files(), (QStringList{sessions[1], sessions[0], sessions[2]}));
    QTest::mouseClick(l.BtnSessionListUp, Qt::LeftButton);
    EXPECT_EQ(l.Files(), sessions);

    // START: the broken entry ends the check with its box; nothing runs.
    const qsizetype before = dialogs->asked().size();
    dialogs->answer(kls::MsgResult::Ok);
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    settle();
    ASSERT_EQ(dialogs->asked().size(), before + 1);
    const auto box = dialogs->asked().back();
    EXPECT_EQ(box.Text, sessions[1] + QStringLiteral("\n\n") + f.Text(QStringLiteral("ErrWaveFileNotFound"))
                            + QStringLiteral("\n\n") + folder.file(QStringLiteral("rec1.wav")));
    EXPECT_EQ(box.Icon, kls::MsgIcon::Error);
    EXPECT_EQ(page(), QStringLiteral("TabWelcome"));
    EXPECT_FALSE(f.BtnPrev->isEnabled());
    EXPECT_TRUE(f.BtnNext->isEnabled());
    EXPECT_EQ(f.Method, 4);
    EXPECT_FALSE(l.SessionListRunning);
    EXPECT_FALSE(f.IsBusy());
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(QDir(folder.file(QStringLiteral("out%1").arg(n))).isEmpty()) << n;
    EXPECT_EQ(l.Files(), sessions);

    // Next returns to the list; the broken entry is deleted there.
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    ASSERT_EQ(page(), QStringLiteral("TabSessionList"));
    l.lbxSessionList->setCurrentRow(1);
    QTest::mouseClick(l.BtnSessionListDelete, Qt::LeftButton);
    const QStringList runs{sessions[0], sessions[2]};
    ASSERT_EQ(l.Files(), runs);

    // What the window shows while each session runs, seen at its run's
    // status lines and gauge.
    struct Seen {
        QString Page, Caption;
        QStringList Lines, Entries;
        bool StartDown = false;
        int To = 0;
    };
    std::vector<Seen> seen;
    int gaugeMax = 0;
    QObject::connect(f.ProcessPage->ProGauge, &QProgressBar::valueChanged, &f,
                     [&](int V) { gaugeMax = std::max(gaugeMax, V); });
    QObject::connect(f.StatusMemo, &QPlainTextEdit::textChanged, &f, [&] {
        if (page() != QStringLiteral("TabProcess") || !f.BtnStart->Down()
            || (!seen.empty() && seen.back().Caption == f.windowTitle()))
            return;
        Seen s;
        s.Page = page();
        s.Caption = f.windowTitle();
        for (int i = 0; i < f.lboxTrackList->count(); ++i)
            s.Lines << f.lboxTrackList->item(i)->text();
        s.Entries = l.Files();
        s.StartDown = f.BtnStart->Down();
        s.To = f.sedToTrack->Value();
        seen.push_back(s);
    });
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    // The info page names the first session while the timer waits.
    EXPECT_EQ(page(), QStringLiteral("TabSessionListInfo"));
    EXPECT_EQ(l.SessionListInfoLabel->text(), runs[0]);
    EXPECT_EQ(l.SessionListTimer->interval(), 3000);
    EXPECT_TRUE(l.SessionListTimer->isActive());
    EXPECT_FALSE(f.BtnPrev->isEnabled());
    EXPECT_FALSE(f.BtnNext->isEnabled());
    EXPECT_TRUE(l.SessionListRunning);
    EXPECT_TRUE(f.IsBusy());
    EXPECT_EQ(ctltest::textsThatDoNotFit(*f.Page(tpSessionListInfo)), QStringList());
    EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-sessionlist-waiting.png")));
    // Between the two sessions the info page names the second.
    ASSERT_TRUE(waitFor([&] { return page() == QStringLiteral("TabSessionListInfo") && seen.size() == 1; }, 60000));
    EXPECT_EQ(l.SessionListInfoLabel->text(), runs[1]);
    ASSERT_TRUE(waitFor([&] { return page() == QStringLiteral("TabDone"); }, 60000));
    EXPECT_FALSE(l.SessionListRunning);
    EXPECT_FALSE(f.IsBusy());
    EXPECT_EQ(l.lbxSessionList->count(), 0);
    ASSERT_EQ(seen.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int n = i == 0 ? 0 : 2;
        EXPECT_EQ(seen[size_t(i)].Page, QStringLiteral("TabProcess"));
        EXPECT_EQ(seen[size_t(i)].Caption, runs[i]);
        EXPECT_EQ(seen[size_t(i)].Lines.size(), 2);
        EXPECT_TRUE(seen[size_t(i)].Lines.value(0).startsWith(QStringLiteral("s%1_0001").arg(n)));
        EXPECT_TRUE(seen[size_t(i)].StartDown);
        EXPECT_EQ(seen[size_t(i)].To, 2);
        // The entry left the list when it was loaded.
        EXPECT_EQ(seen[size_t(i)].Entries, runs.mid(i + 1));
        for (int t = 1; t <= 2; ++t)
            EXPECT_EQ(pagesSoxiFrames(folder.file(QStringLiteral("out%1/s%1_%2.wav").arg(n).arg(t, 4, 10, QLatin1Char('0')))),
                      Rate / 2);
    }
    EXPECT_GT(gaugeMax, 50);
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("out1"))).isEmpty());
}

// The list's Add opens the program's open dialog itself: the load, save and
// recorder folders first, then the last ten folders of the history; the
// chosen folder heads the history afterwards.
TEST_F(TrackProcessorSessionPages, TheSessionListsAddDialogOffersTheFixedFoldersAndTenOfTheHistory)
{
    const QStringList sessions = listSessions();
    QStringList history;
    for (int n = 0; n < 12; ++n) {
        history << folder.file(QStringLiteral("h%1/").arg(n));
        QDir().mkpath(history.last());
    }
    WriteDialogPath(QStringLiteral("TrkProSession"), history[0] + QStringLiteral("x.ktp"), &history);
    open();
    const QString load = folder.file(QStringLiteral("load")), save = folder.file(QStringLiteral("save")),
                  recorder = folder.file(QStringLiteral("recorder"));
    for (const QString &d : {load, save, recorder})
        QDir().mkpath(d);
    cfg.LoadPath = load + QLatin1Char('/');
    cfg.SavePath = save + QLatin1Char('/');
    cfg.RecorderPath = recorder + QLatin1Char('/');
    TTrackProcessorForm &f = start(4);
    TTrackProcessorSessionListPage &l = *f.SessionListPage;

    // The dialog as it shows: its folder row is read, then the session is
    // chosen in it.
    struct Shown : kls::ScriptedDialogService {
        Shown() : kls::ScriptedDialogService([](const QString &M) { ADD_FAILURE() << M.toStdString(); }) {}
        QString Choose;
        QStringList Folders;
        QString Title;
        kls::FileDialogAnswer fileDialog(kls::FileDialogKind Kind, const kls::FileDialogRequest &Request) override
        {
            if (!Request.Run)
                return ScriptedDialogService::fileDialog(Kind, Request);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [this, &poll] {
                auto *d = qobject_cast<TFileDialogEx *>(QApplication::activeModalWidget());
                if (!d)
                    return;
                poll.stop();
                Title = d->windowTitle();
                for (int i = 0; i < d->FolderCombo->count(); ++i)
                    Folders << d->FolderCombo->itemText(i);
                d->setDirectory(QFileInfo(Choose).path());
                d->selectFile(Choose);
                // A name box that has the keyboard keeps its text through
                // selectFile: the name is typed into it as a person would.
                if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(QFileInfo(Choose).fileName());
                d->accept();
            });
            poll.start(20);
            return Request.Run();
        }
    } shown;
    shown.Choose = sessions[1];
    {
        kls::ScopedDialogService scope(shown);
        QTest::mouseClick(l.BtnSessionListAdd, Qt::LeftButton);
    }
    settle();
    EXPECT_EQ(shown.Title, f.Text(QStringLiteral("itmLoadSessionList")).remove(QLatin1Char('&')));
    ASSERT_EQ(shown.Folders.size(), 13) << shown.Folders.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.Folders.mid(0, 3), (QStringList{f.Text(QStringLiteral("SynonymLoadPath")),
                                                    f.Text(QStringLiteral("SynonymSavePath")),
                                                    f.Text(QStringLiteral("SynonymRecorderPath"))}));
    EXPECT_EQ(shown.Folders.mid(3), history.mid(0, 10));
    EXPECT_EQ(l.Files(), QStringList{sessions[1]});
    QStringList after;
    QString last;
    ReadDialogPath(QStringLiteral("TrkProSession"), &after, last);
    EXPECT_EQ(QDir(last).absolutePath(), QDir(folder.path()).absolutePath());
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(QDir(after.first()).absolutePath(), QDir(folder.path()).absolutePath());
}

// Two sessions into one folder whose track files are there already: the
// shared folder is asked about as an error (No stops everything), the files
// it would overwrite as a question; Cancel while the info page waits ends
// the list on the Done page with its entries kept.
TEST_F(TrackProcessorSessionPages, TheSessionListAsksAboutASharedFolderAndCancelWhileItWaitsEndsIt)
{
    const QString shared = folder.file(QStringLiteral("shared"));
    QStringList sessions = listSessions(-1, shared);
    sessions = sessions.mid(0, 2);
    const QString existing = shared + QStringLiteral("/s0_0001.wav");
    ASSERT_TRUE(klstest::writeAll(existing, "RIFF"));

    open();
    TTrackProcessorForm &f = start(4);
    TTrackProcessorSessionListPage &l = *f.SessionListPage;
    l.AddFiles(sessions);
    const QString same = sessions[1] + QStringLiteral("\n\n") + f.Text(QStringLiteral("ErrSessionListSameTarget"))
                         + QStringLiteral("\n\n") + f.Text(QStringLiteral("TargetDirectory")) + QStringLiteral(":\n")
                         + shared + QStringLiteral("\n\n\n") + f.Text(QStringLiteral("AskContinueAnyway"));
    // No: back to the Welcome page, nothing asked further.
    dialogs->answer(kls::MsgResult::No);
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    settle();
    {
        const auto asked = dialogs->asked();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.back().Text, same);
        EXPECT_EQ(asked.back().Icon, kls::MsgIcon::Error);
        EXPECT_EQ(asked.back().Buttons, kls::MsgButtons::YesNo);
        EXPECT_EQ(asked.back().DefaultButton, 1);
    }
    EXPECT_EQ(page(), QStringLiteral("TabWelcome"));
    EXPECT_FALSE(l.SessionListRunning);

    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    ASSERT_EQ(page(), QStringLiteral("TabSessionList"));
    dialogs->answer(kls::MsgResult::Yes);
    dialogs->answer(kls::MsgResult::Yes);
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    settle();
    {
        const auto asked = dialogs->asked();
        ASSERT_GE(asked.size(), 2);
        const auto &overwrite = asked.back();
        EXPECT_TRUE(overwrite.Text.contains(existing + QLatin1Char('\n'))) << overwrite.Text.toStdString();
        EXPECT_EQ(overwrite.Icon, kls::MsgIcon::Question);
        EXPECT_EQ(overwrite.Caption, f.windowTitle());
    }
    ASSERT_EQ(page(), QStringLiteral("TabSessionListInfo"));
    ASSERT_TRUE(l.SessionListTimer->isActive());
    // Cancel while it waits: asked, then the Done page; nothing ran.
    dialogs->answer(kls::MsgResult::Yes);
    QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
    settle();
    EXPECT_EQ(dialogs->asked().back().Text, f.ProcessPage->Text(QStringLiteral("AskCancelProcess")));
    EXPECT_EQ(page(), QStringLiteral("TabDone"));
    EXPECT_FALSE(l.SessionListTimer->isActive());
    EXPECT_FALSE(l.SessionListRunning);
    EXPECT_EQ(l.Files(), sessions);
    EXPECT_FALSE(QFileInfo::exists(shared + QStringLiteral("/s1_0001.wav")));
    ASSERT_NE(form(), nullptr); // Cancel ended the list, not the window
}

// A session that cannot be loaded when its turn comes (its file was
// damaged after the check) stops the list on the Welcome page and stays in
// the list; Next goes back to it.
TEST_F(TrackProcessorSessionPages, ASessionThatFailsToLoadAtItsTurnStopsTheListAndStaysInIt)
{
    const QStringList sessions = listSessions();
    open();
    TTrackProcessorForm &f = start(4);
    TTrackProcessorSessionListPage &l = *f.SessionListPage;
    l.AddFiles(sessions.mid(0, 2));
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    ASSERT_EQ(page(), QStringLiteral("TabSessionListInfo"));
    ASSERT_TRUE(klstest::writeAll(sessions[0], QByteArray("[Session]\nID=nope\n")));
    dialogs->answer(kls::MsgResult::Ok);
    ASSERT_TRUE(waitFor([&] { return !l.SessionListRunning; }, 60000));
    settle();
    // The box names the damaged session in its caption.
    EXPECT_TRUE(dialogs->asked().back().Caption.contains(sessions[0]))
        << dialogs->asked().back().Caption.toStdString();
    EXPECT_EQ(page(), QStringLiteral("TabWelcome"));
    EXPECT_EQ(l.Files(), sessions.mid(0, 2));
    EXPECT_FALSE(f.IsBusy());
    EXPECT_FALSE(f.BtnStart->Down());
    for (int n = 0; n < 2; ++n)
        EXPECT_TRUE(QDir(folder.file(QStringLiteral("out%1").arg(n))).isEmpty()) << n;
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabSessionList"));
    EXPECT_TRUE(l.BtnSessionListStart->isEnabled());
}

// A session with pre-processing runs in the list as it runs alone; where
// the run refuses it at its turn (the plug-in cannot be used), the list
// stops there with a box that names the session and says why, and the
// later entries stay.
TEST_F(TrackProcessorSessionPages, ASessionListRunsPreprocessingOrStopsAndSaysWhy)
{
    const QStringList sessions = listSessions();
    {
        TTrackProcessorSession s;
        QString error;
        ASSERT_TRUE(LoadTrackProcessorSession(sessions[0], TTrackProcessorOptions(), folder.path(), s, error, nullptr, false));
        s.Preprocess.iRIAA = true;
        ASSERT_TRUE(SaveTrackProcessorSession(sessions[0], s, error));
    }
    open();
    TTrackProcessorForm &f = start(4);
    TTrackProcessorSessionListPage &l = *f.SessionListPage;

    // The plug-in cannot be used here.
    f.PreprocessPage->CheckPlugin = [](bool) { return false; };
    l.AddFiles(sessions);
    dialogs->answer(kls::MsgResult::Ok);
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !l.SessionListRunning; }, 60000));
    settle();
    {
        const auto asked = dialogs->asked();
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.back().Text.startsWith(sessions[0] + QStringLiteral("\n\n")));
        EXPECT_TRUE(asked.back().Text.contains(TrackProcessorText(QStringLiteral("ErrPreprocessNotAvailable"))))
            << asked.back().Text.toStdString();
        EXPECT_EQ(asked.back().Icon, kls::MsgIcon::Error);
    }
    // The refused session stays shown; the later ones wait in the list.
    EXPECT_EQ(page(), QStringLiteral("TabProcess"));
    EXPECT_EQ(f.windowTitle(), sessions[0]);
    EXPECT_EQ(l.Files(), sessions.mid(1));
    EXPECT_FALSE(f.IsBusy());
    EXPECT_TRUE(l.BtnSessionListStart->isEnabled());
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(QDir(folder.file(QStringLiteral("out%1").arg(n))).isEmpty()) << n;

    // With the plug-in the session runs, its inverse RIAA curve included.
    f.PreprocessPage->CheckPlugin = nullptr;
    if (!f.PreprocessPage->PluginUsable(false))
        GTEST_SKIP() << "the RIAA plug-in cannot be used here";
    f.SetPageEnabled(tpSessionList, true);
    f.GotoPage(tpSessionList);
    QTest::mouseClick(l.BtnSessionListClear, Qt::LeftButton);
    l.AddFiles({sessions[0]});
    QTest::mouseClick(l.BtnSessionListStart, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page() == QStringLiteral("TabDone"); }, 60000));
    EXPECT_TRUE(f.StatusMemo->toPlainText().contains(TrackProcessorText(QStringLiteral("PreprocessingInverseRiaa"))))
        << f.StatusMemo->toPlainText().toStdString();
    for (int t = 1; t <= 2; ++t)
        EXPECT_EQ(pagesSoxiFrames(folder.file(QStringLiteral("out0/s0_%1.wav").arg(t, 4, 10, QLatin1Char('0')))), Rate / 2);
}

TEST_F(TrackProcessorSessionPages, CheckingTheSessionListLeavesTheSessionInUse)
{
    TTrackProcessorForm &f = sessionOfThreeTracks();
    const QString saved = folder.file(QStringLiteral("other.ktp"));
    ASSERT_TRUE(f.SessionFiles->SaveSession(saved));
    const QString broken = folder.file(QStringLiteral("broken.ktp"));
    ASSERT_TRUE(klstest::writeAll(broken, QByteArray("[Session]\nID=nope\n")));
    f.MarkModified();
    std::vector<QStringList> before;
    for (int n = 1; n <= 3; ++n)
        before.push_back(sessionTrackRows(*f.Track(n)));
    f.SetPageEnabled(tpSessionList, true);
    f.GotoPage(tpSessionList);
    settle();
    TTrackProcessorSessionListPage &l = *f.SessionListPage;
    l.AddFiles({saved});
    dialogs->answer(kls::MsgResult::Ok);
    QTest::mouseClick(l.BtnSessionListCheck, Qt::LeftButton);
    EXPECT_EQ(dialogs->asked().back().Text, f.Text(QStringLiteral("SessionListCheckOk")));
    l.AddFiles({broken});
    dialogs->answer(kls::MsgResult::Ok);
    QTest::mouseClick(l.BtnSessionListCheck, Qt::LeftButton);
    EXPECT_TRUE(dialogs->asked().back().Text.contains(broken));
    EXPECT_TRUE(dialogs->asked().back().Text.contains(TrackProcessorText(QStringLiteral("ErrInvalidControlFile"))));
    // Nothing of the session in use was touched.
    EXPECT_EQ(wav.NumSamples, 6 * Rate);
    ASSERT_EQ(f.TrackCount(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(sessionTrackRows(*f.Track(n)), before[size_t(n - 1)]);
    EXPECT_EQ(editor->Tracks->Count(), 3);
    EXPECT_TRUE(f.Modified);
    EXPECT_EQ(l.Files(), (QStringList{saved, broken}));
}

TEST_F(TrackProcessorSessionPages, PicturesOfEveryPageInBothLanguages)
{
    struct Language {
        int Index;
        const char *Suffix;
    };
    for (const Language &lang : {Language{0, "de"}, Language{1, "en"}}) {
        SCOPED_TRACE(lang.Suffix);
        SetProgramLanguage(lang.Index);
        TTrackProcessorForm &f = sessionOfThreeTracks();
        f.GotoPage(tpSongInfo);
        settle();
        tagTrack(f, 1, QStringLiteral("Intro"), QStringLiteral("Band"));
        type(f.SongInfoPage->edSongInfoFileName, QStringLiteral("%N - %A - %T"));
        f.SessionListPage->AddFiles({folder.file(QStringLiteral("a.ktp")), folder.file(QStringLiteral("b.ktp"))});
        // The resampling choices show on the target page.
        f.Session.Resample = true;
        struct Shot {
            int Page;
            const char *Name;
            QWidget *Shows; // a control the picture must show
        };
        const Shot shots[] = {
            {tpSongInfo, "songinfo", f.SongInfoPage->edSonginfoTitle},
            {tpUser, "output", f.OutputPages->rgOverwriteFiles},
            {tpTarget, "target", f.OutputPages->cboxResampleChannels},
            {tpSessionList, "sessionlist", f.SessionListPage->BtnSessionListStart},
            {tpSessionListInfo, "sessionlistinfo", f.SessionListPage->SessionListInfoLabel},
        };
        for (const Shot &s : shots) {
            SCOPED_TRACE(s.Name);
            f.SetPageEnabled(s.Page, true);
            f.GotoPage(s.Page);
            settle();
            EXPECT_TRUE(s.Shows->isVisible());
            EXPECT_EQ(ctltest::textsThatDoNotFit(*f.Page(s.Page)), QStringList());
            EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-%1-%2.png")
                                                          .arg(QLatin1String(s.Name), QLatin1String(lang.Suffix))));
        }
        close();
    }
}


// While a session numbers its tags from the list, files added to it get the
// numbers of their places counted from the start number, whatever numbers
// their own tags brought; a session that keeps its own numbers keeps them
// and that choice through loading and a new start number, also before its
// song-info page was ever shown.
TEST_F(TrackProcessorSessionPages, TagNumbersFollowTheListOnlyWhileTheSessionSaysSo)
{
    const QString tone = makeWav(QStringLiteral("tone.wav"), 1);
    QStringList tagged;
    for (const auto &[name, number] : {std::pair{"seven.mp3", "7"}, std::pair{"nine.mp3", "9"}}) {
        const QString mp3 = folder.file(QLatin1String(name));
        ASSERT_TRUE(runTool(QStringLiteral("lame"), {"--quiet", "--tt", QLatin1String(name), "--tn",
                                                     QLatin1String(number), "--add-id3v2", tone, mp3}));
        tagged << mp3;
    }
    const auto numbers = [](TTrackProcessorForm &F) {
        QStringList n;
        for (int i = 1; i <= F.TrackCount(); ++i)
            n << QStringLiteral("%1/%2").arg(int(F.Track(i)->ID3v1->Track())).arg(F.Track(i)->ID3v2->Track());
        return n;
    };

    // Numbered from the list: the added files take places 3 and 4.
    open();
    {
        TTrackProcessorForm &f = start(3);
        ASSERT_TRUE(f.Session.SongInfoTrackEnum);
        f.sedTrackStartNr->SetValue(3);
        f.AddSourceFiles(tagged);
        ASSERT_EQ(f.TrackCount(), 2);
        EXPECT_EQ(numbers(f), (QStringList{QStringLiteral("3/3"), QStringLiteral("4/4")}));
    }
    close();

    // Own numbers: the files' 7 and 9 stay, saved with the choice.
    open();
    QString file;
    {
        TTrackProcessorForm &f = start(3);
        f.GotoPage(tpSongInfo);
        settle();
        tick(f.SongInfoPage->cbSongInfoUseTrackNr);
        ASSERT_FALSE(f.Session.SongInfoTrackEnum);
        f.sedTrackStartNr->SetValue(3);
        f.AddSourceFiles(tagged);
        ASSERT_EQ(numbers(f), (QStringList{QStringLiteral("7/7"), QStringLiteral("9/9")}));
        file = folder.file(QStringLiteral("own-numbers.ktp"));
        ASSERT_TRUE(f.SessionFiles->SaveSession(file));
    }
    close();

    dialogs->answerFile(file);
    open();
    TTrackProcessorForm &g = start(2);
    ASSERT_EQ(g.TrackCount(), 2);
    EXPECT_EQ(g.sedTrackStartNr->Value(), 3);
    EXPECT_FALSE(g.Session.SongInfoTrackEnum);
    EXPECT_EQ(numbers(g), (QStringList{QStringLiteral("7/7"), QStringLiteral("9/9")}));
    g.GotoPage(tpParams);
    settle();
    g.sedTrackStartNr->SetValue(5);
    EXPECT_FALSE(g.Session.SongInfoTrackEnum);
    EXPECT_EQ(numbers(g), (QStringList{QStringLiteral("7/7"), QStringLiteral("9/9")}));
}

} // namespace
