// The batch through the track processor: methods 5 and 6 open the wizard,
// closing it closes the track processor; a real run over sox-made
// recordings with tracks set in a hand-written session writes the track
// files (lengths measured with soxi); a file that cannot be opened is
// logged as failed and the next one is still processed; a cancelled run
// never counts down to a shutdown, a finished one asks the power control.
// Two recordings with the default names and no titles give a file per
// track, every sample of each recording kept (sox compares the joined
// tracks with the recording); nothing is resampled unless asked; the song
// information reaches the tags of a format that holds them (eyeD3).
#include "TrackProcessorPowerRecorder.h"
#include "TrackProcessorWindowFixture.h"

#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchProcessForm.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"

#include "foundation/core/config/KlsShutdownComputer.h"
#include "platform/core/Clock.h"
#include "support/Mp3Tools.h"
#include "ControlTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>

#include <tuple>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

bool Sox(const QStringList &Arguments)
{
    return mp3tools::run(QStringLiteral("sox"), Arguments);
}

// Frames of a file as soxi counts them; -1 when it cannot be read.
qint64 SoxiFrames(const QString &File)
{
    QByteArray out;
    bool ok = mp3tools::run(QStringLiteral("soxi"), {QStringLiteral("-s"), File}, &out);
    const qint64 n = QString::fromUtf8(out).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// sox's report of the difference of A and B (stat's lines); empty when it fails.
QString SoxDifference(const QString &A, const QString &B)
{
    QProcess sox;
    sox.setProcessChannelMode(QProcess::MergedChannels);
    sox.start(QStringLiteral("sox"), {QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("1"), A,
                                      QStringLiteral("-v"), QStringLiteral("-1"), B, QStringLiteral("-n"),
                                      QStringLiteral("stat")});
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
        return {};
    return QString::fromUtf8(sox.readAll());
}

// Whether the files hold the same samples, as sox sees them: as many
// frames, and their difference silent throughout.
bool SameSamples(const QString &A, const QString &B)
{
    if (SoxiFrames(A) != SoxiFrames(B) || SoxiFrames(A) <= 0)
        return false;
    const QString stat = SoxDifference(A, B);
    return stat.contains(QRegularExpression(QStringLiteral("Maximum amplitude:\\s+0\\.000000")))
        && stat.contains(QRegularExpression(QStringLiteral("Minimum amplitude:\\s+0\\.000000")));
}

// One file of a hand-written session: its entry keys and its tracks (the
// last reaching Frames - 1), each with the extra keys given.
struct TSessionFile {
    QString File;
    QByteArray EntryKeys;
    std::vector<std::pair<int32_t, int32_t>> Tracks;
    std::vector<QByteArray> TrackKeys;
};

class BatchRunTest : public TrackProcessorWindowFixture {
protected:
    // Frames of white noise at 44.1 kHz stereo: no two stretches alike, so a
    // sample out of place shows.
    QString Noise(const QString &Name, int32_t Frames)
    {
        const QString file = folder.file(Name);
        // The rate goes with the null input: "s" counts its samples.
        EXPECT_TRUE(Sox({QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2"),
                         QStringLiteral("-n"), QStringLiteral("-b"), QStringLiteral("16"), file, QStringLiteral("synth"),
                         QString::number(Frames) + QLatin1Char('s'), QStringLiteral("whitenoise"),
                         QStringLiteral("vol"), QStringLiteral("0.5")}));
        EXPECT_EQ(SoxiFrames(file), Frames);
        return file;
    }
    // A session of Files (all ticked), each into Target with its own keys.
    QString SessionOf(const std::vector<TSessionFile> &Files, const QString &Target)
    {
        QByteArray text = "[Batch]\nCount=" + QByteArray::number(int(Files.size())) + "\n";
        QByteArray select = "[Select]\n";
        QByteArray entries;
        for (size_t i = 0; i < Files.size(); ++i) {
            const TSessionFile &f = Files[i];
            const QByteArray id = QByteArray::number(30001 + int(i));
            text += QByteArray::number(int(i) + 1) + "=" + id + "\n";
            select += QByteArray::number(int(i) + 1) + "=1\n";
            entries += "[" + id + "]\nFileName=" + f.File.toUtf8() + "\nNumTracks="
                     + QByteArray::number(int(f.Tracks.size())) + "\nFirstTrack=1\nTrackScanMode=8\n"
                     + "TrackScanFailMode=1\nPath=" + Target.toUtf8() + "\nFilterTemplate=(none)\n" + f.EntryKeys;
            for (size_t t = 0; t < f.Tracks.size(); ++t) {
                entries += "[" + id + "." + QByteArray::number(int(t) + 1) + "]\nStart="
                         + QByteArray::number(f.Tracks[t].first) + "\nStop=" + QByteArray::number(f.Tracks[t].second)
                         + "\n";
                if (t < f.TrackKeys.size())
                    entries += f.TrackKeys[t];
            }
        }
        const QString file = folder.file(QStringLiteral("run.ktb"));
        EXPECT_TRUE(klstest::writeAll(file, text + select + entries));
        return file;
    }
    // Runs the session with Start and waits for the end panel.
    TTrackProcessorBatchWizard &RunSession(const QString &Session)
    {
        TTrackProcessorBatchWizard &w = Wizard(5);
        EXPECT_TRUE(w.LoadSession(Session));
        w.BtnProcess->click();
        EXPECT_NE(w.RunView(), nullptr);
        EXPECT_TRUE(waitFor([&] { return RunEnded(w); }, 120000));
        EXPECT_TRUE(w.EndPanelShown());
        return w;
    }

    // Tone 1 s, silence 0.5 s, tone 1.5 s at 44.1 kHz stereo.
    QString Recording(const QString &Name)
    {
        const QString file = folder.file(Name);
        EXPECT_TRUE(Sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                    QStringLiteral("16"), file, QStringLiteral("synth"), QStringLiteral("3"),
                                    QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("trim"),
                                    QStringLiteral("0"), QStringLiteral("3")}));
        return file;
    }
    // A session of Files, each cut into two tracks (frames 0..44099 and
    // 66150..132299) named "<stem>-one" and "<stem>-two", written as WAV
    // into Target.
    QString Session(const QStringList &Files, const QString &Target)
    {
        QByteArray text = "[Batch]\nCount=" + QByteArray::number(Files.size()) + "\n";
        QByteArray select = "[Select]\n";
        QByteArray entries;
        for (int i = 0; i < Files.size(); ++i) {
            const QByteArray id = QByteArray::number(20001 + i);
            const QByteArray stem = QFileInfo(Files[i]).completeBaseName().toUtf8();
            text += QByteArray::number(i + 1) + "=" + id + "\n";
            select += QByteArray::number(i + 1) + "=1\n";
            entries += "[" + id + "]\nFileName=" + Files[i].toUtf8() + "\nNumTracks=2\nFirstTrack=1\n"
                     + "TrackScanMode=8\nTrackScanFailMode=1\nAudioFormat=0\nPath=" + Target.toUtf8()
                     + "\nFilterTemplate=(none)\n";
            entries += "[" + id + ".1]\nStart=0\nStop=44099\nFileName=" + stem + "-one\n";
            entries += "[" + id + ".2]\nStart=66150\nStop=132299\nFileName=" + stem + "-two\n";
        }
        const QString file = folder.file(QStringLiteral("run.ktb"));
        EXPECT_TRUE(klstest::writeAll(file, text + select + entries));
        return file;
    }
    TTrackProcessorBatchWizard &Wizard(int Method)
    {
        open();
        TTrackProcessorForm &f = start(Method);
        EXPECT_NE(f.BatchWizard(), nullptr);
        return *f.BatchWizard();
    }
    static bool RunEnded(const TTrackProcessorBatchWizard &W)
    {
        return W.RunView() == nullptr || W.EndPanelShown() || W.ShutdownCountdownRunning();
    }
};

} // namespace

