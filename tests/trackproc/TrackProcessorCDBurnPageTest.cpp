// The burner choices on the Prepare page against the real burner program
// over a simulated writer: the drive and speed lists come from its answer
// files, the speed chosen from a session's number, the disc check before a
// run (a list longer than the disc refused with its box), and pictures of
// the page in both languages with every text fitting.
#include "TrackProcessorWindowFixture.h"
#include "trackproc/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/KlsTrackProcessorForm.h"
#include "trackproc/core/KlsTrackProcessorCDBurn.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"

#include "ControlTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/config/KlsCfg.h"
#include "platform/core/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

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
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(p.CheckBurnDisc());
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked().first().Text, TrackProcessorText(QStringLiteral("ErrCDBurnListTooLong")));
    EXPECT_EQ(dialogs->asked().first().Icon, kls::MsgIcon::Error);
}

TEST_F(TrackProcessorCDBurnPage, ExportsIntoACDListAndASongList)
{
    TTrackProcessorCDBurnPage &p = prepare(2);
    TTrackProcessorForm &f = *form();
    f.SetTrackCount(2);
    f.SetTrackRange(1, 0, Rate - 1);
    f.SetTrackRange(2, Rate, 2 * Rate - 1);
    f.Session.TargetDir = folder.path();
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
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-prepare-page-burner-%1.png")
                                                      .arg(QLatin1String(suffix))));
        close();
    }
}

} // namespace cdburnpage
