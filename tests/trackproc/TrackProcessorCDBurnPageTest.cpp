// The burner choices on the Prepare page against the real burner program
// over a simulated writer: the drive and speed lists come from its answer
// files, the speed chosen from a session's number, the choices kept in a
// session file and shown again from it, the disc check before a run (a list
// longer than the disc refused with its box, files read for their lengths),
// the same questions answered by the front end through its burning library,
// the CD list export with its remembered folder and the named list going
// out of date with its tracks, a running burner that does not answer, and
// pictures of the page in both languages with every text fitting.
#include "TrackProcessorWindowFixture.h"
#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"

#include "ControlTestSupport.h"
#include "support/PreloadedSgWriter.h"
#include "support/TestSupport.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "cdengine/core/CdBurnCmdLine.h"
#include "platform/core/IniFile.h"
#include "platform/ipc/IpcWindow.h"
#include "foundation/forms/controls/VclxButton.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

// Named: the test folder builds as one unit with the window's tests.
namespace cdburnpage {

class TrackProcessorCDBurnPage : public TrackProcessorWindowFixture {
protected:
    void SetUp() override
    {
        TrackProcessorWindowFixture::SetUp();
        // The burner is started as a program of its own: a runtime folder of
        // this test's, so a burner of another suite is not taken for ours.
        runtime.emplace("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData());
    }
    void TearDown() override
    {
        TrackProcessorWindowFixture::TearDown();
        runtime.reset();
    }
    // A session on Seconds of silence, on the Prepare page.
    TTrackProcessorCDBurnPage &prepare(int Seconds)
    {
        open(Rate * Seconds);
        cfg.CDBurnTyp = 0;
        cfg.SavePath = folder.path();
        editor->resize(1000, 680);
        TTrackProcessorForm &f = start(0);
        f.GotoPage(tpPrepare);
        settle();
        return *f.CDBurnPage;
    }
    // Two tracks of a second each, written into the session's folder.
    void twoTracks(TTrackProcessorForm &F)
    {
        F.SetTrackCount(2);
        F.SetTrackRange(1, 0, Rate - 1);
        F.SetTrackRange(2, Rate, 2 * Rate - 1);
        F.Session.TargetDir = folder.path();
    }
    // A files-mode session of the given files, on the Prepare page.
    TTrackProcessorCDBurnPage &prepareFiles(const QStringList &Files)
    {
        open();
        cfg.CDBurnTyp = 0;
        editor->resize(1000, 680);
        TTrackProcessorForm &f = start(3);
        f.SetTrackCount(int(Files.size()));
        for (int n = 1; n <= Files.size(); ++n)
            f.Track(n)->FileName = Files[n - 1];
        f.RebuildTrackList();
        f.Session.TargetDir = folder.path();
        f.GotoPage(tpPrepare);
        settle();
        return *f.CDBurnPage;
    }
    // The disc check refuses the page's tracks as longer than the disc, in
    // an error box it answers.
    void expectRefusedAsTooLong(TTrackProcessorCDBurnPage &P)
    {
        dialogs->answer(kls::MsgResult::Ok);
        EXPECT_FALSE(P.CheckBurnDisc());
        ASSERT_EQ(dialogs->asked().size(), 1);
        EXPECT_EQ(dialogs->asked().first().Text, TrackProcessorText(QStringLiteral("ErrCDBurnListTooLong")));
    }
    // A file of Seconds of a tone made by sox at Rate with Channels.
    QString makeFile(const QString &Name, int Seconds, int FileRate = Rate, int Channels = 2)
    {
        const QString file = folder.file(Name);
        QProcess sox;
        sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(FileRate),
                                          QStringLiteral("-c"), QString::number(Channels), QStringLiteral("-b"),
                                          QStringLiteral("16"), file, QStringLiteral("synth"),
                                          QString::number(Seconds), QStringLiteral("sine"), QStringLiteral("300")});
        // Minutes on a machine whose cores and disk are all busy.
        EXPECT_TRUE(sox.waitForFinished(300000) && sox.exitCode() == 0) << file.toStdString();
        return file;
    }
    QTemporaryDir m_runtime;
    std::optional<klstest::ScopedEnv> runtime;
    klstest::ScopedEnv m_writers{"KLARISONIC_SIMULATED_CD_WRITERS", "cdr74,cdrw80"};
    klstest::ScopedEnv m_burnerDialogs{"KLARISONIC_NO_DIALOGS", "1"};
};