TEST_F(BatchRunTest, MethodsFiveAndSixOpenTheWizardAndClosingItEndsTheTrackProcessor)
{
    TTrackProcessorBatchWizard &w = Wizard(5);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(page(), QStringLiteral("TabBatchWizard"));
    EXPECT_NE(form()->BtnBatchWizardNew, nullptr);
    EXPECT_NE(form()->BtnBatchWizardLoad, nullptr);
    // The main window waits while the wizard is open.
    EXPECT_FALSE(editor->window()->isEnabled());
    EXPECT_EQ(w.Cfg()->Section, QStringLiteral("Trackprocessor.BatchWizard"));
    EXPECT_NE(w.Cfg()->OutputFormats, nullptr);
    EXPECT_TRUE(w.Cfg()->OpenFilter.contains(QStringLiteral("Microsoft RIFF (wav)|*.wav|")));
    QPointer<TTrackProcessorForm> f = form();
    w.close();
    EXPECT_TRUE(waitFor([&] { return f.isNull(); }));
    EXPECT_TRUE(waitFor([&] { return editor.isNull() || editor->window()->isEnabled(); }));
}

TEST_F(BatchRunTest, MethodSixAsksForASessionFirst)
{
    const QString a = Recording(QStringLiteral("a.wav"));
    const QString session = Session({a}, folder.path());
    dialogs->answerFile(session);
    TTrackProcessorBatchWizard &w = Wizard(6);
    ASSERT_TRUE(waitFor([&] { return w.Count() == 1; }));
    EXPECT_EQ(w.Page(0)->FileName(), a);
    EXPECT_EQ(w.Page(0)->NumTracks(), 2);
    EXPECT_EQ(w.Cfg()->SessionFile, session);
    w.close();
    settle();
}

