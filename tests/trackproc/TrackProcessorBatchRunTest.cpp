// The batch through the track processor: methods 5 and 6 open the wizard,
// closing it closes the track processor; a real run over sox-made
// recordings with tracks set in a hand-written session writes the track
// files (lengths measured with soxi); a file that cannot be opened is
// logged as failed and the next one is still processed; a cancelled run
// never counts down to a shutdown, a finished one asks the power control.
#include "TrackProcessorPowerRecorder.h"
#include "TrackProcessorWindowFixture.h"

#include "trackproc/batch/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/KlsTrackProcessorBatchProcessForm.h"
#include "trackproc/batch/KlsTrackProcessorBatchWizard.h"

#include "foundation/config/KlsShutdownComputer.h"
#include "platform/core/Clock.h"
#include "support/Mp3Tools.h"
#include "ControlTestSupport.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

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

class BatchRunTest : public TrackProcessorWindowFixture {
protected:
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
        EXPECT_TRUE(first.join('\n').contains(w.Text(QStringLiteral("LogTxtErrLoadFile"))));
        EXPECT_EQ(log.count(QStringLiteral("    Ok")), 2);

        EXPECT_EQ(ctltest::textsThatDoNotFit(*w.RunView()), QStringList());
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

TEST_F(BatchRunTest, ACancelledRunNeverShutsDownAFinishedOneAsksThePowerControl)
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
        // Cancel before the first file's step: it ends as usual, no other follows.
        w.BtnCancel->click();
        EXPECT_TRUE(w.CancelRequested);
        ASSERT_TRUE(waitFor([&] { return RunEnded(w); }, 120000));
        EXPECT_TRUE(w.EndPanelShown());
        EXPECT_FALSE(w.ShutdownCountdownRunning());
        EXPECT_EQ(w.FilesDone, 1);
        EXPECT_EQ(power.Asked, 0);
        EXPECT_FALSE(w.ShuttingDown);
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/b-one.wav")));
        w.BtnEndOfProcess->click();
        ASSERT_TRUE(waitFor([&] { return w.RunView() == nullptr; }));
        EXPECT_EQ(power.Asked, 0);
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
        w.BtnProcess->click();
        ASSERT_TRUE(waitFor([&] { return power.Asked > 0 || w.EndPanelShown(); }, 120000));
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