TEST_F(TrackProcessorCDBurnPage, DrivesAndSpeedsComeFromTheBurner)
{
    TTrackProcessorCDBurnPage &p = prepare(2);
    EXPECT_FALSE(p.CDBurnConfigPanel->isVisible());
    p.cbCDBurn->click();
    settle();
    EXPECT_TRUE(p.CDBurnConfigPanel->isVisible());
    ASSERT_EQ(p.cbxCDBurnDrive->count(), 2);
    EXPECT_EQ(p.cbxCDBurnDrive->itemText(0), "D: KLSVEND SIM-RW 52X");
    EXPECT_EQ(p.cbxCDBurnDrive->itemText(1), "E: KLSVEND SIM-RW 52X");
    EXPECT_EQ(p.cbxCDBurnDrive->currentIndex(), 0);
    // The fastest speed is chosen; a session's speed picks its line or the
    // fastest below it.
    ASSERT_GT(p.cbxCDBurnSpeed->count(), 1);
    EXPECT_TRUE(p.cbxCDBurnSpeed->isEnabled());
    EXPECT_EQ(p.cbxCDBurnSpeed->currentIndex(), p.cbxCDBurnSpeed->count() - 1);
    const int slowest = CDBurnSpeedOfLine(p.cbxCDBurnSpeed->itemText(0));
    ASSERT_GT(slowest, 0);
    p.SelectBurnSpeed(slowest + 1);
    EXPECT_EQ(p.GetSelectedBurnSpeed(), slowest);
    EXPECT_EQ(p.Choice(false).Speed, slowest);
    EXPECT_EQ(p.Choice(false).DriveLine, "D: KLSVEND SIM-RW 52X");

    // No pause forces disc-at-once.
    p.cbCDBurnNoPause->click();
    EXPECT_TRUE(p.rbCDBurnDiscAtOnce->isChecked());
    EXPECT_FALSE(p.rbCDBurnTrackAtOnce->isEnabled());
    // Two seconds of audio fit on the blank 74-minute disc.
    EXPECT_TRUE(p.BurnsAfterRun());
    EXPECT_TRUE(p.CheckBurnDisc());
    EXPECT_EQ(dialogs->asked().size(), 0);
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("klsanswer-*")}).isEmpty());
}

TEST_F(TrackProcessorCDBurnPage, ATrackListLongerThanTheDiscIsRefusedBeforeTheRun)
{
    // One track of 75 minutes against 74 minutes of blank disc (the range
    // alone counts; no audio is read before the run).
    TTrackProcessorCDBurnPage &p = prepare(2);
    TTrackProcessorForm &f = *form();
    f.SetTrackCount(1);
    f.SetTrackRange(1, 0, Rate * 75 * 60 - 1);
    ASSERT_EQ(f.TrackCount(), 1);
    p.cbCDBurn->click();
    settle();
    ASSERT_EQ(p.cbxCDBurnDrive->currentIndex(), 0);
    ASSERT_NO_FATAL_FAILURE(expectRefusedAsTooLong(p));
    EXPECT_EQ(dialogs->asked().first().Icon, kls::MsgIcon::Error);
}

// START with the automatic burn on asks the burner about the disc before
// anything else: a refused disc is the one message, even when the target
// folder is missing too.
TEST_F(TrackProcessorCDBurnPage, TheDiscIsCheckedBeforeTheTargetFolder)
{
    TTrackProcessorCDBurnPage &p = prepare(2);
    TTrackProcessorForm &f = *form();
    f.SetTrackCount(1);
    f.SetTrackRange(1, 0, Rate * 75 * 60 - 1);
    p.cbCDBurn->click();
    settle();
    ASSERT_TRUE(p.BurnsAfterRun());
    f.Session.TargetDir = folder.file(QStringLiteral("missing/"));
    ASSERT_FALSE(QFileInfo::exists(f.Session.TargetDir));
    dialogs->answer(kls::MsgResult::Ok);
    f.BtnStart->SetDown(true);
    f.ProcessPage->RunProcessing();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().Text, TrackProcessorText(QStringLiteral("ErrCDBurnListTooLong")));
    EXPECT_FALSE(f.BtnStart->Down());
}