TEST_F(BatchRunTest, ARunWritesEveryTrackAndAnUnreadableFileIsReportedAsFailed)
{
    for (int language : {0, 1}) {
        SetProgramLanguage(language);
        const QString target = folder.file(QStringLiteral("out%1").arg(language));
        QDir().mkpath(target);
        const QString a = Recording(QStringLiteral("a.wav")), b = Recording(QStringLiteral("b.wav")),
                      c = Recording(QStringLiteral("c.wav"));
        const QString session = Session({a, b, c}, target);
        TTrackProcessorBatchWizard &w = Wizard(5);
        ASSERT_TRUE(w.LoadSession(session));
        ASSERT_EQ(w.Count(), 3);
        // The first file is damaged after it was loaded.
        ASSERT_TRUE(klstest::writeAll(a, "RIFF broken"));
        w.BtnProcess->click();
        ASSERT_NE(w.RunView(), nullptr);
        ASSERT_TRUE(waitFor([&] { return RunEnded(w); }, 120000));
        ASSERT_TRUE(w.EndPanelShown());
        EXPECT_FALSE(w.ShutdownCountdownRunning());
        EXPECT_EQ(w.FilesDone, 3);
        EXPECT_EQ(w.RunView()->TotalGauge->value(), 100);

        for (const QString &stem : {QStringLiteral("b"), QStringLiteral("c")}) {
            const QString one = target + QLatin1Char('/') + stem + QStringLiteral("-one.wav");
            const QString two = target + QLatin1Char('/') + stem + QStringLiteral("-two.wav");
            // One CD frame (588 frames) either way.
            EXPECT_NEAR(SoxiFrames(one), 44100, 588) << one.toStdString();
            EXPECT_NEAR(SoxiFrames(two), 66150, 588) << two.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/a-one.wav")));

        const QStringList log = w.RunView()->LogLines();
        const QString failed = QStringLiteral("    ") + w.Text(QStringLiteral("LogTxtFailed"));
        const qsizetype atA = log.indexOf(QStringLiteral("    ") + a);
        const qsizetype atB = log.indexOf(QStringLiteral("    ") + b);
        ASSERT_GE(atA, 0);
        ASSERT_GT(atB, atA);
        // The damaged file: its reason and the failure, never "Ok".
        const QStringList first = log.mid(atA, atB - atA);
        EXPECT_TRUE(first.contains(failed)) << first.join('\n').toStdString();
        EXPECT_FALSE(first.contains(QStringLiteral("    Ok")));
        // The page's error text stands without an indent.
        EXPECT_TRUE(first.contains(w.Text(QStringLiteral("LogTxtErrLoadFile")))) << first.join('\n').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("    Ok")), 2);

        EXPECT_EQ(ctltest::textsThatDoNotFit(*w.RunView()), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(w), QStringList());
        EXPECT_TRUE(ctltest::savePicture(w, QStringLiteral("trackproc-batch-run-%1.png")
                                                .arg(QLatin1String(language == 0 ? "de" : "en"))));
        // The damaged file's page is shown again: it finds the file unreadable
        // and asks before it drops its tracks (kept).
        dialogs->answer(kls::MsgResult::No);
        w.BtnEndOfProcess->click();
        ASSERT_TRUE(waitFor([&] { return w.RunView() == nullptr; }));
        EXPECT_EQ(w.Page(0)->NumTracks(), 2);
        EXPECT_TRUE(w.BtnProcess->isEnabled());
        EXPECT_EQ(w.ShownPage(), w.Page(0));
        w.close();
        settle();
        close();
    }
}

