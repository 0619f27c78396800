/*
 * Checks the dialog that moves settings files from the program's folder to the user's
 * configuration folder. The fixture builds program, data and home folders in a temporary place and
 * points the environment and InitKlsCfg at them, so each test decides which old files exist. A
 * first click on Ok converts; after full success a second one closes the dialog. The tests compare
 * the files on disk, the report in Memo and the state of the buttons.
 */
#include "foundation/forms/ui/KlsCfgConverter.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"

#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KlsCfgConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *d : {"prog", "data", "home"})
            QDir().mkpath(dir.file(d));
        // Both variables are redirected before InitKlsCfg runs, so that paths derived from them
        // lie in the temporary folder.
        data.emplace("XDG_DATA_HOME", dir.file("data").toLocal8Bit().constData());
        home.emplace("HOME", dir.file("home").toLocal8Bit().constData());
        InitKlsCfg(dir.file("prog/klarisonic"));
        // The dialog's texts, as installed beside the program.
        ASSERT_TRUE(QFile::copy(QFileInfo(klstest::programFile()).absolutePath() + "/klscfgconverter.txr",
                                dir.file("prog/klscfgconverter.txr")));
    }
    void TearDown() override
    {
        // The overrides are dropped first, so that the closing InitKlsCfg runs without them.
        // Keeping them in optionals allows this before the fixture itself is destroyed.
        data.reset();
        home.reset();
        InitKlsCfg();
    }
    QString oldFile(const QString &name) const { return dir.file("prog/" + name); }

    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> data, home;
};

TEST_F(KlsCfgConverterTest, NothingToDoWithoutOldFiles)
{
    TKlsCfgConverterForm form;
    EXPECT_EQ(form.OldFolder(), dir.file("prog/"));
    EXPECT_EQ(form.NewFolder(), CfgFolder());
    EXPECT_FALSE(form.HasOldFiles());
}

TEST_F(KlsCfgConverterTest, BackupNames)
{
    // A backup gets the prefix "klarisonic." unless its name already begins that way, so timer.lst
    // gains both prefix and ".bak", but klarisonic.ini only the ending.
    EXPECT_EQ(TKlsCfgConverterForm::BackupName("timer.lst"), "klarisonic.timer.lst.bak");
    EXPECT_EQ(TKlsCfgConverterForm::BackupName("klarisonic.ini"), "klarisonic.ini.bak");
    EXPECT_EQ(TKlsCfgConverterForm::BackupName("cddb.ini"), "klarisonic.cddb.ini.bak");
}

TEST_F(KlsCfgConverterTest, MovesFilesWithBackups)
{
    ASSERT_TRUE(klstest::writeAll(oldFile("klarisonic.ini"), "[Flags]\nStartupWarning=0\n"));
    ASSERT_TRUE(klstest::writeAll(oldFile("timer.lst"), "[Timer1]\nStart=08:00\n"));
    // An older copy in the new place, write-protected: replaced.
    ASSERT_TRUE(klstest::writeAll(CfgFolder() + "timer.lst", "old"));
    QFile::setPermissions(CfgFolder() + "timer.lst", QFile::ReadOwner);

    TKlsCfgConverterForm form;
    ASSERT_TRUE(form.HasOldFiles());
    // A modal window opened with show() returns at once, unlike exec(), so the test can press the
    // buttons itself and read result() afterwards.
    form.setModal(true);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Klarisonic - Einstellungen übernehmen");
    const QString listing = form.Memo->toPlainText();
    EXPECT_TRUE(listing.contains(oldFile("klarisonic.ini")));
    EXPECT_TRUE(listing.contains(CfgFolder() + "timer.lst"));
    EXPECT_FALSE(listing.contains("cddb.ini"));

    // This click does the work: a copy goes to the home folder, the file to the configuration
    // folder, and the old one disappears.
    form.BtnOkClick();
    EXPECT_EQ(klstest::readAll(CfgFolder() + "klarisonic.ini"), "[Flags]\nStartupWarning=0\n");
    EXPECT_EQ(klstest::readAll(CfgFolder() + "timer.lst"), "[Timer1]\nStart=08:00\n");
    EXPECT_EQ(klstest::readAll(dir.file("home/klarisonic.ini.bak")), "[Flags]\nStartupWarning=0\n");
    EXPECT_EQ(klstest::readAll(dir.file("home/klarisonic.timer.lst.bak")), "[Timer1]\nStart=08:00\n");
    EXPECT_FALSE(QFile::exists(oldFile("klarisonic.ini")));
    EXPECT_FALSE(QFile::exists(oldFile("timer.lst")));
    // The same form answered true before the click, so the answer is not fixed when the form is
    // created.
    EXPECT_FALSE(form.HasOldFiles());
    const QString report = form.Memo->toPlainText();
    EXPECT_TRUE(report.contains("Sicherungskopie " + dir.file("home/klarisonic.timer.lst.bak") + "     OK"));
    EXPECT_TRUE(report.contains("Verschieben " + oldFile("klarisonic.ini") + "     OK"));
    EXPECT_TRUE(report.endsWith("Alle Einstellungen wurden übernommen."));
    EXPECT_FALSE(form.BtnCancel->isEnabled());
    EXPECT_EQ(form.BtnOk->Caption(), "&Fertig");
    // With Cancel disabled, Esc cancels nothing: only Done closes.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), int(mrCancel));
    // The button now reads "Fertig", and this click closes with mrOk instead of converting again.
    form.BtnOkClick();
    EXPECT_EQ(form.result(), int(mrOk));
}

TEST_F(KlsCfgConverterTest, FailedCopyKeepsTheOldFile)
{
    // Two old files, of which only cddb.ini is made to fail: its failure must not keep
    // klarisonic.lst from being moved.
    ASSERT_TRUE(klstest::writeAll(oldFile("cddb.ini"), "[CD]\n"));
    ASSERT_TRUE(klstest::writeAll(oldFile("klarisonic.lst"), "[Songs]\n"));
    // Something that is no file stands where cddb.ini belongs.
    ASSERT_TRUE(QDir().mkpath(CfgFolder() + "cddb.ini/x"));
    TKlsCfgConverterForm form;
    // With the box cleared no backup is made, so neither the report nor the home folder may show
    // one below.
    form.cbBackup->setChecked(false);
    form.setModal(true);
    form.show();
    form.BtnOkClick();
    EXPECT_EQ(klstest::readAll(oldFile("cddb.ini")), "[CD]\n");
    EXPECT_FALSE(QFile::exists(oldFile("klarisonic.lst")));
    EXPECT_EQ(klstest::readAll(CfgFolder() + "klarisonic.lst"), "[Songs]\n");
    EXPECT_TRUE(form.Memo->toPlainText().contains("Verschieben " + oldFile("cddb.ini") + "     Fehler"));
    EXPECT_FALSE(form.Memo->toPlainText().contains("Sicherungskopie"));
    EXPECT_TRUE(form.BtnCancel->isEnabled());
    EXPECT_TRUE(form.HasOldFiles()); // shown again at the next start
    EXPECT_FALSE(QFile::exists(dir.file("home/klarisonic.cddb.ini.bak")));
    // Cancel stays enabled, and Esc presses it.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(mrCancel));
}

} // namespace