TEST_F(TrackProcessorCDBurnPage, TheFrontEndAnswersThroughItsBurningLibrary)
{
    // The front end chosen as the burner, its library finding the simulated
    // writer as a SCSI CD device.
    klstest::PreloadedSgWriter writer(folder.file(QStringLiteral("disc")));
    TTrackProcessorCDBurnPage &p = prepare(2);
    cfg.CDBurnTyp = 1;
    p.cbCDBurn->click();
    settle();
    ASSERT_EQ(p.cbxCDBurnDrive->count(), 1);
    EXPECT_EQ(p.cbxCDBurnDrive->itemText(0), "KLSVEND SIM-RW 52X");
    // The writer's speeds of 706 to 5645 kB/s, the fastest chosen.
    ASSERT_EQ(p.cbxCDBurnSpeed->count(), 5);
    EXPECT_EQ(p.cbxCDBurnSpeed->itemText(0), "4 x");
    EXPECT_EQ(p.GetSelectedBurnSpeed(), 32);
    EXPECT_EQ(p.Choice(false).DriveLine, "KLSVEND SIM-RW 52X");
    EXPECT_TRUE(p.CheckBurnDisc());
    EXPECT_EQ(dialogs->asked().size(), 0);
    // 75 minutes do not fit on the 74 the front end reports.
    form()->SetTrackCount(1);
    form()->SetTrackRange(1, 0, Rate * 75 * 60 - 1);
    ASSERT_NO_FATAL_FAILURE(expectRefusedAsTooLong(p));
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("klsanswer-*")}).isEmpty());
}

TEST_F(TrackProcessorCDBurnPage, ExportsIntoACDListAndASongList)
{
    TTrackProcessorCDBurnPage &p = prepare(2);
    TTrackProcessorForm &f = *form();
    twoTracks(f);
    const QString list = folder.file(QStringLiteral("side-a.kcd"));
    dialogs->answerFile(folder.file(QStringLiteral("side-a")));
    p.BtnCDBurnExportClick(false);
    const QString text = QString::fromUtf8(klstest::readAll(list));
    EXPECT_EQ(text.count(QStringLiteral("[Track")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("File=") + folder.path())) << text.toStdString();
    EXPECT_EQ(p.CDListFileName, list);
    EXPECT_TRUE(f.Modified);
    // Added again: each track is asked about and skipped.
    dialogs->answerFile(list);
    dialogs->answer(kls::MsgResult::No);
    dialogs->answer(kls::MsgResult::No);
    p.BtnCDBurnExportClick(true);
    EXPECT_EQ(QString::fromUtf8(klstest::readAll(list)).count(QStringLiteral("[Track")), 2);
    // The question names the track's file under the append button's caption.
    ASSERT_FALSE(dialogs->asked().isEmpty());
    const auto &question = dialogs->asked().last();
    EXPECT_EQ(question.Caption, p.BtnCDBurnExportAdd->Caption());
    EXPECT_EQ(question.Icon, kls::MsgIcon::Question);
    EXPECT_TRUE(question.Text.endsWith(QStringLiteral("\n\n") + p.Text(QStringLiteral("QueryFileAlreadyExistInList"))))
        << question.Text.toStdString();
    EXPECT_TRUE(question.Text.startsWith(folder.path())) << question.Text.toStdString();
}

TEST_F(TrackProcessorCDBurnPage, TheDonePageCentresTheBurnButtonUnderTheListsName)
{
    TTrackProcessorCDBurnPage &p = prepare(2);
    TTrackProcessorForm &f = *form();
    p.cbCDBurn->setChecked(true);
    p.KCDFileNameLabel2->setVisible(true);
    p.BtnCDBurn->setVisible(true);
    f.GotoPage(tpDone);
    settle();
    QWidget *panel = p.BtnCDBurn->parentWidget();
    ASSERT_TRUE(panel->isVisible());
    for (int editorWidth : {1000, 1301}) {
        editor->resize(editorWidth, 680);
        settle();
        const int width = panel->width();
        EXPECT_EQ(p.KCDFileNameLabel2->width(), width - 16) << width;
        const QRect button = p.BtnCDBurn->geometry();
        EXPECT_LE(std::abs(button.left() - (width - button.right() - 1)), 1) << width;
    }
}