// Each file of the batch is shown in the track processor while it runs:
// its tracks in the list by their names, From and To over them, its
// Process page with START down and the gauge moving; after each file the
// window is back on the wizard's page without tracks.
TEST_F(BatchRunTest, TheTrackProcessorShowsEachFileOfTheBatchWhileItRuns)
{
    const QString target = folder.file(QStringLiteral("out"));
    QDir().mkpath(target);
    const QString a = Recording(QStringLiteral("a.wav")), b = Recording(QStringLiteral("b.wav"));
    const QString session = Session({a, b}, target);
    TTrackProcessorBatchWizard &w = Wizard(5);
    ASSERT_TRUE(w.LoadSession(session));
    TTrackProcessorForm &f = *form();
    struct Seen {
        QString Page;
        QStringList Lines;
        bool StartDown = false;
        int From = 0, To = 0;
    };
    std::vector<Seen> seen;
    int gauge = 0;
    // Seen as the run's gauge moves.
    QObject::connect(f.ProcessPage->ProGauge, &QProgressBar::valueChanged, &f, [&](int V) {
        gauge = std::max(gauge, V);
        if (V <= 0)
            return;
        QStringList lines;
        for (int i = 0; i < f.lboxTrackList->count(); ++i)
            lines << f.lboxTrackList->item(i)->text();
        if (lines.isEmpty() || (!seen.empty() && seen.back().Lines == lines))
            return;
        seen.push_back({page(), lines, f.BtnStart->Down(), f.sedFromTrack->Value(), f.sedToTrack->Value()});
    });
    QTest::mouseClick(w.BtnProcess, Qt::LeftButton);
    ASSERT_NE(w.RunView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return RunEnded(w); }, 120000));
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QString stem = i == 0 ? QStringLiteral("a") : QStringLiteral("b");
        EXPECT_EQ(seen[i].Page, QStringLiteral("TabProcess"));
        ASSERT_EQ(seen[i].Lines.size(), 2);
        EXPECT_TRUE(seen[i].Lines[0].startsWith(stem + QStringLiteral("-one"))) << seen[i].Lines[0].toStdString();
        EXPECT_TRUE(seen[i].Lines[1].startsWith(stem + QStringLiteral("-two"))) << seen[i].Lines[1].toStdString();
        EXPECT_TRUE(seen[i].StartDown);
        EXPECT_EQ(seen[i].From, 1);
        EXPECT_EQ(seen[i].To, 2);
    }
    EXPECT_GT(gauge, 50);
    EXPECT_EQ(page(), QStringLiteral("TabBatchWizard"));
    EXPECT_EQ(f.TrackCount(), 0);
    EXPECT_FALSE(f.BtnStart->Down());
    for (const QString &stem : {QStringLiteral("a"), QStringLiteral("b")})
        EXPECT_NEAR(SoxiFrames(target + QLatin1Char('/') + stem + QStringLiteral("-one.wav")), 44100, 588);
    w.close();
    settle();
}

// A track the track processor cannot write (a folder stands where its file
// would go) fails the file: the log says so, never "Ok".
TEST_F(BatchRunTest, ATrackThatCannotBeWrittenFailsItsFile)
{
    const QString target = folder.file(QStringLiteral("out"));
    QDir().mkpath(target + QStringLiteral("/b-one.wav"));
    const QString b = Recording(QStringLiteral("b.wav"));
    dialogs->answer(kls::MsgResult::Yes); // "overwrite" the file that is a folder
    TTrackProcessorBatchWizard &w = RunSession(Session({b}, target));
    ASSERT_NE(w.RunView(), nullptr);
    const QStringList log = w.RunView()->LogLines();
    const qsizetype atB = log.indexOf(QStringLiteral("    ") + b);
    ASSERT_GE(atB, 0);
    const QStringList lines = log.mid(atB);
    EXPECT_TRUE(lines.contains(QStringLiteral("    ") + w.Text(QStringLiteral("LogTxtFailed"))))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("    Ok"))) << lines.join('\n').toStdString();
    w.BtnEndOfProcess->click();
    ASSERT_TRUE(waitFor([&] { return w.RunView() == nullptr; }));
    w.close();
    settle();
    close();
}

// A run with the shutdown box ticked ends in the count-down, a cancelled run
// too: the count-down is there to be cancelled, and cancelled it asks
// nothing. A run to its end asks the power control once the count-down ran.
TEST_F(BatchRunTest, ACancelledRunCountsDownTooAFinishedOneAsksThePowerControl)
{
    kls::VirtualClock clock;
    kls::Clock *previous = kls::setClock(&clock);
    PowerRecorder power;
    const QString target = folder.file(QStringLiteral("out"));
    QDir().mkpath(target);
    const QString a = Recording(QStringLiteral("a.wav")), b = Recording(QStringLiteral("b.wav"));
    const QString session = Session({a, b}, target);

    {
        TTrackProcessorBatchWizard &w = Wizard(5);
        ASSERT_TRUE(w.LoadSession(session));
        w.cbShutDown->setChecked(true);
        w.StartBatch(false, true);
        ASSERT_NE(w.RunView(), nullptr);
        // The count-down is cancelled by its button once it counts.
        bool counted = false, endPanel = false;
        QTimer cancelCountdown;
        QObject::connect(&cancelCountdown, &QTimer::timeout, [&] {
            endPanel = endPanel || w.EndPanelShown();
            if (!w.ShutDownPanel->isHidden() && w.ShutdownCountdownRunning() && !w.ShutdownTimer->isActive()) {
                counted = true;
                w.BtnCancelShutdown->click();
            }
        });
        cancelCountdown.start(0);
        // Cancel before the first file's step: it ends as usual, no other follows.
        w.BtnCancel->click();
        EXPECT_TRUE(w.CancelRequested);
        ASSERT_TRUE(waitFor([&] { return (counted && !w.ShutdownCountdownRunning()) || w.EndPanelShown(); }, 120000));
        cancelCountdown.stop();
        EXPECT_TRUE(counted);
        EXPECT_FALSE(endPanel);
        EXPECT_FALSE(w.EndPanelShown());
        EXPECT_EQ(w.RunView(), nullptr);
        EXPECT_EQ(w.FilesDone, 1);
        EXPECT_EQ(power.Asked, 0);
        EXPECT_FALSE(w.ShuttingDown);
        EXPECT_TRUE(w.ShutDownPanel->isHidden());
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/b-one.wav")));
        w.close();
        settle();
        close();
    }
    {
        // The same run to its end asks once, after the count-down.
        TTrackProcessorBatchWizard &w = Wizard(5);
        ASSERT_TRUE(w.LoadSession(session));
        w.cbShutDown->setChecked(true);
        dialogs->answer(kls::MsgResult::Yes); // the files of the first run exist
        // The count-down's start, and the virtual seconds until the power-off.
        qint64 countStart = -1, countEnd = -1;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (countStart < 0 && !w.ShutDownPanel->isHidden())
                countStart = clock.now();
        });
        watch.start(0);
        w.BtnProcess->click();
        ASSERT_TRUE(waitFor([&] { return power.Asked > 0 || w.EndPanelShown(); }, 120000));
        watch.stop();
        countEnd = clock.now();
        // 60 seconds from the panel: the timer's first second, then 59 on
        // the program's clock.
        EXPECT_EQ(w.ShutdownTimer->interval(), 1000);
        ASSERT_GE(countStart, 0);
        EXPECT_EQ(countEnd - countStart, 59000);
        EXPECT_FALSE(w.EndPanelShown());
        EXPECT_EQ(power.Asked, 1);
        EXPECT_TRUE(w.ShuttingDown);
        EXPECT_EQ(w.ShutdownCount, 0);
        EXPECT_EQ(w.RunView(), nullptr);
        EXPECT_NEAR(SoxiFrames(target + QStringLiteral("/b-two.wav")), 66150, 588);
        SetComputerShuttingDown(false);
        w.close();
        settle();
    }
    kls::setClock(previous);
}