TEST_F(TrackProcessorCDBurnPage, TheChoicesGoIntoTheSessionFileAndComeBackFromIt)
{
    const QStringList files{makeFile(QStringLiteral("one.wav"), 1), makeFile(QStringLiteral("two.wav"), 1)};
    TTrackProcessorCDBurnPage &p = prepareFiles(files);
    p.cbCDBurn->click();
    settle();
    ASSERT_EQ(p.cbxCDBurnDrive->count(), 2);
    p.cbxCDBurnDrive->setCurrentIndex(1);
    settle();
    ASSERT_GT(p.cbxCDBurnSpeed->count(), 1);
    p.cbxCDBurnSpeed->setCurrentIndex(0);
    const int slowest = CDBurnSpeedOfLine(p.cbxCDBurnSpeed->itemText(0));
    ASSERT_GT(slowest, 0);
    p.rbCDBurnDiscAtOnce->click();
    p.rbCDBurnSimulation->click();
    p.cbCDBurnAutoStart->click();
    ASSERT_FALSE(p.cbCDBurnAutoStart->isChecked());
    const QString file = folder.file(QStringLiteral("burn.ktp"));
    ASSERT_TRUE(form()->SessionFiles->SaveSession(file));
    const QString text = QString::fromUtf8(klstest::readAll(file));
    for (const QString &line : {QStringLiteral("KCDBurn=1"), QStringLiteral("KCDDriveIndex=1"),
                                QStringLiteral("KCDSpeed=%1").arg(slowest), QStringLiteral("KCDDiskAtOnce=1"),
                                QStringLiteral("KCDNoPause=0"), QStringLiteral("KCDSimulation=1"),
                                QStringLiteral("KCDAutoStart=0")})
        EXPECT_TRUE(text.contains(line + QStringLiteral("\r\n")) || text.contains(line + QLatin1Char('\n')))
            << line.toStdString() << "\n" << text.toStdString();
    close();

    // Loading the session ticks the box, which asks the burner again, and
    // picks the drive and the speed it names.
    dialogs->answerFile(file);
    open();
    TTrackProcessorForm &g = start(2);
    TTrackProcessorCDBurnPage &q = *g.CDBurnPage;
    EXPECT_TRUE(q.cbCDBurn->isChecked());
    ASSERT_EQ(q.cbxCDBurnDrive->count(), 2);
    EXPECT_EQ(q.cbxCDBurnDrive->currentIndex(), 1);
    EXPECT_EQ(q.GetSelectedBurnSpeed(), slowest);
    EXPECT_TRUE(q.rbCDBurnDiscAtOnce->isChecked());
    EXPECT_TRUE(q.rbCDBurnSimulation->isChecked());
    EXPECT_FALSE(q.cbCDBurnAutoStart->isChecked());
    EXPECT_EQ(q.Choice(false).DriveLine, "E: KLSVEND SIM-RW 52X");
}

TEST_F(TrackProcessorCDBurnPage, FilesAreReadForTheirLengthsBeforeTheRun)
{
    // 75 minutes of a low rate (a small file) against 74 minutes of blank disc.
    const QString longFile = makeFile(QStringLiteral("long.wav"), 75 * 60, 1000, 1);
    TTrackProcessorCDBurnPage &p = prepareFiles({longFile});
    p.cbCDBurn->click();
    settle();
    ASSERT_EQ(p.cbxCDBurnDrive->currentIndex(), 0);
    ASSERT_NO_FATAL_FAILURE(expectRefusedAsTooLong(p));
    close();

    TTrackProcessorCDBurnPage &q = prepareFiles({makeFile(QStringLiteral("short.wav"), 3)});
    q.cbCDBurn->click();
    settle();
    EXPECT_TRUE(q.CheckBurnDisc());
    EXPECT_EQ(dialogs->asked().size(), 1);
}

TEST_F(TrackProcessorCDBurnPage, TheListsFolderIsRememberedAndANamedListGoesOutOfDateWithItsTracks)
{
    TTrackProcessorCDBurnPage &p = prepare(2);
    TTrackProcessorForm &f = *form();
    twoTracks(f);
    const QString lists = folder.file(QStringLiteral("lists"));
    ASSERT_TRUE(QDir().mkpath(lists));
    // Nothing remembered yet: the dialog starts in the target folder.
    dialogs->answerFile(lists + QStringLiteral("/side-a"));
    p.BtnCDBurnExportClick(false);
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(QDir(dialogs->asked().last().Folder).absolutePath(), QDir(folder.path()).absolutePath());
    EXPECT_EQ(dialogs->asked().last().Caption, p.BtnCDBurnExport->Caption());
    const QString list = lists + QStringLiteral("/side-a.kcd");
    ASSERT_EQ(p.CDListFileName, list);
    EXPECT_EQ(f.Session.KCDFile, list);
    EXPECT_FALSE(p.CDListDirty);
    QString remembered;
    ReadDialogPath(QStringLiteral("TrkProCDBurn"), nullptr, remembered);
    EXPECT_EQ(QDir(remembered).absolutePath(), QDir(lists).absolutePath());

    // Next is refused while the named list no longer holds the tracks.
    f.SetTrackCount(1);
    EXPECT_TRUE(p.CDListDirty);
    dialogs->answer(kls::MsgResult::Ok);
    f.BtnNextClick();
    settle();
    EXPECT_EQ(f.GetPageIndex(), int(tpPrepare));
    ASSERT_EQ(dialogs->asked().size(), 2);
    EXPECT_EQ(dialogs->asked().last().Text, list + QStringLiteral("\n\n") + p.Text(QStringLiteral("MsgKCDFileMustRecreate")));
    EXPECT_EQ(dialogs->asked().last().Icon, kls::MsgIcon::Warning);
    // Written again, it is up to date; the dialog starts at the named list.
    dialogs->answerFile(list);
    p.BtnCDBurnExportClick(false);
    EXPECT_EQ(QDir(dialogs->asked().last().Folder).absolutePath(), QDir(lists).absolutePath());
    EXPECT_FALSE(p.CDListDirty);
    close();

    // A new window starts the export in the remembered folder.
    TTrackProcessorCDBurnPage &q = prepare(2);
    form()->SetTrackCount(1);
    form()->SetTrackRange(1, 0, Rate - 1);
    dialogs->answerFile(QString());
    q.BtnCDBurnExportClick(false);
    EXPECT_EQ(QDir(dialogs->asked().last().Folder).absolutePath(), QDir(lists).absolutePath());
    EXPECT_TRUE(q.CDListFileName.isEmpty());
}

TEST_F(TrackProcessorCDBurnPage, ARunningBurnerThatDoesNotAnswerGivesTheActivationError)
{
    // A burner window that takes the command line and never writes the
    // answer: it runs on a thread of its own, as the page waits on this one.
    std::atomic<int> lines{0};
    std::atomic<bool> devicelist{false};
    QThread thread;
    kls::IpcWindow *mute = nullptr;
    std::atomic<bool> listening{false};
    QObject::connect(&thread, &QThread::started, [&] {
        mute = new kls::IpcWindow();
        mute->OnCopyData = [&](quint64 Tag, const QByteArray &Bytes) -> qint64 {
            if (Tag == CDBurnRemoteCommandLine) {
                ++lines;
                devicelist = devicelist || Bytes.contains("-devicelist");
            }
            return 1;
        };
        listening = mute->Listen(QString::fromLatin1(CDBurnerWindowClass));
    });
    thread.start();
    ASSERT_TRUE(waitFor([&] { return listening.load(); }, 10000));

    TTrackProcessorCDBurnPage &p = prepare(2);
    dialogs->answer(kls::MsgResult::Ok);
    p.cbCDBurn->click();
    settle();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().Text, TrackProcessorText(QStringLiteral("ErrActivateCDBurn")));
    EXPECT_EQ(dialogs->asked().first().Icon, kls::MsgIcon::Error);
    EXPECT_FALSE(p.cbCDBurn->isChecked());
    EXPECT_FALSE(p.CDBurnConfigPanel->isVisible());
    EXPECT_EQ(p.cbxCDBurnDrive->count(), 0);
    EXPECT_GE(lines.load(), 1);
    EXPECT_TRUE(devicelist.load());

    QMetaObject::invokeMethod(mute, [&] { delete mute; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST_F(TrackProcessorCDBurnPage, PicturesOfThePrepareChoicesInBothLanguages)
{
    for (const auto &[language, suffix] : {std::pair{0, "de"}, std::pair{1, "en"}}) {
        SCOPED_TRACE(suffix);
        SetProgramLanguage(language);
        TTrackProcessorCDBurnPage &p = prepare(2);
        p.cbCDBurn->click();
        settle();
        ASSERT_EQ(p.cbxCDBurnDrive->count(), 2);
        EXPECT_TRUE(p.KCDFileNameLabel1->text().contains(p.Text(QStringLiteral("temporary"))));
        EXPECT_EQ(ctltest::textsThatDoNotFit(*form()), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(*form()), QStringList());
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-prepare-page-burner-%1.png")
                                                      .arg(QLatin1String(suffix))));
        close();
    }
}

} // namespace cdburnpage