TEST_F(BatchRunTest, TwoRecordingsWithTheDefaultsGiveEveryTrackWithEverySample)
{
    // Lengths that are no whole number of CD sectors (588 frames).
    const QString target = folder.file(QStringLiteral("out"));
    QDir().mkpath(target);
    const int32_t lengthA = 3 * 44100 + 77, lengthB = 110250 + 294;
    const QString a = Noise(QStringLiteral("sideA.wav"), lengthA), b = Noise(QStringLiteral("sideB.wav"), lengthB);
    const QString session = SessionOf({{a, {}, {{0, 44099}, {44100, lengthA - 1}}, {}},
                                       {b, {}, {{0, 58799}, {58800, 88199}, {88200, lengthB - 1}}, {}}},
                                      target);
    TTrackProcessorBatchWizard &w = RunSession(session);
    // No box stopped the run (the default names of the two files differ).
    for (const auto &asked : dialogs->asked())
        ADD_FAILURE() << asked.Text.toStdString();
    EXPECT_EQ(w.FilesDone, 2);

    const QStringList written = QDir(target).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 5) << written.join(QLatin1Char(',')).toStdString();
    for (const auto &[source, stem, count] :
         {std::tuple{a, QStringLiteral("sideA"), 2}, std::tuple{b, QStringLiteral("sideB"), 3}}) {
        SCOPED_TRACE(stem.toStdString());
        // Each recording's tracks carry its name, and joined they are the
        // recording: every sample kept, none twice.
        const QStringList tracks = written.filter(QRegularExpression(QStringLiteral("^") + stem));
        ASSERT_EQ(tracks.size(), count) << tracks.join(QLatin1Char(',')).toStdString();
        QStringList join;
        for (const QString &t : tracks)
            join << target + QLatin1Char('/') + t;
        const QString joined = folder.file(stem + QStringLiteral("-joined.wav"));
        ASSERT_TRUE(Sox(join + QStringList{joined}));
        EXPECT_TRUE(SameSamples(source, joined)) << SoxDifference(source, joined).toStdString();
    }
    // Nothing was asked to be resampled: the log says nothing of it.
    const QString resampling = TrackProcessorText(QStringLiteral("Resampling"));
    ASSERT_FALSE(resampling.isEmpty());
    for (const QString &line : w.RunView()->LogLines())
        EXPECT_FALSE(line.contains(resampling)) << line.toStdString();
    w.BtnEndOfProcess->click();
    ASSERT_TRUE(waitFor([&] { return w.RunView() == nullptr; }));
    w.close();
    settle();
}

// What the page's output resampling asks for is what the files get (soxi);
// the converter runs, and the log says so, only for another rate or
// channel mode.
TEST_F(BatchRunTest, OutputResamplingAsAskedAndLoggedOnlyWhenItConverts)
{
    struct TCase {
        const char *Keys;
        int Rate, Channels, Bits;
        bool Logged;
    };
    const TCase cases[] = {
        {"ResampleFrequency=48000\nResampleBits=16\nResampleStereo=1\n", 48000, 2, 16, true},
        {"ResampleFrequency=44100\nResampleBits=24\nResampleStereo=0\n", 44100, 1, 24, true},
        {"ResampleFrequency=44100\nResampleBits=24\nResampleStereo=1\n", 44100, 2, 24, false},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Keys);
        const QString target = folder.file(QStringLiteral("out%1").arg(++n));
        QDir().mkpath(target);
        const QString a = Noise(QStringLiteral("rec%1.wav").arg(n), 44100);
        TTrackProcessorBatchWizard &w =
            RunSession(SessionOf({{a, c.Keys, {{0, 44099}}, {"FileName=one\n"}}}, target));
        const QString out = target + QStringLiteral("/one.wav");
        QByteArray said;
        ASSERT_TRUE(mp3tools::run(QStringLiteral("soxi"), {out}, &said)) << out.toStdString();
        EXPECT_TRUE(said.contains("Sample Rate    : " + QByteArray::number(c.Rate))) << said.toStdString();
        EXPECT_TRUE(said.contains("Channels       : " + QByteArray::number(c.Channels))) << said.toStdString();
        EXPECT_TRUE(said.contains("Precision      : " + QByteArray::number(c.Bits) + "-bit")) << said.toStdString();
        // In the language the run wrote in.
        const QString resampling = TrackProcessorText(QStringLiteral("Resampling"));
        bool logged = false;
        for (const QString &line : w.RunView()->LogLines())
            logged = logged || line.contains(resampling);
        EXPECT_EQ(logged, c.Logged) << w.RunView()->LogLines().join('\n').toStdString();
        w.BtnEndOfProcess->click();
        ASSERT_TRUE(waitFor([&] { return w.RunView() == nullptr; }));
        w.close();
        settle();
        close();
    }
}

// Title, artist and album typed for a track reach the tags of a format that
// holds them, as eyeD3 reads them; the track number is the list's.
TEST_F(BatchRunTest, SongInformationReachesTheTags)
{
    const QString target = folder.file(QStringLiteral("out"));
    QDir().mkpath(target);
    const QString a = Noise(QStringLiteral("rec.wav"), 2 * 44100);
    TTrackProcessorBatchWizard &w = RunSession(SessionOf(
        {{a, "AudioFormat=1\n", {{0, 44099}, {44100, 2 * 44100 - 1}},
          {"Title=First Song\nArtist=The Band\nAlbum=Side One\n", "Title=Second Song\nArtist=The Band\n"}}},
        target));
    for (const auto &[name, title, track] : {std::tuple{"01 The Band - First Song.mp3", "First Song", "1"},
                                             std::tuple{"02 The Band - Second Song.mp3", "Second Song", "2"}}) {
        const QString file = target + QLatin1Char('/') + QString::fromUtf8(name);
        ASSERT_TRUE(QFileInfo::exists(file)) << name;
        const QString v2 = mp3tools::eyeD3(file, {QStringLiteral("-2")});
        EXPECT_TRUE(v2.contains(QStringLiteral("title: ") + QString::fromUtf8(title))) << v2.toStdString();
        EXPECT_TRUE(v2.contains(QStringLiteral("artist: The Band"))) << v2.toStdString();
        EXPECT_TRUE(v2.contains(QStringLiteral("track: ") + QString::fromUtf8(track))) << v2.toStdString();
        const QString v1 = mp3tools::eyeD3(file, {QStringLiteral("-1")});
        EXPECT_TRUE(v1.contains(QStringLiteral("title: ") + QString::fromUtf8(title))) << v1.toStdString();
    }
    EXPECT_TRUE(mp3tools::eyeD3(target + QStringLiteral("/01 The Band - First Song.mp3"), {QStringLiteral("-2")})
                    .contains(QStringLiteral("album: Side One")));
    w.BtnEndOfProcess->click();
    ASSERT_TRUE(waitFor([&] { return w.RunView() == nullptr; }));
    w.close();
    settle();
}
